// The world query, cell occupancy and floor heights over hand-built grids.
#include "player_fixture.h"

namespace {

using namespace player_test;

// Every test starts from the PlayerFloor fixture: walls round the edge, open cells at height 50
// elsewhere, and the player holding occupancy round cell (10, 10).
class Collision : public PlayerFloor {};

// The low five bits of a flag cell count occupants and the high three bits are flags. One
// adjustment changes every cell of the 5 x 5 block round the given cell.
TEST_F(Collision, OccupancyCountsWrapInFiveBitsAndKeepTheHighBits)
{
    map_collision_flag_grid[40][40] = 0xBF;  // count 31 with flags 0xA0
    map_collision_flag_grid[41][41] = 0x20;  // count 0 with flag 0x20
    collision_adjust_cell_occupancy(40, 40, 1);
    EXPECT_EQ(map_collision_flag_grid[40][40], 0xA0);
    EXPECT_EQ(map_collision_flag_grid[41][41], 0x21);
    collision_adjust_cell_occupancy(40, 40, -2);
    EXPECT_EQ(map_collision_flag_grid[40][40], 0xBE); // 32 wrapped to 0, then 0 - 2 = 30
    // 0x21 minus 2 borrows only inside the count: 1 - 2 wraps to 31 and the 0x20 flag is kept.
    EXPECT_EQ(map_collision_flag_grid[41][41], 0x3F);
    // The block is 5 x 5 and nothing beyond it changes.
    EXPECT_EQ(map_collision_flag_grid[38][42] & 0x1F, 0x1F);
    // Row 37 and column 43 lie just outside the block's rows and columns 38 to 42.
    EXPECT_EQ(map_collision_flag_grid[37][40], 0);
    EXPECT_EQ(map_collision_flag_grid[40][43], 0);
}

TEST_F(Collision, OccupancyAtTheMapCornerStaysInsideTheGrids)
{
    std::memset(map_collision_flag_grid, 0, sizeof map_collision_flag_grid);
    collision_adjust_cell_occupancy(0, 0, 1);
    collision_adjust_cell_occupancy(99, 99, 1);
    int total = 0;
    for (auto& row : map_collision_flag_grid)
        for (uint8_t cell : row)
            total += cell;
    // At each corner the 5 x 5 block is clipped to the 3 x 3 cells inside the grid, so each call
    // marks 9 cells with count 1.
    EXPECT_EQ(total, 9 + 9);
    EXPECT_EQ(map_collision_flag_grid[2][2], 1);
    EXPECT_EQ(map_collision_flag_grid[97][97], 1);
}

// Collision value 6 splits a cell into a full-height half and a half 300 lower, and the
// orientation picks the split. With 1 the lower half is u > 1000, with 2 it is w < 1000, with 3 it
// is u < 1000 and with 4 it is w > 1000. Orientations 0 and 5 give the full height even at the far
// corner.
TEST_F(Collision, HalfStepFloorsByOrientation)
{
    struct Case {
        uint8_t orientation;
        int u, w;
        int32_t y;
    };
    const Case cases[] = {
        {1, 1000, 0, -5000}, {1, 1001, 0, -4700},    {2, 0, 1000, -5000}, {2, 0, 999, -4700},
        {3, 1000, 0, -5000}, {3, 999, 1999, -4700},  {4, 1999, 1000, -5000}, {4, 0, 1001, -4700},
        {0, 1999, 1999, -5000}, {5, 1999, 1999, -5000},
    };
    map_collision_grid[30][20] = 6;
    for (const Case& c : cases) {
        map_cell_orientation_grid[30][20] = c.orientation;
        // x / 2000 gives column 20 and z / 2000 gives row 30. Cell index 3020 is 20 + 30 * 100,
        // the same cell for the second floor function.
        const VECTOR point = {40000 + c.u, 0, 60000 + c.w, 0};
        EXPECT_EQ(map_floor_height_at_position(&point), c.y)
            << "orientation " << int(c.orientation) << " at " << c.u << ", " << c.w;
        EXPECT_EQ(map_floor_height_for_cell_position(3020, point.vx, point.vz), c.y);
    }
    // A full cell ignores its orientation.
    map_collision_grid[30][20] = 1;
    map_cell_orientation_grid[30][20] = 1;
    // u = 1999 would be the lower half for value 6 under orientation 1.
    const VECTOR point = {41999, 0, 60000, 0};
    EXPECT_EQ(map_floor_height_at_position(&point), -5000);
}

TEST_F(Collision, CeilingOffsetsByAttribute)
{
    const std::pair<int, int> samples[] = {
        {0, -25000}, {1, -3000}, {18, -3000}, {19, -5000}, {23, -2500}, {53, 0},   {71, 4},
        {76, 1},     {78, 3},    {82, -25000}, {93, -13000}, {94, -3000}, {95, 0}, {253, 0}, {254, -25000},
    };
    // Offsets are added to the floor y, so a negative value is a ceiling that far above the floor.
    for (auto [attribute, offset] : samples)
        EXPECT_EQ(map_cell_attribute_height_table[attribute], offset) << attribute;
}

// Results carry a code in the low 16 bits and a detail above it. A wall gives code 1 with its
// collision value, a floor above the feet gives code 2 with the cell index, a low ceiling gives 3,
// a void cell (attribute 255) gives 4 and a requested static flag gives 9. A y of 0xFFFF skips the
// height tests but not the walls.
TEST_F(Collision, QueryTestsInOrder)
{
    std::memset(map_collision_flag_grid, 0, sizeof map_collision_flag_grid);
    const int x = 50 * 2000 + 700;
    const int z = 60 * 2000 + 300;
    // Cell index is column + row * 100.
    const int32_t cell = 50 + 60 * 100;
    struct Case {
        const char* what;
        uint8_t collision, height, attribute, occupancy;
        int y, flags;
        int32_t result;
    };
    const Case cases[] = {
        {"open, nothing near", 1, 50, 1, 0, -5000, 0, 0},
        {"wall", 0, 50, 1, 0, -5000, 0, 1},
        {"diagonal is a wall to the query", 3, 50, 1, 0, -5000, 0, (3 << 16) | 1},
        {"no height still meets walls", 2, 50, 1, 0, 0xFFFF, 0, (2 << 16) | 1},
        {"flag 1 skips walls", 0, 50, 1, 0, -5000, 1, 0},
        {"floor above the feet", 1, 51, 1, 0, -5000, 0, (cell << 16) | 2},
        {"floor above, no height", 1, 51, 1, 0, 0xFFFF, 0, 0},
        {"void cell", 1, 50, 255, 0, -5000, 0, (cell << 16) | 4},
        {"void cell, no height", 1, 50, 255, 0, 0xFFFF, 0, 0},
        {"low ceiling", 1, 50, 23, 0, -5900, 0, (cell << 16) | 3},
        {"under the ceiling", 1, 50, 23, 0, -5800, 0, 0},
        {"static flag asked for", 1, 50, 1, 0x40, -5000, 0x4000, (0x40 << 16) | 9},
        {"static flag not asked for", 1, 50, 1, 0x40, -5000, 0x8000, 0},
        {"count without anyone there", 1, 50, 1, 0x03, -5000, 0, 0},
    };
    // Each case rewrites all four grids of the one cell, so no case depends on the one before it.
    for (const Case& c : cases) {
        map_collision_grid[60][50] = c.collision;
        map_floor_height_grid[60][50] = c.height;
        map_cell_attribute_grid[60][50] = c.attribute;
        map_collision_flag_grid[60][50] = c.occupancy;
        // Height 1700 under attribute 23 (ceiling 2500 up): feet above -5800 hit it.
        EXPECT_EQ(collision_query_world(x, c.y, z, 500, 1700, c.flags), c.result) << c.what;
    }
}

TEST_F(Collision, QueryFindsThePlayerAndAnEventAndRecordsThem)
{
    // The player stands at (21000, 21000) on -5000 and holds the occupancy round cell (10, 10).
    collision_target = {};
    // The query point is about 943 from the player, inside 500 + 800. At (21000, 22400) the
    // distance is 1400, which is beyond.
    EXPECT_EQ(collision_code(collision_query_world(21500, -5000, 21800, 500, 1700, collision_record_target)),
              collision_player);
    EXPECT_EQ(collision_target.position.vx, 21000);
    EXPECT_EQ(collision_target.radius, 800);
    // Beyond radius + 800, or skipped.
    EXPECT_EQ(collision_query_world(21000, -5000, 22400, 500, 1700, 0), 0);
    EXPECT_EQ(collision_query_world(21500, -5000, 21800, 500, 1700, collision_skip_player), 0);
    // Height band: feet 3000 above the player's are out of reach, no height is always in.
    EXPECT_EQ(collision_query_world(21500, -8000, 21800, 500, 1700, collision_skip_walls), 0);
    EXPECT_EQ(collision_code(collision_query_world(21500, 0xFFFF, 21800, 500, 1700, 0)), collision_player);

    // The query point is 800 from the event, inside 300 + 600. The event's slot index comes back
    // in the high bits.
    GvMapEvent& event = map_runtime_state.events[3];
    event = {};
    event.kind = map_event_live;
    event.size = 600;
    event.position = {23000, -5000, 21000, 0};
    const int32_t hit = collision_query_world(23000, -5000, 21800, 300, 1700,
                                              collision_skip_player | collision_record_target);
    EXPECT_EQ(hit, (3 << 16) | collision_event);
    EXPECT_EQ(collision_target.position.vx, 23000);
    EXPECT_EQ(collision_target.radius, 600);
    EXPECT_EQ(collision_query_world(23000, -5000, 21800, 300, 1700, collision_skip_player | collision_skip_events), 0);
}

TEST_F(Collision, PointsOutsideTheMapAreWalls)
{
    EXPECT_EQ(collision_code(collision_query_world(-10, -5000, 5000, 100, 1700, 0)), collision_wall);
    // z 200000 is one past the last cell, since 100 cells of 2000 reach 200000.
    EXPECT_EQ(collision_code(collision_query_world(5000, -5000, 200000, 100, 1700, 0)), collision_wall);
    const VECTOR outside = {200000, 0, 5000, 0};
    // Outside the grid the floor height is 0.
    EXPECT_EQ(map_floor_height_at_position(&outside), 0);
}

} // namespace
