// The map objects' rules on hand-built pools: collision edges, door clearance, link triggers
// and clears, drop slots and motions, interaction probes, trap emitters and carried keys.
#include "world_floors/floor_fixture.h"

#include <vector>

#include "game/collision.h"
#include "game/game_settings.h"
#include "game/item_stock.h"

namespace {

using namespace floor_test;

// Definition ids given a class by the fixtures below.
constexpr uint8_t kSwingDef = 100, kPanelDef = 101, kSlideDef = 102, kShutterDef = 103, kChestDef = 104;

// Overwrites only the class and the two radii of the shared definition entry, so a later call for
// the same id replaces what world_empty set (as the interaction test does with reach 100 for the
// door and panel).
void define(uint8_t id, uint8_t object_class, int16_t collision = 0, uint16_t reach = 0)
{
    GvMapObjectDefinition& d = map_object_state.definitions.definitions[id];
    d.object_class = object_class;
    d.collision_radius = collision;
    d.interaction_radius = reach;
}

// Empty pools and grids: open floor everywhere at height 50, nobody anywhere.
void world_empty(int floor = 1)
{
    pools_empty(floor);
    effect_pool_reset();
    std::memset(map_collision_flag_grid, 0, sizeof map_collision_flag_grid);
    std::memset(map_cell_attribute_grid, 0, sizeof map_cell_attribute_grid);
    std::memset(map_cell_orientation_grid, 0, sizeof map_cell_orientation_grid);
    std::memset(map_floor_height_grid, 50, sizeof map_floor_height_grid);
    // Every collision cell is set to 1, which walkable checks and walls_around read as open; a 0
    // is a wall, so any 0 found afterwards was written by the code under test.
    std::memset(map_collision_grid, 1, sizeof map_collision_grid);
    define(kSwingDef, 0);
    define(kPanelDef, 1);
    define(kSlideDef, 2);
    define(kShutterDef, 3);
    define(kChestDef, 8, 700, 900);
    // Ids 0 to 79 are the ones the drop tests spawn (5, 44, 50, 70); they all get reach 600, and
    // id 39 alone gets class 65 instead of 64.
    for (int id = 0; id < 80; ++id)
        define(uint8_t(id), id == 39 ? 65 : 64, 0, 600);
    // The emitter test places these ids, and they need class 20; the link test gives 111 and 136
    // the same class itself.
    for (int id : {115, 124, 125, 137})
        define(uint8_t(id), 20);
    // Cell (90, 90) is 80 cells from the objects the tests place at (10, 10), so by default the
    // player is in nobody's way and out of every emitter's range.
    player_state.position = {90 * 2000, -5000, 90 * 2000, 0};
    player_state.cell_column = player_state.cell_row = 90;
}

// Moves the player (and its cell occupancy) to the point.
void player_at(int x, int z)
{
    // The old cell's occupancy is dropped before the move and the new one's added after it;
    // skipping the -1 would leave the old cell counted as occupied, which door closing checks for.
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    player_state.position.vx = x;
    player_state.position.vz = z;
    // Cells are 2000 units wide, so e.g. x 23801 gives column 11.
    player_state.cell_column = uint8_t(x / 2000);
    player_state.cell_row = uint8_t(z / 2000);
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, +1);
}

// The defaulted == lets EXPECT_EQ compare whole vectors of cells against each case's expected
// walls.
struct Cell {
    int column, row;
    bool operator==(const Cell&) const = default;
};

// Scans the 5 x 5 block centred on the cell row by row, so walls come back sorted by row and then
// column, the order the cases list them in; the cell must lie at least two cells inside the grid.
std::vector<Cell> walls_around(int column, int row)
{
    std::vector<Cell> cells;
    for (int r = row - 2; r <= row + 2; ++r)
        for (int c = column - 2; c <= column + 2; ++c)
            if (map_collision_grid[r][c] == 0)
                cells.push_back({c, r});
    return cells;
}

