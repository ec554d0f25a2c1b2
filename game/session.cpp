// The game session: module resets, set-up, the fixed tick order at 20 updates per second, the
// new-game state, the language switch between ticks and the completion fade.
#include "game/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/actors.h"
#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/game_tables.h"
#include "game/hud.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/memory_arena.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/resource_files.h"
#include "game/menu.h"
#include "game/save_system.h"
#include "game/session_modules.h"
#include "game/test_hooks.h"
#include "game/test_trace.h"
#include "ext/automap.h"
#include "game/automap_snapshot.h"
#include "game/tim_upload.h"
#include "host/host.h"
#include "host/input.h"
#include "host/present.h"
#include "import/language_runtime.h"
#include "renderer/renderer.h"
#include "renderer/texture_store.h"

// Only the final-warp check here sets it (to 2); game_tick stops on any nonzero value, and
// game_play fails the host when it is still 0 after the loop.
int32_t game_result = 0;
// Stamped at the end of game_session_begin and after each frame_pacer_wait, so the first wait
// counts from the end of set-up.
uint64_t frame_pacer_last_tick = 0;
// Counts per bank and item id; game_state_initialize zeroes it and sets the starting carried and
// shop items, and session_give_items adds to the carried bank.
GvItemStock item_stock;

// The completion fade's quad: screen rectangle, texture rectangle, starting tint and image file.
int16_t fade_screen_rect[4] = {32, 0, 255, 240};
int16_t fade_screen_uv[4] = {0, 0, 255, 240};
// Each of the 18 fade steps adds 6, so from 0 the tint reaches 108 on the last step, drawn as
// 108/128 of full colour.
uint8_t fade_screen_color = 0;
// Loaded into the picture buffer when the fade starts; if it cannot be read, no fade is drawn.
char fade_screen_path[8] = "B0/L0.";

void display_play_transition_reset_module_state()
{
    gv::restore_initial_value<&fade_screen_rect>();
    gv::restore_initial_value<&fade_screen_uv>();
    gv::restore_initial_value<&fade_screen_color>();
    gv::restore_initial_value<&fade_screen_path>();
}

void game_reset_module_state()
{
    gv::restore_initial_value<&frame_pacer_last_tick>();
    gv::restore_initial_value<&game_result>();
}

// Every game module back to its program-start values, in the fixed order; the arena goes
// between the player's modules and the resource modules.
void session_reset_modules()
{
    display_play_transition_reset_module_state();
    game_reset_module_state();
    equipment_reset_module_state();
    player_death_reset_module_state();
    player_core_reset_module_state();
    player_use_item_reset_module_state();
    player_update_reset_module_state();
    collision_reset_module_state();
    // The arena is destroyed here between the player modules and the resource modules; game_play
    // destroys it again after the session.
    memory_destroy_arena(memory_arena);
    resource_file_reset_module_state();
    resources_reset_module_state();
    render_reset_module_state();
    render_enqueuers_reset_module_state();
    render_map_cells_reset_module_state();
    entity_render_reset_module_state();
    geometry_render_reset_module_state();
    render_frame_reset_module_state();
    item_reset_module_state();
    menu_runtime_reset_module_state();
    save_system_reset_module_state();
    actor_reset_module_state();
    actor_pool_reset_module_state();
    map_object_pool_reset_module_state();
    map_object_reset_module_state();
    audio_reset_module_state();
    map_scripts_reset_module_state();
    map_events_reset_module_state();
    player_warp_reset_module_state();
    effect_pool_reset_module_state();
    effect_map_collision_reset_module_state();
    effect_update_reset_module_state();
    effect_dispatch_reset_module_state();
    debug_text_reset_module_state();
    format_reset_module_state();
}

