// The map-event pool: loading, the per-tick update (animation, wandering, dialogue countdowns,
// the ambient timer), the queries, talking and the circle-button interaction with people and
// objects. The floors' own scripts are in map_scripts.cpp.
#include "game/map_events.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/floors.h"
#include "game/item_stock.h"
#include "game/map_scripts.h"
#include "game/menus.h"
#include "game/model_assets.h"
#include "game/player_movement.h"
#include "game/render_state.h"
#include "game/screen_image.h"
#include "game/talk.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/module_reset.h"
#include "host/host.h"
#include "host/input.h"

// One shared state: the event pool, the per-floor records, the two timers and the event being
// updated.
GvMapRuntimeState map_runtime_state;

// World units per grid cell; a position divided by it gives the cell.
static constexpr int kCellSize = 2000;
// The page timer counts 3, 2, 1, 0, so countdowns tick on every fourth update; the ambient timer
// counts 10 down to 0, running its script every eleventh.
static constexpr uint16_t kPageTimerStart = 3;
static constexpr uint16_t kAmbientTimerStart = 10;

uint8_t* map_floor_record(int floor)
{
    // Floors 1 to kFloorCount map to records 0 to kFloorCount - 1; any other floor ends the
    // program.
    if (floor < 1 || floor > kFloorCount)
        gv::host_fail("Invalid restored floor");
    return map_runtime_state.floor_records[floor - 1];
}

void map_event_timers_reset()
{
    map_runtime_state.page_timer = kPageTimerStart;
    map_runtime_state.ambient_timer = kAmbientTimerStart;
}

void map_event_set_current(GvMapEvent* event) { map_runtime_state.current = event; }

void map_event_pool_load(GvResourceChunk chunk)
{
    // Decodes at most kMapEventPoolSize placements; a decode failure ends the program before the
    // pool is touched.
    GvEventPlacementData records[kMapEventPoolSize];
    uint32_t count = 0;
    if (gv_event_placements_decode({chunk.data, size_t(chunk.size)}, {100, 10, 2000}, records, count) != 0)
        gv::host_fail("Invalid map event placements.");
    for (uint32_t i = 0; i < uint32_t(kMapEventPoolSize); ++i) {
        GvMapEvent& e = map_runtime_state.events[i];
        // Every slot is zeroed and marked empty first, so slots past the decoded count stay empty.
        std::memset(&e, 0, sizeof e);
        e.kind = kMapEventEmpty;
        if (i >= count)
            continue;
        const GvEventPlacementData& p = records[i];
        e.kind = p.kind;
        e.character = p.character;
        e.model = p.model;
        std::memcpy(e.page_counts, p.page_counts, sizeof e.page_counts);
        // Cell plus offset, e.g. column 3 with x_offset 500 gives x 6500, and 6500 / 2000 puts the
        // event back in column 3.
        e.home_x = e.position.vx = p.column * kCellSize + p.x_offset;
        e.home_z = e.position.vz = p.row * kCellSize + p.z_offset;
        e.cell_column = int16_t(e.position.vx / kCellSize);
        e.cell_row = int16_t(e.position.vz / kCellSize);
        // The height grid value is scaled by -100, e.g. height 12 stands the event at y -1200.
        e.position.vy = -100 * map_floor_height_grid[p.row][p.column];
        e.size = uint16_t(p.size);
        e.rotation = {0, p.yaw, 0, 0};
        e.highest_stage = p.highest_stage;
        // Dialogue starts at stage 1, page 1, with no countdown running.
        e.stage = 1;
        e.page = 1;
        e.countdown = 0;
        std::memcpy(e.parameters, p.parameters, sizeof e.parameters);
        e.motion = p.motion;
        e.clip = 0;
        e.phase = 0;
        e.target_yaw = 0;
        e.wander_blocked = 0;
        // Each placed event counts once in its cell's occupancy; wandering keeps that count moving
        // with it.
        collision_adjust_cell_occupancy(e.cell_column, e.cell_row, +1);
    }
}