// Each case places the object at (10, 10) in a fresh world, writes its edge with mode 0 and checks
// the walls, then calls mode 1 and expects every wall gone; e.g. a swing door at yaw 0 walls
// column 11 over rows 9 and 10.
TEST(MapObjectCollision, EdgesByClassAndQuarter)
{
    struct Case {
        uint8_t definition;
        int yaw;
        std::vector<Cell> walls; // sorted by row, then column
    };
    const Case cases[] = {
        {kSwingDef, 0, {{11, 9}, {11, 10}}},
        {kSwingDef, 1024, {{10, 11}, {11, 11}}},
        {kSwingDef, 2048, {{9, 10}, {9, 11}}},
        {kSwingDef, 3072, {{9, 9}, {10, 9}}},
        {kSlideDef, 0, {{10, 10}, {10, 11}}},
        {kSlideDef, 1024, {{10, 10}, {11, 10}}},
        {kShutterDef, 2048, {{10, 9}, {10, 10}}},
        {kShutterDef, 3072, {{9, 10}, {10, 10}}},
        {kSwingDef, 512, {}},  // not a quarter turn: nothing
        {kChestDef, 0, {}},    // not a door: nothing
        {kPanelDef, 1024, {}}, // panels write no edge
    };
    for (const Case& c : cases) {
        world_empty();
        GvMapObject& o = object_place(0, c.definition, 10, 10);
        map_object_mark_collision_edge(&o, 0, c.yaw);
        EXPECT_EQ(walls_around(10, 10), c.walls) << "definition " << int(c.definition) << " yaw " << c.yaw;
        map_object_mark_collision_edge(&o, 1, c.yaw);
        EXPECT_TRUE(walls_around(10, 10).empty()) << "reopened, yaw " << c.yaw;
    }
}

// At yaw 3072 a swing door walls row - 1 at columns 98 and 99, and with row 0 both cells are off
// the map, so the grid at (99, 0) must still read open.
TEST(MapObjectCollision, DoorsAtTheMapEdgeWriteOnlyInsideIt)
{
    world_empty();
    GvMapObject& o = object_place(0, kSwingDef, 99, 0);
    map_object_mark_collision_edge(&o, 0, 3072); // (row - 1) lies off the map
    EXPECT_EQ(map_collision_grid[0][99], 1);
}

// run_to_end runs the body in a child and returns its exit status and error text; each bad request
// must end it with status 1 and its own message. A shutter writes collision edges yet is still
// refused here.
TEST(MapObjectDoors, ClearanceFailuresEndTheProgram)
{
    struct Case {
        uint8_t definition;
        int yaw;
        const char* message;
    };
    const Case cases[] = {
        {kSwingDef, 700, "Door clearance requires a cardinal hinge angle"},
        {kChestDef, 0, "Door clearance requested for a non-door operation"},
        {kShutterDef, 0, "Door clearance requested for a non-door operation"},
    };
    for (const Case& c : cases) {
        ChildEnd end = run_to_end([&] {
            world_empty();
            GvMapObject& o = object_place(0, c.definition);
            map_object_probe_door_closing(&o, c.yaw);
        });
        EXPECT_EQ(end.status, 1) << c.message;
        EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
    }
}

// Runs the pool until the object goes idle (or the limit); returns the ticks taken.
int run_until_idle(const GvMapObject& o, int limit = 2000)
{
    for (int t = 1; t <= limit; ++t) {
        map_object_pool_update();
        if (o.operation == map_object_op_idle)
            return t;
    }
    return -1;
}

