/*
 * Floor-specific scripts driven by the player's cell, floor flag bytes, map events and carried
 * items. map_ambient_script_run and map_action_script_run branch on player_state.floor, and most
 * branches act once, guarded by a floor flag byte, a known-magic record or an event's state. Flag
 * writes go through map_flag_set so each real change is traced. The cutscenes switch the host
 * input context to scripted, draw frames in their own loops and put the previous context back
 * before returning.
 */
#include "game/map_scripts.h"

#include <iterator>

#include "game/actors.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/map_trace.h"
#include "game/module_reset.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/screen_image.h"
#include "host/host.h"
#include "host/input.h"

char map_screen_image_path[16] = "KAN/B0/K000.TIM";
// Point the floor 1 sound is heard from while floor 1 flag byte 3 is 1.
VECTOR map_floor1_sound_position = {9000, -5000, 71000, 0};
// After the camera flight, the player is placed at entry 0's position and angles.
GvCameraPathPoint map_floor5_camera_path[2] = {
    {{173000, -11500, 85000, 0}, {0, 2048, 0, 0}, 100},
    {{-1, 0, 0, 0}, {0, 0, 0, 0}, 0},
};
// Light directions the floor 2 fade blends toward over its first 9 frames; all three rows are (0,
// -4096, 0).
MATRIX map_transfer_light_matrix = {{{0, -4096, 0}, {0, -4096, 0}, {0, -4096, 0}}, {0, 0, 0}};

// Writing only on change means a repeated value is a no-op and the trace records each real
// transition once.
void map_flag_set(int floor, int byte, uint8_t value)
{
    uint8_t& flag = map_floor_flags(floor)[byte];
    if (flag == value)
        return;
    flag = value;
    map_trace_flag(floor, byte, value);
}

void map_learn_magic(int kind) { effect_state.magic.records[kind].known = 1; }
bool map_magic_known(int kind) { return effect_state.magic.records[kind].known != 0; }

// Index of the first object with a collision radius within 3000 of (21000, 67000), or -1.
int map_floor1_cross_index() { return map_object_pool_find_near_point(21000, 67000, 3000); }

static bool map_carries(GvObjectId item) { return item_stock.counts[item_stock_carried][item] != 0; }

static void map_draw_frame() { render_frame(player_state.position, player_state.rotation); }

// Bounds are inclusive on both axes, so (38, 40, 7, 7) matches only row 7, columns 38 to 40.
static bool map_player_in(int column0, int column1, int row0, int row1)
{
    int column = player_state.cell_column, row = player_state.cell_row;
    return column >= column0 && column <= column1 && row >= row0 && row <= row1;
}

// The cell's occupancy count is lowered only when the definition has a collision radius; the entry
// is then marked empty, its other fields left as they were.
static void map_object_remove(int index)
{
    GvMapObject& object = map_object_state.pool[index];
    if (map_object_definition(object).collision_radius != 0)
        collision_adjust_cell_occupancy(object.cell_column, object.cell_row, -1);
    object.definition = kMapObjectEmpty;
}

static void map_ambient_floor1()
{
    // Flag bytes 0 and 1 step 0 (untouched) to 1 (entered a small box) to 2 (left a wider box);
    // byte 3 turns on the spatial sound.
    uint8_t* flags = map_floor_flags(1);
    if (flags[3] == 1)
        audio_play_spatial_default_range(&gameplay_sound_refs[5], &map_floor1_sound_position, 115);
    if (flags[1] == 0 && map_player_in(7, 11, 31, 40)) {
        map_flag_set(1, 1, 1);
    } else if (flags[1] == 1 && !map_player_in(2, 13, 25, 45)) {
        map_flag_set(1, 1, 2);
        int actor = actor_pool_find_at_tile(7, 40);
        if (actor >= 0)
            actor_initialize_slot(actor);
        int cross = map_floor1_cross_index();
        if (cross >= 0)
            map_object_state.pool[cross].definition = 92;
    }
    if (flags[0] == 0 && map_player_in(2, 4, 27, 29)) {
        map_flag_set(1, 0, 1);
    } else if (flags[0] == 1 && !map_player_in(2, 27, 11, 40)) {
        map_flag_set(1, 0, 2);
        int index = map_object_pool_find_near_point(9000, 57000, 3000);
        if (index >= 0)
            map_object_remove(index);
    }
}

static void map_ambient_floor5()
{
    if (map_floor_flags(5)[2] != 0 || !map_player_in(38, 40, 7, 7))
        return;
    // Masking wraps yaw into 0..4095, so the window 1808..2288 is 2048 plus or minus 240 whatever
    // turns have accumulated.
    int yaw = player_state.rotation.vy & 0xFFF;
    if (yaw < 1808 || yaw > 2288)
        return;
    // The flag is set before the images so the scene cannot start again.
    map_flag_set(5, 2, 1);
    screen_show_image_until_input("TALK/C17/T55171.TIM");
    map_draw_frame();
    map_draw_frame();
    screen_show_image_until_input("TALK/C17/T55172.TIM");
    // Definition 7 is edited in place, so actors using it change from here on; this file's reset
    // does not restore it.
    GvActorDefinition& boss = actor_state.definitions.definitions[7];
    boss.melee_clip = 2;
    boss.effect_clips[0] = 3;
    boss.effect_clips[1] = 3;
    boss.effect_clips[2] = 3;
    boss.flurry_clip = 1;
    map_apply_copy_region(4);
}