// Event models use animation slots from 10 up, slot 10 + model.
static constexpr int kMapEventAssetFirst = 10;

// Wander step: turn toward the target yaw, step 20 and pick a new heading when blocked or, now
// and then, on arriving at it.
void map_event_update_wander()
{
    GvMapEvent& e = *map_runtime_state.current;
    // The event leaves its cell's count before moving and joins the new cell's count after, so it
    // never blocks its own step or is counted twice.
    collision_adjust_cell_occupancy(e.cell_column, e.cell_row, -1);
    // Turns at most 70 per tick toward the target yaw.
    e.rotation.vy = angle_approach(e.rotation.vy, int16_t(e.target_yaw), 70);
    int yaw = e.rotation.vy;
    // Same heading convention as the interaction probe: x falls by the sine and z rises by the
    // cosine, 20 units per tick.
    int x = e.position.vx - ((gv::angle_sine(yaw) * 20) >> 12);
    int z = e.position.vz + ((gv::angle_cosine(yaw) * 20) >> 12);
    int32_t hit = collision_query_world(x, 0xFFFF, z, e.size, 0, 0x8000 | collision_skip_events);
    if (collision_code(hit) != collision_none) {
        // When blocked, a new heading is drawn only on the first blocked tick or once the event
        // has turned fully to the last one; otherwise it keeps turning.
        if (!e.wander_blocked || e.rotation.vy == int16_t(e.target_yaw)) {
            e.target_yaw = uint16_t(gv::random_next() / 8);
            e.wander_blocked = 1;
        }
    } else {
        e.position.vx = x;
        e.position.vz = z;
        e.cell_column = int16_t(x / kCellSize);
        e.cell_row = int16_t(z / kCellSize);
        e.wander_blocked = 0;
        // After a free step already facing its target, the event sometimes draws a new heading,
        // when a random draw falls below 1584.
        if (e.rotation.vy == int16_t(e.target_yaw) && gv::random_next() < 1584)
            e.target_yaw = uint16_t(gv::random_next() / 8);
    }
    // The walk animation phase advances 110 per tick and wraps within 0 to 4095.
    e.phase = uint16_t((e.phase + 110) & 0xFFF);
    collision_adjust_cell_occupancy(e.cell_column, e.cell_row, +1);
}

void map_event_update_animation_loop()
{
    GvMapEvent& e = *map_runtime_state.current;
    e.phase = uint16_t((e.phase + 200) & 0xFFF);
    // The phase is at most 199 only on the tick that wraps, e.g. 4000 + 200 = 4200, masked to 104,
    // so on floor 5 the first event's sound plays once per loop.
    if (player_state.floor == 5 && &e == &map_runtime_state.events[0] && e.phase <= 199)
        audio_play_spatial_range(&gameplay_sound_refs[10], &e.position, 127, 18000, 50000);
}

void map_event_pool_update()
{
    GvMapRuntimeState& m = map_runtime_state;
    for (GvMapEvent& e : m.events) {
        if (e.kind != map_event_live)
            continue;
        // The motion helpers read the event through current, which is cleared once the pool is
        // done.
        map_event_set_current(&e);
        if (e.motion == 2)
            map_event_update_animation_loop();
        else if (e.motion == 1)
            map_event_update_wander();
        // Countdowns fall only on ticks where the page timer is 0; a countdown of 40 lasts 40 x 4
        // = 160 updates, then the page advances if the stage has another.
        if (m.page_timer == 0 && e.countdown != 0) {
            --e.countdown;
            if (e.countdown == 0 && e.stage >= 1 && e.stage <= 5 && e.page < e.page_counts[e.stage - 1])
                ++e.page;
        }
    }
    map_event_set_current(nullptr);
    // The timer steps after the loop, so every event sees the same value within one update.
    m.page_timer = m.page_timer == 0 ? kPageTimerStart : uint16_t(m.page_timer - 1);
    if (m.ambient_timer == 0) {
        m.ambient_timer = kAmbientTimerStart;
        map_ambient_script_run();
    } else {
        --m.ambient_timer;
    }
}

