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

} // namespace
