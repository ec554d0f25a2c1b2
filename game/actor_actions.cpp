// One tick of an actor's running action: animation phases, walking, attacks, effect launches,
// dying with its drops, and the dead actor's return to dormancy.
#include "game/actor_internal.h"
#include "game/collision.h"
#include "game/game_settings.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/player.h"

// True when the last advance passed `at`, meaning `at` lies in (phase - phase_step, phase]. With
// phase 2750 and step 100 the window is 2651..2750, so a strike set at 2700 fires exactly once.
// phase_step must hold the last advance's step, and both advance functions record it.
bool actor_phase_crossed(const GvActor& actor, int at)
{
    return at > int(actor.phase) - actor.phase_step && at <= int(actor.phase);
}

// Keeps the phase in 0..4095 but records the full step, so the crossing window still spans the
// whole step. From 4000 with step 200 the phase stops at 4095 and the window is 3896..4095.
void actor_advance_phase_clamped(GvActor& actor, int step)
{
    int phase = int(actor.phase) + step;
    actor.phase = uint16_t(phase < 0 ? 0 : phase > 4095 ? 4095 : phase);
    actor.phase_step = int16_t(step);
}

// Loops the phase modulo 4096: 4000 plus 200 gives 104.
void actor_advance_phase_wrapped(GvActor& actor, int step)
{
    actor.phase = uint16_t((int(actor.phase) + step) & 0xFFF);
    actor.phase_step = int16_t(step);
}

void actor_play_sound(const GvActor& actor, const SoundRef& sound)
{
    audio_play_spatial_default_range(&sound, &actor.position, 127);
}

// Starts an animation clip; the phase restarts only when the clip changes (`keep_phase`) or
// always.
static void actor_set_clip(GvActor& actor, uint8_t clip, bool keep_phase)
{
    // With keep_phase, restarting the same walk clip keeps its phase, so wander, approach,
    // back-away and return-home hand over without restarting the animation. A different clip
    // starts from 0.
    if (!keep_phase || actor.clip != clip)
        actor.phase = 0;
    actor.clip = clip;
}

static void actor_walk_animation(GvActor& actor, const GvActorDefinition& d)
{
    actor_advance_phase_wrapped(actor, d.walk_step);
}

static void actor_update_wander(GvActor& actor, const GvActorDefinition& d)
{
    // The timer doubles as the action's stage: actor_timer_start on the first tick, running
    // afterwards. The first tick picks a random heading on the 4096-step circle.
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor_set_clip(actor, d.walk_clip, true);
        actor.heading = uint16_t(gv::random_next() & 0xFFF);
    } else if (actor.blocked == 0 && gv::random_next() < 32768 / 16) {
        actor.heading = uint16_t(gv::random_next() & 0xFFF);
    }
    actor_move_along_heading(actor, 1, true);
    actor_walk_animation(actor, d);
}

static void actor_update_approach(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor_set_clip(actor, d.walk_clip, true);
        // The heading is aimed at the player once at the start; after that, only the random chance
        // below re-aims it.
        actor.heading = uint16_t(actor_bearing_to_player(actor));
    }
    if (actor.timer == actor_timer_running) {
        // A true result from the forward step switches to backing off. The timer gets 13 plus
        // draw/2048, so 13..28; a draw of 10000 gives 17.
        if (actor_move_along_heading(actor, 1, false))
            actor.timer = uint8_t(13 + gv::random_next() / 2048);
        else if (gv::random_next() < 32768 / 8)
            actor.heading = uint16_t(actor_bearing_to_player(actor));
    } else {
        // Blocked: back off for a while, then try again.
        const bool blocked = actor_move_along_heading(actor, -1, false);
        // Counts the timer down to 10, then resumes. From 17 that is eight backward steps, and the
        // last one restores running. A true result from the backward step resumes at once.
        actor.timer = blocked || actor.timer <= 10 ? uint8_t(actor_timer_running) : uint8_t(actor.timer - 1);
    }
    actor_walk_animation(actor, d);
}

static void actor_update_back_away(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor_set_clip(actor, d.walk_clip, true);
        // The heading points at the player and the step is taken with -1, so the actor moves away
        // from the player.
        actor.heading = uint16_t(actor_bearing_to_player(actor));
    }
    // Ends as soon as the backward step returns true; otherwise the actor keeps backing away.
    if (actor_move_along_heading(actor, -1, false)) {
        actor_end_action(actor);
        return;
    }
    actor_walk_animation(actor, d);
}

