// The automap's snapshot over hand-built floors: cell and harmful-floor codes, chasms, warps,
// bridges, doors by class and quarter, chests, fountains, items, people, enemies, the marker
// order and the 512-marker cap.
#include "automap_fixture.h"

namespace {

using namespace automap_test;

class Snapshot : public AutomapFloor {};

TEST_F(Snapshot, CellCodesFollowCollisionAttributeAndHarm)
{
    struct Case {
        uint8_t collision, attribute;
        uint8_t code, special;
    };
    const Case cases[] = {
        {0, 255, 0, 0}, {0, 7, 1, 0},  {1, 255, 2, 0},  {6, 255, 2, 0},  {9, 255, 2, 0}, {2, 255, 3, 0},
        {3, 255, 4, 0}, {4, 255, 5, 0}, {5, 255, 6, 0}, {1, ':', 2, 1}, {1, '?', 2, 2}, {1, ']', 2, 3},
        {0, ']', 1, 3}, {1, '@', 2, 0},
    };
    room(40, 40, 60, 60);
    int column = 41;
    for (const Case& c : cases) {
        open(column, 45, c.collision);
        map_cell_attribute_grid[45][column] = c.attribute;
        column += 1;
    }
    publish();
    column = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "collision " << int(c.collision) << " attribute " << int(c.attribute));
        EXPECT_EQ(code(column, 45), c.code);
        EXPECT_EQ(gv::automap_snapshot().specials[45 * 100 + column], c.special);
        column += 1;
    }
}

TEST_F(Snapshot, PlayerRecordAndOtherFloors)
{
    stand(12.25f, 30.5f, -1024); // a quarter turn below zero is three quarters
    item_stock.counts[item_stock_carried][73] = 1;
    const gv::AutomapSnapshot& s = publish();
    EXPECT_EQ(s.floor, 4);
    EXPECT_TRUE(s.whole_floor_known);
    EXPECT_FLOAT_EQ(s.player_x, 12.25f);
    EXPECT_FLOAT_EQ(s.player_z, 30.5f);
    EXPECT_NEAR(s.player_angle, 3072 * 0.0015339808f, 1e-5);
    for (int floor : {0, 6, -1}) {
        player_state.floor = floor;
        EXPECT_EQ(publish().floor, 0) << floor;
    }
}