namespace {

// "GV_TEST_GIVE": comma-separated decimal item ids, each added once to the carried items;
// numbers outside 0..79 are skipped, and each entry is read as atoi reads it.
void session_apply_test_give()
{
    // When the variable is unset, the null text makes session_give_items return at once.
    const char* text = std::getenv("GV_TEST_GIVE");
    session_give_items(text);
}

std::vector<uint8_t> common_images_read()
{
    gv::DataFile file;
    // Every failure below closes the file if it is open and then calls host_fail with the same
    // message.
    if (resource_file_open(file, "COM/MIX.TIM") != gv::FileResult::ok)
        gv::host_fail("Cannot reload language graphics.");
    // Sizes beyond INT64_MAX are refused before the conversion to size_t; an exception from resize
    // (too large or out of memory) is caught and also ends in host_fail.
    if (file.size > uint64_t(INT64_MAX)) {
        gv::data_file_close(file);
        gv::host_fail("Cannot reload language graphics.");
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(file.size));
    } catch (...) {
        gv::data_file_close(file);
        gv::host_fail("Cannot reload language graphics.");
    }
    gv::FileResult read = gv::data_file_read(file, bytes.data(), bytes.size());
    gv::data_file_close(file);
    if (read != gv::FileResult::ok)
        gv::host_fail("Cannot reload language graphics.");
    return bytes;
}

} // namespace

void game_session_begin()
{
    // A pending language change is applied before any resource of the session is loaded.
    gv::language_apply_pending();
    game_graphics_runtime = GvGraphicsRuntimeGame{};
    std::memset(&actor_state, 0, sizeof actor_state);
    std::memset(&map_object_state, 0, sizeof map_object_state);
    std::memset(&effect_state, 0, sizeof effect_state);
    std::memset(map_runtime_state.events, 0, sizeof map_runtime_state.events);
    std::memset(&player_state, 0, sizeof player_state);
    // Arena mode 0 holds for everything allocated during set-up, including the weapon model
    // buffer; mode 1 is switched on just before the first floor load.
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode(0));

    audio_initialize();
    display_initialize();
    item_load_database();
    actor_pool_clear();
    map_object_pool_clear();
    effect_pool_reset();
    map_event_timers_reset();
    common_resources_load();

    gv::host_language_status("Language ready.");
    // Test items are given after the new-game state, because game_state_initialize zeroes the item
    // stock and would erase them.
    game_initialize_session();
    session_apply_test_give();
    test_hooks_apply_start();
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode(1));
    map_load_floor_wrapper();
    frame_pacer_last_tick = gv::host_clock_tick();
    player_warp_shimmer_at_player(warp_shimmer_appear);
    game_result = 0;
}

namespace {

// "GV_TEST_SAVE_LOOP=SLOT": after every update the world is persisted and SLOT written (1 to 3
// as the save menu writes them, 4 as the quick save), so crash tests can kill the program at
// any moment of a write.
void session_save_loop_tick()
{
    // Static, so the variable is read once per run; text that atoi reads as 0 or as anything
    // outside 1 to 4 turns the loop off.
    static const char* text = std::getenv("GV_TEST_SAVE_LOOP");
    static const int slot = text ? std::atoi(text) : 0;
    if (slot < 1 || slot > 4)
        return;
    // The world is persisted before the write, so the record holds the floor state of this tick.
    map_world_state_persist();
    const bool saved = slot == gv::kQuickSaveSlot ? save_system_quick_write()
                                                  : save_system_write_slot(gv::SaveSlot(slot)) == 1;
    if (saved)
        std::printf("[test] saved slot %d\n", slot);
    // Flushed every tick so that a test killing the process still finds every line printed so far.
    std::fflush(stdout);
}

// The final-warp check at the end of a tick; true when the game was completed.
bool session_check_final_warp()
{
    // Stepping off every '@' cell resets last_warp_cell, so the next '@' cell entered is checked
    // afresh.
    if (player_current_map_attribute() != '@') {
        player_state.last_warp_cell = 0xFFFF;
        return false;
    }
    uint16_t cell = player_cell_word(player_state);
    // Standing on the cell already checked never retriggers the warp.
    if (player_state.last_warp_cell == cell)
        return false;
    // On completion the result becomes 2, the final shimmer and the completion fade play, the
    // music fades out, and game_tick ends the session.
    if (player_warp_trigger_update()) {
        game_result = 2;
        player_warp_shimmer_at_player(warp_shimmer_final);
        display_play_transition();
        audio_stop_sequence_master_fade(128);
        return true;
    }
    // A trigger that did not fire remembers the cell, so it is not retried until the player moves
    // to another cell.
    player_state.last_warp_cell = player_cell_word(player_state);
    return false;
}

} // namespace