// Box and planar distance from the event to (x, z), or -1 beyond range.
int map_event_distance_to_point(const GvMapEvent* event, int x, int z, int range)
{
    // The square test rejects far points cheaply; a point inside it may still be out, e.g. dx = dz
    // = 700 with range 800 gives length about 990, so -1.
    int dx = x - event->position.vx, dz = z - event->position.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    int d = fixed_vector2_length(dx, dz);
    return d <= range ? d : -1;
}

// Returns the lowest-index live event whose size, added to the radius, reaches the point, or -1.
int map_event_pool_find_overlap(int x, int z, int radius)
{
    for (int i = 0; i < kMapEventPoolSize; ++i) {
        const GvMapEvent& e = map_runtime_state.events[i];
        if (e.kind == map_event_live && map_event_distance_to_point(&e, x, z, radius + e.size) >= 0)
            return i;
    }
    return -1;
}

// One frame of a blocking sequence: the world is drawn from the player's eye, nobody moves.
static void map_draw_still_frame() { render_frame(player_state.position, player_state.rotation); }

void map_event_advance_animation_blocking(GvMapEvent* event, int target_phase, int step)
{
    // Draws one still frame per step and clamps the last step to the target, e.g. phase 3900, step
    // 400, target 4095 finishes in one frame; a phase already at the target draws nothing.
    while (event->phase < target_phase) {
        int phase = event->phase + step;
        event->phase = uint16_t(phase > target_phase ? target_phase : phase);
        map_draw_still_frame();
    }
}

static bool map_carries(GvObjectId item) { return item_stock.counts[item_stock_carried][item] != 0; }
static void map_use_up(GvObjectId item)
{
    // Never goes below 0.
    uint8_t& count = item_stock.counts[item_stock_carried][item];
    if (count)
        --count;
}

// The special characters' exchanges; true when one took place (and the talk is over).
static bool map_event_interact_special(GvMapEvent* event)
{
    GvMapEvent* events = map_runtime_state.events;
    GvFloorId floor = player_state.floor;
    // Each exchange needs the carried item and the partner event at a given stage and page; it
    // then swaps the items, rewrites the partner's page count, page and highest stage, and
    // refreshes the stages so the dialogue follows on.
    switch (event->character) {
    case 3: {
        GvMapEvent& other = events[2];
        if (!map_carries(52) || other.stage != 1 || other.page > 2)
            return false;
        item_stock.counts[item_stock_carried][53] = 1;
        other.page_counts[0] = 7;
        map_use_up(52);
        talk_show_dialogue_page(floor, event->stage, 3, 3);
        other.page = 4;
        other.countdown = 0;
        other.highest_stage = 5;
        map_refresh_dialogue_stages();
        return true;
    }
    case 7: {
        GvMapEvent& other = events[1];
        if (!map_carries(47) || other.stage != 2 || other.page >= 2)
            return false;
        item_stock.counts[item_stock_carried][62] = 1;
        other.page_counts[1] = 5;
        map_use_up(47);
        talk_show_dialogue_page(floor, event->stage, 7, 2);
        other.page = 3;
        other.countdown = 0;
        other.highest_stage = 2;
        map_refresh_dialogue_stages();
        return true;
    }
    case 8: {
        GvMapEvent& other = events[2];
        if (!map_carries(59) || other.stage != 2 || other.page >= 2)
            return false;
        map_learn_magic(0);
        map_use_up(59);
        notify_enqueue(1, 0);
        other.page_counts[1] = 7;
        talk_show_dialogue_page(floor, event->stage, 8, 2);
        other.page = 3;
        other.highest_stage = 5;
        map_refresh_dialogue_stages();
        return true;
    }
    case 12:
        // Clears the link and returns false, so the character's ordinary dialogue still follows.
        map_object_pool_clear_link(55);
        return false;
    default:
        return false;
    }
}

