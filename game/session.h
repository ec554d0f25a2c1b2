// One game session: from leaving the opening with a new or loaded game until the game ends.
#pragma once

#include <cstdint>

// Runs one whole session; 1 back to the opening, 2 the game was completed.
int32_t game_play();