void map_ambient_script_run()
{
    switch (player_state.floor) {
    case 1:
        map_ambient_floor1();
        break;
    case 2: {
        const GvMapEvent& e = map_runtime_state.events[1];
        // Plays only while event 1 exists at stage 2 with page 2 or lower, and only when the
        // random draw is below 4000.
        if (e.kind != kMapEventEmpty && e.stage == 2 && e.page <= 2 && gv::random_next() < 4000)
            audio_play_spatial_default_range(&gameplay_sound_refs[8], &e.position, 127);
        break;
    }
    case 3:
        if (map_player_in(15, 17, 64, 64)) {
            // Vitals are restored on every pass while the player stands in the cell; the two
            // spells and the notice come only the first time.
            player_restore_vitals_with_color_cycle();
            if (!map_magic_known(2) || !map_magic_known(3)) {
                map_learn_magic(2);
                map_learn_magic(3);
                notify_enqueue(1, 0);
            }
        }
        break;
    case 5:
        map_ambient_floor5();
        break;
    default:
        break;
    }
}

// Whether the event was just talked to on page 1 of `stage`.
static bool map_event_just_talked(int index, int stage)
{
    const GvMapEvent& e = map_runtime_state.events[index];
    // Requiring countdown exactly 40 restricts the match to one moment of the talk rather than the
    // whole time page 1 is shown.
    return e.kind == map_event_live && e.stage == stage && e.page == 1 && e.countdown == 40;
}

void map_action_script_run()
{
    switch (player_state.floor) {
    case 1:
        // Carrying item 56 opens copy region 1 once; flag byte 2 stops it repeating.
        if (map_carries(56) && map_floor_flags(1)[2] == 0) {
            map_flag_set(1, 2, 1);
            map_apply_copy_region(1);
            sound_ref_play(audio_playback(), &gameplay_sound_refs[7], 100);
        }
        break;
    case 2:
        // No flag guard is needed: the fade marks event 3 gone, so the check fails afterwards.
        if (map_event_just_talked(3, 2))
            map_floor2_event_transfer_fade();
        break;
    case 3:
        if (map_carries(50) && !map_magic_known(7)) {
            map_learn_magic(7);
            notify_enqueue(1, 0);
        }
        if (map_event_just_talked(1, 3) && !map_magic_known(5)) {
            map_learn_magic(5);
            notify_enqueue(1, 0);
        }
        break;
    case 5:
        // Once: a second talk on the same page must not hand out a second weapon.
        if (map_event_just_talked(1, 5) && map_floor_flags(5)[1] == 0) {
            map_floor5_weapon_transform_cutscene();
            map_flag_set(5, 1, 1);
        }
        break;
    default:
        break;
    }
}

void map_floor2_event_transfer_fade()
{
    // The returned context is kept so it can be put back at the end.
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    GvRenderState& render = game_graphics_runtime.render;
    // Copy of the live light directions, written back once the fade is over.
    const MATRIX lights = render.light_directions;
    GvMapEvent& e = map_runtime_state.events[3];
    // Frames 1-9 blend the lights, factor frame*4096/9 reaching 4096 at frame 9; frames 10-32 (23
    // frames) raise the event 2990 and spin it 2944 units. The color blend reaches 4096 at frame
    // 32.
    for (int frame = 1; frame <= 32; ++frame) {
        lighting_set_color_matrix(render, color_matrix_table[0], color_matrix_table[3], frame * 128);
        if (frame <= 9) {
            matrix_interpolate(lights, map_transfer_light_matrix, render.light_directions, frame * 4096 / 9);
        } else {
            e.position.vy += 130;
            e.rotation.vy = int16_t((e.rotation.vy + 128) & 0xFFF);
        }
        map_draw_frame();
    }
    collision_adjust_cell_occupancy(e.cell_column, e.cell_row, -1);
    e.kind = map_event_gone;
    // The result is stored in floor 5's flag byte 0.
    map_flag_set(5, 0, 1);
    // 17 frames blend the color back from 4096 to 0 in steps of 256.
    for (int frame = 16; frame >= 0; --frame) {
        lighting_set_color_matrix(render, color_matrix_table[0], color_matrix_table[3], frame * 256);
        map_draw_frame();
    }
    lighting_set_active_color_matrix(3);
    render.light_directions = lights;
    gv::host_set_input_context(previous);
}