// An attack animation: start, clamped advance, its sound; true once it reached its end.
static bool actor_run_attack_animation(GvActor& actor, uint8_t clip, int step, int sound_phase, const SoundRef& sound)
{
    if (actor.timer == actor_timer_start) {
        // Attacks mark the timer locked rather than running, and they set clip and phase directly.
        // An attack therefore restarts its animation from 0 even when the clip is unchanged.
        actor.timer = actor_timer_locked;
        actor.clip = clip;
        actor.phase = 0;
    }
    actor_advance_phase_clamped(actor, step);
    if (actor_phase_crossed(actor, sound_phase))
        actor_play_sound(actor, sound);
    // Reports the end instead of ending the action, so the caller can still test its strike phases
    // on the final tick.
    return actor.phase >= 4095;
}

static void actor_update_melee(GvActor& actor, const GvActorDefinition& d)
{
    const bool done = actor_run_attack_animation(actor, d.melee_clip, d.melee_step, d.sound_phases[0], d.attack_sound);
    // Strikes when the animation passes 2700. The test comes before the action ends, so a last
    // step from 2650 that clamps at 4095 still strikes.
    if (actor_phase_crossed(actor, 2700))
        actor_try_attack_player(actor, 0, d.melee_reach, 0, 341);
    if (done)
        actor_end_action(actor);
}

static void actor_update_lunge(GvActor& actor, const GvActorDefinition& d)
{
    const bool done = actor_run_attack_animation(actor, d.lunge_clip, d.lunge_step, d.sound_phases[4], d.attack_sound);
    // Works like the melee, with the strike at 3000 and the leap reach.
    if (actor_phase_crossed(actor, 3000))
        actor_try_attack_player(actor, 0, d.leap_reach, 0, 341);
    if (done)
        actor_end_action(actor);
}

static void actor_update_flurry(GvActor& actor, const GvActorDefinition& d)
{
    const bool done = actor_run_attack_animation(actor, d.flurry_clip, d.flurry_step, d.flurry_sound_phase, d.attack_sound);
    // Four strikes at these phases pass 8000 and 11000 as the first two arguments. Each fires on
    // the tick whose window contains it, so a large flurry_step can fire several strikes in one
    // tick.
    static const int16_t far_strikes[] = {2240, 2688, 3200, 3584};
    for (int16_t at : far_strikes)
        if (actor_phase_crossed(actor, at))
            actor_try_attack_player(actor, 8000, 11000, 0, 341);
    // The last two strikes differ only in their third argument, +512 and then -512.
    if (actor_phase_crossed(actor, 3500))
        actor_try_attack_player(actor, 0, 11000, 512, 341);
    if (actor_phase_crossed(actor, 3800))
        actor_try_attack_player(actor, 0, 11000, -512, 341);
    if (done)
        actor_end_action(actor);
}

static void actor_update_effect_attack(GvActor& actor, const GvActorDefinition& d, int slot)
{
    // The slot (0..2) selects the clip, step, trigger phase and effect code from the definition's
    // per-slot tables. The effect spawns once, on the tick that crosses its phase.
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_locked;
        actor.clip = d.effect_clips[slot];
        actor.phase = 0;
    }
    actor_advance_phase_clamped(actor, d.effect_steps[slot]);
    if (actor_phase_crossed(actor, d.effect_phases[slot]))
        actor_spawn_action_effect(actor, d.effect_codes[slot], slot);
    if (actor.phase >= 4095)
        actor_end_action(actor);
}

static void actor_update_hurt(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        // Unlike attacks, hurt marks the timer running, not locked. Its sound uses
        // sound_phases[1]; melee uses 0, death 2, leap 3 and lunge 4.
        actor.timer = actor_timer_running;
        actor.clip = d.hurt_clip;
        actor.phase = 0;
    }
    actor_advance_phase_clamped(actor, d.hurt_step);
    if (actor_phase_crossed(actor, d.sound_phases[1]))
        actor_play_sound(actor, d.hurt_sound);
    if (actor.phase >= 4095)
        actor_end_action(actor);
}

// Gold and the actor's item, half way through its death.
static void actor_drop_loot(GvActor& actor, const GvActorDefinition& d)
{
    // Scales the definition's gold by draw/32768, in 64 bits so the product cannot overflow. For
    // example, 50 gold with draw 16384 drops 25. Low draws give 0, and then nothing drops.
    const int gold = int(int64_t(d.gold) * gv::random_next() / 32768);
    // Drops use an offset of minus half the actor's height, e.g. -40 for height 80.
    const int offset = -(d.height / 2);
    if (gold != 0)
        map_object_spawn_gold_drop(gold, &actor.position, offset);
    // Item ids from 80 on are no object: nothing is dropped (a save would refuse the floor).
    if (actor.kind == 1 || actor.kind == 3) {
        if (actor.drop_item != 99 && actor.drop_item < 80)
            map_object_spawn_drop(map_drop_fixed, actor.drop_item, &actor.position, offset);
    } else if (d.drop_item != 99 && d.drop_item < 80) {
        // draw/128 runs 0..255 for draws up to 32767. A drop_chance of 63 passes draws 0..8191,
        // one in four, and 255 or more always passes.
        if (gv::random_next() / 128 <= d.drop_chance)
            map_object_spawn_drop(map_drop_definition, d.drop_item, &actor.position, offset);
    }
}

