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

// The loaded floor's grids (the floor loader fills them; movement, collision and the map-cell
// renderer read them). Collision: 0 wall, 1 open, 2..5 diagonal half cells, 6 half step.
extern GvMapAttributeGrid map_cell_attribute_grid;
extern GvMapGrid map_floor_height_grid;
extern GvMapOrientationGrid map_cell_orientation_grid;
extern GvMapGrid map_collision_flag_grid; // bits 0-4 occupant count, bits 4-7 static blocking flags
extern GvMapCollisionGrid map_collision_grid;

// Copies out, in file order: cell attributes, floor heights, cell orientations, collision
// flags, collision. Fails with "Truncated map grids" below 50,000 bytes.
void map_grids_load(GvResourceChunk chunk, GvMapAttributeGrid& attributes, GvMapGrid& floor_heights,
                    GvMapOrientationGrid& orientations, GvMapGrid& collision_flags, GvMapCollisionGrid& collision);
