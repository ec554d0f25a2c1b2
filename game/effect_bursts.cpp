// Bursts and blasts (the orb's impact, shock rings, explosions, debris) and the ground spells
// and movers that spawn them: the eruption with its branches, the summoning vortex, the flame
// wave with its ground trails and the homing missile.
#include "game/actors.h"
#include "game/collision.h"
#include "game/effects_internal.h"
#include "game/player_stats.h"

namespace {

constexpr int kNoHeight = 0xFFFF;

void effect_scale_all(GvEffectRecord& e, int value)
{
    e.scale[0] = e.scale[1] = e.scale[2] = int16_t(value);
}

// Radial damage to the actors and the player with magic record `magic`'s a1 and a2.
void effect_blast(const GvEffectRecord& e, const VECTOR& centre, int radius, int magic)
{
    // The attack values come from the fixed record `magic`, not from the current effect, so a
    // shock ring always hits with record 4 and an explosion with record 18, whatever spawned them;
    // only the actor call takes a power, from effect_magic_power.
    const GvMagicRecord& m = effect_magic_record(magic);
    actor_pool_apply_radial_damage(&centre, radius, 4096, effect_magic_power(&e), 0, 0, 0, m.attack[0], m.attack[1],
                                   5000, e.type);
    player_apply_radial_damage(&centre, unsigned(radius), 4096, 0, 0, 0, m.attack[0], m.attack[1], 5000,
                               e.multiplier);
}

// Yaw from `from` toward `to` in the walking convention.
int16_t effect_bearing(const VECTOR& from, int x, int z)
{
    return int16_t(vector_xz_to_angle(x - from.vx, -(z - from.vz)) & 0xFFF);
}

// Stored pitch (negated view pitch) toward a point dy below, l away in plan.
int16_t effect_elevation(int dy, int l) { return int16_t(vector_xz_to_angle(dy, -l)); }

} // namespace

void effect_update_orb_impact(GvEffectRecord& e)
{
    // The record lives ten ticks: counters 0..9 each run once and the call that finds 10 frees it,
    // while the visual cycles through visual_base + 0, 1 and 2.
    const int c = e.counter;
    if (c > 9) {
        effect_pool_free(&e);
        return;
    }
    e.visual = uint8_t(e.visual_base + c % 3);
    if (c == 3 || c == 5 || c == 7) {
        // Rings come on ticks 3, 5 and 7. A visual base of 11 marks an impact built as kind 32,
        // which rings with kind 33; base 19 comes from kind 41 and rings with kind 42, which
        // construction turns into kind 33 with other visuals.
        effect_pool_construct(e.multiplier, e.type, e.visual_base == 11 ? 33 : 42, &e.position, &e.rotation);
        if (c == 3)
            effect_play(e, 4, true, false);
    }
    e.counter = uint8_t(c + 1);
}

void effect_update_shock_ring(GvEffectRecord& e)
{
    const int c = e.counter;
    if (c == 8) {
        effect_pool_free(&e);
        return;
    }
    if (c < 8) {
        // Eight growth steps of 3583 take the scale from 4096 to 32760, just under the int16_t
        // limit.
        effect_scale_all(e, e.scale[0] + 3583);
        e.rotation.vy = int16_t(e.rotation.vy + 1300);
        if (c & 1) {
            const VECTOR centre = {e.position.vx, kNoHeight, e.position.vz, 0};
            // Odd ticks 1, 3, 5 and 7 give blast radii of 1000, 3000, 5000 and 7000, so the damage
            // zone widens with the ring.
            effect_blast(e, centre, c * 1000, 4);
        }
    }
    e.counter = uint8_t(c + 1);
}

void effect_update_explosion(GvEffectRecord& e)
{
    const int old = e.counter;
    // The counter is raised before the test, so old values 0..11 each run once, growing the scale
    // to 4096 + 12 × 1024 = 16384, and the call with old 12 frees it.
    e.counter = uint8_t(old + 1);
    if (e.counter > 12) {
        effect_pool_free(&e);
        return;
    }
    effect_scale_all(e, e.scale[0] + 1024);
    if (old & 1) {
        const VECTOR centre = {e.position.vx, kNoHeight, e.position.vz, 0};
        // Odd old counts 1..11 blast with radius old × 333, from 333 up to 3663.
        effect_blast(e, centre, old * 333, 18);
    }
}