static void actor_update_dying(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor.clip = d.death_clip;
        actor.phase = 0;
    }
    actor_advance_phase_clamped(actor, d.death_step);
    if (actor_phase_crossed(actor, d.sound_phases[2]))
        actor_play_sound(actor, d.death_sound);
    // On its floor, the boss hands each tick to actor_update_boss_death and returns before loot
    // and the dead transition. It drops nothing here and does not become dead through this
    // function.
    if (player_state.floor == kActorBossFloor && actor.definition == kActorBossDefinition) {
        actor_update_boss_death(actor);
        return;
    }
    // Loot falls on the tick that passes 2048, half way through the clamped animation.
    if (actor_phase_crossed(actor, 2048))
        actor_drop_loot(actor, d);
    if (actor.phase >= 4095) {
        // The phase is pinned on the last frame, and the timer restarts at 0 for the count in
        // actor_update_dead.
        actor.action = actor_action_dead;
        actor.phase = 4095;
        actor.timer = 0;
    }
}

static void actor_update_dead(GvActor& actor)
{
    // On its floor, the transform actor calls actor_transform on every dead tick instead of
    // counting down.
    if (player_state.floor == kActorTransformFloor && actor.definition == kActorTransformDefinition) {
        actor_transform(actor);
        return;
    }
    // The timer goes 1, 2 and so on, and the state changes on the tick it reaches 7.
    ++actor.timer;
    if (actor.timer < 7)
        return;
    // Kinds 1 and 3 become defeated, kind 2 dormant, and any other kind waiting.
    actor.state = actor.kind == 1 || actor.kind == 3 ? actor_state_defeated
                  : actor.kind == 2                  ? actor_state_dormant
                                                     : actor_state_waiting;
}

// Leap: a jump aimed at the player, a strike near its end, and the landing.
static void actor_aim_leap(GvActor& actor)
{
    int heading = actor.rotation.y;
    // Keeps the current facing unless actor_player_within(actor, 341) holds; only then does it aim
    // at the player.
    if (actor_player_within(actor, 341))
        heading = actor_bearing_to_player(actor);
    actor.heading = uint16_t(heading & 0xFFF);
    const int dx = actor_state.player_position.vx - actor.position.vx;
    const int dz = actor_state.player_position.vz - actor.position.vz;
    // Speed comes from a quarter of the distance to the player, even when the heading is not
    // toward the player. It is divided by 16 after the >>12 product, so with a full 4096 component
    // a distance of 6400 gives 1600 and then 100 per tick.
    const int quarter = fixed_vector2_length(dx, dz) / 4;
    GvVecXZs unit{};
    angle_to_forward_xz(heading, unit);
    actor.velocity_x = int16_t((int64_t(unit.x) * quarter >> 12) / 16);
    actor.velocity_z = int16_t((int64_t(unit.z) * quarter >> 12) / 16);
}