void map_event_interact(GvMapEvent* event)
{
    if (map_event_interact_special(event))
        return;
    // page_counts holds five stages, so only stages 1 to 5 can be shown.
    if (event->highest_stage == 0 || event->stage < 1 || event->stage > 5)
        return;
    if (event->page_counts[event->stage - 1] == 0)
        return;
    talk_show_dialogue_page(player_state.floor, event->stage, event->character, event->page);
    // A running countdown is not restarted, so talking again does not delay the next page.
    if (event->countdown == 0)
        event->countdown = 40;
}

// Talking to a person, with the animation that goes with its kind of motion.
static void map_event_talk(GvMapEvent* event)
{
    map_event_set_current(event);
    switch (event->motion) {
    case 2:
        // Finishes the current loop first; a model with a second clip then plays half of it,
        // talks, and plays the rest.
        map_event_advance_animation_blocking(event, 4095, 400);
        if (model_runtime.animations[kMapEventAssetFirst + event->model].clips.size() < 2) {
            map_event_interact(event);
        } else {
            event->phase = 0;
            event->clip = 1;
            map_event_advance_animation_blocking(event, 2048, 200);
            map_event_interact(event);
            map_event_advance_animation_blocking(event, 4095, 200);
        }
        event->clip = 0;
        event->phase = 0;
        break;
    case 1:
        map_event_interact(event);
        break;
    default:
        // Other kinds turn through half their animation, switch to dialogue music, talk, and
        // restore the floor's music before turning back.
        event->phase = 0;
        event->clip = 0;
        map_event_advance_animation_blocking(event, 2048, 200);
        audio_play_map_sequence(2);
        map_event_interact(event);
        // Only the two shopkeepers have a stock bank (characters 1 and 2).
        if (event->character == item_stock_shop1 || event->character == item_stock_shop2)
            menu_open_shop(GvItemStockBank(event->character));
        audio_play_current_map_sequence();
        map_event_advance_animation_blocking(event, 4095, 200);
        event->phase = 0;
        break;
    }
    map_event_set_current(nullptr);
    // Movement is cleared so input held during the dialogue does not carry on afterwards.
    player_clear_motion();
}

// Whether the yaw faces the object's yaw or its opposite within 341.
static bool map_facing_either_way(int yaw, int object_yaw)
{
    // Adding 2048 gives the opposite yaw, so a door can be worked from either side.
    return angle_within_tolerance(yaw, object_yaw, 341) || angle_within_tolerance(yaw, object_yaw + 2048, 341);
}

static bool map_notification_on_screen() { return game_graphics_runtime.notifications.state != 0; }

// link[7] holds the object's message id.
static void map_object_message(const GvMapObject& object) { notify_enqueue(object.link[7], 0); }

// A locked object: the carried key may open it, else its message (or the given one).
static void map_object_locked(GvMapObject& object, uint8_t message)
{
    // The message appears only when no carried key opens it.
    if (!map_unlock_with_carried_key(&object))
        notify_enqueue(message, 0);
}

// Offers an item through the pickup question; true when it was taken. A refusal because the
// player carries 99 posts notification 16.
static bool map_offer_item(uint8_t item)
{
    int answer = menu_confirm_pickup(item);
    if (answer == 2)
        notify_enqueue(16, 0);
    // Only answer 0 means the item was taken.
    return answer == 0;
}

