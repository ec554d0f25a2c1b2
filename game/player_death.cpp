// The player's end-of-tick upkeep (swing, colour, darkness, hit reaction, regeneration,
// harmful cells, status timers), death with its fade and restart, and the items used from the
// root menu.
#include <cstdint>

#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/floors.h"
#include "game/hud.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/session.h"

namespace {

// The normal HUD sprite brightness. hud_brightness_for rounds the darkening up: weight 2048 gives
// 86 − 43 = 43, and weight 4096 gives 0.
constexpr int kHudBrightness = 86;
constexpr int kFogNormal = 11000;
constexpr int kFogDark = 5000;

GvRenderState& render_state() { return game_graphics_runtime.render; }

uint8_t hud_brightness_for(int weight) { return uint8_t(kHudBrightness - (kHudBrightness * weight + 4095) / 4096); }

// Colour from `matrix` toward black, HUD models from white toward black, fog from the saved
// start toward 0 and the HUD sprites darker, all by `weight` out of 4096.
void player_death_fade_to(const MATRIX& matrix, int weight)
{
    GvRenderState& state = render_state();
    lighting_set_color_matrix(state, matrix, color_matrix_table[4], weight);
    matrix_interpolate(color_matrix_table[3], color_matrix_table[4], state.hud_color_matrix, weight);
    // The fog fades from the value that player_death_begin saved, so that has to run first.
    fog_interpolate_near(state, player_death_saved_fog_near, 0, weight);
    game_graphics_runtime.sprites.hud_brightness = hud_brightness_for(weight);
}

// A timer of -1 means no darkness, and the fog is reset to 11000 every tick. The timer counts down
// while the flag is set. From 1001 to 969 the tint blends toward darkness, 128 of weight per tick;
// between 968 and 34 it is fully dark; and from 33 down to 1 it blends back. At 0 the flag is
// cleared.
void player_update_darkness()
{
    GvPlayerState& p = player_state;
    GvRenderState& state = render_state();
    if (p.darkness_timer == -1) {
        fog_set_near(state, kFogNormal);
        return;
    }
    int t = p.darkness_timer;
    if ((p.status_flags & player_status_darkness) || t < 33) {
        // The stored timer goes down by one, but the weight below uses the value from before the
        // decrement.
        p.darkness_timer = int16_t(t - 1);
        if (t == 0) {
            p.status_flags &= uint16_t(~player_status_darkness);
            return;
        }
    } else {
        // Cured while dark: go straight to the fade out.
        p.darkness_timer = 31;
        t = 32;
    }
    int k = -1;
    if (t >= 969)
        k = t - 969;
    else if (t <= 33)
        k = 33 - t;
    if (k < 0) {
        state.lighting.color = player_darkness_color_matrix;
        fog_set_near(state, kFogDark);
        return;
    }
    const int weight = 128 * k;
    lighting_set_color_matrix(state, player_darkness_color_matrix, color_matrix_table[0], weight);
    fog_interpolate_near(state, kFogDark, kFogNormal, weight);
}

// States 1 to 7 each shake the view with their own offset and select preset 1, then advance. State
// 8 clears the reaction, and only then does zero hp start death. Other states are left alone.
void player_update_hit_reaction()
{
    GvPlayerState& p = player_state;
    if (p.reaction_state >= 1 && p.reaction_state <= 7) {
        p.view_shake = player_damage_view_rotation_offsets[p.reaction_state];
        lighting_set_active_color_matrix(1);
        ++p.reaction_state;
    } else if (p.reaction_state == 8) {
        p.reaction_state = player_reaction_normal;
        p.view_shake = {0, 0, 0, 0};
        if (p.hp == 0)
            player_death_begin();
    }
}

// An interval of 0 turns the effect off. Counter 0 matches every nonzero interval.
bool on_interval(uint32_t counter, uint16_t interval) { return interval != 0 && counter % interval == 0; }

// Checks use the counter value from before it is incremented. For example, with an interval of 60,
// hp rises on ticks 0, 60, 120 and so on. A weapon counts only if it has both an id and a record.
// Each armor piece can both regenerate and drain.
void player_regenerate()
{
    GvPlayerState& p = player_state;
    const uint32_t counter = p.tick_counter;
    if (p.weapon_id != kObjectNone && p.weapon_record != nullptr) {
        if (on_interval(counter, p.weapon_record->hp_regen_interval))
            player_adjust_hp(1);
        if (on_interval(counter, p.weapon_record->mp_regen_interval))
            player_adjust_mp(1);
    }
    for (const GvArmorRecord* armor : p.armor_records) {
        if (armor == nullptr)
            continue;
        if (on_interval(counter, armor->hp_regen_interval))
            player_adjust_hp(1);
        if (on_interval(counter, armor->hp_drain_interval))
            player_adjust_hp(-1);
    }
    p.tick_counter = counter + 1;
}

// For every timer, -1 means inactive. Each timer reaches -1 one tick after its zero tick.
void player_update_status_timers()
{
    GvPlayerState& p = player_state;
    if (p.slowed_timer != -1) {
        // The flag was cleared elsewhere, so the timer just stops.
        if (!(p.status_flags & player_status_slowed))
            p.slowed_timer = -1;
        else {
            if (p.slowed_timer == 0)
                p.status_flags &= uint16_t(~player_status_slowed);
            --p.slowed_timer;
        }
    }
    if (p.poison_timer != -1) {
        p.poison_timer = (p.status_flags & player_status_poison) ? int16_t(p.poison_timer - 1) : int16_t(-1);
        if (p.poison_timer == -1)
            p.status_flags &= uint16_t(~player_status_poison);
        else {
            // Poison costs 1 hp every 20 ticks and flashes preset 1 on that tick and the one
            // before it.
            const int phase = p.poison_timer % 20;
            if (phase == 0 || phase == 1)
                lighting_set_active_color_matrix(1);
            if (phase == 0)
                player_adjust_hp(-1);
        }
    }
    if (p.curse_timer != -1) {
        // A curse cured elsewhere recalculates the stats once and stops the timer.
        if (!(p.status_flags & player_status_curse)) {
            player_recalculate_combat_stats();
            p.curse_timer = -1;
        } else {
            if (p.curse_timer == 600)
                player_recalculate_combat_stats();
            if (p.curse_timer == 0) {
                p.status_flags &= uint16_t(~player_status_curse);
                player_recalculate_combat_stats();
            }
            --p.curse_timer;
        }
    }
    // Fire defense never checks its flag. It runs until it hits 0 and selects preset 2 on every
    // active tick.
    if (p.fire_defense_timer != -1) {
        if (p.fire_defense_timer == 500)
            player_recalculate_combat_stats();
        if (p.fire_defense_timer == 0) {
            p.status_flags &= uint16_t(~player_status_fire_defense);
            player_recalculate_combat_stats();
        }
        lighting_set_active_color_matrix(2);
        --p.fire_defense_timer;
    }
    GvRenderState& state = render_state();
    if (p.weapon_id == 9) {
        lighting_set_color_matrix(state, state.lighting.color, color_matrix_table[4], 2500);
        // Sets the near fog to half the target, rounded up: 11000 becomes 5500.
        state.projection.fog_near = state.fog_target - (state.fog_target >> 1);
    }
    if (p.illusion_timer != -1) {
        --p.illusion_timer;
        lighting_set_color_matrix(state, state.lighting.color, color_matrix_table[5], 3072);
    }
}

} // namespace