static void actor_update_leap(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor.clip = d.leap_clip;
        actor.phase = 0;
        actor.vertical_mode = actor_vertical_leap;
        // The entry before the cell attribute's own; attribute 0 has none: the normal leap.
        const int column = actor.cell_column, row = actor.cell_row;
        // Cells outside the 100 by 100 grid count as attribute 0.
        const int attribute = (column >= 0 && column < 100 && row >= 0 && row < 100)
                                  ? map_cell_attribute_grid[row][column]
                                  : 0;
        // A height entry at or below -5000 gives a stronger -300 start and a slower 110 phase
        // step; otherwise the values are -220 and 140. The vertical speed starts negative, and the
        // apex stage waits for it to reach 0.
        const bool high = attribute > 0 && map_cell_attribute_height_table[attribute - 1] <= -5000;
        actor.vertical_speed = int16_t(high ? -300 : -220);
        actor.phase_step = int16_t(high ? 110 : 140);
        actor_aim_leap(actor);
    }
    // Read before the clamped advance, which rewrites phase_step with the same value, so the leap
    // keeps the rate chosen at its start.
    const int step = actor.phase_step;
    const int nx = actor.position.vx + actor.velocity_x;
    const int nz = actor.position.vz + actor.velocity_z;
    const int32_t hit = collision_query_world(nx, actor.position.vy, nz, d.collision_radius, d.height, 0x8060);
    // A free spot moves the actor and refreshes its cells. Touching the player stops horizontal
    // motion. Anything else bounces the actor back at half speed, e.g. velocity 100 becomes -50.
    if (collision_code(hit) == collision_none) {
        actor.position.vx = nx;
        actor.position.vz = nz;
        actor_update_cells(actor);
    } else if (collision_code(hit) == collision_player) {
        actor.velocity_x = actor.velocity_z = 0;
    } else {
        actor.velocity_x = int16_t(-actor.velocity_x / 2);
        actor.velocity_z = int16_t(-actor.velocity_z / 2);
    }
    actor_advance_phase_clamped(actor, step);
    if (actor_phase_crossed(actor, d.sound_phases[3]))
        actor_play_sound(actor, d.attack_sound);
    // The timer holds the leap's stages: running until the vertical speed reaches 0, where the
    // jump is re-aimed; then 2 until phase 3400, where it strikes; then 3 until vertical_mode
    // stops being actor_vertical_leap. Only that last stage ends the action; reaching phase 4095
    // does not.
    if (actor.timer == actor_timer_running && actor.vertical_speed >= 0) {
        actor_aim_leap(actor);
        actor.timer = 2;
    } else if (actor.timer == 2 && actor.phase >= 3400) {
        actor_try_attack_player(actor, 0, d.leap_reach, 0, 341);
        actor.timer = 3;
    } else if (actor.timer == 3 && actor.vertical_mode != actor_vertical_leap) {
        actor.vertical_mode = actor_vertical_none;
        actor.vertical_speed = 0;
        // With the ceiling-fall fix on, an actor whose spot reports a ceiling hit gets
        // actor_vertical_step_down instead of none.
        if (gv::fix_actor_ceiling_fall) {
            const int32_t at = collision_query_world(actor.position.vx, actor.position.vy, actor.position.vz,
                                                     d.collision_radius, d.height, 0x8060);
            if (collision_code(at) == collision_ceiling)
                actor.vertical_mode = actor_vertical_step_down;
        }
        actor_end_action(actor);
    }
}

// Takes the sign from the draw's low bit.
static int actor_random_sign() { return (gv::random_next() & 1) ? 1 : -1; }

static int16_t actor_drift(int16_t value, int limit)
{
    // A ±1 random walk clamped to ±limit: 100 plus 1 stays at 100.
    int v = value + actor_random_sign();
    return int16_t(v < -limit ? -limit : v > limit ? limit : v);
}

static void actor_update_float(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor.clip = d.float_clip;
        actor.phase = 0;
        actor.heading = 0;
        actor.vertical_mode = actor_vertical_none;
        actor.velocity_x = actor.velocity_y = actor.velocity_z = 0;
    }
    actor.velocity_x = actor_drift(actor.velocity_x, 100);
    actor.velocity_y = actor_drift(actor.velocity_y, 100);
    actor.velocity_z = actor_drift(actor.velocity_z, 100);
    const int x = actor.position.vx, y = actor.position.vy, z = actor.position.vz;
    const int r = d.collision_radius, h = d.height;
    // A blocked combined move leaves the position unchanged and sets the timer to 2. Each axis is
    // then tested alone and reversed only if it collides, so a hit on x alone flips only
    // velocity_x.
    if (collision_query_world(x + actor.velocity_x, y + actor.velocity_y, z + actor.velocity_z, r, h, 0x8060) != 0) {
        actor.timer = 2;
        if (collision_query_world(x + actor.velocity_x, y, z, r, h, 0x8060) != 0)
            actor.velocity_x = int16_t(-actor.velocity_x);
        if (collision_query_world(x, y + actor.velocity_y, z, r, h, 0x8060) != 0)
            actor.velocity_y = int16_t(-actor.velocity_y);
        if (collision_query_world(x, y, z + actor.velocity_z, r, h, 0x8060) != 0)
            actor.velocity_z = int16_t(-actor.velocity_z);
    } else {
        actor.position.vx += actor.velocity_x;
        actor.position.vy += actor.velocity_y;
        actor.position.vz += actor.velocity_z;
        actor_update_cells(actor);
    }
    // The heading holds the drifting turn rate.
    actor.heading = uint16_t(actor_drift(int16_t(actor.heading), 32));
    // The heading is stored unsigned, so -5 is kept as 65531, and the int16 cast turns it back
    // into -5 before it is added. The sum wraps to 0..4095.
    actor.rotation.y = int16_t((actor.rotation.y + int16_t(actor.heading)) & 0xFFF);
    actor_advance_phase_wrapped(actor, d.float_step);
}

