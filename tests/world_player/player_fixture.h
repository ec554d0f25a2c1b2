// A hand-built floor for the player's tests: walls round the edge, open cells inside at height
// 50 (floor y -5000), empty entity pools, and the player standing in a cell of it with no
// weapon, no magic and every status timer off. Pad input goes through the host's own input
// state, as the event pump would leave it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/actors.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/game_settings.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "host/host_state.h"
#include "host/input.h"

namespace player_test {

inline constexpr int kGround = 50; // floor y -5000

// Actions of the host's bindings (see host/input.h).
enum : uint32_t {
    hold_up = gv::action_bit(0),
    hold_down = gv::action_bit(1),
    hold_strafe_left = gv::action_bit(2),
    hold_strafe_right = gv::action_bit(3),
    hold_left = gv::action_bit(4),
    hold_right = gv::action_bit(5),
    hold_look_up = gv::action_bit(6),
    hold_look_down = gv::action_bit(7),
    hold_inventory = gv::action_bit(11),
    hold_run = gv::action_bit(16),
};

inline void floor_clear()
{
    std::memset(map_collision_grid, 0, sizeof map_collision_grid);
    std::memset(map_floor_height_grid, kGround, sizeof map_floor_height_grid);
    std::memset(map_cell_orientation_grid, 0, sizeof map_cell_orientation_grid);
    std::memset(map_collision_flag_grid, 0, sizeof map_collision_flag_grid);
    std::memset(map_cell_attribute_grid, 1, sizeof map_cell_attribute_grid);
    for (int row = 1; row < kMapGridSide - 1; ++row)
        for (int column = 1; column < kMapGridSide - 1; ++column)
            map_collision_grid[row][column] = 1;
}

inline void pools_clear()
{
    actor_pool_clear();
    map_object_pool_clear();
    for (GvMapEvent& event : map_runtime_state.events)
        event.kind = kMapEventEmpty;
}

// Stands the player at (x, z) facing +z on the floor of its cell.
inline void player_place(int x, int z)
{
    player_state = {};
    GvPlayerState& p = player_state;
    p.weapon_id = kObjectNone;
    p.selected_magic = kObjectNone;
    std::memset(p.equipment, kObjectNone, sizeof p.equipment);
    p.curse_timer = p.darkness_timer = p.poison_timer = p.slowed_timer = -1;
    p.fire_defense_timer = p.illusion_timer = -1;
    p.swing_phase = -1;
    p.floor = 1;
    p.hp = p.max_hp = 100;
    p.last_warp_cell = 0xFFFF;
    p.position = {x, 0, z, 0};
    player_sync_position_to_map();
    p.placed_this_tick = 0;
}

class PlayerFloor : public ::testing::Test {
protected:
    void SetUp() override
    {
        floor_clear();
        pools_clear();
        gv::player_pitch_limit = 191;
        gv::player_run_speed = 160;
        gv::player_run_toggle = false;
        gv::classic_mode = false;
        gv::host.input = {};
        gv::host.input_context = gv::input_context_game;
        gv::host.quick_request = 0;
        gv::host.look_remainder[0] = gv::host.look_remainder[1] = 0.0;
        player_previous_input = 0;
        player_place(20000 + 1000, 20000 + 1000);
    }

    // One player tick with these actions held.
    static void tick(uint32_t held)
    {
        gv::host.input.held = held;
        player_update();
    }
};

} // namespace player_test
