// Projectiles (kinds 4, 5, 7, 8, 10 to 14, 22): flight with the map test, hit routing to the
// player and the actors, the states after a hit, the orb's burst and the splitting bombs.
#include "game/actors.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/effects_internal.h"
#include "game/player_stats.h"

namespace {

// Counter values for the fall and shrink states, outside the ranges effect_after_hit_step treats
// as timed steps (10..59 and 61..119).
enum : uint8_t {
    kCounterFalling = 120,
    kCounterShrinking = 121,
};

void effect_free(GvEffectRecord& e) { effect_pool_free(&e); }

void effect_move(GvEffectRecord& e)
{
    e.position.vx += e.velocity.vx;
    e.position.vy += e.velocity.vy;
    e.position.vz += e.velocity.vz;
}

// Kinds 13, 14 and 22 hurt the player physically; any other kind outside 10..12 hurts the player
// by magic.
bool effect_physical(uint8_t kind) { return kind == 13 || kind == 14 || kind == 22; }

void effect_start_falling(GvEffectRecord& e)
{
    e.counter = kCounterFalling;
    e.velocity.vy = 0;
}

// The state a projectile takes after a hit that did not end it otherwise.
void effect_after_hit(GvEffectRecord& e)
{
    // Counter 1 ends most kinds on the next tick; kind 5 first shows frames visual_base + 1..4 on
    // counters 1..4 and is freed at 5.
    if (e.kind == 13)
        effect_start_falling(e);
    else if (e.kind == 11 || e.kind == 12)
        e.counter = kCounterShrinking;
    else
        e.counter = 1;
}

void effect_hit_player(GvEffectRecord& e, const GvMagicRecord& m)
{
    // Kinds 10, 11 and 12 index this table, giving poison, darkness and curse with no damage; kind
    // 10 then ends, while 11 and 12 shrink.
    static constexpr GvPlayerStatusFlags kStatus[3] = {player_status_poison, player_status_darkness,
                                                       player_status_curse};
    if (e.kind >= 10 && e.kind <= 12) {
        player_apply_damage(0, 0, 0, kStatus[e.kind - 10], 0, 0, 4096, e.multiplier);
        e.counter = e.kind == 10 ? 1 : kCounterShrinking;
        return;
    }
    if (effect_physical(e.kind))
        player_apply_damage(m.attack[0], m.attack[2], m.attack[1], 0, 0, 0, 4096, e.multiplier);
    else
        player_apply_damage(0, 0, 0, 0, m.attack[0], m.attack[1], 4096, e.multiplier);
    // Kind 7 keeps counter 0, so effect_fly carries it on through the target.
    if (e.kind == 7)
        return;
    effect_after_hit(e);
}

void effect_hit_actor(GvEffectRecord& e, const GvMagicRecord& m, int index)
{
    if (e.kind == 13) {
        effect_start_falling(e);
        return;
    }
    const int t = effect_magic_power(&e);
    // Here kind 7 joins the physical kinds, and kind 13 never reaches this point, unlike the split
    // used for the player.
    if (e.kind == 7 || e.kind == 14 || e.kind == 22)
        actor_apply_damage(index, t, m.attack[0], m.attack[2], m.attack[1], 0, 0, 5000, e.type);
    else
        actor_apply_damage(index, t, 0, 0, 0, m.attack[0], m.attack[1], 5000, e.type);
    if (e.kind == 7)
        return;
    effect_after_hit(e);
}

// Kind 10's countdown: at its end the bomb splits in two while splits remain, else vanishes.
// Returns false when the bomb was freed.
bool effect_update_split(GvEffectRecord& e)
{
    const int was = e.param_a;
    e.param_a = int16_t(was - 1);
    if (was == 1) {
        if (e.param_b == 0) {
            effect_free(e);
            return false;
        }
        // Each split keeps three quarters of the size: a 4096 bomb with two splits becomes two of
        // 3072 with a 5-tick countdown, then four of 2304 with 15, and the next end frees each
        // one.
        const int16_t size = int16_t(3 * e.scale[0] / 4);
        e.phase = size;
        e.scale[0] = e.scale[1] = e.scale[2] = size;
        e.param_b = uint16_t(e.param_b - 1);
        SVECTOR scattered = e.velocity;
        // The twin and this bomb each get their own random scatter of the same velocity.
        effect_scatter_triple(scattered);
        e.param_a = int16_t(e.param_b ? 5 : 15);
        EffectArguments split;
        split.splits = int16_t(e.param_b);
        split.duration = e.param_a;
        split.size = size;
        effect_pool_construct(e.multiplier, e.type, 10, &e.position, &scattered, split);
        effect_scatter_triple(e.velocity);
    }
    const int size = e.phase;
    // x and z follow the sine and y the cosine of param_a × 512, so the bomb pulses out of step
    // across its countdown.
    const int swell = gv::angle_sine(e.param_a * 512) * size >> 13;
    e.scale[0] = e.scale[2] = int16_t(size + swell);
    e.scale[1] = int16_t(size + (gv::angle_cosine(e.param_a * 512) * size >> 13));
    return true;
}

void effect_fly(GvEffectRecord& e)
{
    // Zero means open space; any other result is a hit, routed by its collision code.
    const int32_t hit = effect_map_collision(&e.position, e.kind == 13 ? 150 : 100);
    if (hit == 0) {
        effect_move(e);
        switch (e.kind) {
        case 4: {
            e.rotation.vz = int16_t(e.rotation.vz + 200);
            // A param_a of 0 never counts down, so a kind-4 bolt made with duration 0 flies until
            // it hits.
            const int was = e.param_a;
            if (was != 0)
                e.param_a = int16_t(was - 1);
            if (was == 1) {
                effect_begin_lightning_impact(e);
            } else {
                e.phase ^= 1; // flicker on every other tick
                e.visual = uint8_t(e.visual_base + e.phase);
            }
            break;
        }
        case 5:
        case 11:
            e.rotation.vz = int16_t(e.rotation.vz + 200);
            break;
        case 10:
            effect_update_split(e);
            break;
        case 13:
            e.rotation.vz = int16_t(e.rotation.vz + 100);
            break;
        case 14:
            if (e.voice == 0 && gv::random_next() <= 8191)
                e.voice = uint32_t(audio_play_spatial(reinterpret_cast<const SoundRef*>(
                                                          effect_current_magic().first_sound),
                                                      &e.position, 127, 4000, 12000));
            break;
        case 8:
        case 22:
            break;
        default:
            e.rotation.vz = int16_t(e.rotation.vz + 600);
            break;
        }
        return;
    }
    if (e.kind == 4) {
        effect_begin_lightning_impact(e);
        return;
    }
    if (e.kind != 10)
        effect_play(e, e.kind, false, false);
    const GvMagicRecord& m = effect_current_magic();
    const int code = collision_code(hit);
    if (code == collision_player)
        effect_hit_player(e, m);
    else if (code == collision_actor)
        effect_hit_actor(e, m, collision_index(hit));
    else {
        // Walls and other codes do no damage; the projectile just takes its after-hit state.
        effect_after_hit(e);
        return;
    }
    if (e.kind == 7 && e.counter == 0) { // it pierces: on through the creature
        effect_move(e);
        e.rotation.vz = int16_t(e.rotation.vz + 600);
    }
}

// The states after a hit, one step per tick.
void effect_after_hit_step(GvEffectRecord& e)
{
    const int c = e.counter;
    if (e.kind == 5 && c >= 1 && c <= 4) {
        e.visual = uint8_t(e.visual_base + c);
    } else if (c >= 10 && c <= 59) {
        const int16_t s = int16_t(e.scale[0] - 400);
        e.scale[0] = e.scale[1] = e.scale[2] = s;
    } else if (c >= 61 && c <= 119) {
        // Kind 13 is built 3500 lower with counter 100, and twenty steps of 175 on counters
        // 100..119 lift it back by the same 3500 before it flies.
        e.position.vy -= 175;
        if (c == 119) {
            effect_play(e, e.kind, false, false);
            e.counter = 255; // wraps to 0: the effect flies
        }
    } else if (c == kCounterFalling) {
        e.velocity.vy = int16_t(e.velocity.vy + 20);
        e.position.vy += e.velocity.vy;
        // A falling projectile is freed once it is more than 3000 below its cell's floor.
        if (e.position.vy > effect_cell_floor_y(e.position.vx, e.position.vz) + 3000)
            effect_free(e);
        return;
    } else if (c == kCounterShrinking) {
        const int16_t s = int16_t(e.scale[1] - 384);
        e.scale[1] = e.scale[2] = s;
        // From 4096, ten steps of 384 leave 256, so the eleventh tick frees it.
        if (s < 0)
            effect_free(e);
        return;
    } else {
        effect_free(e);
        return;
    }
    e.counter = uint8_t(e.counter + 1);
}

} // namespace

void effect_scatter_triple(SVECTOR& v)
{
    v.vx = int16_t(v.vx + (gv::random_next() >> 8) - 64);
    v.vy = int16_t(v.vy + (gv::random_next() >> 8) - 64);
    v.vz = int16_t(v.vz + (gv::random_next() >> 8) - 64);
}

void effect_begin_lightning_impact(GvEffectRecord& e)
{
    effect_play(e, 4, true, false);
    // Counter 50 gives ten shrink steps on counters 50..59 in effect_after_hit_step before the
    // record is freed at 60.
    e.counter = 50;
    VECTOR below = {e.position.vx, effect_cell_floor_y(e.position.vx, e.position.vz), e.position.vz, 0};
    // visual_base 6 comes from kind 4 and spawns impact kind 32; base 17 comes from kind 23 and
    // spawns kind 41.
    effect_pool_construct(e.multiplier, e.type, e.visual_base == 6 ? 32 : 41, &below, &e.rotation);
}

void effect_update_projectile(GvEffectRecord& e)
{
    if (e.counter == 0)
        effect_fly(e);
    else
        effect_after_hit_step(e);
}
