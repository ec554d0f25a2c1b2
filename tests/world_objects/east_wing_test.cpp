// Floor 4's east wing as the kit lays it out: the rune slab's passage, the double door, the doors
// locked by keys, the lock panel, the lift and the trap room it disarms. Each case loads the
// floor as a session does in a child with a headless host and plays it through the circle
// button and the pools' updates.
#include "world_floors/floor_fixture.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "game/collision.h"
#include "game/item_stock.h"
#include "game/map_grids.h"
#include "game/map_scripts.h"
#include "game/player_movement.h"
#include "game/player_stats.h"

namespace {

using namespace floor_test;

const std::filesystem::path& trace_file()
{
    static const std::filesystem::path path = test_support::scratch_folder("east-wing-trace") / "trace.txt";
    return path;
}

std::string with_wing(const std::function<void(Checks&)>& body) { return with_kit_trace(trace_file(), body); }

// The ids of the notifications posted so far, in order.
std::vector<int> notifications()
{
    std::fflush(stdout);
    std::ifstream in(trace_file());
    std::vector<int> out;
    for (std::string line; std::getline(in, line);) {
        int id = 0, value = 0;
        if (std::sscanf(line.c_str(), "[test] notify %d %d", &id, &value) == 2)
            out.push_back(id);
    }
    return out;
}

int object_of_definition(int definition)
{
    for (int i = 0; i < kMapObjectPoolSize; ++i)
        if (map_object_state.pool[i].definition == definition)
            return i;
    return -1;
}

int object_in_cell(int column, int row)
{
    for (int i = 0; i < kMapObjectPoolSize; ++i)
        if (map_object_state.pool[i].definition != kMapObjectEmpty && map_object_state.pool[i].cell_column == column
            && map_object_state.pool[i].cell_row == row)
            return i;
    return -1;
}

GvMapObject& object_at(int index) { return map_object_state.pool[index]; }

bool walkable(int column, int row) { return map_collision_grid[row][column] != 0; }

// Puts the player so that the point 1000 ahead along the yaw (the circle button's probe) is
// (x, z).
void probe_at(int x, int z, int yaw)
{
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    player_state.position.vx = x + ((gv::angle_sine(yaw) * 1000) >> 12);
    player_state.position.vz = z - ((gv::angle_cosine(yaw) * 1000) >> 12);
    player_state.rotation.vy = int16_t(yaw);
    player_sync_position_to_map();
}

// The probe on the point where a door or panel answers: its position less the offset the
// interaction turns by its yaw ((-2000, 550) for a door, (2000, 550) for a panel).
void probe_door(const GvMapObject& o, int yaw, int offset_x)
{
    const int s = gv::angle_sine(o.rotation.y), c = gv::angle_cosine(o.rotation.y);
    probe_at(o.position.vx - ((offset_x * c + 550 * s) >> 12), o.position.vz - ((550 * c - offset_x * s) >> 12), yaw);
}

void interact() { map_interaction_dispatch(&player_state.position, &player_state.rotation); }

void updates(int n)
{
    for (int t = 0; t < n; ++t) {
        map_object_pool_update();
        effect_pool_update();
    }
}

void carry(int item, int count) { item_stock.counts[item_stock_carried][item] = uint8_t(count); }

// The wing is reached from the south hall of floor 4.
void load_wing(int column, int row) { floor_session_load(4, 0, column, row); }

TEST(KitEastWing, TheRuneSlabOpensItsPassageAsTheFloorRuns)
{
    std::string failures = with_wing([](Checks& checks) {
        load_wing(44, 40);
        const int slab = object_of_definition(93);
        if (!checks.expect(slab >= 0, "the rune slab"))
            return;
        checks.expect(!walkable(50, 40) && !walkable(52, 40), "the passage is rock at first");
        updates(1);
        for (int c = 47; c <= 54; ++c)
            checks.expect(walkable(c, 40), "open at column " + std::to_string(c));
        checks.expect(!walkable(51, 38) && !walkable(51, 42), "a passage three cells wide only");
        // Copied once: a change to the source afterwards stays where it is.
        map_collision_grid[34][56] = 0;
        updates(5);
        checks.expect(walkable(51, 40), "not copied again");
        checks.expect_eq(int(object_at(slab).counter), 1, "done");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitEastWing, TheDoubleDoorsLeavesOpenTogetherAndCloseAgain)
{
    std::string failures = with_wing([](Checks& checks) {
        load_wing(57, 45);
        const int left = object_of_definition(117), right = object_of_definition(118);
        if (!checks.expect(left >= 0 && right >= 0, "both leaves"))
            return;
        const std::vector<std::pair<int, int>> doorway = {{57, 47}, {58, 47}, {57, 48}, {58, 48}};
        for (auto [c, r] : doorway)
            checks.expect(!walkable(c, r), "shut at " + std::to_string(c) + "," + std::to_string(r));
        // From the lift hall, looking south at the left leaf's handle.
        probe_door(object_at(left), 0, -2000);
        interact();
        checks.expect_eq(int(object_at(left).operation), int(map_object_op_swing_door), "the left leaf swings");
        checks.expect_eq(int(object_at(right).operation), int(map_object_op_swing_door), "and the right one");
        updates(32);
        for (auto [c, r] : doorway)
            checks.expect(walkable(c, r), "open at " + std::to_string(c) + "," + std::to_string(r));
        checks.expect_eq(int(object_at(left).rotation.y), 1024, "the left leaf turned a quarter");
        checks.expect_eq(int(object_at(right).rotation.y), 3072, "the right leaf turned a quarter");
        checks.expect(!walkable(56, 47) && !walkable(59, 48), "the walls beside them stay walls");
        // Nobody in the way: both close after their wait.
        probe_at(57 * 2000, 40 * 2000, 0);
        updates(90);
        for (auto [c, r] : doorway)
            checks.expect(!walkable(c, r), "shut again at " + std::to_string(c) + "," + std::to_string(r));
        checks.expect_eq(int(object_at(left).rotation.y), 0, "left leaf back");
        checks.expect_eq(int(object_at(right).rotation.y), 2048, "right leaf back");
        checks.expect_eq(int(object_at(left).operation) + int(object_at(right).operation), 2 * map_object_op_idle,
                         "both at rest");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitEastWing, EachLockedDoorOpensWithItsKeyAndNotWithout)
{
    std::string failures = with_wing([](Checks& checks) {
        struct Door {
            int definition, key, row; // the door closes column 61 over rows row - 1 and row
        };
        const Door doors[] = {{83, 54, 36}, {85, 60, 32}, {119, 74, 28}};
        load_wing(61, 37);
        for (const Door& d : doors) {
            const std::string name = "door " + std::to_string(d.definition);
            const int index = object_of_definition(d.definition);
            if (!checks.expect(index >= 0, name))
                continue;
            GvMapObject& door = object_at(index);
            checks.expect(!walkable(61, d.row - 1) && !walkable(61, d.row), name + ": shuts the corridor");
            // From the south, as the corridor is walked from the lift hall.
            probe_door(door, 2048, -2000);
            for (int k : {53, 54, 60, 74})
                carry(k, k == d.key ? 0 : 1);
            const size_t posted = notifications().size();
            interact();
            checks.expect_eq(int(door.link[0]), d.key, name + ": still locked with the other keys");
            const std::vector<int> after = notifications();
            checks.expect(after.size() == posted + 1 && after.back() == door.link[7], name + ": its message");
            carry(d.key, 1);
            interact();
            checks.expect_eq(int(door.link[0]), int(kMapLinkNone), name + ": unlocked by its key");
            checks.expect_eq(int(item_stock.counts[item_stock_carried][d.key]), 1, name + ": the key kept");
            checks.expect_eq(int(door.operation), int(map_object_op_idle), name + ": not yet opening");
            interact();
            updates(32);
            checks.expect(walkable(61, d.row - 1) && walkable(61, d.row), name + ": open");
        }
    });
    EXPECT_EQ(failures, "");
}

TEST(KitEastWing, TheLockPanelTakesItsKeyFromTheFrontOnly)
{
    std::string failures = with_wing([](Checks& checks) {
        load_wing(60, 23);
        const int index = object_of_definition(89);
        if (!checks.expect(index >= 0, "the lock panel"))
            return;
        GvMapObject& panel = object_at(index);
        carry(74, 1);
        // Behind it, looking the way it faces: the key is no use here.
        probe_door(panel, panel.rotation.y, 2000);
        player_use_item(74);
        checks.expect_eq(int(panel.link[0]), 74, "not from behind");
        checks.expect(!notifications().empty() && notifications().back() == 18, "no use here");
        // In front of it, looking at it: the key turns.
        probe_door(panel, (panel.rotation.y + 2048) & 0xFFF, 2000);
        player_use_item(74);
        checks.expect_eq(int(panel.link[0]), int(kMapLinkNone), "unlocked from the front");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][74]), 1, "the key kept");
    });
    EXPECT_EQ(failures, "");
}

// The effect record an effect-linked object or the lift holds in link byte 1.
const GvEffectRecord* linked_effect(const GvMapObject& o)
{
    return o.link[1] < kEffectPoolSize ? &effect_state.pool[o.link[1]] : nullptr;
}

int live_effects()
{
    int n = 0;
    for (const GvEffectRecord& e : effect_state.pool)
        n += e.type != 255;
    return n;
}

TEST(KitEastWing, TheLiftOpensTheStoreDisarmsTheTrapRoomAndComesDown)
{
    std::string failures = with_wing([](Checks& checks) {
        load_wing(58, 44);
        const int lift = object_of_definition(135), store = object_in_cell(63, 54);
        const int orbiting = object_of_definition(136), blade = object_of_definition(139);
        const int head = object_of_definition(137);
        if (!checks.expect(lift >= 0 && store >= 0 && orbiting >= 0 && blade >= 0 && head >= 0, "the wing's objects"))
            return;
        for (int i : {lift, orbiting, blade}) {
            const GvEffectRecord* e = linked_effect(object_at(i));
            checks.expect(e && e->type != 255, "the load gives object " + std::to_string(i) + " its effect");
        }
        checks.expect(!walkable(63, 54) && !walkable(64, 54), "the store is shut");
        // Its door answers the circle button with its message alone.
        probe_at(object_at(store).position.vx, object_at(store).position.vz, 3072);
        interact();
        checks.expect_eq(int(object_at(store).operation), int(map_object_op_idle), "the store's door is worked by the lift");

        const GvMapObject& l = object_at(lift);
        probe_at(l.position.vx, l.position.vz, 2048);
        interact();
        checks.expect_eq(int(l.counter), 1, "the lift starts up");
        updates(1);
        checks.expect_eq(int(linked_effect(l)->phase), 128, "rising");
        updates(31);
        checks.expect_eq(int(object_at(store).operation), int(map_object_op_slide_door), "at the top the store opens");
        checks.expect_eq(int(object_at(head).link[0]), int(kMapLinkNone), "the trap head is disarmed");
        checks.expect_eq(int(object_at(orbiting).link[0]) + int(object_at(blade).link[0]), 2 * kMapLinkNone,
                         "both hazards disarmed");
        checks.expect_eq(int(l.counter), 3, "then it comes down");
        updates(40);
        checks.expect_eq(int(l.counter), 0, "resting at the bottom again");
        checks.expect_eq(int(linked_effect(l)->phase), 0, "down");
        checks.expect(walkable(63, 54) && walkable(64, 54), "the store is open");
        checks.expect_eq(int(l.link[0]), 0x85, "ready to go up again");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitEastWing, TrapHeadsShootAtAPlayerInTheRoom)
{
    std::string failures = with_wing([](Checks& checks) {
        load_wing(58, 54);
        const int head = object_of_definition(137), late = object_of_definition(115);
        if (!checks.expect(head >= 0 && late >= 0, "both trap heads"))
            return;
        // The head shooting west fires at once; the other waits for floor 5's master.
        const int before = live_effects();
        map_object_pool_update();
        checks.expect_eq(live_effects(), before + 1, "one shot");
        checks.expect(object_at(head).counter >= 10, "from the west head, which reloads");
        checks.expect_eq(int(object_at(late).counter), 0, "the other waits at 0");
        map_floor_flags(5)[2] = 1;
        map_object_pool_update();
        checks.expect_eq(live_effects(), before + 2, "once the master is awake the other shoots too");
        checks.expect(object_at(late).counter >= 20, "and reloads");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
