// The player's tick: pad input, quick save and load, the in-game menu, walking with inertia,
// turning, looking, climbing and falling, and the per-tick view snapshot. The player holds its
// cell occupancy between ticks; player_update releases it while moving and takes it back at the
// end. Also the distance tests others make against the player. Main thread only.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "game/player.h"

// The console pad bits that gv::host_read_buttons returns.
enum : uint32_t {
    pad_l2 = 0x0001,
    pad_r2 = 0x0002,
    pad_l1 = 0x0004,
    pad_r1 = 0x0008,
    pad_triangle = 0x0010,
    pad_circle = 0x0020,
    pad_cross = 0x0040,
    pad_square = 0x0080,
    pad_select = 0x0100,
    pad_start = 0x0800,
    pad_up = 0x1000,
    pad_right = 0x2000,
    pad_down = 0x4000,
    pad_left = 0x8000,
};

// Pad bits of the previous tick (edge detection) and this tick's speed and turn limits.
extern uint32_t player_previous_input;
extern uint16_t player_movement_velocity_limit;
extern uint16_t player_turn_step_limit;

// One tick of the player, the first game step of a tick.
void player_update();

// Moves by `distance` along `angle` with entity slides, wall and step tests and diagonal cells.
void player_move_horizontal(int angle, int distance);
void player_update_vertical_motion();
void player_update_view_bob();
// Zeroes the strafe, forward, speed, turn and pitch velocities.
void player_clear_motion();
// Places the player on the map at its x and z after a teleport: cells, feet on the floor,
// motion cleared, occupancy taken.
void player_sync_position_to_map();
void player_get_floor_position(VECTOR& out);
// The attribute character of the player's cell.
uint8_t player_current_map_attribute();

// Planar distance from the player to the point, or -1 when outside range (box, height band
// unless py is 0xFFFF, then length).
int player_distance_to_point(int px, int py, int pz, int range, int height);
// The same planar test, and the bearing from p to the player within half_angle of `angle`.
int player_distance_to_point_in_cone(const VECTOR* p, int angle, int range, int half_angle);

// The eye position and the view rotation (rotation plus view shake) for this tick.
void player_update_transform_snapshot(VECTOR* position, SVECTOR* rotation);

// player_state, player_level_growth_table, the snapshots, floor_entry_cells and the weapon
// path template.
void player_core_reset_module_state();
// The hit-reaction offsets, the darkness matrix and this module's input and limit globals.
void player_update_reset_module_state();
