// Hits on actors: the damage total of a hit, the hurt and death it starts, the player's
// training and experience, and damage spread around a point.
#include <cstdint>

#include "game/actor_internal.h"
#include "game/map_events.h"
#include "game/player.h"
#include "game/player_stats.h"

// Computes hit damage and applies it to actors. combat_calculate_damage_component is a standalone
// formula clamped to 32 bits; actor hits instead sum five 64-bit components scaled by ten, one per
// damage type against the definition's matching defense entry, then divide by 10 and multiply.
// actor_apply_damage gates out ignored actors and small totals, counts the player's training,
// takes total / 5000 from hp and starts hurt or dying. actor_pool_apply_radial_damage filters the
// pool by square, vertical span and circle, lowers the multiplier linearly with distance and calls
// actor_apply_damage for each actor hit.
int combat_calculate_damage_component(int power, int attack, int defense)
{
    if (attack == 0)
        return 0;
    // Power 50, attack 20, defense 10: a = 30, linear 20, 900 / 20 = 45, total 65.
    const int64_t a = int64_t(attack) + power / 5;
    // A defense under 1 is raised only in the divisor; the linear part uses it as given.
    const int64_t d = defense < 1 ? 1 : defense;
    const int64_t linear = a - defense > 0 ? a - defense : 0;
    const int64_t total = linear + a * a / (2 * d);
    return total > INT32_MAX ? INT32_MAX : int(total);
}

// One component of a hit on an actor, in 64 bits: (2P + 10A)^2 passes 32 bits for a strong
// player's charged swing.
static int64_t actor_damage_component(int power, int attack, int defense)
{
    if (attack == 0)
        return 0;
    // Power 100, attack 30, defense 20: a = 500, d = 200, linear 300, 250000 / 400 = 625, total
    // 925.
    const int64_t a = 2 * int64_t(power) + 10 * int64_t(attack);
    const int64_t d = 10 * int64_t(defense);
    const int64_t linear = a - d > 0 ? a - d : 0;
    return linear + a * a / (2 * (d < 1 ? 1 : d));
}

int64_t actor_damage_total(const GvActorDefinition& d, int power, int cutting, int striking, int piercing, int holy,
                           int fire, int multiplier)
{
    // The added 5 makes the division by 10 round to nearest for a non-negative sum.
    int64_t sum = actor_damage_component(power, cutting, d.defense[0]) + 5;
    sum += actor_damage_component(power, striking, d.defense[1]);
    sum += actor_damage_component(power, piercing, d.defense[2]);
    sum += actor_damage_component(power, holy, d.defense[3]);
    sum += actor_damage_component(power, fire, d.defense[4]);
    return sum / 10 * multiplier;
}

// The boss of floor 5 cannot be hurt before its awakening or once beaten; nothing hurts an
// actor that is dead or far into its death.
static bool actor_ignores_damage(const GvActor& actor)
{
    // Flag 2 of floor 5 at zero means the boss has not awakened; hp 0 means it is beaten.
    if (player_state.floor == 5 && actor.definition == kActorBossDefinition
        && (map_floor_flags(5)[2] == 0 || actor.hp == 0))
        return true;
    if (actor.action == actor_action_dead)
        return true;
    return actor.action == actor_action_dying && actor.phase > 1547;
}

void actor_apply_damage(int index, int power, int cutting, int striking, int piercing, int holy, int fire,
                        int multiplier, uint8_t source)
{
    if (index < 0 || index >= kActorPoolSize)
        return;
    GvActor& actor = actor_state.pool[index];
    if (actor.kind == kActorFree || actor_ignores_damage(actor))
        return;
    const GvActorDefinition& d = actor_definition(actor);
    const int64_t total = actor_damage_total(d, power, cutting, striking, piercing, holy, fire, multiplier);
    // Such totals would take total / 5000 = 0 hp, so the hit is dropped before any training or
    // interruption.
    if (total >= -4999 && total <= 4999)
        return;
    // A source whose high nibble is 1 counts as the player's.
    const bool by_player = (source & 0xF0) == 0x10;
    if (by_player && actor.hp > 0) {
        // Magic training needs no cutting, striking or piercing; a cutting-only hit trains
        // neither.
        if (cutting == 0 && striking == 0 && piercing == 0)
            player_increment_magic_training();
        if (striking != 0 || piercing != 0)
            player_increment_physical_power_training();
    }
    // A floating actor is knocked out of its float by timer 2 and heading 0.
    if (actor.action == actor_action_float) {
        actor.timer = 2;
        actor.heading = 0;
    }
    // A total of 123456 takes 24 hp.
    const int64_t left = int64_t(actor.hp) - total / 5000;
    if (left > 0) {
        actor.hp = int16_t(left > INT16_MAX ? INT16_MAX : left);
        // Without a hurt clip the actor keeps its current action.
        if (d.hurt_clip != 255) {
            actor.action = actor_action_hurt;
            actor.timer = 0;
        }
        return;
    }
    // A loss beyond the hp left is a kill.
    if (by_player && actor.hp != 0)
        player_add_experience(int16_t(d.experience > INT16_MAX ? INT16_MAX : d.experience));
    actor.hp = 0;
    if (d.death_clip != 255) {
        actor.action = actor_action_dying;
        actor.timer = 0;
    }
}

void actor_pool_apply_radial_damage(const VECTOR* centre, int radius, int falloff, int power, int cutting,
                                    int striking, int piercing, int holy, int fire, int multiplier, uint8_t source)
{
    if (!centre || radius < 0)
        return;
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        // The current actor, usually the attack's own source, is never hit by its own burst.
        if (actor.kind == kActorFree || actor.state != actor_state_active || actor.action == actor_action_dead
            || &actor == actor_state.current)
            continue;
        const int dx = actor.position.vx - centre->vx;
        const int dz = actor.position.vz - centre->vz;
        // The square test skips the length calculation for actors plainly out of reach.
        if (dx > radius || dx < -radius || dz > radius || dz < -radius)
            continue;
        const GvActorDefinition& d = actor_definition(actor);
        // A centre height of kActorNoHeight skips the vertical test.
        if (centre->vy != kActorNoHeight) {
            const int middle = actor_middle_y(actor);
            // Radius 4000 and height 2000 allow 3000 units between the centre and the actor's
            // middle.
            const int span = radius / 2 + d.height / 2;
            if (centre->vy - middle > span || middle - centre->vy > span)
                continue;
        }
        const int distance = fixed_vector2_length(dx, dz);
        if (distance > radius)
            continue;
        int scaled = multiplier;
        // A radius of 0 reaches the centre alone, with the full multiplier.
        if (radius > 0 && falloff != 4096) {
            // Radius 4000, distance 2000, falloff 1024: along 2048, scale 4096 - 1536 = 2560, and
            // multiplier 8 becomes 5; at the edge the scale equals the falloff.
            const int64_t along = int64_t(distance) * 4096 / radius;
            const int64_t scale = 4096 - along * (4096 - falloff) / 4096;
            scaled = int(int64_t(multiplier) * scale / 4096);
        }
        actor_apply_damage(i, power, cutting, striking, piercing, holy, fire, scaled, source);
    }
}