// Selects preset 0 first, so that the steps after it can select another. Attack, darkness, hit
// reaction and regeneration run before the cell damage, and the status timers run last.
void player_update_upkeep()
{
    GvPlayerState& p = player_state;
    player_update_weapon_attack();
    lighting_set_active_color_matrix(0);
    player_update_darkness();
    player_update_hit_reaction();
    player_regenerate();
    const uint8_t attribute = player_current_map_attribute();
    // A '?' cell applies poison. A ':' cell hurts only while no reaction or death is in progress,
    // so it does not hit again during the shake.
    if (attribute == '?')
        player_apply_damage(0, 0, 0, player_status_poison, 0, 0, 4096, 10);
    else if (attribute == ':' && p.reaction_state == player_reaction_normal)
        player_apply_damage(5, 3, 5, 0, 0, 0, 4096, 10);
    player_update_status_timers();
}

void player_death_begin()
{
    GvPlayerState& p = player_state;
    p.reaction_state = player_reaction_dying;
    p.death_fall_speed = 0;
    p.death_fade = 0;
    sound_ref_play(audio_playback(), &player_sound_refs[1], 127);
    // The colour matrix and fog target saved here are where player_death_update's fade starts
    // from.
    player_death_saved_color_matrix = render_state().lighting.color;
    player_death_saved_fog_near = render_state().fog_target;
}