// Doors and panels that swing, with the partner door standing beside them.
static void map_interact_swing(int index, GvMapObject& object, int yaw)
{
    uint8_t object_class = map_object_definition(object).object_class;
    // The facing check comes first, so a door looked at from the side does nothing, not even its
    // locked message.
    if (!map_facing_either_way(yaw, object.rotation.y))
        return;
    if (object.link[0] != kMapLinkNone && object_class == 0) {
        map_object_locked(object, object.link[7]);
        return;
    }
    int partner = -1;
    // The partner is the first other door or panel of class 0 or 1 within 6000 of this one.
    for (int i = 0; i < kMapObjectPlacedCount; ++i) {
        const GvMapObject& other = map_object_state.pool[i];
        if (i == index || other.definition == kMapObjectEmpty)
            continue;
        uint8_t c = map_object_definition(other).object_class;
        if ((c == 0 || c == 1) && map_object_distance_to_point(&other, object.position.vx, object.position.vz, 6000) >= 0) {
            partner = i;
            break;
        }
    }
    if (partner >= 0) {
        GvMapObject& other = map_object_state.pool[partner];
        uint8_t c = map_object_definition(other).object_class;
        // A locked partner of class 0 stops both doors, with this object's message.
        if (c == 0 && other.link[0] != kMapLinkNone) {
            map_object_message(object);
            return;
        }
        map_object_start_action_if_idle(&other, c);
        // Each door keeps the other's pool index in link[1]; with no partner link[1] is reset.
        other.link[1] = uint8_t(index);
        object.link[1] = uint8_t(partner);
    } else {
        object.link[1] = kMapLinkNone;
    }
    map_object_start_action_if_idle(&object, object_class);
}

// A chest opened in front of the player: the lid rises while the view tilts down to it, each
// item is offered, then the lid falls and the view comes back.
static void map_interact_chest(GvMapObject& object, SVECTOR* view)
{
    // The lock is checked before facing, so a locked chest answers from any angle; opening then
    // needs facing within 512.
    if (object.link[0] != kMapLinkNone) {
        map_object_locked(object, object.link[6]);
        return;
    }
    if (!angle_within_tolerance(view->vy, object.rotation.y, 512))
        return;
    // Empty only when none of its four items is left: an item refused earlier stays to be taken.
    bool empty = true;
    for (int k = 1; k <= 4; ++k)
        empty = empty && object.link[k] == kMapLinkNone;
    if (empty) {
        map_object_message(object);
        return;
    }
    map_object_play_sound(2, &object.position, 127);
    int16_t pitch = view->vx;
    // The lid turns 32 per frame to -1024, 32 frames; the pitch climbs 16 a frame with wraparound
    // until it lands from 191 to 2048, e.g. 4064 wraps past 0 and stops at 192.
    while (object.rotation.x > -1024) {
        object.rotation.x = int16_t(object.rotation.x - 32);
        int p = view->vx & 0xFFF;
        if (p < 191 || p > 2048)
            view->vx = int16_t((p + 16) & 0xFFF);
        map_draw_still_frame();
    }
    // Items are offered only after the lid is open; each one taken is cleared and each one refused
    // stays.
    for (int k = 1; k <= 4; ++k)
        if (object.link[k] != kMapLinkNone && map_offer_item(object.link[k]))
            object.link[k] = kMapLinkNone;
    // The lid is closed and the pitch put back at once once the items are offered.
    object.rotation.x = 0;
    view->vx = pitch;
}

// Builds "KAN/B<floor>/K<group><number>.TIM" and shows it.
static void map_show_sign(const GvMapObject& object)
{
    char* path = map_screen_image_path;
    // Fills a path template in place: index 5 is the floor digit, 8 the group, 9 and 10 two
    // decimal digits of link[0], e.g. link 7 writes 07.
    path[5] = char('0' + player_state.floor % 10);
    path[8] = object.definition == 131 ? '1' : '0';
    path[9] = char('0' + object.link[0] / 10 % 10);
    path[10] = char('0' + object.link[0] % 10);
    screen_show_image_until_input(path);
    player_clear_motion();
}

