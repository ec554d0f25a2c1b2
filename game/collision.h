// The world collision query shared by the player, actors, map objects, events and effects; the
// per-cell occupancy counts that let it skip the entity tests; and the floor-height lookups.
// Reads the loaded floor's grids (game/map_grids.h). Main thread only.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"

// Query flags.
enum : int {
    collision_skip_walls = 0x001,      // no wall, floor, void or ceiling tests
    collision_skip_actors = 0x010,
    collision_skip_map_objects = 0x020,
    collision_skip_events = 0x040,
    collision_skip_player = 0x080,
    collision_record_target = 0x800,   // an entity hit records collision_target
    // Bits 12-15 select the static blocking flags (cell bits 4-7) that block this query.
};

// Result codes (low 16 bits of a query's result; the high 16 bits carry an index or value).
enum : int {
    collision_none = 0,
    collision_wall = 1,      // high: the cell's collision value
    collision_floor = 2,     // high: the cell index
    collision_ceiling = 3,   // high: the cell index
    collision_void = 4,      // attribute 255; high: the cell index
    collision_actor = 5,     // high: the actor's pool index
    collision_map_object = 6, // high: the map object's pool index
    collision_event = 7,     // high: the event's pool index
    collision_player = 8,    // high: the cell index
    collision_static = 9,    // high: the matching static flag bits
};

inline constexpr int collision_code(int32_t result) { return result & 0xFFFF; }
inline constexpr int collision_index(int32_t result) { return int((uint32_t(result) >> 16) & 0xFFFF); }

// The last entity hit by a query with collision_record_target.
struct GvCollisionTarget {
    VECTOR position;
    uint16_t radius;
};
extern GvCollisionTarget collision_target;

// Ceiling offsets by cell attribute (negative: above the floor).
inline constexpr int kMapCellAttributeHeightCount = 255;
extern int16_t map_cell_attribute_height_table[kMapCellAttributeHeightCount];

// Packed (index << 16) | code. y of 0xFFFF skips the floor, void and ceiling tests.
int32_t collision_query_world(int x, int y, int z, int radius, int height, int flags);
// Adds delta to the 5-bit occupant count of every map cell of the 5 x 5 block around the cell,
// wrapping within the count and keeping bits 5-7.
void collision_adjust_cell_occupancy(int column, int row, int delta);

// Floor y at a world point (half steps included); the cell index is row * 100 + column.
int32_t map_floor_height_at_position(const VECTOR* position);
int32_t map_floor_height_for_cell_position(int cell_index, int x, int z);

void collision_reset_module_state();
