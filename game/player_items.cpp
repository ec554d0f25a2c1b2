// The items the player uses from the root menu: training, keys, offerings, the illusion, the
// return to the floor's entry and the information pictures.
#include <cstdio>

#include "game/actors.h"
#include "game/audio.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/hud.h"
#include "game/item_stock.h"
#include "game/map_event_queries.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/screen_image.h"

namespace {

// Message indexes handed to notify_enqueue, and the radius handed to every interaction search in
// this file.
constexpr int kNoUseHere = 18;
constexpr int kKeyDoesNotFit = 4;
constexpr int kUseReach = 800;

// Ids in this set go to player_use_key from player_use_item before its switch is reached.
bool item_is_key(GvObjectId id) { return id == 53 || id == 54 || id == 60 || id == 74; }
bool item_is_offering(GvObjectId id) { return id == 56 || id == 63 || id == 64 || id == 68 || id == 69; }
// Map object definitions that accept a key; definition 89 also requires the player to face it in
// player_use_key.
bool object_takes_keys(int definition)
{
    return definition == 81 || definition == 83 || definition == 85 || definition == 89
           || (definition >= 117 && definition <= 122);
}

void play_gameplay_sound(int index, int volume)
{
    // Plays entry `index` of gameplay_sound_refs, with the volume narrowed to int16_t.
    sound_ref_play(audio_playback(), &gameplay_sound_refs[index], int16_t(volume));
}

// Keys are never used up; a wrong key still counts as a try.
void player_use_key(GvObjectId key, int x, int z)
{
    bool counted = false;
    // The search resumes one past each hit, so each object within kUseReach of (x, z) is visited
    // once; the loop ends when the search returns a negative index.
    for (int i = map_object_pool_find_interaction_from(0, x, z, kUseReach); i >= 0;
         i = map_object_pool_find_interaction_from(i + 1, x, z, kUseReach)) {
        GvMapObject& object = map_object_state.pool[i];
        if (!object_takes_keys(object.definition))
            continue;
        // An object whose link is already cleared reports no use and does not count as a try.
        if (object.link[0] == kMapLinkNone) {
            notify_enqueue(kNoUseHere, 0);
            continue;
        }
        // Yaw is 12-bit (4096 per turn), so 341 is about a twelfth of a turn. The player's yaw
        // must lie within that of the mirrored object yaw; for example, object yaw 0 needs a
        // player yaw near 2048.
        if (object.definition == 89
            && !angle_within_tolerance(player_state.rotation.vy, (2048 - object.rotation.y) & 0xFFF, 341))
            continue;
        counted = true;
        // A matching key clears the link, so a later key on the same object reports no use; the
        // key's stock is left alone.
        if (object.link[0] == key) {
            object.link[0] = kMapLinkNone;
            play_gameplay_sound(12, 110);
            if (object.definition == 89)
                play_gameplay_sound(7, 127);
        } else {
            notify_enqueue(kKeyDoesNotFit, 0);
        }
    }
    // `counted` is set before the key is compared, so a wrong key gives only its own message and
    // not this one as well.
    if (!counted)
        notify_enqueue(kNoUseHere, 0);
}

// Every carried copy goes to the altar that takes it.
void player_use_offering(GvObjectId item, int x, int z)
{
    bool counted = false;
    for (int i = map_object_pool_find_interaction_from(0, x, z, kUseReach); i >= 0;
         i = map_object_pool_find_interaction_from(i + 1, x, z, kUseReach)) {
        GvMapObject& object = map_object_state.pool[i];
        // An altar takes only the offering whose id equals its own definition.
        if (object.definition != item)
            continue;
        if (object.link[0] == kMapLinkNone) {
            notify_enqueue(kNoUseHere, 0);
            continue;
        }
        // The carried count drops to zero, not by one. The link is copied before it is cleared
        // because the trigger needs its value.
        item_stock.counts[item_stock_carried][item] = 0;
        const uint8_t link = object.link[0];
        object.link[0] = kMapLinkNone;
        map_object_pool_trigger_link(link);
        counted = true;
    }
    if (!counted)
        notify_enqueue(kNoUseHere, 0);
}

void draw_two_frames()
{
    // Renders two frames from the position and rotation snapshots before the picture takes over
    // the screen.
    for (int i = 0; i < 2; ++i)
        render_frame(player_position_snapshot, player_rotation_snapshot);
}

void player_show_information()
{
    const GvPlayerState& p = player_state;
    // Actors are searched first and map events second, each in a 6000-unit cone of half-angle 341
    // about the player's yaw; the first find wins.
    if (GvActor* actor = actor_pool_find_target_in_cone(&p.position, p.rotation.vy, 6000, 341, nullptr)) {
        actor_show_info_image(actor);
        return;
    }
    if (GvMapEvent* event = map_event_pool_find_target_in_cone(&p.position, p.rotation.vy, 6000, 341, nullptr)) {
        map_event_show_person_image(event);
        return;
    }
    notify_enqueue(kNoUseHere, 0);
}

} // namespace

