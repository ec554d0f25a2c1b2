/*
 * Defines the loaded floor's five global grids and fills any five grids from one chunk by plain
 * copies, each 10,000-byte grid taken from its fixed offset in file order.
 */
#include "game/map_grids.h"

#include <cstring>

GvMapAttributeGrid map_cell_attribute_grid;
GvMapGrid map_floor_height_grid;
GvMapOrientationGrid map_cell_orientation_grid;
GvMapGrid map_collision_flag_grid;
GvMapCollisionGrid map_collision_grid;

void map_grids_load(GvResourceChunk chunk, GvMapAttributeGrid& attributes, GvMapGrid& floor_heights,
                    GvMapOrientationGrid& orientations, GvMapGrid& collision_flags, GvMapCollisionGrid& collision)
{
    // The size check comes before the first copy; the fifth grid ends at byte 50,000, the least
    // size that covers all five.
    resource_chunk_require(chunk, 5 * kMapGridBytes, "Truncated map grids");
    const uint8_t* p = chunk.data;
    std::memcpy(attributes, p, kMapGridBytes);
    std::memcpy(floor_heights, p + kMapGridBytes, kMapGridBytes);
    std::memcpy(orientations, p + 2 * kMapGridBytes, kMapGridBytes);
    std::memcpy(collision_flags, p + 3 * kMapGridBytes, kMapGridBytes);
    std::memcpy(collision, p + 4 * kMapGridBytes, kMapGridBytes);
}