void effect_update_debris(GvEffectRecord& e)
{
    const int c = e.counter;
    if (c == 8) {
        effect_pool_free(&e);
        return;
    }
    // Kind 34 starts with scale[1] at 0, so ticks 0..3 stretch it to 16000 and ticks 4..7 shrink
    // it back while moving it 7200 toward smaller y, upward, since points with larger y than the
    // floor lie below it.
    if (c <= 3) {
        e.scale[1] = int16_t(e.scale[1] + 4000);
    } else if (c <= 7) {
        e.scale[1] = int16_t(e.scale[1] - 4000);
        e.position.vy -= 1800;
    }
    e.rotation.vy = int16_t(e.rotation.vy + 500);
    e.counter = uint8_t(c + 1);
}

// The new kind-6 record stands 1500 away along angle -(offset + velocity.vy) on that cell's floor;
// it inherits the velocity, whose vy serves as the heading, and keeps `role` in param_b.
GvEffectRecord* effect_spawn_ground_branch(const GvEffectRecord& eruption, int offset, int role)
{
    VECTOR point = eruption.position;
    effect_point_along(point, -(offset + eruption.velocity.vy), 1500);
    point.vy = effect_cell_floor_y(point.vx, point.vz);
    EffectArguments branch;
    branch.role = int16_t(role);
    const SVECTOR velocity = eruption.velocity;
    return effect_pool_construct(eruption.multiplier, eruption.type, 6, &point, &velocity, branch);
}

void effect_update_eruption(GvEffectRecord& e)
{
    const int c = e.counter;
    // param_a starts at 6 from construction and counts down; the tick that finds 0 spawns the
    // branches once and parks it at 255, so with c from 0 they appear on tick 6.
    if (c <= 15) {
        if (e.param_a != 255) {
            if (e.param_a == 0) {
                e.param_a = 255;
                // Role 0 makes two branches along angles 2048 apart; roles 1 and 2 each add one
                // more in their own direction with role 255, which spawns nothing and is built
                // without a start sound.
                switch (e.param_b) {
                case 0:
                    effect_spawn_ground_branch(e, 1024, 1);
                    effect_spawn_ground_branch(e, 3072, 2);
                    break;
                case 1: effect_spawn_ground_branch(e, 1024, 255); break;
                case 2: effect_spawn_ground_branch(e, 3072, 255); break;
                default: break;
                }
            } else {
                e.param_a = int16_t(e.param_a - 1);
            }
        }
        // Sixteen steps of 256 grow scale[1] from 0 to 4096, and counters 48..63 remove the same
        // amount.
        e.scale[1] = int16_t(e.scale[1] + 256);
        // The jump sets the burst length by role: after the final increment role 0 resumes at 17,
        // roles 1 and 2 at 27 and role 255 at 37, giving 7, 5 and 2 damage pulses on the multiples
        // of 4 up to 44.
        if (c == 15)
            e.counter = uint8_t(e.param_b == 0 ? 16 : e.param_b == 255 ? 36 : 26);
    } else if (c <= 47) {
        if (c % 4 == 0) {
            VECTOR point = e.position;
            const int angle = gv::random_next() >> 3;
            effect_point_along(point, angle, gv::random_next() * 325 >> 13);
            effect_pool_construct(e.multiplier, e.type, 34, &point, &e.rotation);
            // The current magic here is the eruption's own kind-6 record, chosen by
            // effect_pool_update before dispatch.
            const GvMagicRecord& m = effect_current_magic();
            actor_pool_apply_radial_damage(&e.position, 1500, 4096, effect_magic_power(&e), 0, 0, 0, m.attack[0],
                                           m.attack[1], 5000, e.type);
            player_apply_radial_damage(&e.position, 1500, 4096, 0, 0, 0, m.attack[0], m.attack[1], 5000,
                                       e.multiplier);
        }
    } else if (c <= 63) {
        e.scale[1] = int16_t(e.scale[1] - 256);
    } else {
        effect_pool_free(&e);
        return;
    }
    e.rotation.vy = int16_t(e.rotation.vy + 500);
    e.counter = uint8_t(e.counter + 1);
}