void actor_show_info_image(const GvActor* actor)
{
    // A null actor returns before anything is drawn.
    if (!actor)
        return;
    draw_two_frames();
    char name[sizeof enemy_info_image_path_template];
    // The buffer is sized to the template, so only fixed positions are overwritten: index 3 takes
    // the floor's last digit and 7 and 8 the definition's last two. For example, floor 12 and
    // definition 123 write '2', '2', '3'.
    std::snprintf(name, sizeof name, "%s", enemy_info_image_path_template);
    const int floor = int(player_state.floor);
    name[3] = char('0' + (floor % 10));
    name[7] = char('0' + actor->definition / 10 % 10);
    name[8] = char('0' + actor->definition % 10);
    screen_show_image_until_input(name);
}

void map_event_show_person_image(const GvMapEvent* event)
{
    if (!event)
        return;
    draw_two_frames();
    char name[sizeof person_image_path_template];
    std::snprintf(name, sizeof name, "%s", person_image_path_template);
    // Indexes 8 and 9 take the last two digits of the event's character, e.g. character 7 gives
    // '0', '7'.
    name[8] = char('0' + event->character / 10 % 10);
    name[9] = char('0' + event->character % 10);
    screen_show_image_until_input(name);
}

// Item 62 raises the floor's bridge rows (floors 2 and 3) unless a deformation is running.
static void player_use_floor_deformation()
{
    // Any live effect record of the deformation kind blocks a second one.
    for (const GvEffectRecord& e : effect_state.pool)
        if (e.type != kEffectFree && e.kind == kEffectKindFloorDeformation) {
            notify_enqueue(kNoUseHere, 0);
            return;
        }
    // Only floors 2 and 3 have parameters here; any other floor reports no use and plays no sound.
    if (player_state.floor == 3)
        effect_pool_spawn_floor_deformation(4, 1, 150, 800, 88, 270);
    else if (player_state.floor == 2)
        effect_pool_spawn_floor_deformation(0, 4, 150, 800, 43, 70);
    else {
        notify_enqueue(kNoUseHere, 0);
        return;
    }
    sound_ref_play(audio_playback(), &gameplay_sound_refs[8], 127);
}

void player_use_item(GvObjectId id)
{
    GvPlayerState& p = player_state;
    // The use point lies 1000 units ahead in the walking convention (-sin, cos), with trig scaled
    // so that 4096 is 1.0. At yaw 0 it is z + 1000 at the same x.
    const int x = p.position.vx - ((gv::angle_sine(p.rotation.vy) * 1000) >> 12);
    const int z = p.position.vz + ((gv::angle_cosine(p.rotation.vy) * 1000) >> 12);
    if (item_is_key(id)) {
        player_use_key(id, x, z);
        return;
    }
    if (item_is_offering(id)) {
        player_use_offering(id, x, z);
        return;
    }
    switch (id) {
    case 42:
        // The 16-bit addition wraps on overflow before the training step runs.
        p.magic_training = uint16_t(p.magic_training + 100);
        player_increment_magic_training();
        break;
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
        break; // the menu applied them
    case 57:
        p.illusion_timer = 1000;
        // The timer is set even when no copy is carried; the count only drops while it is
        // positive.
        if (item_stock.counts[item_stock_carried][57] > 0)
            --item_stock.counts[item_stock_carried][57];
        break;
    case 58:
        player_warp_to_floor_entry();
        break;
    case 59:
        player_show_information();
        break;
    case 62:
        player_use_floor_deformation();
        break;
    default:
        notify_enqueue(kNoUseHere, 0);
        break;
    }
}
