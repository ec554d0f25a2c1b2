// The player's tick: input, quick save and load, the root menu, walking, turning, looking,
// climbing and falling, and the view snapshot.
#include "game/player_movement.h"

#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/floors.h"
#include "game/game_settings.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/menu.h"
#include "game/save_system.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/session.h"
#include "host/host.h"
#include "host/input.h"

namespace {

// World units per grid cell; dividing x or z by this gives the column or row.
constexpr int kCellSize = 2000;
constexpr int kStepLimit = -699;     // a floor at most this far above the feet can be walked onto
// Y grows downward (cell_floor_y negates heights), so the eye sits at foot_y minus this, plus the
// bob.
constexpr int kEyeHeight = 1500;
// Radius and height of the player's collision cylinder in every collision_query_world call.
constexpr int kPlayerRadius = 800;
constexpr int kPlayerHeight = 1700;

int16_t clamp16(int value, int low, int high) { return int16_t(value < low ? low : value > high ? high : value); }

bool cell_in_map(int column, int row) { return column >= 0 && column < kMapGridSide && row >= 0 && row < kMapGridSide; }

// A floor height grid value h gives y = -100 * h; for example, h = 7 gives -700, which is higher
// than h = 3 at -300.
int32_t cell_floor_y(int row, int column) { return -100 * map_floor_height_grid[row][column]; }

// Velocity under a held positive or negative button, returning toward 0 by `release` otherwise.
int16_t velocity_step(int v, bool positive, bool negative, int accelerate, int limit, int release)
{
    // A held positive button wins over a held negative one. Each branch clamps only on the side it
    // moves toward.
    if (positive)
        return clamp16(v + accelerate, -32768, limit);
    if (negative)
        return clamp16(v - accelerate, -limit, 32767);
    // Release decays toward 0 without crossing it; for example, v = 50 with release 22 gives 28,
    // 6, then 0.
    if (v > 0)
        return int16_t(v - release < 0 ? 0 : v - release);
    if (v < 0)
        return int16_t(v + release > 0 ? 0 : v + release);
    return 0;
}

// Adds delta to the occupancy count of the cell the player is recorded in; the -1 and +1 must
// bracket any change of cell so the count follows the player.
void player_occupancy(int delta) { collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, delta); }

// After a loaded game: the floor and the player's place, weapon and magic again.
void player_reload_floor()
{
    // Cached animations and the sound bank are released before the new floor loads, and the
    // position sync then sets cells, feet and occupancy from the loaded state.
    animation_cache_release_all();
    audio_close_vab(audio_state);
    map_load_floor();
    player_sync_position_to_map();
    player_state.last_warp_cell = player_cell_word(player_state);
    player_equip_weapon(player_state.weapon_id);
    player_select_magic(player_state.selected_magic);
}

void player_quick_load()
{
    // Read before loading, so the fade check sees the reaction state from before the quick read.
    const bool was_dying = player_state.reaction_state == player_reaction_dying;
    // Occupancy is released before the read and taken back after it, whether or not the read
    // succeeded.
    player_occupancy(-1);
    if (save_system_quick_read()) {
        if (was_dying)
            player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
        player_reload_floor();
        player_clear_motion();
        gv::host_show_message("Quick loaded");
    } else {
        gv::host_show_message("No quick save to load (F2 saves)");
    }
    player_occupancy(+1);
}

void player_quick_save()
{
    // Saving is refused in any reaction state other than normal. The map world state is persisted
    // first so the written record includes it.
    if (player_state.reaction_state != player_reaction_normal) {
        gv::host_show_message("Cannot quick save right now");
        return;
    }
    map_world_state_persist();
    gv::host_show_message(save_system_quick_write() ? "Quick saved" : "Quick save failed");
}

