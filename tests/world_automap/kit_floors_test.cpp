// The snapshot of the kit's own floors, loaded the way a session loads them: warps named by the
// floor they lead to, the bridges across floor 2's drops, the poisoned corridor, and the order
// in which markers are listed.
#include "game/automap_snapshot.h"
#include "game/item_stock.h"
#include "world_floors/floor_fixture.h"

namespace {

using namespace floor_test;

const gv::AutomapMarker* marker_at(uint8_t type, float x, float z)
{
    const gv::AutomapSnapshot& s = gv::automap_snapshot();
    for (int i = 0; i < s.marker_count; ++i)
        if (s.markers[i].type == type && s.markers[i].x == x && s.markers[i].z == z)
            return &s.markers[i];
    return nullptr;
}

// The step of publishing that adds a marker type: cells, bridges, objects, people, enemies.
int step_of(uint8_t type)
{
    switch (type) {
    case gv::automap_marker_warp:
        return 0;
    case gv::automap_marker_bridge:
        return 1;
    case gv::automap_marker_person:
        return 3;
    case gv::automap_marker_enemy:
        return 4;
    default:
        return 2;
    }
}

TEST(AutomapKit, WarpsBridgesHarmAndOrderOnTheKitFloors)
{
    std::string failures = with_kit_host([](Checks& checks) {
        struct Warp {
            int floor, column, row;
            uint8_t sub;
        };
        const Warp warps[] = {{1, 15, 2, 11}, {1, 29, 56, 2}, {2, 28, 18, 3}, {3, 7, 22, 4}, {4, 7, 22, 3},
                              {4, 39, 69, 5}, {5, 5, 24, 10}};
        for (const Warp& w : warps) {
            floor_session_load(w.floor, w.floor == 5 ? 1 : 0, w.column, w.row + 1);
            std::memset(&item_stock, 0, sizeof item_stock);
            const gv::AutomapSnapshot& s = automap_publish();
            const std::string at = "floor " + std::to_string(w.floor) + " warp (" + std::to_string(w.column) + ", " +
                                   std::to_string(w.row) + ")";
            checks.expect_eq(s.floor, w.floor, at + ": floor");
            const gv::AutomapMarker* m = marker_at(gv::automap_marker_warp, w.column + 0.5f, w.row + 0.5f);
            if (checks.expect(m != nullptr, at + ": marker"))
                checks.expect_eq(int(m->sub), int(w.sub), at + ": sub");
            // Markers come in the order of the publishing steps.
            int last = 0;
            for (int i = 0; i < s.marker_count; ++i) {
                const int step = step_of(s.markers[i].type);
                checks.expect(step >= last, at + ": marker " + std::to_string(i) + " out of order");
                last = step;
            }
            checks.expect(gv::automap_seen(w.floor, w.column, w.row + 1), at + ": the player's cell explored");
            if (w.floor == 2) {
                // The bridge (65, 80)-(66, 80) lies down across its drop; the poisoned corridor.
                checks.expect_eq(int(s.cells[80 * 100 + 65]), int(gv::automap_cell_bridge_down), "bridge cell down");
                checks.expect_eq(int(s.cells[80 * 100 + 66]), int(gv::automap_cell_bridge_down), "bridge cell 2 down");
                checks.expect(marker_at(gv::automap_marker_bridge, 66.0f, 80.5f) != nullptr, "bridge marker");
                checks.expect_eq(int(s.specials[27 * 100 + 28]), int(gv::automap_special_poison), "poison");
                checks.expect_eq(int(s.cells[27 * 100 + 28]), int(gv::automap_cell_open), "poisoned cell open");
            }
        }
    });
    EXPECT_EQ(failures, "");
}

TEST(AutomapKit, FloorFoursHallOfMapSamples)
{
    std::string failures = with_kit_host([](Checks& checks) {
        floor_session_load(4, 0, 65, 74);
        std::memset(&item_stock, 0, sizeof item_stock);
        const gv::AutomapSnapshot& s = automap_publish();
        auto cell = [&](int c, int r) { return int(s.cells[r * 100 + c]); };
        auto is_door = [](int code) { return code == gv::automap_cell_door_shut || code == gv::automap_cell_door_open; };
        // The swinging door at (62, 73) a quarter turn round covers (62, 74) and (63, 74); the
        // class-3 door at (70, 73) a half turn round covers (70, 73) and (70, 72).
        checks.expect(is_door(cell(62, 74)) && is_door(cell(63, 74)), "swinging door cells");
        checks.expect(cell(62, 73) == gv::automap_cell_open, "beside the swinging door");
        checks.expect(is_door(cell(70, 73)) && is_door(cell(70, 72)), "class-3 door cells");
        checks.expect(marker_at(gv::automap_marker_door, 63.0f, 74.5f) != nullptr, "swinging door marker");
        checks.expect(marker_at(gv::automap_marker_door, 70.5f, 73.0f) != nullptr, "class-3 door marker");
        const gv::AutomapMarker* by_switch = marker_at(gv::automap_marker_chest, 64.5f, 71.5f);
        if (checks.expect(by_switch != nullptr, "chest locked by a switch")) {
            checks.expect_eq(int(by_switch->sub), 0x90, "switch lock");
            checks.expect_eq(int(by_switch->data[0]), 43, "switch chest content");
        }
        const gv::AutomapMarker* by_item = marker_at(gv::automap_marker_chest, 66.5f, 71.5f);
        if (checks.expect(by_item != nullptr, "chest locked by item 12"))
            checks.expect_eq(int(by_item->sub), 12, "item lock");
        const gv::AutomapMarker* fountain = marker_at(gv::automap_marker_fountain, 68.5f, 75.5f);
        if (checks.expect(fountain != nullptr, "dry fountain"))
            checks.expect_eq(int(fountain->sub), 0, "dry");
        const gv::AutomapMarker* map = marker_at(gv::automap_marker_item, 72.5f, 75.5f);
        if (checks.expect(map != nullptr, "the floor map lying there"))
            checks.expect_eq(int(map->data[0]), 55, "map item");
        // The basin in the raised hall drops further down: not a chasm; the bottom of the drop is.
        checks.expect_eq(cell(80, 73), int(gv::automap_cell_open), "basin");
        checks.expect_eq(cell(80, 74), int(gv::automap_cell_open), "basin 2");
        checks.expect_eq(cell(81, 74), int(gv::automap_cell_chasm), "the drop below it");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