TEST(MapObjectDoors, ADoorStaysOpenWhileThePlayerStandsInIt)
{
    struct Case {
        uint8_t definition;
        int full_open_tick; // the tick the door waits at
    };
    // The player stands in the door's closing path from the start, and after 200 ticks past full
    // open the counter must still read 300. Once the player is moved off, the door needs more than
    // 30 ticks to close and comes back to height -5000 and yaw 0 with both walls rewritten.
    for (const Case& c : {Case{kSlideDef, 41 + 50}, Case{kSwingDef, 32 + 50}}) {
        world_empty();
        GvMapObject& o = object_place(0, c.definition, 10, 10);
        map_object_mark_collision_edge(&o, 0, 0);
        map_object_start_action_if_idle(&o, c.definition == kSlideDef ? map_object_op_slide_door
                                                                    : map_object_op_swing_door);
        // The player stands where the door closes: its own cell, or the swing's sweep.
        int x = o.position.vx + (c.definition == kSwingDef ? 2000 : 0);
        player_at(x, o.position.vz);
        for (int t = 0; t < c.full_open_tick + 200; ++t)
            map_object_pool_update();
        EXPECT_EQ(o.counter, 300) << "waits at full open";
        EXPECT_TRUE(walls_around(10, 10).empty()) << "the way stays open";
        player_at(x + 3801, o.position.vz);
        int ticks = run_until_idle(o);
        EXPECT_GT(ticks, 30);
        EXPECT_EQ(walls_around(10, 10).size(), 2u) << "closed again";
        EXPECT_EQ(o.position.vy, -5000);
        EXPECT_EQ(o.rotation.y, 0);
    }
}

TEST(MapObjectDoors, ASwingingDoorTurnsItsPartnerTheOtherWay)
{
    world_empty();
    GvMapObject& a = object_place(0, kSwingDef, 10, 10);
    // Link byte 1 names pool index 1 as a's partner: a turns from 0 up to 1024 while b turns from
    // 2048 down to 1024, a quarter each the opposite way, and a waits with counter 250.
    GvMapObject& b = object_place(1, kSwingDef, 12, 10);
    b.rotation.y = 2048;
    a.link[1] = 1;
    map_object_start_action_if_idle(&a, map_object_op_swing_door);
    for (int t = 0; t < 32; ++t)
        map_object_pool_update();
    EXPECT_EQ(a.rotation.y, 1024);
    EXPECT_EQ(b.rotation.y, 1024);
    EXPECT_EQ(a.counter, 250);
}

TEST(MapObjectLinks, TriggerAndClearRules)
{
    struct Case {
        const char* what;
        uint8_t definition;
        uint8_t operation;
        uint8_t link;
        bool trigger; // trigger (else clear) link `id`
        uint8_t id;
        uint8_t operation_after;
        uint8_t link_after;
    };
    // A trigger opens a door only if the id matches exactly and has bit 7 (0x85 does, 0x05 does
    // not), and only when the door is idle and its class is at most 7. Class-20 objects instead
    // get link 255 and keep their operation. A clear sets a matching lock to 255 even on a busy
    // door, but not on class 9.
    const Case cases[] = {
        {"a door with bit 7 opens", kSlideDef, 255, 0x85, true, 0x85, map_object_op_slide_door, 0x85},
        {"a door without bit 7 stays", kSlideDef, 255, 0x05, true, 0x05, 255, 0x05},
        {"another id", kSlideDef, 255, 0x85, true, 0x86, 255, 0x85},
        {"a busy door", kSlideDef, map_object_op_swing_door, 0x85, true, 0x85, map_object_op_swing_door, 0x85},
        {"class above 7", kChestDef, 255, 0x85, true, 0x85, 255, 0x85},
        {"an emitter disarms", 124, map_object_op_trap_emitter, 0x20, true, 0x20, map_object_op_trap_emitter, 255},
        {"a turning object frees", 111, map_object_op_turning, 0x07, true, 0x07, map_object_op_turning, 255},
        {"an effect-linked object frees", 136, map_object_op_effect_linked_b, 0x07, true, 0x07,
         map_object_op_effect_linked_b, 255},
        {"clear: a chest's lock", kChestDef, 255, 53, false, 53, 255, 255},
        {"clear: a busy door's lock", kSlideDef, map_object_op_slide_door, 53, false, 53, map_object_op_slide_door, 255},
        {"clear: class 9 keeps its lock", 84, 255, 53, false, 53, 255, 53},
        {"clear: another id", kChestDef, 255, 53, false, 54, 255, 53},
    };
    for (const Case& c : cases) {
        world_empty();
        // These definitions are set after world_empty, so every case finds them in place.
        define(84, 9);
        define(111, 20);
        define(136, 20);
        GvMapObject& o = object_place(0, c.definition);
        o.operation = c.operation;
        o.link[0] = c.link;
        if (c.trigger)
            map_object_pool_trigger_link(c.id);
        else
            map_object_pool_clear_link(c.id);
        EXPECT_EQ(int(o.operation), int(c.operation_after)) << c.what;
        EXPECT_EQ(int(o.link[0]), int(c.link_after)) << c.what;
    }
}

