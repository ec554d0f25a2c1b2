// The charged weapon specials: started by square during a full-charge swing, then fired shot by
// shot over the following ticks. Part of the player's magic step.
#pragma once

#include <cstdint>

// Starts the held weapon's special when the swing phase lies in its window; false otherwise
// (the press then goes on to casting).
bool player_special_try_start();
// The special's tick: counts its countdown states down and fires one shot in state 1.
void player_special_update();
