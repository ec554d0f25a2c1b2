// Cutscenes: the opening (0), which ends when the player starts or loads a game, and the
// ending (1), whose credits stay until the window is closed.
#pragma once

#include <cstdint>

void cutscene_play(int32_t cutscene);