TEST(MapObjectDrops, SlotsFillThenReplaceTheOldestAcrossTheSerialWrap)
{
    world_empty();
    VECTOR at = {20000, -5000, 20000, 0};
    // Starting at 65530, the ten drops take serials 65530 to 65535 and then 0 to 3, leaving the
    // counter at 4; two more bring it to 6. The oldest must be found across the wrap, so the
    // eleventh drop lands in the slot holding 65530 rather than in the one holding serial 0.
    map_object_state.gold_serial = 65530;
    for (int n = 0; n < 10; ++n)
        map_object_spawn_gold_drop(10 + n, &at, 0);
    for (int i = kMapObjectGoldFirst; i < kMapObjectGoldFirst + 10; ++i)
        EXPECT_EQ(map_object_state.pool[i].definition, kMapObjectGoldDefinition) << i;
    // The eleventh and twelfth replace the two oldest (serials 65530 and 65531), not those of
    // serials 0 to 3 that came after the wrap.
    map_object_spawn_gold_drop(500, &at, 0);
    map_object_spawn_gold_drop(501, &at, 0);
    // The amount is stored low byte first in link bytes 0 and 1, so 500 reads back as 0xF4 | 0x01
    // << 8. Slot 162 still holds the third drop's 12.
    EXPECT_EQ(map_object_state.pool[160].link[0] | map_object_state.pool[160].link[1] << 8, 500);
    EXPECT_EQ(map_object_state.pool[161].link[0] | map_object_state.pool[161].link[1] << 8, 501);
    EXPECT_EQ(map_object_state.pool[162].link[0], 12);
    EXPECT_EQ(map_object_state.gold_serial, 6);

    // Item drops: each source its own range and counter.
    map_object_spawn_drop(map_drop_definition, 5, &at, -300);
    map_object_spawn_drop(map_drop_fixed, 44, &at, 0);
    EXPECT_EQ(map_object_state.pool[kMapObjectDefinitionDropFirst].definition, 5);
    EXPECT_EQ(map_object_state.pool[kMapObjectDefinitionDropFirst].position.vy, -5300);
    EXPECT_EQ(map_object_state.pool[kMapObjectFixedDropFirst].definition, 44);
    EXPECT_EQ(map_object_state.definition_drop_serial, 1);
    EXPECT_EQ(map_object_state.fixed_drop_serial, 1);
}

