// Hand-built floors for the automap: every cell solid without an attribute at height 50, empty
// pools, no carried items, nothing explored, the player on floor 4 (no bridges) standing where a test puts
// him. Helpers open cells, place objects, people and actors, and publish.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "ext/automap.h"
#include "game/actors.h"
#include "game/automap_snapshot.h"
#include "game/effects.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "world_floors/floor_fixture.h"

namespace automap_test {

inline constexpr uint8_t kHeight = 50;

class AutomapFloor : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(map_collision_grid, 0, sizeof map_collision_grid);
        std::memset(map_floor_height_grid, kHeight, sizeof map_floor_height_grid);
        std::memset(map_cell_attribute_grid, 255, sizeof map_cell_attribute_grid);
        actor_pool_clear();
        map_object_pool_clear();
        std::memset(&map_object_state.definitions, 0, sizeof map_object_state.definitions);
        for (GvMapEvent& e : map_runtime_state.events)
            e.kind = kMapEventEmpty;
        std::memset(&item_stock, 0, sizeof item_stock);
        std::memset(gv::door_closed_yaw, 0, sizeof gv::door_closed_yaw);
        gv::automap_reset();
        player_state = {};
        player_state.floor = 4;
        stand(50, 50);
    }

    static void open(int column, int row, uint8_t collision = 1, uint8_t height = kHeight)
    {
        map_collision_grid[row][column] = collision;
        map_floor_height_grid[row][column] = height;
    }
    static void room(int c0, int r0, int c1, int r1, uint8_t height = kHeight)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                open(c, r, 1, height);
    }
    // The player at (x, z) in cells, facing `yaw`.
    static void stand(float x, float z, int yaw = 0)
    {
        player_state.position.vx = int32_t(x * 2000);
        player_state.position.vz = int32_t(z * 2000);
        player_state.rotation.vy = int16_t(yaw);
    }
    // Object `slot` of class `object_class` (definition `definition`) standing in (column, row).
    static GvMapObject& object(int slot, uint8_t object_class, int column, int row, uint8_t definition = 100)
    {
        map_object_state.definitions.definitions[definition].object_class = object_class;
        return floor_test::object_place(slot, definition, column, row);
    }
    static GvActor& actor(int slot, uint8_t kind, uint8_t state, uint8_t drop, int column, int row)
    {
        GvActor& a = actor_state.pool[slot];
        a.kind = kind;
        a.state = state;
        a.drop_item = drop;
        a.action = 0;
        a.home_column = uint8_t(column);
        a.home_row = uint8_t(row);
        a.position = {column * 2000 + 300, -5000, row * 2000 + 700, 0};
        return a;
    }
    static const gv::AutomapSnapshot& publish() { return automap_publish(); }
    static uint8_t code(int column, int row) { return gv::automap_snapshot().cells[row * 100 + column]; }
    static int markers() { return gv::automap_snapshot().marker_count; }
    static const gv::AutomapMarker& marker(int i) { return gv::automap_snapshot().markers[i]; }
};

} // namespace automap_test
