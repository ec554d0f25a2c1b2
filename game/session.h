// One game session: from leaving the opening with a new or loaded game until the game ends.
// game_play resets every game module, sets the session up, runs ticks at 20 per second in a
// fixed order and returns the result.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"

// 0 while the session runs, 1 back to the opening, 2 the game was completed.
extern int32_t game_result;
// Host tick (60 per second) at which the last game update ended its wait.
extern uint64_t frame_pacer_last_tick;

// Runs one whole session; 1 back to the opening, 2 the game was completed.
int32_t game_play();
void game_main_loop();
// The pieces of game_main_loop, for tests and benchmarks that run a session tick by tick:
// every module reset in order; the session set-up up to the first tick; one tick (false when
// the session has ended).
void session_reset_modules();
void game_session_begin();
bool game_tick();
void game_initialize_session();
// The new-game state of the player, the carried items, the shops and the world.
void game_state_initialize();
// Applies a pending language change; true when the language was switched now.
bool game_apply_language();
// Waits until three host ticks after the previous update; returns the new tick stamp.
uint64_t frame_pacer_wait();
// The fade-in of the picture shown when the game is completed.
void display_play_transition();

enum GvWarpShimmerMode : int32_t {
    warp_shimmer_vanish = 0,
    warp_shimmer_appear = 1,
    warp_shimmer_final = 2,
};
void player_warp_shimmer_at_player(GvWarpShimmerMode mode);

void display_play_transition_reset_module_state();
void game_reset_module_state();