TEST(MapObjectDrops, MotionsComeToRestOnTheFloor)
{
    struct Case {
        uint8_t item;
        uint8_t operation;
        int16_t rest_pitch;
    };
    const Case cases[] = {
        {5, map_object_op_fall_item, 1024},  // falls, then tips over flat
        {44, map_object_op_fall_spin, 0},    // spins down
        {50, map_object_op_bounce, 0},       // bounces
        {70, map_object_op_idle, 0},         // no motion at all
    };
    // Each item starts at -5000 - 1300 = -6300, and every moving drop must end on the floor at
    // -5000. Item 70 has no motion and stays at -6300; only the falling item ends pitched 1024,
    // lying flat.
    for (const Case& c : cases) {
        world_empty();
        VECTOR at = {20000, -5000, 20000, 0};
        map_object_spawn_drop(map_drop_definition, c.item, &at, -1300);
        GvMapObject& o = map_object_state.pool[kMapObjectDefinitionDropFirst];
        EXPECT_EQ(int(o.operation), int(c.operation)) << int(c.item);
        if (c.operation != map_object_op_idle)
            EXPECT_GT(run_until_idle(o), 0) << int(c.item);
        EXPECT_EQ(o.position.vy, c.operation == map_object_op_idle ? -6300 : -5000) << int(c.item);
        EXPECT_EQ(o.rotation.x, c.rest_pitch) << int(c.item);
    }
    // Gold is thrown up from 600 beside the point and comes down bouncing.
    world_empty();
    VECTOR at = {20000, -5000, 20000, 0};
    map_object_spawn_gold_drop(40, &at, -800);
    GvMapObject& gold = map_object_state.pool[kMapObjectGoldFirst];
    // Gold starts 600 units from the point horizontally, give or take 3 for the fixed-point
    // length.
    EXPECT_NEAR(fixed_vector2_length(gold.position.vx - at.vx, gold.position.vz - at.vz), 600, 3);
    int lowest = gold.position.vy, bounces = 0, previous_speed = gold.vertical_speed;
    for (int t = 0; t < 500 && gold.operation != map_object_op_idle; ++t) {
        map_object_pool_update();
        lowest = std::min(lowest, int(gold.position.vy));
        // Up is negative y, so a bounce is counted when the vertical speed turns from falling
        // (positive) to rising (negative); lowest going below -5800 shows the first throw went up.
        if (previous_speed > 0 && gold.vertical_speed < 0)
            ++bounces;
        previous_speed = gold.vertical_speed;
    }
    EXPECT_EQ(gold.operation, map_object_op_idle);
    EXPECT_LT(lowest, -5800) << "thrown up first";
    EXPECT_GE(bounces, 1);
    EXPECT_EQ(gold.position.vy, -5000);
    EXPECT_EQ(gold.rotation.x, 0);
}

TEST(MapObjectQueries, InteractionProbesAreMovedByTheObjectsTurnedOffset)
{
    struct Case {
        uint8_t definition;
        int yaw;
        int dx, dz; // probe point relative to the object that finds it exactly
    };
    // Class 0 moves the probe by (-2000, 0, 550) turned by the yaw, class 1 by (2000, 0, 550),
    // other classes not at all.
    const Case cases[] = {
        {kSwingDef, 0, 2000, -550}, {kSwingDef, 1024, -550, -2000}, {kSwingDef, 2048, -2000, 550},
        {kPanelDef, 0, -2000, -550}, {kPanelDef, 1024, -550, 2000}, {kChestDef, 0, 0, 0},
    };
    // The reach is cut to 100, so only the point the turned offset names finds the door or panel.
    // A point 1000 further in x misses it, and a search starting at index 4 never reaches slot 3.
    for (const Case& c : cases) {
        world_empty();
        define(kSwingDef, 0, 0, 100);
        define(kPanelDef, 1, 0, 100);
        GvMapObject& o = object_place(3, c.definition, 10, 10);
        o.rotation.y = int16_t(c.yaw);
        int x = o.position.vx + c.dx, z = o.position.vz + c.dz;
        EXPECT_EQ(map_object_pool_find_interaction_from(0, x, z, 0), 3)
            << int(c.definition) << " yaw " << c.yaw;
        // Past the reach on the far side it is not found.
        EXPECT_EQ(map_object_pool_find_interaction_from(0, x + 1000, z, 0), -1) << int(c.definition);
        EXPECT_EQ(map_object_pool_find_interaction_from(4, x, z, 0), -1) << "search starts after it";
    }
}

// A record counts as live whenever its type is not kEffectFree.
int live_effects()
{
    int n = 0;
    for (const GvEffectRecord& e : effect_state.pool)
        n += e.type != kEffectFree;
    return n;
}