void effect_update_vortex(GvEffectRecord& e)
{
    const int c = e.counter;
    bool count = true;
    if (c <= 16) {
        effect_scale_all(e, e.scale[0] + 220);
    } else if (c <= 40) {
        // The wall query runs only at counter 40, where the counter stops advancing; before that
        // the vortex drifts while counting up from 17, and at 40 it keeps drifting until param_a,
        // its construction duration, runs out or the next step is blocked.
        const bool blocked = c == 40 && collision_query_world(e.position.vx + e.velocity.vx, e.position.vy,
                                                              e.position.vz + e.velocity.vz, 1000, 0, 0x60) != 0;
        if (e.param_a == 0 || blocked) {
            // From 117 on the vortex only spins, spawns its creature at 132, shrinks on 149..164
            // and is freed at 165; a jump made at 40 is not counted, so the next tick sees 117,
            // otherwise 118.
            e.counter = 117;
        } else {
            e.position.vx += e.velocity.vx;
            e.position.vz += e.velocity.vz;
            e.param_a = int16_t(e.param_a - 1);
        }
        count = c != 40;
    } else if (c == 132) {
        // A first roll below 3000 picks definition 2, a second roll below 3000 picks 4, otherwise
        // 0.
        const int definition = gv::random_next() < 3000 ? 2 : gv::random_next() < 3000 ? 4 : 0;
        const VECTOR at = {e.position.vx, e.position.vy + 800, e.position.vz, 0};
        // Actors walk along (-sin yaw, -cos yaw).
        const GvEulerAngles facing = {
            0, int16_t(vector_xz_to_angle(player_state.position.vx - at.vx, player_state.position.vz - at.vz) & 0xFFF),
            0};
        actor_pool_spawn(definition, &at, &facing);
    } else if (c >= 149 && c <= 164) {
        effect_scale_all(e, e.scale[0] - 220);
    } else if (c >= 165) {
        effect_pool_free(&e);
        return;
    }
    e.rotation.vx = int16_t(e.rotation.vx + 120);
    e.rotation.vy = int16_t(e.rotation.vy + 1700);
    e.rotation.vz = int16_t(e.rotation.vz + 1900);
    if (count)
        e.counter = uint8_t(e.counter + 1);
}

GvEffectRecord* effect_spawn_ground_trail(const GvEffectRecord& wave, int turn, int distance)
{
    VECTOR point = wave.position;
    const int heading = vector_xz_to_angle(wave.velocity.vx, -wave.velocity.vz);
    effect_point_along(point, heading + turn, distance);
    EffectArguments parent;
    // The wave's pool index becomes the trail's param_a, the only link the trail keeps to its
    // parent.
    parent.parent = uint8_t(effect_pool_index(&wave));
    const SVECTOR velocity = wave.velocity;
    return effect_pool_construct(wave.multiplier, wave.type, 19, &point, &velocity, parent);
}

void effect_update_ground_trail(GvEffectRecord& e)
{
    const int32_t hit = effect_map_collision(&e.position, 100);
    if (collision_code(hit) == collision_actor) {
        const GvMagicRecord& m = effect_current_magic();
        actor_apply_damage(collision_index(hit), effect_magic_power(&e), 0, 0, 0, m.attack[0], m.attack[1], 5000,
                           e.type);
    }
    e.position.vx += e.velocity.vx;
    e.position.vz += e.velocity.vz;
    e.position.vy = effect_cell_floor_y(e.position.vx, e.position.vz);
    e.visual = uint8_t(e.visual_base + (e.visual - e.visual_base + 1) % 3);
    if (e.counter == 0) {
        // A trail runs on until the parent's counter passes 19, which the flame wave reaches only
        // after its own collision sets 20.
        const int parent = uint8_t(e.param_a);
        if (parent < kEffectPoolSize && effect_state.pool[parent].counter > 19)
            e.counter = 1;
    } else if (e.counter == 1) {
        // From 4096, ten steps of 400 leave 96, so the eleventh tick reaches -304 and frees the
        // trail.
        effect_scale_all(e, e.scale[0] - 400);
        if (e.scale[0] <= 0)
            effect_pool_free(&e);
    }
}

