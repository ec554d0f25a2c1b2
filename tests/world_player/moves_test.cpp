// Single moves and vertical motion: the step rule, walls per axis, diagonal half cells, the
// slide round an entity, climbing, falling and the pits.
#include "player_fixture.h"

#include <cstdlib>

namespace {

using namespace player_test;

constexpr int kNorth = 0;    // +z
constexpr int kEast = 3072;  // +x
constexpr int kWest = 1024;  // -x

class Moves : public PlayerFloor {};

TEST_F(Moves, StepOf699IsClimbedAnd700Refused)
{
    // The cell ahead (row 11) is 700 above the feet at -5000.
    map_floor_height_grid[11][10] = 57;
    player_state.position.vz = 21900;
    player_state.foot_y = -5000;
    player_move_horizontal(kNorth, 200);
    EXPECT_EQ(player_state.position.vz, 21900);
    EXPECT_EQ(player_state.cell_row, 10);

    player_state.foot_y = -5001;
    player_move_horizontal(kNorth, 200);
    EXPECT_EQ(player_state.position.vz, 22100);
    EXPECT_EQ(player_state.cell_row, 11);
}

TEST_F(Moves, WallsStopEachAxisOnItsOwn)
{
    // Wall east of the player; a move north-east keeps its north part.
    map_collision_grid[10][11] = 0;
    player_state.position = {21900, 0, 21000, 0};
    player_move_horizontal(3584, 400); // half way between north and east
    EXPECT_EQ(player_state.position.vx, 21900);
    EXPECT_EQ(player_state.position.vz, 21000 + ((400 * gv::angle_cosine(3584)) >> 12));
    EXPECT_EQ(player_state.cell_column, 10);
    // Straight into it: nothing moves.
    const VECTOR before = player_state.position;
    player_move_horizontal(kEast, 400);
    EXPECT_EQ(player_state.position.vx, before.vx);
    EXPECT_EQ(player_state.position.vz, before.vz);
}

TEST_F(Moves, DiagonalCellsKeepThePlayerOnTheirOpenHalf)
{
    struct Case {
        uint8_t value;
        int u, w, angle;
        int x, z; // expected, relative to the cell's corner
    };
    const Case cases[] = {
        {4, 500, 1500, kEast, 1700, 1700},  // needs w >= u
        {3, 500, 500, kEast, 1700, 300},    // needs u + w <= 2000
        {2, 1500, 500, kNorth, 1700, 1700}, // needs u >= w
        {5, 1500, 1500, kWest, 300, 1700},  // needs u + w >= 2000
        {4, 500, 1500, kNorth, 500, 1900},  // already on the open half
    };
    for (const Case& c : cases) {
        map_collision_grid[10][10] = c.value;
        player_state.position = {20000 + c.u, 0, 20000 + c.w, 0};
        player_move_horizontal(c.angle, c.angle == kNorth && c.value == 4 ? 400 : 1400);
        EXPECT_EQ(player_state.position.vx - 20000, c.x) << "value " << int(c.value);
        EXPECT_EQ(player_state.position.vz - 20000, c.z) << "value " << int(c.value);
        EXPECT_EQ(player_state.cell_column, 10);
        EXPECT_EQ(player_state.cell_row, 10);
    }
}

TEST_F(Moves, BlockedInADiagonalCellSlidesAlongTheDiagonal)
{
    // Value 2 (open where u >= w) with a wall to the east: pushing east slides back north-west
    // by 200 * 2896 / 4096 = 141 on both axes, into the open row above.
    map_collision_grid[10][10] = 2;
    map_collision_grid[10][11] = 0;
    player_state.position = {21900, 0, 20100, 0};
    player_move_horizontal(kEast, 200);
    EXPECT_EQ(player_state.position.vx, 21900 - 141);
    EXPECT_EQ(player_state.position.vz, 20100 - 141);
    EXPECT_EQ(player_state.cell_row, 9);

    // With that row walled as well the player stays.
    map_collision_grid[9][10] = 0;
    player_state.position = {21900, 0, 20100, 0};
    player_state.cell_row = 10;
    player_move_horizontal(kEast, 200);
    EXPECT_EQ(player_state.position.vx, 21900);
    EXPECT_EQ(player_state.position.vz, 20100);
}

TEST_F(Moves, AnEntityInTheWayIsPassedBySliding)
{
    GvMapEvent& event = map_runtime_state.events[0];
    event = {};
    event.kind = map_event_live;
    event.size = 500;
    event.position = {21000, -5000, 22400, 0};
    collision_adjust_cell_occupancy(10, 11, 1);

    player_move_horizontal(kNorth, 180);
    // The bearing to the event comes out as 1 (the table arctangent of 0), so the move at
    // angle 0 lies on its clockwise side: the slide point is 500 + 900 from the event at
    // 1 + 1984 + 128, on the +x side.
    const int x = player_state.position.vx;
    const int z = player_state.position.vz;
    EXPECT_NEAR(x, 21140, 2);
    EXPECT_NEAR(z, 21004, 3);
    EXPECT_NEAR(fixed_vector2_length(x - 21000, z - 22400), 1400, 8);

    // A second event on the slide point: the player does not move at all.
    GvMapEvent& second = map_runtime_state.events[1];
    second = event;
    second.position = {x, -5000, z, 0};
    player_state.position = {21000, 0, 21000, 0};
    player_state.cell_row = 10;
    player_move_horizontal(kNorth, 180);
    EXPECT_EQ(player_state.position.vx, 21000);
    EXPECT_EQ(player_state.position.vz, 21000);
}

TEST_F(Moves, FallingAndClimbingStates)
{
    GvPlayerState& p = player_state;
    // The floor drops by 500: a fall that starts without moving, then speeds up by 40.
    map_floor_height_grid[10][10] = 45;
    std::vector<int> feet;
    for (int i = 0; i < 8 && (feet.empty() || p.vertical_state != player_vertical_on_floor); ++i) {
        player_update_vertical_motion();
        feet.push_back(p.foot_y);
    }
    EXPECT_EQ(feet, (std::vector<int>{-5000, -4960, -4880, -4760, -4600, -4400, -4500}));
    EXPECT_EQ(p.vertical_state, player_vertical_on_floor);
    EXPECT_EQ(p.position.vy, -4500 + p.view_bob - 1500);

    // A floor 1000 higher: a climb of 100, then 95, 90, ... until the feet reach it.
    map_floor_height_grid[10][10] = 55;
    feet.clear();
    for (int i = 0; i < 20 && (feet.empty() || p.vertical_state != player_vertical_on_floor); ++i) {
        player_update_vertical_motion();
        EXPECT_TRUE(feet.size() > 0 || p.vertical_state == player_vertical_climbing);
        feet.push_back(p.foot_y);
    }
    EXPECT_EQ(feet, (std::vector<int>{-4600, -4695, -4785, -4870, -4950, -5025, -5095, -5160, -5220,
                                      -5275, -5325, -5370, -5410, -5445, -5475, -5500}));

    // Fast walkers climb 300 at once.
    map_floor_height_grid[10][10] = 60;
    p.speed = 181;
    player_update_vertical_motion();
    EXPECT_EQ(p.foot_y, -5800);
    EXPECT_EQ(p.vertical_speed, -295);
}

TEST_F(Moves, PitsKillUnlessThePlayerCanHover)
{
    GvPlayerState& p = player_state;
    map_floor_height_grid[10][10] = 19; // 3100 below the feet
    map_cell_attribute_grid[10][10] = ']';
    p.equipment[kEquipmentStorageIndex[3]] = 38;
    player_update_vertical_motion();
    EXPECT_EQ(p.reaction_state, player_reaction_normal);
    EXPECT_EQ(p.foot_y, -5000);
    EXPECT_EQ(p.vertical_state, player_vertical_on_floor);

    map_cell_attribute_grid[10][10] = 1;
    player_update_vertical_motion();
    EXPECT_EQ(p.reaction_state, player_reaction_dying);
    EXPECT_EQ(p.vertical_state, player_vertical_falling);

    // 3000 below is no pit; an "R" cell at height 69 or less is.
    player_place(21000, 21000);
    map_floor_height_grid[10][10] = 20;
    player_update_vertical_motion();
    EXPECT_EQ(p.reaction_state, player_reaction_normal);
    player_place(21000, 21000);
    map_floor_height_grid[10][10] = 69;
    map_cell_attribute_grid[10][10] = 'R';
    p.foot_y = -6900;
    player_update_vertical_motion();
    EXPECT_EQ(p.reaction_state, player_reaction_dying);
}

TEST_F(Moves, DistancesToThePlayer)
{
    // The player's feet at -5000 in the middle of cell (10, 10), yaw 0.
    // Lengths come from the table root (600 measures 592).
    const int d400 = fixed_vector2_length(0, 400);
    EXPECT_EQ(player_distance_to_point(21000, 0xFFFF, 21000 + 600, 600, 0), fixed_vector2_length(0, 600));
    EXPECT_EQ(player_distance_to_point(21000 + 500, 0xFFFF, 21000 + 500, 600, 0), -1); // box in, length out
    EXPECT_EQ(player_distance_to_point(21000, -5000, 21400, 600, 1000), d400);
    // The band: feet + 500 - py - 850 within +-1350.
    EXPECT_EQ(player_distance_to_point(21000, -6700, 21400, 600, 1000), d400);
    EXPECT_EQ(player_distance_to_point(21000, -6701, 21400, 600, 1000), -1);
    EXPECT_EQ(player_distance_to_point(21000, -4000, 21400, 600, 1000), d400);
    EXPECT_EQ(player_distance_to_point(21000, -3999, 21400, 600, 1000), -1);

    // From a point south of the player, looking north (yaw 0) finds it; east does not.
    const VECTOR south = {21000, 0, 19000, 0};
    const int d2000 = fixed_vector2_length(0, 2000);
    EXPECT_EQ(player_distance_to_point_in_cone(&south, 0, 3000, 100), d2000);
    EXPECT_EQ(player_distance_to_point_in_cone(&south, kEast, 3000, 100), -1);
    EXPECT_EQ(player_distance_to_point_in_cone(&south, 4000, 3000, 100), d2000);
}

} // namespace