TEST(MapObjectEmitters, WaitAtZeroUntilThePlayerComesThenShootAndReload)
{
    struct Case {
        uint8_t definition;
        uint8_t kind;
        int reload_min;
    };
    // The player stands 10 cells away from the emitter in both x and z, close enough to be fired
    // at; at the default cell 90 the emitter holds its fire and its counter stays at 0. Id 115
    // also waits for flag 2 of floor 5. A shot is one hostile effect of the definition's kind with
    // multiplier link[2] = 6, and the reload lands between reload_min and reload_min + 7.
    for (const Case& c : {Case{124, 5, 10}, Case{125, 7, 10}, Case{137, 14, 10}, Case{115, 7, 20}}) {
        world_empty(c.definition == 115 ? 5 : 1);
        GvMapObject& o = object_place(0, c.definition, 10, 10);
        o.operation = map_object_op_trap_emitter;
        o.link[0] = 0x20;
        o.link[2] = 6;
        o.counter = 0; // a counter that starts at 0 still fires
        for (int t = 0; t < 50; ++t)
            map_object_pool_update();
        EXPECT_EQ(live_effects(), 0) << "player away";
        EXPECT_EQ(o.counter, 0) << "stops at 0";
        player_at(o.position.vx + 20000, o.position.vz + 20000);
        map_object_pool_update();
        if (c.definition == 115) {
            EXPECT_EQ(live_effects(), 0) << "115 holds its fire until the alcove opens";
            map_floor_flags(5)[2] = 1;
            map_object_pool_update();
        }
        ASSERT_EQ(live_effects(), 1) << int(c.definition);
        const GvEffectRecord& e = effect_state.pool[0];
        EXPECT_EQ(int(e.type), int(effect_type_hostile));
        EXPECT_EQ(int(e.kind), int(c.kind));
        EXPECT_EQ(int(e.multiplier), 6);
        EXPECT_GE(o.counter, c.reload_min);
        EXPECT_LE(o.counter, c.reload_min + 7);
        // Disarmed: never again.
        map_object_pool_trigger_link(0x20);
        effect_pool_reset();
        for (int t = 0; t < 60; ++t)
            map_object_pool_update();
        EXPECT_EQ(live_effects(), 0) << "disarmed " << int(c.definition);
    }
}

TEST(MapObjectKeys, CarriedKeysOpenOnlyTheirLocksWhenTheSettingAllows)
{
    struct Case {
        bool setting, classic;
        uint8_t lock;
        bool carried;
        bool opens;
    };
    const Case cases[] = {
        {true, false, 54, true, true},   {true, false, 53, true, true},   {true, false, 60, true, true},
        {true, false, 74, true, true},   {true, false, 54, false, false}, {false, false, 54, true, false},
        {true, true, 54, true, false},   {true, false, 55, true, false},  {true, false, 0x85, true, false},
    };
    // Both globals are saved here and restored after the loop, so later tests see the settings as
    // they were.
    const bool setting = gv::auto_use_keys, classic = gv::classic_mode;
    for (const Case& c : cases) {
        world_empty();
        gv::auto_use_keys = c.setting;
        gv::classic_mode = c.classic;
        // Zeroing the whole stock means each case carries only its own key. Lock 0x85 is a link id
        // rather than an item, so it is never put in the stock, and carrying 55 does not open.
        std::memset(&item_stock, 0, sizeof item_stock);
        if (c.carried && c.lock < kItemStockIds)
            item_stock.counts[item_stock_carried][c.lock] = 1;
        GvMapObject& o = object_place(0, kSlideDef);
        o.link[0] = c.lock;
        // Keys 53, 54, 60 and 74 open only when carried, auto_use_keys is on and classic mode is
        // off. An opened lock reads 255, and the carried count stays at 1.
        EXPECT_EQ(map_unlock_with_carried_key(&o), c.opens) << int(c.lock) << " setting " << c.setting;
        EXPECT_EQ(int(o.link[0]), c.opens ? 255 : int(c.lock));
        if (c.carried && c.lock < kItemStockIds)
            EXPECT_EQ(item_stock.counts[item_stock_carried][c.lock], 1) << "the key is kept";
    }
    gv::auto_use_keys = setting;
    gv::classic_mode = classic;
}

} // namespace