// Rising into place: pushed forward until its spot is free.
static void actor_update_rise(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor.clip = d.walk_clip;
        actor.phase = 0;
    }
    // Queries the spot with kActorNoHeight, zero height and mask 0x8040; a zero result ends the
    // rise.
    const int32_t at = collision_query_world(actor.position.vx, kActorNoHeight, actor.position.vz,
                                             d.collision_radius, 0, 0x8040);
    if (at == 0) {
        actor_end_action(actor);
        return;
    }
    GvVecXZs step{};
    angle_to_forward_xz(actor.rotation.y, step);
    // The step follows rotation.y, not heading, scaled by walk_speed.
    vector2s_scale_shift11(int16_t(d.walk_speed), step);
    const int nx = actor.position.vx + step.x, nz = actor.position.vz + step.z;
    // Moves only when actor_pool_find_overlap returns negative; otherwise the actor stays and
    // tries again next tick. The phase does not advance while rising.
    if (actor_pool_find_overlap(nx, kActorNoHeight, nz, d.collision_radius, 0) < 0) {
        actor.position.vx = nx;
        actor.position.vz = nz;
        actor_update_cells(actor);
    }
}

static void actor_update_return_home(GvActor& actor, const GvActorDefinition& d)
{
    // Home is the home cell times kActorCellSize plus the stored offsets.
    const int home_x = actor.home_column * kActorCellSize + actor.home_x_offset;
    const int home_z = actor.home_row * kActorCellSize + actor.home_z_offset;
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor_set_clip(actor, d.walk_clip, true);
        actor.heading = uint16_t(actor_bearing_to(actor, home_x, home_z));
        actor_move_along_heading(actor, 1, true);
    } else if (actor.blocked == 1) {
        actor_move_along_heading(actor, 1, true);
    } else {
        const int dx = home_x - actor.position.vx, dz = home_z - actor.position.vz;
        // Within 199 of home on both axes, the actor stops stepping and turns toward facing * 1024
        // at turn_rate. facing counts quarter turns, so 2 means 2048, and the action does not end
        // here.
        if (dx >= -199 && dx <= 199 && dz >= -199 && dz <= 199) {
            actor.rotation.y = angle_approach(actor.rotation.y, int16_t(actor.facing * 1024), d.turn_rate);
        } else {
            // Far from home, the actor re-aims on one draw in sixteen before each step.
            if (gv::random_next() < 32768 / 16)
                actor.heading = uint16_t(actor_bearing_to(actor, home_x, home_z));
            actor_move_along_heading(actor, 1, true);
        }
    }
    actor_walk_animation(actor, d);
}

static void actor_update_idle(GvActor& actor, const GvActorDefinition& d)
{
    if (actor.timer == actor_timer_start) {
        actor.timer = actor_timer_running;
        actor.clip = d.idle_clip;
        actor.phase = 0;
    }
    // Idle loops its clip with a wrapped phase and does not end itself.
    actor_advance_phase_wrapped(actor, d.idle_step);
}

void actor_run_action(GvActor& actor)
{
    // The definition is looked up once per tick and passed to the handler.
    const GvActorDefinition& d = actor_definition(actor);
    switch (actor.action) {
    case actor_action_idle: actor_update_idle(actor, d); break;
    case actor_action_wander: actor_update_wander(actor, d); break;
    case actor_action_approach: actor_update_approach(actor, d); break;
    case actor_action_back_away: actor_update_back_away(actor, d); break;
    case actor_action_melee: actor_update_melee(actor, d); break;
    case actor_action_hurt: actor_update_hurt(actor, d); break;
    case actor_action_dying: actor_update_dying(actor, d); break;
    case actor_action_leap: actor_update_leap(actor, d); break;
    case actor_action_lunge: actor_update_lunge(actor, d); break;
    case actor_action_float: actor_update_float(actor, d); break;
    case actor_action_effect_0:
    case actor_action_effect_0 + 1:
    // The three effect actions are consecutive values; subtracting actor_action_effect_0 gives
    // slot 0, 1 or 2.
    case actor_action_effect_0 + 2: actor_update_effect_attack(actor, d, actor.action - actor_action_effect_0); break;
    case actor_action_flurry: actor_update_flurry(actor, d); break;
    case actor_action_rise: actor_update_rise(actor, d); break;
    case actor_action_return_home: actor_update_return_home(actor, d); break;
    case actor_action_dead: actor_update_dead(actor); break;
    // Any other action leaves the actor untouched for this tick.
    default: break;
    }
}