TEST_F(Snapshot, ChasmsAreLowBasinsWithNoWayFurtherDown)
{
    struct Case {
        const char* what;
        uint8_t basin, drop; // heights of the two basin cells and of a cell beside them (0: none)
        bool player_inside;
        bool chasm;
    };
    const Case cases[] = {
        {"a basin 40 below the room", 60, 0, false, true},
        {"the player stands in it", 60, 0, true, false},
        {"a further drop 40 below the basin", 60, 20, false, false},
        {"a step of 29 is no edge", 71, 0, false, false},
        {"a step of exactly 30 is one", 70, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        room(10, 10, 20, 20, 100);
        open(15, 15, 1, c.basin);
        open(16, 15, 1, c.basin);
        if (c.drop)
            open(16, 16, 1, c.drop);
        stand(c.player_inside ? 15.5f : 11.5f, 15.5f);
        publish();
        EXPECT_EQ(code(15, 15) == gv::automap_cell_chasm, c.chasm);
        EXPECT_EQ(code(16, 15) == gv::automap_cell_chasm, c.chasm);
        EXPECT_EQ(code(11, 15), gv::automap_cell_open);
    }
    // An open region with no step of 30 anywhere is never a chasm.
    SetUp();
    room(60, 60, 70, 70, 10);
    publish();
    EXPECT_EQ(code(65, 65), gv::automap_cell_open);
}

TEST_F(Snapshot, ThePlayersCellCountsOnlyInsideTheGrid)
{
    // A player one cell left of the grid must not stand for cell 99 of the row below.
    room(90, 10, 99, 12);
    open(99, 11, 1, 10);
    stand(-1.0f, 12.5f); // cell (-1, 12), whose index would be that of (99, 11)
    publish();
    EXPECT_EQ(code(99, 11), gv::automap_cell_chasm);
    stand(99.5f, 11.5f);
    publish();
    EXPECT_EQ(code(99, 11), gv::automap_cell_open);
}

TEST_F(Snapshot, WarpSubsNameTheOtherFloor)
{
    struct Case {
        int floor, column, row;
        uint8_t sub;
    };
    const Case cases[] = {
        {3, 7, 22, 4}, {4, 7, 22, 3}, {1, 15, 2, 11}, {2, 15, 2, 10}, {1, 29, 56, 2}, {2, 29, 56, 1},
        {5, 39, 69, 4}, {1, 28, 18, 10}, {5, 5, 24, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor << " (" << c.column << ", " << c.row << ")");
        SetUp();
        player_state.floor = c.floor;
        open(c.column, c.row);
        map_cell_attribute_grid[c.row][c.column] = 0x40;
        publish();
        ASSERT_GE(markers(), 1); // the cells come first, bridges after
        EXPECT_EQ(marker(0).type, gv::automap_marker_warp);
        EXPECT_EQ(marker(0).sub, c.sub);
        EXPECT_FLOAT_EQ(marker(0).x, c.column + 0.5f);
        EXPECT_FLOAT_EQ(marker(0).z, c.row + 0.5f);
    }
}

TEST_F(Snapshot, BridgesAreDownUntilRaisedAndMarkedAtTheirMiddle)
{
    player_state.floor = 3; // segment 4: (32, 82) twelve cells along +row, 0 .. 100
    for (int k = 0; k < 12; ++k)
        open(32, 82 + k, 1, 0);
    map_floor_height_grid[83][32] = 94; // 94 + 6 reaches the raised height
    map_floor_height_grid[84][32] = 93;
    publish();
    EXPECT_EQ(code(32, 82), gv::automap_cell_bridge_down);
    EXPECT_EQ(code(32, 83), gv::automap_cell_bridge_up);
    EXPECT_EQ(code(32, 84), gv::automap_cell_bridge_down);
    ASSERT_EQ(markers(), 1);
    EXPECT_EQ(marker(0).type, gv::automap_marker_bridge);
    EXPECT_FLOAT_EQ(marker(0).x, 32.5f);
    EXPECT_FLOAT_EQ(marker(0).z, 82.5f + 5.5f);
    // Floor 2 has four; floors 1, 4 and 5 none.
    player_state.floor = 2;
    publish();
    EXPECT_EQ(markers(), 4);
    EXPECT_FLOAT_EQ(marker(1).z, 73.5f - 0.5f); // (61, 73) two cells along -row
    for (int floor : {1, 4, 5}) {
        player_state.floor = floor;
        publish();
        EXPECT_EQ(markers(), 0) << floor;
    }
}

TEST_F(Snapshot, DoorCellsByClassAndQuarter)
{
    struct Case {
        uint8_t object_class;
        int yaw;
        int cells[4];
    };
    const Case cases[] = {
        {0, 0, {11, 10, 11, 9}},      {0, 511, {11, 10, 11, 9}},   {0, 512, {10, 11, 11, 11}},
        {0, 2048, {9, 10, 9, 11}},    {0, 3072, {10, 9, 9, 9}},    {0, 3584, {11, 10, 11, 9}},
        {2, 0, {10, 10, 10, 11}},     {2, 1024, {10, 10, 11, 10}}, {3, 2048, {10, 10, 10, 9}},
        {3, 3072, {10, 10, 9, 10}},   {0, -1024, {10, 9, 9, 9}},  {0, -1536, {10, 9, 9, 9}},
        {2, -2048, {10, 10, 10, 9}},  {3, -4096, {10, 10, 10, 11}}, {2, 32767, {10, 10, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.object_class) << " yaw " << c.yaw);
        int cells[4] = {};
        ASSERT_EQ(gv::automap_door_cells(c.object_class, 10, 10, c.yaw, cells), 2);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(cells[k], c.cells[k]) << k;
    }
    int cells[4];
    EXPECT_EQ(gv::automap_door_cells(0, 0, 10, 2048, cells), 0) << "class 0 at column 0 facing quarter 2";
    EXPECT_EQ(gv::automap_door_cells(2, 0, 10, 2048, cells), 2);
}

TEST_F(Snapshot, DoorsMarkTheirCellsShutOrOpenAndKeepTheirRestingYaw)
{
    room(20, 20, 30, 30);
    GvMapObject& door = object(0, 2, 24, 24); // quarter 0: (24, 24) and (24, 25)
    door.link[0] = 53;                          // locked by item 53
    map_collision_grid[24][24] = 0;
    GvMapObject& open_door = object(1, 0, 27, 24, 101); // class 0 quarter 0: (28, 24) and (28, 23)
    object(2, 0, 0, 40, 102).rotation.y = 2048;        // at column 0 facing quarter 2: nothing
    publish();
    EXPECT_EQ(code(24, 24), gv::automap_cell_door_shut);
    EXPECT_EQ(code(24, 25), gv::automap_cell_door_open);
    EXPECT_EQ(code(28, 24), gv::automap_cell_door_open);
    EXPECT_EQ(code(28, 23), gv::automap_cell_door_open);
    ASSERT_EQ(markers(), 2);
    EXPECT_EQ(marker(0).type, gv::automap_marker_locked_door);
    EXPECT_EQ(marker(0).sub, 53);
    EXPECT_FLOAT_EQ(marker(0).x, 24.5f);
    EXPECT_FLOAT_EQ(marker(0).z, 25.0f);
    EXPECT_EQ(marker(1).type, gv::automap_marker_door);
    EXPECT_EQ(marker(1).sub, 255);
    EXPECT_FLOAT_EQ(marker(1).x, 28.5f);
    EXPECT_FLOAT_EQ(marker(1).z, 24.0f);
    // While it swings the door keeps the cells of its resting yaw, even past zero.
    open_door.operation = map_object_op_swing_door;
    open_door.rotation.y = -1700;
    publish();
    EXPECT_EQ(code(28, 24), gv::automap_cell_door_open);
    EXPECT_FLOAT_EQ(marker(1).x, 28.5f);
    EXPECT_EQ(gv::door_closed_yaw[1], 0);
    // At rest again at a quarter turn its cells follow.
    open_door.operation = map_object_op_idle;
    open_door.rotation.y = 1024;
    publish();
    EXPECT_FLOAT_EQ(marker(1).x, 28.0f);
    EXPECT_FLOAT_EQ(marker(1).z, 25.5f);
    // A door whose cells both lie off the grid adds no marker.
    SetUp();
    object(0, 2, 0, 99).rotation.y = 0; // (0, 99) and (0, 100)
    object(1, 3, 120, 120, 101);
    publish();
    EXPECT_EQ(markers(), 1);
}

TEST_F(Snapshot, ChestsFountainsSavePointsAndItems)
{
    GvMapObject& locked = object(0, 8, 10, 10, 90);
    locked.link[0] = 140;
    locked.link[1] = 20;
    locked.link[3] = 21;
    object(1, 8, 11, 10, 90).link[0] = 12; // nothing inside: skipped
    GvMapObject& free_chest = object(2, 9, 12, 10, 91);
    free_chest.link[3] = 7;
    object(3, 9, 13, 10, 91); // empty: skipped
    object(4, 11, 14, 10, 92);
    object(5, 11, 15, 10, 92).link[0] = 3;
    object(6, 14, 16, 10, 93);
    object(7, 64, 17, 10, 55);
    object(8, 65, 18, 10, 62);
    object(9, 5, 19, 10, 94); // another class: nothing
    publish();
    struct Want {
        uint8_t type, sub;
        uint8_t data[4];
        float x;
    };
    const Want want[] = {
        {7, 140, {20, 255, 21, 255}, 10.5f}, {7, 255, {255, 255, 255, 7}, 12.5f}, {4, 1, {255, 255, 255, 255}, 14.5f},
        {4, 0, {255, 255, 255, 255}, 15.5f}, {3, 0, {255, 255, 255, 255}, 16.5f}, {6, 0, {55, 255, 255, 255}, 17.5f},
        {6, 0, {62, 255, 255, 255}, 18.5f},
    };
    ASSERT_EQ(markers(), int(std::size(want)));
    for (int i = 0; i < markers(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marker(i).type, want[i].type);
        EXPECT_EQ(marker(i).sub, want[i].sub);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(marker(i).data[k], want[i].data[k]) << k;
        EXPECT_FLOAT_EQ(marker(i).x, want[i].x);
        EXPECT_FLOAT_EQ(marker(i).z, 10.5f);
    }
}

TEST_F(Snapshot, PeopleAndEnemiesByState)
{
    GvMapEvent& person = map_runtime_state.events[2];
    person.kind = 1;
    person.character = 9;
    person.position = {41000, 0, 43000, 0};
    map_runtime_state.events[3].kind = 0; // present but inactive
    actor(0, 1, actor_state_active, 44, 30, 30);                   // live, drops 44
    actor(1, 0, actor_state_active, 44, 31, 30);                   // kind 0 never drops
    actor(2, 1, actor_state_active, 99, 32, 30).action = 6;        // dying, no drop: nothing
    actor(3, 3, actor_state_dormant, 50, 33, 30);                  // asleep with a drop: at home
    actor(4, 1, actor_state_waiting, 51, 34, 30).action = 127;     // waiting with a drop: at home
    actor(5, 2, actor_state_dormant, 50, 35, 30);                  // kind 2, asleep: nothing
    actor(6, 1, actor_state_defeated, 52, 36, 30);                 // defeated: nothing
    actor(7, 1, actor_state_active, 80, 37, 30);                   // drop 80 is none
    publish();
    struct Want {
        uint8_t type, sub, first;
        float x, z;
    };
    const Want want[] = {
        {5, 9, 255, 20.5f, 21.5f}, {8, 0, 44, 30.15f, 30.35f}, {8, 0, 255, 31.15f, 30.35f},
        {8, 0, 50, 33.5f, 30.5f},  {8, 0, 51, 34.5f, 30.5f},   {8, 0, 255, 37.15f, 30.35f},
    };
    ASSERT_EQ(markers(), int(std::size(want)));
    for (int i = 0; i < markers(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marker(i).type, want[i].type);
        EXPECT_EQ(marker(i).sub, want[i].sub);
        EXPECT_EQ(marker(i).data[0], want[i].first);
        EXPECT_FLOAT_EQ(marker(i).x, want[i].x);
        EXPECT_FLOAT_EQ(marker(i).z, want[i].z);
    }
}

TEST_F(Snapshot, MarkersPastTheCapAreDropped)
{
    // 400 warp cells, then objects and enemies: the first 512 in order survive.
    for (int i = 0; i < 400; ++i) {
        open(i % 100, 1 + i / 100);
        map_cell_attribute_grid[1 + i / 100][i % 100] = 0x40;
    }
    for (int slot = 0; slot < 100; ++slot)
        object(slot, 14, slot % 100, 50);
    for (int slot = 0; slot < 128; ++slot)
        actor(slot, 1, actor_state_dormant, 40, slot % 100, 60);
    publish();
    EXPECT_EQ(markers(), 512);
    EXPECT_EQ(marker(399).type, gv::automap_marker_warp);
    EXPECT_EQ(marker(400).type, gv::automap_marker_save);
    EXPECT_EQ(marker(499).type, gv::automap_marker_save);
    EXPECT_EQ(marker(500).type, gv::automap_marker_enemy);
    EXPECT_FLOAT_EQ(marker(511).x, 11.5f); // the 12th enemy; the 13th would be the 513th marker
}

} // namespace
