// The world collision query, cell occupancy and floor heights over the loaded floor's grids.
#include "game/collision.h"

#include "game/actors.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/player_movement.h"

// Overwritten only by queries carrying collision_record_target that hit an entity; other results
// leave the previous target in place.
GvCollisionTarget collision_target = {};

namespace {

// World units per grid cell. For example, x = 5300 lies in column 2, at offset 1300 within that
// cell.
constexpr int kCellSize = 2000;

// Ceiling offsets as runs of attribute codes: [first, last] -> value.
struct AttributeHeightRun {
    int first, last;
    int16_t value;
};
constexpr AttributeHeightRun kAttributeHeightRuns[] = {
    {0, 0, -25000},   {1, 18, -3000},   {19, 22, -5000},  {23, 31, -2500},  {32, 34, -5000},
    {35, 36, -2500},  {37, 40, -3000},  {41, 44, -5000},  {45, 47, -3000},  {48, 49, -5000},
    {50, 52, -3000},  {53, 53, 0},      {54, 56, -5000},  {57, 58, -3000},  {59, 59, -5000},
    {60, 60, -3000},  {61, 61, -5000},  {62, 63, -3000},  {64, 64, -5000},  {65, 70, -3000},
    {71, 71, 4},      {72, 72, 5},      {73, 73, 6},      {74, 74, -25000}, {75, 75, -5000},
    {76, 76, 1},      {77, 77, 2},      {78, 78, 3},      {79, 81, -3000},  {82, 82, -25000},
    {83, 89, -3000},  {90, 91, -5000},  {92, 92, -3000},  {93, 93, -13000}, {94, 94, -3000},
    {95, 253, 0},     {254, 254, -25000},
};

// Evaluated at compile time, so a run reaching past the 255 entries is an out-of-bounds write in a
// constant expression and fails the build.
constexpr auto build_attribute_heights()
{
    struct Table {
        int16_t values[kMapCellAttributeHeightCount];
    } table{};
    for (const AttributeHeightRun& run : kAttributeHeightRuns)
        for (int a = run.first; a <= run.last; ++a)
            table.values[a] = run.value;
    return table;
}

bool cell_in_map(int column, int row) { return column >= 0 && column < kMapGridSide && row >= 0 && row < kMapGridSide; }

} // namespace

int16_t map_cell_attribute_height_table[kMapCellAttributeHeightCount] = {};

// Fills the table from the runs at program start (before any reset copies it).
static const bool attribute_heights_filled = [] {
    // The table is computed as a constant and only copied at startup, leaving the global array
    // writable for the reset code.
    constexpr auto table = build_attribute_heights();
    for (int i = 0; i < kMapCellAttributeHeightCount; ++i)
        map_cell_attribute_height_table[i] = table.values[i];
    return true;
}();

int32_t map_floor_height_for_cell_position(int cell_index, int x, int z)
{
    // A negative index still divides without trouble, so the row and column are computed first and
    // the index itself is checked on the next line.
    const int row = cell_index / kMapGridSide;
    const int column = cell_index % kMapGridSide;
    // Outside the map there is no floor to read: height 0.
    if (cell_index < 0 || !cell_in_map(column, row))
        return 0;
    // Larger grid heights give more negative y, which is higher up, since ceilings are negative
    // offsets. A grid value of 3 gives -300.
    const int32_t y = -100 * map_floor_height_grid[row][column];
    if (map_collision_grid[row][column] != 6)
        return y;
    // Only collision value 6, the half step, varies within its cell. The orientation picks which
    // half stays at the base height, and the other half lies 300 lower. An offset of exactly 1000
    // counts as base for every orientation, and any orientation outside 1 to 4 keeps the base
    // height across the whole cell.
    const int u = x % kCellSize;
    const int w = z % kCellSize;
    bool base = true;
    switch (map_cell_orientation_grid[row][column]) {
    case 1: base = u <= 1000; break;
    case 2: base = w >= 1000; break;
    case 3: base = u >= 1000; break;
    case 4: base = w <= 1000; break;
    default: return y;
    }
    return base ? y : y + 300;
}

int32_t map_floor_height_at_position(const VECTOR* position)
{
    const int column = position->vx / kCellSize;
    const int row = position->vz / kCellSize;
    // Negative coordinates are rejected explicitly because integer division truncates toward zero.
    // Without this check, x = -500 would map to column 0.
    if (position->vx < 0 || position->vz < 0 || !cell_in_map(column, row))
        return 0;
    return map_floor_height_for_cell_position(row * kMapGridSide + column, position->vx, position->vz);
}