// Steps 12 to 15: inertia on both axes, the combined speed and the move.
void player_walk(uint32_t buttons)
{
    GvPlayerState& p = player_state;
    const int v = player_movement_velocity_limit;
    // Forward speed decays by v/8 after release and strafe by v/4, so forward glides longer.
    p.forward_velocity = velocity_step(p.forward_velocity, buttons & pad_up, buttons & pad_down, v / 4, v, v / 8);
    p.strafe_velocity = velocity_step(p.strafe_velocity, buttons & pad_r1, buttons & pad_l1, v / 4, v, v / 4);

    const int32_t f = p.forward_velocity;
    const int32_t s = p.strafe_velocity;
    // The components are rescaled to f²/len and s²/len, so a diagonal is no faster. With f = s =
    // 180, len is about 254 and each becomes 127, giving a speed near 180; with f = 180 and s = 0,
    // forward stays 180.
    const uint32_t ff = uint32_t(f * f);
    const uint32_t ss = uint32_t(s * s);
    const uint32_t length = gv::length_square_root(ff + ss);
    int32_t forward = 0;
    int32_t strafe = 0;
    if (length != 0) {
        forward = int32_t(ff / length);
        strafe = int32_t(ss / length);
        if (f < 0)
            forward = -forward;
        if (s < 0)
            strafe = -strafe;
    }
    p.speed = int16_t(gv::length_square_root(uint32_t(forward * forward + strafe * strafe)));

    const int yaw = p.rotation.vy;
    // Forward moves along yaw and backward along yaw + 2048. R1 strafes along yaw + 3072 and L1
    // along yaw + 1024, each as a separate move.
    if (forward > 0)
        player_move_horizontal(yaw & 0xFFF, forward);
    else if (forward < 0)
        player_move_horizontal((yaw + 2048) & 0xFFF, -forward);
    if (strafe > 0)
        player_move_horizontal((yaw + 3072) & 0xFFF, strafe);
    else if (strafe < 0)
        player_move_horizontal((yaw + 1024) & 0xFFF, -strafe);
}

void player_turn_and_tilt(uint32_t buttons)
{
    GvPlayerState& p = player_state;
    const int t = player_turn_step_limit;
    // Left turns yaw upward and right downward, wrapping to 12 bits.
    p.turn_velocity = velocity_step(p.turn_velocity, buttons & pad_left, buttons & pad_right, t / 4, t, t / 4);
    p.rotation.vy = int16_t((p.rotation.vy + p.turn_velocity) & 0xFFF);

    // Pitch accelerates by 3 up to 10 and releases by 2. The angle is clamped to
    // ±player_pitch_limit only on the side it is moving toward.
    p.pitch_velocity = velocity_step(p.pitch_velocity, buttons & pad_r2, buttons & pad_l2, 3, 10, 2);
    const int limit = gv::player_pitch_limit;
    if (p.pitch_velocity > 0) {
        const int pitch = p.rotation.vx + p.pitch_velocity;
        p.rotation.vx = int16_t(pitch > limit ? limit : pitch);
    } else if (p.pitch_velocity < 0) {
        const int pitch = p.rotation.vx + p.pitch_velocity;
        p.rotation.vx = int16_t(pitch < -limit ? -limit : pitch);
    }
}

// A nonzero grid value is walkable, and cells outside the map are closed; values 2 to 5 mark
// diagonal cells in player_move_horizontal.
bool collision_cell_open(int column, int row) { return cell_in_map(column, row) && map_collision_grid[row][column] != 0; }

} // namespace

void player_update()
{
    GvPlayerState& p = player_state;
    uint32_t buttons = gv::host_read_buttons();
    const gv::LookDelta look = gv::host_take_look();
    // Classic mode discards quick save and load requests. A request of 2 loads and 1 saves.
    int request = gv::host_take_quick_request();
    if (gv::classic_mode)
        request = 0;

    if (request == 2) {
        if (p.reaction_state == player_reaction_reviving) {
            player_death_update_reverse_fade();
            return;
        }
        player_quick_load();
    } else if (request == 1) {
        player_quick_save();
    }

    // Reviving and dying return before occupancy is released, so no walking, menu or input edge
    // update happens in those states.
    if (p.reaction_state == player_reaction_reviving) {
        player_death_update_reverse_fade();
        return;
    }
    if (p.reaction_state == player_reaction_dying) {
        player_death_update();
        return;
    }

    player_occupancy(-1);

    const int limit = gv::player_pitch_limit;
    // Host look deltas apply before the pad: yaw wraps and pitch is clamped.
    p.rotation.vy = int16_t((p.rotation.vy + look.yaw) & 0xFFF);
    p.rotation.vx = clamp16(p.rotation.vx + look.pitch, -limit, limit);

    if (buttons & pad_start)
        display_show_system_screen(3);
    // Select is replaced by cross alone, so it opens the menu like cross.
    if (buttons & pad_select)
        buttons = pad_cross;
    // Rising edges only: bits set now but not in the previous tick's buttons.
    const uint32_t pressed = buttons & ~player_previous_input;

    // The menu opens only while swing_phase is -1. That tick skips walking. The previous input is
    // stored at once, so a held cross does not reopen the menu.
    if ((pressed & pad_cross) && p.swing_phase == -1) {
        const GvMenuResult result = menu_open_root();
        player_previous_input = buttons;
        // Quitting returns at once and skips the occupancy take and upkeep below.
        if (result.kind == 0 && result.value == 2) {
            game_result = 1;
            return;
        }
        if (result.kind == 0 && result.value == 1)
            player_reload_floor();
        else if (result.kind == 1)
            player_use_item(GvObjectId(result.value));
    } else {
        if (pressed & pad_circle)
            map_interaction_dispatch(&p.position, &p.rotation);

        if (p.status_flags & player_status_slowed) {
            player_movement_velocity_limit = 36;
            player_turn_step_limit = 5;
        } else {
            // A held run key scales 180 by player_run_speed percent; for example, 150 gives 270.
            player_movement_velocity_limit =
                uint16_t(gv::host_run_held() ? gv::player_run_speed * 180 / 100 : 180);
            player_turn_step_limit = 28;
        }
        // The walk runs before the bob because the bob reads the speed the walk sets; vertical
        // motion runs last, on the cell the moves ended in.
        player_walk(buttons);
        player_update_view_bob();
        player_turn_and_tilt(buttons);
        if (pressed & pad_triangle)
            player_begin_weapon_attack();
        player_update_magic_and_specials(pressed);
        player_previous_input = buttons;
        player_update_vertical_motion();
    }

    player_occupancy(+1);
    player_update_upkeep();
}

