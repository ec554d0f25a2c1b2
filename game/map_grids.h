// The five 100 x 100 byte grids of a floor, indexed [row][column], and their loader from the
// map-grid chunk of a floor file (five consecutive 10,000-byte grids). The cells' meaning
// belongs to movement, collision and the map-cell renderer.
#pragma once

#include "game/resource_chunks.h"

#include <cstdint>

inline constexpr int kMapGridSide = 100;
inline constexpr uint64_t kMapGridBytes = kMapGridSide * kMapGridSide;

using GvMapGrid = uint8_t[kMapGridSide][kMapGridSide];
using GvMapAttributeGrid = uint8_t[kMapGridSide][kMapGridSide];
using GvMapOrientationGrid = uint8_t[kMapGridSide][kMapGridSide];
using GvMapCollisionGrid = uint8_t[kMapGridSide][kMapGridSide];

// Copies out, in file order: cell attributes, floor heights, cell orientations, collision
// flags, collision. Fails with "Truncated map grids" below 50,000 bytes.
void map_grids_load(GvResourceChunk chunk, GvMapAttributeGrid& attributes, GvMapGrid& floor_heights,
                    GvMapOrientationGrid& orientations, GvMapGrid& collision_flags, GvMapCollisionGrid& collision);
