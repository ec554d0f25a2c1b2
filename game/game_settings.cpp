/*
 * Storage and starting values for the player option globals read across the game.
 */
#include "game/game_settings.h"

namespace gv {

int32_t player_pitch_limit = 191;
int32_t player_run_speed = 160;
bool player_run_toggle = false;
bool classic_mode = false;
bool auto_use_keys = true;
bool fix_actor_ceiling_fall = true;

} // namespace gv
