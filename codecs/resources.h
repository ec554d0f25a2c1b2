// The game-data decoders in one include: TMD models, model assets and their animation,
// placement lists and the fixed game tables.
#pragma once

#include "codecs/animation.h"
#include "codecs/game_tables.h"
#include "codecs/placements.h"
#include "codecs/tmd.h"
