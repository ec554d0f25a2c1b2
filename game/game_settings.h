// Plain globals the game reads for the player's choices. The settings module writes them; until
// it has run they hold the defaults below.
#pragma once

#include <cstdint>

namespace gv {

extern int32_t player_pitch_limit; // largest look angle either way, 4096 per turn (191)
extern int32_t player_run_speed;   // running speed in percent of walking (160)
extern bool player_run_toggle;     // the run key toggles instead of being held
extern bool classic_mode;          // play as shipped: no quick save, console look
extern bool auto_use_keys;         // a carried key opens its lock on confirm (off in Classic mode)
extern bool fix_actor_ceiling_fall; // a leap that lands under a low ceiling falls (off in Classic mode)
extern bool render_light_occlusion; // walls block the dynamic lights (defined by the renderer)

} // namespace gv