// First the view falls: pitch drops by 10 and the speed grows by 15 each tick, so view_bob goes
// 15, 45, 90, … and crosses 1000 on tick 12. Then it holds at 1060 while the pitch falls faster,
// until it clamps at -800. Meanwhile death_fade grows by 100 a tick and passes 4096 on the 41st
// tick. The scene is then fully black, and it renders two frames before restarting.
void player_death_update()
{
    GvPlayerState& p = player_state;
    int sink;
    if (p.view_bob < 1000) {
        p.rotation.vx = int16_t(p.rotation.vx - 10);
        p.death_fall_speed = int16_t(p.death_fall_speed + 15);
        p.view_bob = int16_t(p.view_bob + p.death_fall_speed);
        if (p.view_bob >= 1000)
            p.death_fall_speed = 10;
        sink = p.view_bob - 1500;
    } else {
        p.rotation.vx = int16_t(p.rotation.vx - p.death_fall_speed);
        p.view_bob = 1060;
        p.death_fall_speed = int16_t(p.death_fall_speed + 10);
        sink = -440;
    }
    if (p.rotation.vx <= -801) {
        p.rotation.vx = -800;
        p.death_fall_speed = 0;
    }
    // The eye is set relative to the feet, 1500 up minus view_bob. That matches the -1500 set on
    // restart.
    p.position.vy = p.foot_y + sink;
    player_update_vertical_motion();

    p.death_fade = int16_t(p.death_fade + 100);
    if (p.death_fade < 4096) {
        player_death_fade_to(player_death_saved_color_matrix, p.death_fade);
        return;
    }
    GvRenderState& state = render_state();
    lighting_set_active_color_matrix(4);
    state.hud_color_matrix = color_matrix_table[4];
    fog_set_near(state, 0);
    game_graphics_runtime.sprites.hud_brightness = 0;
    for (int i = 0; i < 2; ++i)
        render_frame(player_position_snapshot, player_rotation_snapshot);
    player_death_restart();
}

// Runs after a revive. It fades from black back to preset 0 (not the matrix saved at death) over
// the same 41 ticks, then restores the HUD, the fog and the normal state.
void player_death_update_reverse_fade()
{
    GvPlayerState& p = player_state;
    p.death_fade = int16_t(p.death_fade + 100);
    if (p.death_fade < 4096) {
        player_death_fade_to(color_matrix_table[0], 4096 - p.death_fade);
        return;
    }
    GvRenderState& state = render_state();
    lighting_set_active_color_matrix(0);
    state.hud_color_matrix = color_matrix_table[3];
    fog_set_near(state, player_death_saved_fog_near);
    game_graphics_runtime.sprites.hud_brightness = kHudBrightness;
    p.reaction_state = player_reaction_normal;
}

void player_death_apply_visual_fade(const MATRIX* matrix, int weight) { player_death_fade_to(*matrix, weight); }

// When flag 3 of floor 1 is 1 and at least one of item 47 is carried, one is used up: the world
// state is kept, and the player revives at (64000, 20000) with full hp and mp. The floor reloads
// only if the player is not already on floor 1. Otherwise the whole game state is reset at (31000,
// 5000) and floor 1 is always loaded.
void player_death_restart()
{
    GvPlayerState& p = player_state;
    bool reload = true;
    if (map_floor_flags(1)[3] == 1 && item_stock.counts[item_stock_carried][47] > 0) {
        --item_stock.counts[item_stock_carried][47];
        const GvFloorId floor = p.floor;
        map_world_state_persist();
        p.position.vx = 64000;
        p.position.vz = 20000;
        p.hp = p.max_hp;
        p.mp = p.max_mp;
        p.status_flags = 0;
        p.rotation = {0, 0, 0, p.rotation.pad};
        reload = floor != 1;
    } else {
        p.position.vx = 31000;
        p.position.vz = 5000;
        p.rotation.vy = 0;
        game_state_initialize();
        p.status_flags = 0;
        p.rotation.vx = 0;
        p.rotation.vz = 0;
    }
    if (reload) {
        p.floor = 1;
        p.map_variant = 0;
        animation_cache_release_all();
        audio_close_vab(audio_state);
        map_load_floor_wrapper();
    }
    player_sync_position_to_map();
    p.view_bob = 0;
    p.reaction_state = player_reaction_reviving;
    p.death_fall_speed = 0;
    p.death_fade = 0;
    game_graphics_runtime.sprites.hud_brightness = 0;
    p.view_shake = {0, 0, 0, 0};
    // The cell the player revives on is recorded as the last warp cell.
    p.last_warp_cell = player_cell_word(p);
    p.position.vy = p.foot_y - 1500;
}