void player_move_horizontal(int angle, int distance)
{
    GvPlayerState& p = player_state;
    const int r0 = p.cell_row;
    const int c0 = p.cell_column;
    // Fixed-point step: dz = d·cos >> 12 and dx = -d·sin >> 12.
    int dz = (distance * gv::angle_cosine(angle)) >> 12;
    int dx = (-distance * gv::angle_sine(angle)) >> 12;
    int tx = p.position.vx + dx;
    int tz = p.position.vz + dz;

    // Entities: slide round the partner, or stay when the slide point is taken too.
    constexpr int kEntityFlags = collision_record_target | collision_skip_player | collision_skip_walls;
    if (collision_query_world(tx, p.foot_y, tz, kPlayerRadius, kPlayerHeight, kEntityFlags) != 0) {
        const VECTOR partner = collision_target.position;
        const int reach = collision_target.radius + 900;
        const int a = vector_xz_to_angle(int16_t(partner.vx - p.position.vx), int16_t(p.position.vz - partner.vz));
        const int side = angle_mod_delta_le_half_turn(angle, a) ? 1 : 0;
        // Side 1 gives a + 1984 and side 0 gives a + 2112, 64 units either side of a + 2048. The
        // slide point lies radius + 900 from the partner along that bearing.
        const int b = (a + 1984 + 128 * (1 - side)) & 0xFFF;
        const int sx = partner.vx - ((gv::angle_sine(b) * reach) >> 12);
        const int sz = partner.vz + ((gv::angle_cosine(b) * reach) >> 12);
        // If the slide point is also taken, the player does not move at all this call.
        if (collision_query_world(sx, p.foot_y, sz, kPlayerRadius, kPlayerHeight, kEntityFlags) != 0)
            return;
        tx = sx;
        tz = sz;
        dx = tx - p.position.vx;
        dz = tz - p.position.vz;
    }

    // Walls and steps, one axis at a time.
    const int r1 = tz / kCellSize;
    if (r1 >= 0 && r1 < kMapGridSide && collision_cell_open(p.cell_column, r1) &&
        cell_floor_y(r1, p.cell_column) - p.foot_y >= kStepLimit) {
        p.position.vz = tz;
        p.cell_row = uint8_t(r1);
    }
    const int c1 = tx / kCellSize;
    if (c1 >= 0 && c1 < kMapGridSide && collision_cell_open(c1, p.cell_row) &&
        cell_floor_y(p.cell_row, c1) - p.foot_y >= kStepLimit) {
        p.position.vx = tx;
        p.cell_column = uint8_t(c1);
    }

    // The cell the call began in decides the rest; a start outside diagonal values 2 to 5 returns
    // here, so the wall slide below runs only from diagonal starts.
    const int start_value = map_collision_grid[r0][c0];
    if (start_value < 2 || start_value > 5)
        return;

    // Keep to the open half of a diagonal cell.
    if (p.cell_row == r0 && p.cell_column == c0) {
        // u and w are offsets within the cell. The excess over the diagonal line is split in half
        // along each axis; for example, in case 4, u = 1200 and w = 800 give half = 200, so both
        // become 1000, on the line.
        const int u = p.position.vx % kCellSize;
        const int w = p.position.vz % kCellSize;
        switch (start_value) {
        case 4:
            if (w < u) {
                const int half = int(unsigned(u - w) >> 1);
                p.position.vz += half;
                p.position.vx -= half;
            }
            break;
        case 3:
            if (u + w > kCellSize) {
                const int half = int(unsigned(u + w - kCellSize) >> 1);
                p.position.vz -= half;
                p.position.vx -= half;
            }
            break;
        case 2:
            if (u < w) {
                const int half = int(unsigned(w - u) >> 1);
                p.position.vz -= half;
                p.position.vx += half;
            }
            break;
        case 5:
            if (u + w < kCellSize) {
                const int half = int(unsigned(kCellSize - u - w) >> 1);
                p.position.vz += half;
                p.position.vx += half;
            }
            break;
        }
        p.cell_column = uint8_t(p.position.vx / kCellSize);
        p.cell_row = uint8_t(p.position.vz / kCellSize);
    }

    // Against a wall: slide along the diagonal.
    if (tx >= 0 && tz >= 0 && collision_cell_open(tx / kCellSize, tz / kCellSize))
        return;
    // 2896/4096 is about 1/√2, so each axis gets about distance/√2; distance 180 gives 127. The
    // dominant axis of the blocked step picks the sign along the current cell's diagonal.
    const int e = distance * 2896 / 4096;
    const int adx = dx < 0 ? -dx : dx;
    const int adz = dz < 0 ? -dz : dz;
    switch (map_collision_grid[p.cell_row][p.cell_column]) {
    case 2:
        if (adz < adx) { dz = -e; dx = -e; } else { dz = e; dx = e; }
        break;
    case 3:
        if (adz < adx) { dz = -e; dx = e; } else { dz = e; dx = -e; }
        break;
    case 4:
        if (adx < adz) { dz = -e; dx = -e; } else { dz = e; dx = e; }
        break;
    case 5:
        if (adx < adz) { dz = -e; dx = e; } else { dz = e; dx = -e; }
        break;
    default:
        // A current cell outside 2 to 5 moves by the absolute step components.
        dz = adz;
        dx = adx;
        break;
    }
    const int nx = p.position.vx + dx;
    const int nz = p.position.vz + dz;
    // The slide is kept only if it ends in an open cell.
    if (nx >= 0 && nz >= 0 && collision_cell_open(nx / kCellSize, nz / kCellSize)) {
        p.position.vx = nx;
        p.position.vz = nz;
        p.cell_column = uint8_t(nx / kCellSize);
        p.cell_row = uint8_t(nz / kCellSize);
    }
}

