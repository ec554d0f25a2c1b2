// Choosing an actor's next action: the attacks its definition offers, tried in a fixed order
// by distance, chance and facing, then floating, walking or idling.
#include "game/actor_internal.h"
#include "game/collision.h"
#include "game/effects.h"

// Chooses an actor's next action in a fixed priority: flurry, leap, lunge, the three effect slots,
// melee, then floating or movement. An attack is offered only when its clip is not 255, and one
// that is still running, its timer not finished, is kept without a new roll. Each try rolls
// actor_random_16 against a chance scaled by the player distance d, and most then also need the
// player within a facing tolerance or a small random pass. The chosen action restarts the timer
// only when it changes or the old one finished; actor_end_action finishes the timer and reselects
// with the measured distance, using kActorSleepRange when that comes back negative.
static int actor_random_16() { return gv::random_next() / 16; }

// 22 flurry: a wide band of distances, the player straight ahead.
static bool actor_try_flurry(const GvActor& actor, int d)
{
    int c = 0;
    // Far players are far rarer targets: c is 5 from 11001 up, 320 from 8000 to 11000, and below
    // 8000 the flurry is never tried.
    if (d >= 11001)
        c = 80 / 16;
    else if (d >= 8000)
        c = 80 * 4;
    else
        return false;
    return actor_random_16() < c && actor_player_within(actor, 455);
}

// 16 leap: from the floor only; at once when the player's magic homes on the actor.
static bool actor_try_select_ground_action(GvActor& actor, const GvActorDefinition& def, int d)
{
    // Only an actor with no vertical mode, standing exactly at the floor height, can leap.
    if (actor.vertical_mode != actor_vertical_none || actor.position.vy != map_floor_height_at_position(&actor.position))
        return false;
    // The homing target is cleared and the leap taken whatever the distance or chance.
    if (actor_state.homing_target == &actor) {
        actor_state.homing_target = nullptr;
        return true;
    }
    int c = def.leap_chance;
    // With a leap chance of 20, d of 7001 or more rolls against 10, 4001 to 7000 against 160, and
    // nearer never leaps.
    if (d >= 7001)
        c /= 2;
    else if (d >= 4001)
        c *= 8;
    else
        return false;
    if (actor_random_16() >= c)
        return false;
    return gv::random_next() <= 1637 || actor_player_within(actor, 398);
}

// 17 lunge and 4 melee: chance c at reach r.
static bool actor_try_select_action_distance_facing(const GvActor& actor, int c, int r, int d)
{
    // Beyond four times the reach, kind 3 never acts; others keep c / 16, then c / 4 from the last
    // case below, 1/64 overall.
    if (d > 4 * r) {
        if (actor.kind == 3)
            return false;
        c /= 16;
    }
    // With c = 64 and r = 1000: d = 500 gives 256, d = 1200 gives 128, d = 2000 gives 16, d = 5000
    // gives 1.
    if (d < r)
        c *= 4;
    else if (2 * d < 3 * r)
        c *= 2;
    else
        c /= 4;
    if (actor_random_16() >= c)
        return false;
    return gv::random_next() <= 1637 || actor_player_within(actor, 398);
}

static int actor_count_active()
{
    // Counts pool actors that are taken and active, the caller included if it is active.
    int n = 0;
    for (const GvActor& a : actor_state.pool)
        if (a.kind != kActorFree && a.state == actor_state_active)
            ++n;
    return n;
}

static int effect_count_of_kind(int kind)
{
    int n = 0;
    for (const GvEffectRecord& e : effect_state.pool)
        if (e.type != kEffectFree && e.kind == kind)
            ++n;
    return n;
}

// 19, 20, 21: the chance by distance comes from the profile row of the slot's effect code.
static bool actor_try_select_profiled_action(const GvActor& actor, int code, int chance, int d)
{
    // Rows index actor_action_profiles, so codes whose low five bits pass 24 are never chosen.
    const int row = code & 0x1F;
    if (row >= 25)
        return false;
    const int16_t* profile = actor_action_profiles[row];
    // profile[0] and profile[2] are distance thresholds and profile[1], [3] and [4] the chances
    // for farther than [0], farther than [2], and the rest.
    const int c = d > profile[0] ? profile[1] : d > profile[2] ? profile[3] : profile[4];
    // The slot's chance scales the profile chance out of 256: 128 halves it.
    if (actor_random_16() >= c * chance / 256)
        return false;
    // A player outside 341 angle units still passes when random_next returns less than 819.
    if (!actor_player_within(actor, 341) && gv::random_next() >= 819)
        return false;
    // Kind 9 is refused when active actors plus live kind 9 effects already pass one.
    if (row == 9 && actor_count_active() + effect_count_of_kind(9) > 1)
        return false;
    return true;
}