// Handles one object at the probe point; false when the whole interaction ends at once.
static bool map_interact_object(int index, SVECTOR* view)
{
    GvMapObject& object = map_object_state.pool[index];
    uint8_t object_class = map_object_definition(object).object_class;
    switch (object_class) {
    case 0:
    case 1:
        map_interact_swing(index, object, view->vy);
        break;
    case 2:
        // A sliding door acts only when faced and idle.
        if (!map_facing_either_way(view->vy, object.rotation.y) || object.operation != map_object_op_idle)
            break;
        if (object.link[0] == kMapLinkNone)
            map_object_start_action_if_idle(&object, map_object_op_slide_door);
        else
            map_object_locked(object, object.link[7]);
        break;
    case 8:
        map_interact_chest(object, view);
        break;
    case 9: {
        bool empty = true;
        // Unlike a chest, this class holds its items in links 0 to 3 and offers them without
        // opening.
        for (int k = 0; k < 4; ++k) {
            if (object.link[k] == kMapLinkNone)
                continue;
            empty = false;
            if (map_offer_item(object.link[k]))
                object.link[k] = kMapLinkNone;
        }
        if (empty)
            map_object_message(object);
        break;
    }
    case 11:
        if (object.link[0] == kMapLinkNone)
            player_restore_vitals_with_color_cycle();
        else
            map_object_message(object);
        break;
    case 13:
        // While a notification shows the sign is skipped, but the interaction goes on.
        if (map_notification_on_screen())
            break;
        if (object.definition != 130 && object.definition != 131)
            return false;
        map_show_sign(object);
        break;
    case 14:
        // The floor is persisted first so the save includes this floor's changes.
        map_world_state_persist();
        menu_save_confirm();
        break;
    case 64:
        // The object's definition is the item id itself; a taken item leaves the pool slot empty.
        if (map_offer_item(object.definition))
            object.definition = kMapObjectEmpty;
        break;
    case 65: {
        // The amount is two link bytes, low byte first, e.g. link[0] 0x2C and link[1] 0x01 give
        // 300.
        int amount = object.link[0] | (object.link[1] << 8);
        notify_enqueue(19, amount);
        player_state.gold += uint32_t(amount);
        object.definition = kMapObjectEmpty;
        break;
    }
    case 83:
        // A lift's link byte is the id it triggers at the top; once spent (255) it rests there
        // for good. Resting at the bottom, it starts up.
        if (object.link[0] == kMapLinkNone)
            map_object_message(object);
        else if (object.counter == 0)
            object.counter = 1;
        break;
    default:
        map_object_message(object);
        break;
    }
    return true;
}

void map_interaction_dispatch(const VECTOR* eye, SVECTOR* view)
{
    // Scripted input lasts for the whole interaction, and the earlier context is put back on both
    // exits.
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    int s = gv::angle_sine(view->vy), c = gv::angle_cosine(view->vy);

    // The floor 1500 ahead tells what it is (a cell off the map tells nothing).
    int ax = eye->vx - ((s * 1500) >> 12), az = eye->vz + ((c * 1500) >> 12);
    if (ax >= 0 && az >= 0 && ax / kCellSize < kMapGridSide && az / kCellSize < kMapGridSide) {
        switch (map_cell_attribute_grid[az / kCellSize][ax / kCellSize]) {
        case ':': notify_enqueue(12, 0); break;
        case '?': notify_enqueue(23, 0); break;
        case 'E': notify_enqueue(17, 0); break;
        case ']': notify_enqueue(24, 0); break;
        default: break;
        }
    }

    int x = eye->vx - ((s * 1000) >> 12), z = eye->vz + ((c * 1000) >> 12);
    // No one can be talked to while a notification is on screen.
    int person = map_notification_on_screen() ? -1 : map_event_pool_find_overlap(x, z, 800);
    if (person >= 0) {
        map_event_talk(&map_runtime_state.events[person]);
    } else {
        // Every object at the probe is handled in pool order, each search starting after the last
        // one found.
        for (int i = map_object_pool_find_interaction_from(0, x, z, 800); i >= 0;
             i = map_object_pool_find_interaction_from(i + 1, x, z, 800)) {
            if (!map_interact_object(i, view)) {
                // A sign that is no picture ends the interaction without the floor's script.
                gv::host_set_input_context(previous);
                return;
            }
        }
    }
    // The floor's action script runs after every interaction that was not cut short, even when
    // nothing was found.
    map_action_script_run();
    gv::host_set_input_context(previous);
}

void map_events_reset_module_state() { gv::restore_initial_value<&map_runtime_state>(); }