void player_update_vertical_motion()
{
    GvPlayerState& p = player_state;
    const int row = p.cell_row;
    const int column = p.cell_column;
    const int32_t floor_y = cell_floor_y(row, column);
    const uint8_t attribute = map_cell_attribute_grid[row][column];

    if (p.reaction_state != player_reaction_dying) {
        // Feet more than 3000 above the floor start death, unless storage slot 3 holds 38 on a ']'
        // cell; then only the eye height is refreshed and the state machine is skipped, so the
        // player does not fall.
        if (p.foot_y - floor_y <= -3001) {
            if (p.equipment[kEquipmentStorageIndex[3]] == 38 && attribute == ']') {
                p.position.vy = p.foot_y + p.view_bob - kEyeHeight;
                return;
            }
            player_death_begin();
        } else if (map_floor_height_grid[row][column] <= 69 && attribute == 'R') {
            player_death_begin();
        }
    }

    switch (p.vertical_state) {
    case player_vertical_on_floor:
        // A floor above the feet starts a climb: the first step is 300 when speed is 181 or more,
        // else 100. The rise then slows by 5 per tick until the feet reach the floor.
        if (floor_y < p.foot_y) {
            const int step = p.speed >= 181 ? -300 : -100;
            p.vertical_state = player_vertical_climbing;
            p.foot_y += step;
            p.vertical_speed = int16_t(step + 5);
        } else if (floor_y > p.foot_y) {
            p.vertical_state = player_vertical_falling;
            p.vertical_speed = 40;
        }
        break;
    case player_vertical_falling:
        // Falling speeds up by 40 per tick and lands only once the feet pass the floor by more
        // than 100, then snaps to it; the fall starts at 40, then 80 and 120.
        p.foot_y += p.vertical_speed;
        p.vertical_speed = int16_t(p.vertical_speed + 40);
        if (p.foot_y - floor_y > 100) {
            p.foot_y = floor_y;
            p.vertical_state = player_vertical_on_floor;
        }
        break;
    case player_vertical_climbing:
        p.foot_y += p.vertical_speed;
        p.vertical_speed = int16_t(p.vertical_speed + 5);
        if (p.foot_y <= floor_y) {
            p.foot_y = floor_y;
            p.vertical_state = player_vertical_on_floor;
        }
        break;
    }
    p.position.vy = p.foot_y + p.view_bob - kEyeHeight;
}