int actor_choose_movement_action(const GvActor& actor, const GvActorDefinition& def, int running, int d, int reach,
                                 int range)
{
    const bool can_walk = def.walk_clip != 255;
    const bool can_idle = def.idle_clip != 255;
    const int wander = actor.kind == 3 ? actor_action_return_home : actor_action_wander;
    if (can_walk) {
        const bool wide = running == 3 || running == 4 || running == 16 || running == 17 || running == 19
                          || running == 20 || running == 21;
        // Running attacks in the wide set double the back-away reach; back-away also needs
        // random_next above 5461.
        if (d <= (wide ? 2 * reach : reach) && gv::random_next() > 5461)
            return actor_action_back_away;
        const bool chasing = wide || running == 2 || running == 5;
        // Approach reaches out to the range, or six times it while chasing after an attack or
        // action 2 or 5.
        if (d <= (chasing ? 6 * range : range))
            return actor_action_approach;
        if (!can_idle)
            return wander;
    }
    if (!can_idle)
        return actor_action_none;
    // An idling actor keeps idling when random_next passes 8192 and otherwise falls to the default
    // below.
    if (running == actor_action_idle) {
        if (gv::random_next() > 8192)
            return actor_action_idle;
    } else if (running == actor_action_wander) {
        // A wandering actor keeps wandering unless random_next is under 1092.
        if (gv::random_next() >= 1092)
            return can_walk ? wander : actor_action_idle;
        return actor_action_idle;
    }
    return can_walk ? wander : actor_action_idle;
}

void actor_select_next_action(GvActor& actor, int d)
{
    const uint8_t running = actor.action;
    // A locked timer freezes the choice entirely.
    if (actor.timer == actor_timer_locked)
        return;
    // Hurt, dying, rise and dead run until their timer is finished before anything new is chosen.
    if (actor.timer != actor_timer_finished
        && (running == actor_action_hurt || running == actor_action_dying || running == actor_action_rise
            || running == actor_action_dead))
        return;
    const GvActorDefinition& def = actor_definition(actor);
    const bool going_on = actor.timer != actor_timer_finished;
    // Each try takes the running action at once.
    auto offered = [](int, uint8_t clip) { return clip != 255; };
    auto runs = [&](int action) { return going_on && running == action; };
    int chosen = actor_action_none;
    bool found = false;
    auto pick = [&](int action) {
        chosen = action;
        found = true;
    };
    if (offered(22, def.flurry_clip) && (runs(22) || actor_try_flurry(actor, d)))
        pick(actor_action_flurry);
    if (!found && offered(16, def.leap_clip) && (runs(16) || actor_try_select_ground_action(actor, def, d)))
        pick(actor_action_leap);
    if (!found && offered(17, def.lunge_clip)
        && (runs(17) || actor_try_select_action_distance_facing(actor, def.leap_chance, def.leap_reach, d)))
        pick(actor_action_lunge);
    for (int slot = 0; slot < 3 && !found; ++slot) {
        const int action = actor_action_effect_0 + slot;
        if (offered(action, def.effect_clips[slot])
            && (runs(action) || actor_try_select_profiled_action(actor, def.effect_codes[slot], def.effect_chances[slot], d)))
            pick(action);
    }
    if (!found && offered(4, def.melee_clip)
        && (runs(4) || actor_try_select_action_distance_facing(actor, def.melee_chance, def.melee_reach, d)))
        pick(actor_action_melee);
    if (!found) {
        if (def.float_clip != 255)
            chosen = actor_action_float;
        else
            chosen = actor_choose_movement_action(actor, def, running, d, def.melee_reach, def.engage_range * 256);
    }
    // Keeping the same running action leaves its timer untouched.
    if (chosen != running || actor.timer == actor_timer_finished) {
        actor.action = uint8_t(chosen);
        actor.timer = actor_timer_start;
    }
}

void actor_end_action(GvActor& actor)
{
    actor.timer = actor_timer_finished;
    int d = actor_player_distance(actor, kActorSleepRange);
    actor_select_next_action(actor, d < 0 ? kActorSleepRange : d);
}