void map_floor5_weapon_transform_cutscene()
{
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    GvPlayerState& p = player_state;
    // Unequips weapon 10 if held, then drops its carried count to zero.
    if (p.weapon_id == 10)
        player_equip_weapon(kObjectNone);
    item_stock.counts[item_stock_carried][10] = 0;
    collision_adjust_cell_occupancy(p.cell_column, p.cell_row, -1);

    GvCameraPathState flight{};
    camera_path_begin_at(flight, map_floor5_camera_path, p.position, p.rotation);
    // Flies the camera until the path state reports -1 steps left, drawing each step.
    while (flight.steps_left != -1) {
        camera_path_step(flight, 0);
        render_frame(flight.position, flight.angles);
    }
    const GvCameraPathPoint& end = map_floor5_camera_path[0];
    p.position = end.position;
    p.rotation = end.angles;
    player_sync_position_to_map();

    // Spawn height comes from the floor height grid at [40][85], scaled by -100 and lifted 1300.
    VECTOR at = {171000, -100 * map_floor_height_grid[40][85] - 1300, 81000, 0};
    map_object_spawn_drop(map_drop_fixed, 10, &at, 0);
    GvMapObject* weapon = nullptr;
    // The spawn does not return its slot, so the fixed-drop range is searched by definition,
    // position and a non-idle operation; the last match wins.
    for (int i = kMapObjectFixedDropFirst; i < kMapObjectPoolSize; ++i) {
        GvMapObject& o = map_object_state.pool[i];
        if (o.definition == 10 && o.position.vx == at.vx && o.position.vz == at.vz && o.operation != map_object_op_idle)
            weapon = &o;
    }
    // If nothing matched, the spin is skipped and only the input context is restored.
    if (weapon) {
        weapon->cell_column = 85;
        weapon->cell_row = 40;
        weapon->rotation = {0, 2048, 0};
        weapon->operation = map_object_op_idle;
        int speed = 0, hold = 40;
        for (;;) {
            // Speed climbs 1 per frame to 240, then hold counts 40 down to 2 (at 21 the item
            // becomes definition 11 with an effect 600 above), then speed falls back to 0 and the
            // loop ends: 518 frames.
            if (speed < 240 && hold == 40) {
                ++speed;
            } else if (hold > 2) {
                --hold;
                if (hold == 21) {
                    VECTOR above = weapon->position;
                    above.vy -= 600;
                    effect_pool_construct(10, effect_type_player_ground, 18, &above, nullptr);
                    weapon->definition = 11;
                }
            } else if (speed > 0) {
                --speed;
            } else {
                break;
            }
            weapon->rotation.y = int16_t((weapon->rotation.y + speed) & 0xFFF);
            effect_pool_update();
            render_frame(p.position, p.rotation);
        }
        // Returns the item to the falling operation from rest.
        weapon->vertical_speed = 0;
        weapon->counter = 0;
        weapon->operation = map_object_op_fall_item;
    }
    gv::host_set_input_context(previous);
}

void color_matrix_set_rgb(int r, int g, int b, MATRIX* out)
{
    // Row i of the matrix is filled with the i-th value, so each row is one color channel.
    const int values[3] = {r, g, b};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out->m[row][column] = int16_t(values[row]);
}

void lighting_transition_color_matrix(const MATRIX& from, const MATRIX& to)
{
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    const MATRIX a = from, b = to;
    // Five frames, at t = 0, 1024, 2048, 3072 and 4096.
    for (int t = 0; t <= 4096; t += 1024) {
        lighting_set_color_matrix(game_graphics_runtime.render, a, b, t);
        map_draw_frame();
    }
    gv::host_set_input_context(previous);
}

void player_restore_vitals_with_color_cycle()
{
    // Copied first so the last transition returns to the color in use before the cycle.
    const MATRIX start = game_graphics_runtime.render.lighting.color;
    MATRIX green{}, cyan{}, white{};
    color_matrix_set_rgb(0, 4095, 0, &green);
    color_matrix_set_rgb(0, 4095, 4095, &cyan);
    color_matrix_set_rgb(4095, 4095, 4095, &white);
    lighting_transition_color_matrix(start, green);
    lighting_transition_color_matrix(green, cyan);
    lighting_transition_color_matrix(cyan, white);
    lighting_transition_color_matrix(white, start);
    player_state.hp = player_state.max_hp;
    player_state.mp = player_state.max_mp;
    // Clears the low four status bits and keeps the rest.
    player_state.status_flags = uint16_t(player_state.status_flags & ~0x0F);
}

void map_scripts_reset_module_state()
{
    // Puts the four tables back to their initial values, undoing any changes made at runtime.
    gv::restore_initial_value<&map_screen_image_path>();
    gv::restore_initial_value<&map_floor1_sound_position>();
    gv::restore_initial_value<&map_floor5_camera_path>();
    gv::restore_initial_value<&map_transfer_light_matrix>();
}