void effect_update_flame_wave(GvEffectRecord& e)
{
    const int c = e.counter;
    bool count = true;
    // Counters 0..9 each advance once; at 10 count is false, so the wave keeps flying at counter
    // 10 until the map test reports a hit.
    if (c <= 10) {
        if (effect_map_collision(&e.position, 100) != 0) {
            e.clip = 255;
            e.visual = e.visual_base = 255;
            // The hit tick still increments, so counters 21, 22 and 23 follow and only 22 is even:
            // one kind-18 explosion is made, then 24 frees the wave.
            e.counter = 20;
            effect_play(e, 18, true, false);
        } else {
            e.position.vx += e.velocity.vx;
            e.position.vy += e.velocity.vy;
            e.position.vz += e.velocity.vz;
            const int z = e.scale[2] + 1024;
            e.scale[2] = int16_t(z > 32767 ? 32767 : z);
            if (c == 2) {
                // On counter 2 four trails start, a pair at turns of ±1774 and 4000 out, and a
                // pair at ±1824 and 8000 out.
                effect_spawn_ground_trail(e, 1774, 4000);
                effect_spawn_ground_trail(e, -1774, 4000);
                effect_spawn_ground_trail(e, 1824, 8000);
                effect_spawn_ground_trail(e, -1824, 8000);
            }
            count = c != 10;
        }
    } else if (c <= 23) {
        if (c % 2 == 0) {
            EffectArguments loud;
            loud.sound = 1;
            effect_pool_construct(e.multiplier, e.type, 18, &e.position, nullptr, loud);
        }
    } else {
        effect_pool_free(&e);
        return;
    }
    if (count)
        e.counter = uint8_t(e.counter + 1);
}

void effect_update_homing_missile(GvEffectRecord& e)
{
    // On contact it becomes an explosion: kind 44 when visual_base is 16, which construction sets
    // for kind 24, otherwise kind 18.
    if (effect_map_collision(&e.position, 100) != 0) {
        EffectArguments loud;
        loud.sound = 1;
        effect_pool_construct(e.multiplier, e.type, e.visual_base == 16 ? 44 : 18, &e.position, nullptr, loud);
        effect_pool_free(&e);
        return;
    }
    bool wander = false;
    // velocity holds the wanted pitch (vx) and yaw (vy), not motion; counter 0 nudges them at
    // random and counters 1..4 only steer toward them.
    if (e.counter == 0) {
        wander = true;
    } else if (e.counter >= 5) {
        // param_a is the construction target: 254 chases the player's position plus 800 in y, 255
        // wanders on a random chance each tick, and any other value aims half an actor's
        // definition height from the position of the one found in the cone, or levels the pitch
        // when none is found.
        if (e.param_a == 254) {
            const GvPlayerState& p = player_state;
            const int l = fixed_vector2_length(p.position.vx - e.position.vx, p.position.vz - e.position.vz);
            e.velocity.vy = effect_bearing(e.position, p.position.vx, p.position.vz);
            e.velocity.vx = effect_elevation(p.position.vy + 800 - e.position.vy, l);
        } else if (e.param_a == 255) {
            wander = gv::random_next() < 3276;
        } else {
            const GvActor* target =
                actor_pool_find_target_in_cone(&e.position, e.rotation.vy, 20000, 1365, nullptr);
            if (target) {
                const int l = fixed_vector2_length(target->position.vx - e.position.vx,
                                                   target->position.vz - e.position.vz);
                const int aim_y = target->position.vy - actor_definition(*target).height / 2;
                e.velocity.vy = effect_bearing(e.position, target->position.vx, target->position.vz);
                e.velocity.vx = effect_elevation(aim_y - e.position.vy, l);
            } else {
                e.velocity.vx = 0;
            }
        }
        // Setting 20 and then incrementing leaves 21, so from tick 5 on the aim is recomputed
        // every tick and the counter never wraps.
        e.counter = 20;
    }
    if (wander) {
        e.velocity.vx = int16_t(e.velocity.vx + (gv::random_next() >> 6) - 128);
        e.velocity.vy = int16_t(e.velocity.vy + (gv::random_next() >> 3) - 512);
    }
    // The facing moves toward the wanted angles by angle_approach with a step of 64, and the
    // record then advances 650 along its rotated z axis.
    e.rotation.vx = angle_approach(e.rotation.vx, e.velocity.vx, 64);
    e.rotation.vy = angle_approach(e.rotation.vy, e.velocity.vy, 64);
    MATRIX m{};
    matrix_set_rotation_yxz(GvEulerAngles{e.rotation.vx, e.rotation.vy, 0}, m);
    const VECTOR step = gv::matrix_apply_rotation(m, SVECTOR{0, 0, 650, 0});
    e.position.vx += step.vx;
    e.position.vy += step.vy;
    e.position.vz += step.vz;
    e.counter = uint8_t(e.counter + 1);
    e.rotation.vz = int16_t(e.rotation.vz + 256);
}