void player_update_view_bob()
{
    GvPlayerState& p = player_state;
    // The bob freezes while climbing or falling.
    if (p.vertical_state != player_vertical_on_floor)
        return;
    // The phase advances by twice the speed and wraps to 12 bits; sine >> 6 keeps the bob within
    // ±64. At speed 180 a cycle takes about 11 ticks.
    p.bob_phase = int16_t((p.bob_phase + 2 * p.speed) & 0xFFF);
    p.view_bob = int16_t(gv::angle_sine(p.bob_phase) >> 6);
}

void player_clear_motion()
{
    GvPlayerState& p = player_state;
    p.strafe_velocity = 0;
    p.forward_velocity = 0;
    p.speed = 0;
    p.turn_velocity = 0;
    p.pitch_velocity = 0;
}

void player_sync_position_to_map()
{
    GvPlayerState& p = player_state;
    // Cells come from x and z only; the feet go to that cell's floor and vertical motion is reset
    // as standing.
    p.cell_column = uint8_t(p.position.vx / kCellSize);
    p.cell_row = uint8_t(p.position.vz / kCellSize);
    p.tick_counter = 0;
    p.foot_y = cell_floor_y(p.cell_row, p.cell_column);
    p.position.vy = p.foot_y + p.view_bob - kEyeHeight;
    p.placed_this_tick = 1;
    player_clear_motion();
    player_occupancy(+1);
    // Sets the HUD brightness to 86 on each placement.
    game_graphics_runtime.sprites.hud_brightness = 86;
    p.vertical_state = player_vertical_on_floor;
    p.vertical_speed = 0;
}

void player_get_floor_position(VECTOR& out)
{
    // The fourth component is 0.
    out = {player_state.position.vx, player_state.foot_y, player_state.position.vz, 0};
}

uint8_t player_current_map_attribute()
{
    // Out-of-map cells read as 0 instead of indexing the grid.
    if (!cell_in_map(player_state.cell_column, player_state.cell_row))
        return 0;
    return map_cell_attribute_grid[player_state.cell_row][player_state.cell_column];
}

int player_distance_to_point(int px, int py, int pz, int range, int height)
{
    const GvPlayerState& p = player_state;
    const int dx = px - p.position.vx;
    const int dz = pz - p.position.vz;
    // A square box rejects far points before the length is computed.
    if (dx < -range || dx > range || dz < -range || dz > range)
        return -1;
    if (py != 0xFFFF) {
        const int h2 = height / 2;
        // The band is centred on foot_y + height/2 - 850 and is height/2 + 850 wide either way.
        const int v = p.foot_y + h2 - py - 850;
        if (v < -(h2 + 850) || v > h2 + 850)
            return -1;
    }
    // The box passes corners, so the true length is checked too: range 1000 with dx = dz = 800
    // gives about 1131, so -1.
    const int length = fixed_vector2_length(dx, dz);
    return length <= range ? length : -1;
}

int player_distance_to_point_in_cone(const VECTOR* point, int angle, int range, int half_angle)
{
    const GvPlayerState& p = player_state;
    const int dx = p.position.vx - point->vx;
    const int dz = p.position.vz - point->vz;
    if (dx < -range || dx > range || dz < -range || dz > range)
        return -1;
    const int length = fixed_vector2_length(dx, dz);
    if (length > range)
        return -1;
    // The bearing from the point to the player in the walking convention (-sin a, cos a).
    int delta = (vector_xz_to_angle(dx, -dz) - angle) & 0xFFF;
    // The difference is folded to the shorter way round, 0 to 2048; angle 4000 and bearing 100
    // give 196.
    if (delta > 2048)
        delta = 4096 - delta;
    return delta <= half_angle ? length : -1;
}

void player_update_transform_snapshot(VECTOR* position, SVECTOR* rotation)
{
    const GvPlayerState& p = player_state;
    *position = p.position;
    // The shake is added per axis to the snapshot only; player_state.rotation keeps no shake.
    rotation->vx = int16_t(p.rotation.vx + p.view_shake.vx);
    rotation->vy = int16_t(p.rotation.vy + p.view_shake.vy);
    rotation->vz = int16_t(p.rotation.vz + p.view_shake.vz);
    rotation->pad = p.rotation.pad;
}