// Each entry is read by atoi up to the next comma: "3,x,80,-1" adds one of item 3 and one of item
// 0 (atoi reads "x" as 0), and skips 80 and -1 as out of range.
void session_give_items(const char* text)
{
    if (!text)
        return;
    const char* p = text;
    // An empty string adds nothing; the loop ends after the last entry, which has no comma.
    while (*p) {
        int id = std::atoi(p);
        if (id >= 0 && id < kItemStockIds)
            item_stock.counts[item_stock_carried][id]++;
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
}

void game_state_initialize()
{
    gv::automap_reset();

    GvPlayerState& p = player_state;
    // Row 0 of the growth table supplies the level-1 HP, MP, power, magic and the experience for
    // the next level.
    const GvLevelGrowthRow& growth = player_level_growth_table.rows[0];
    p.experience = 0;
    p.level = 1;
    p.floor = 1;
    p.deepest_floor = 1;
    p.gold = 150;
    p.weapon_charge = 0;
    p.magic_charge = 0;
    p.cutting_defense = p.striking_defense = p.piercing_defense = 5;
    p.poison_resistance = p.magic_defense = p.fire_defense = 5;
    p.view_bob = 0;
    p.bob_phase = 0;
    p.vertical_speed = 0;
    p.vertical_state = 0;
    p.max_hp = p.hp = growth.max_hp;
    p.max_mp = p.mp = growth.max_mp;
    p.base_physical_power = growth.power;
    p.base_magic = growth.magic;
    p.next_level_experience = int32_t(growth.next_experience);
    // Every equipment byte is set to kObjectNone before weapon 0 is equipped and slot 0 is set to
    // 0xFF.
    std::memset(p.equipment, kObjectNone, sizeof p.equipment);

    player_equip_weapon(0);
    player_set_equipment_slot(0, GvEquipmentSlot(0xFF));

    // Cleared again after the equipment calls, so whatever they set here is overwritten.
    p.magic_charge = 0;
    player_select_magic(8);
    // All six status timers start at -1.
    p.curse_timer = p.darkness_timer = p.poison_timer = p.slowed_timer = -1;
    p.fire_defense_timer = p.illusion_timer = -1;

    // Zeroed floor records make every floor start with no persisted state.
    std::memset(map_runtime_state.floor_records, 0, sizeof map_runtime_state.floor_records);

    std::memset(item_stock.counts, 0, sizeof item_stock.counts);
    // Each listed id gets count 1: the player carries items 0 and 43, and each shop bank stocks
    // its own list.
    static const uint8_t carried[] = {0, 43};
    static const uint8_t shop1[] = {0, 1, 2, 13, 14, 20, 26, 27, 32, 35, 43, 44, 45, 47};
    static const uint8_t shop2[] = {2, 3, 6, 14, 15, 19, 21, 22, 28, 37, 43, 44, 45, 46, 47, 48, 52};
    for (uint8_t id : carried)
        item_stock.counts[item_stock_carried][id] = 1;
    for (uint8_t id : shop1)
        item_stock.counts[item_stock_shop1][id] = 1;
    for (uint8_t id : shop2)
        item_stock.counts[item_stock_shop2][id] = 1;
}

void game_initialize_session()
{
    // The start position and the weapon model buffer are set before the new-game state; the buffer
    // comes from the arena while it is still in set-up mode 0.
    player_state.rotation = SVECTOR{};
    player_state.position.vx = 31000;
    player_state.position.vy = 0;
    player_state.position.vz = 4000;
    player_state.weapon_model_buffer = memory_allocate(memory_arena, kWeaponModelBufferSize);
    game_state_initialize();
    player_state.reaction_state = 0;
    for (int32_t& option : player_state.options)
        option = 1;
}

bool game_apply_language()
{
    // Nothing is read or reloaded when the requested language is already the current one.
    if (gv::language_requested() == gv::game_language())
        return false;
    // The common images are read in the old language before the switch, so the texture store can
    // translate from the old file to the new one; both copies are needed.
    std::vector<uint8_t> old_images = common_images_read();
    // A switch that does not apply returns false, and the old images are discarded unused.
    if (!gv::language_apply_pending())
        return false;
    std::vector<uint8_t> new_images = common_images_read();
    gv::Renderer* renderer = gv::host_renderer();
    if (!renderer
        || !gv::texture_store_translate_tim(&renderer->textures, old_images.data(), old_images.size(),
                                            new_images.data(), new_images.size()))
        gv::host_fail("Cannot reload language graphics.");
    menu_resources_reload();
    gv::host_language_status("Language changed.");
    return true;
}

uint64_t frame_pacer_wait()
{
    // Three ticks at 60 per second give 20 updates per second. The stamp is taken after waking, so
    // lateness is not made up: last 100 waits until 103, and if it wakes at 105 the next deadline
    // is 108.
    gv::host_wait_until_tick(frame_pacer_last_tick + 3);
    frame_pacer_last_tick = gv::host_clock_tick();
    return frame_pacer_last_tick;
}

void player_warp_shimmer_at_player(GvWarpShimmerMode mode)
{
    // The shimmer is placed at the player's feet, using foot_y in place of position.vy.
    VECTOR feet{player_state.position.vx, player_state.foot_y, player_state.position.vz, 0};
    player_warp_shimmer(mode, &feet);
}

void display_play_transition()
{
    GvDisplayState& display = game_graphics_runtime.display;
    // The current frame is presented before the picture loads; if the picture cannot be read, the
    // function returns without changing the input context.
    gv::host_present_frame(display.style);

    uint64_t size = 0;
    if (resource_file_load_into(game_graphics_runtime.picture_buffer, kPictureBufferBytes, fade_screen_path, &size)
        != 0)
        return;
    tim_upload_images(game_graphics_runtime.picture_buffer, size);

    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    int tint = fade_screen_color;
    for (int step = 0; step < 18; ++step) {
        display_begin_frame(display);
        // The tint rises by 6 each step and is clamped to 255, so it ends at the starting tint
        // plus 108 or at 255.
        tint = tint >= 255 - 6 ? 255 : tint + 6;
        gv::DrawFace face{};
        face.count = 4;
        face.material = gv::FaceMaterial{1, 576, 256, 0, 495, 0, 1, 0};
        // The rectangle is x, y, width, height: the defaults give corners 32,0 and 287,240.
        // Texture coordinates are divided by 256, so 255 becomes about 0.996.
        const float x0 = fade_screen_rect[0], y0 = fade_screen_rect[1];
        const float x1 = x0 + fade_screen_rect[2], y1 = y0 + fade_screen_rect[3];
        const float u0 = fade_screen_uv[0] / 256.f, v0 = fade_screen_uv[1] / 256.f;
        const float u1 = fade_screen_uv[2] / 256.f, v1 = fade_screen_uv[3] / 256.f;
        const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
        for (int i = 0; i < 4; ++i) {
            gv::FaceVertex& v = face.vertices[i];
            v.x = corners[i][0];
            v.y = corners[i][1];
            v.u = corners[i][2];
            v.v = corners[i][3];
            // A tint of 128 is full colour; values above it brighten the picture.
            v.r = v.g = v.b = float(tint) / 128.f;
            v.a = 1.f;
        }
        gv::host_enqueue_face(face);
        display_present_frame(display);
    }
    gv::host_set_input_context(previous);
}

bool game_tick()
{
    // A language change is applied only here, at the start of a tick and between updates.
    game_apply_language();
    test_hooks_before_update(test_trace_update_number());
    player_update();
    // When player_update ends the session, nothing else runs in this tick.
    if (game_result != 0)
        return false;
    // One snapshot, taken after the player moved, is shared by audio, actors and the renderer, so
    // all three see the same transform.
    player_update_transform_snapshot(&player_position_snapshot, &player_rotation_snapshot);
    audio_set_listener_transform(audio_state, &player_position_snapshot, &player_rotation_snapshot);
    actor_set_player_transform(&player_position_snapshot, &player_rotation_snapshot);
    actor_pool_update();
    map_object_pool_update();
    effect_pool_update();
    map_event_pool_update();
    notify_test_update();
    render_frame(player_position_snapshot, player_rotation_snapshot);
    automap_publish();
    // Cleared only after everything in this tick, including the render, has seen it.
    player_state.placed_this_tick = 0;
    // On the completion tick the trace and the save loop still run before false is returned.
    const bool going_on = !session_check_final_warp();
    test_trace_tick();
    session_save_loop_tick();
    return going_on;
}

void game_main_loop()
{
    game_session_begin();
    while (game_tick()) {
    }
    audio_close_vab(audio_state);
}

int32_t game_play()
{
    // The game input context is set before the module resets and the session.
    gv::host_set_input_context(gv::input_context_game);
    session_reset_modules();
    game_main_loop();
    animation_cache_release_all();
    memory_destroy_arena(memory_arena);
    if (game_result == 0)
        gv::host_fail("Game returned without completing or returning to the intro.");
    return game_result;
}