void collision_adjust_cell_occupancy(int column, int row, int delta)
{
    for (int r = row - 2; r <= row + 2; ++r)
        for (int c = column - 2; c <= column + 2; ++c) {
            if (!cell_in_map(c, r))
                continue;
            uint8_t& cell = map_collision_flag_grid[r][c];
            // The count wraps within 5 bits. For example, a cell of 0x20 with a delta of -1
            // becomes 0x3F, so adds and removes must pair up. Cells past the grid edge are
            // skipped, so the block shrinks near the edges.
            cell = uint8_t((cell & 0xE0) | ((cell + delta) & 0x1F));
        }
}

// The tests run in a fixed order and the first hit wins: wall, floor, void, ceiling, static flags,
// then player, actors, map objects and events.
int32_t collision_query_world(int x, int y, int z, int radius, int height, int flags)
{
    const int column = x / kCellSize;
    const int row = z / kCellSize;
    const bool inside = x >= 0 && z >= 0 && cell_in_map(column, row);
    const int32_t cell = column + row * kMapGridSide;
    // Only the low 16 bits of high survive the shift; cell indices up to 9999 fit.
    const auto pack = [](int32_t high, int code) { return int32_t(uint32_t(high) << 16 | uint32_t(code)); };

    if (!(flags & collision_skip_walls)) {
        // A point outside the map meets a wall.
        const int value = inside ? map_collision_grid[row][column] : 0;
        // Only collision values 1 and 6 are passable. Every other value, including the 0 given to
        // points outside the map, is returned as the wall's high half.
        if (value != 1 && value != 6)
            return pack(value, collision_wall);
        if (y != 0xFFFF) {
            const int32_t floor_y = map_floor_height_for_cell_position(cell, x, z);
            // A larger y is lower, so a y greater than floor_y is below the floor. With the floor
            // at -300, a y of -200 hits the floor.
            if (floor_y < y)
                return pack(cell, collision_floor);
            const uint8_t attribute = map_cell_attribute_grid[row][column];
            if (attribute == 255)
                return pack(cell, collision_void);
            // For example, a height of 1000 on attribute 1 (offset -3000) gives c = -2000. With
            // the floor at -300, the ceiling is at -2300, so a y of -2400 hits it. When c is not
            // negative, there is no ceiling test at all.
            const int32_t c = height + map_cell_attribute_height_table[attribute];
            if (c < 0 && y < c + floor_y)
                return pack(cell, collision_ceiling);
        }
    }

    // Outside the map no occupancy is kept: run the entity tests.
    const uint8_t occupancy = inside ? map_collision_flag_grid[row][column] : 0x1F;
    // Shifting flags right by 8 moves bits 12 to 15 onto bits 4 to 7, and the mask keeps only
    // those bits of the cell.
    const int blocking = occupancy & (flags >> 8) & 0xF0;
    if (blocking != 0)
        return pack(blocking, collision_static);
    // Each occupant adds to the 5 x 5 block around its cell, so a zero count lets the query skip
    // every entity test.
    if ((occupancy & 0x1F) == 0)
        return collision_none;

    const bool record = (flags & collision_record_target) != 0;
    // The player is tested with the query's radius widened by 800, and 800 is also the radius
    // recorded for the player.
    if (!(flags & collision_skip_player) && player_distance_to_point(x, y, z, radius + 800, height) != -1) {
        if (record)
            collision_target = {player_state.position, 800};
        return pack(cell, collision_player);
    }
    if (!(flags & collision_skip_actors)) {
        const int index = actor_pool_find_overlap(x, y, z, radius, height);
        if (index >= 0) {
            if (record) {
                const GvActor& actor = actor_state.pool[index];
                collision_target = {actor.position, uint16_t(actor_definition(actor).collision_radius)};
            }
            return pack(index, collision_actor);
        }
    }
    if (!(flags & collision_skip_map_objects)) {
        const int index = map_object_pool_find_near_point(x, z, radius);
        if (index >= 0) {
            if (record) {
                const GvMapObject& object = map_object_state.pool[index];
                collision_target = {object.position, uint16_t(map_object_definition(object).collision_radius)};
            }
            return pack(index, collision_map_object);
        }
    }
    if (flags & collision_skip_events)
        return collision_none;
    const int index = map_event_pool_find_overlap(x, z, radius);
    if (index >= 0) {
        if (record) {
            const GvMapEvent& event = map_runtime_state.events[index];
            collision_target = {event.position, event.size};
        }
        return pack(index, collision_event);
    }
    return collision_none;
}

void collision_reset_module_state()
{
    (void)attribute_heights_filled;
    gv::restore_initial_value<&collision_target>();
    gv::restore_initial_value<&map_cell_attribute_height_table>();
}
