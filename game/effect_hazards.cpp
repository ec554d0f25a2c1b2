// Trap effects made by map objects: the swinging blades (kinds 15 and 16) and the orbiting
// ball (kind 17). Their owner asks them to finish by setting the counter to 1.
#include "game/actors.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/effects_internal.h"
#include "game/player_stats.h"

namespace {

// Physical damage of the current magic record to whatever the map test found; true on a hit.
bool effect_hazard_strike(const GvEffectRecord& e, int32_t hit)
{
    // The player and actors take the record's attack[0], attack[2] and attack[1] as physical
    // damage, actors with a power of 0; any other collision code is a miss.
    const GvMagicRecord& m = effect_current_magic();
    const int code = collision_code(hit);
    if (code == collision_player) {
        player_apply_damage(m.attack[0], m.attack[2], m.attack[1], 0, 0, 0, 4096, e.multiplier);
        return true;
    }
    if (code == collision_actor) {
        actor_apply_damage(collision_index(hit), 0, m.attack[0], m.attack[2], m.attack[1], 0, 0, 5000, e.type);
        return true;
    }
    return false;
}

void effect_hazard_sound(GvEffectRecord& e, int range, int falloff)
{
    // A new sound starts only while no voice is held and random_next() is at most 8191; the
    // callers clear voice so that a fresh sound can start.
    if (e.voice == 0 && gv::random_next() <= 8191)
        e.voice = uint32_t(audio_play_spatial(reinterpret_cast<const SoundRef*>(effect_current_magic().first_sound),
                                              &e.position, 127, range, falloff));
}

} // namespace

void effect_update_swinging_hazard(GvEffectRecord& e)
{
    // Counter 0 swings; 1 keeps swinging until the blade next crosses straight down, then counters
    // from 10 move it 60 per tick toward smaller y, up to 40 for kind 15 or 60 for kind 16, 1800
    // or 3000 in all.
    if (e.counter <= 1) {
        MATRIX m{};
        matrix_set_rotation_yxz(GvEulerAngles{e.rotation.vx, e.rotation.vy, 0}, m);
        VECTOR tip = gv::matrix_apply_rotation(m, effect_swing_probe_offsets[e.kind == 16 ? 1 : 0]);
        tip.vx += e.position.vx;
        tip.vy += e.position.vy;
        tip.vz += e.position.vz;
        if (effect_hazard_strike(e, effect_map_collision(&tip, 120)))
            e.velocity.vx = int16_t(-e.velocity.vx);
        effect_hazard_sound(e, 3000, 14000);

        int angle = e.rotation.vx;
        int speed = e.velocity.vx;
        // Speed changes by 10 each tick toward the centre, and past ±511 the blade is clamped to
        // ±512 and sent back; the constructed 512 with speed 0 gives 502 on the first tick.
        if (angle > 511) {
            angle = 512;
            speed = -10;
        } else if (angle < -511) {
            angle = -512;
            speed = 10;
        } else {
            speed += angle > 0 ? -10 : 10;
        }
        const int old = e.rotation.vx;
        int next = speed + angle;
        if (old == 0 || next == 0 || (old > 0) != (next > 0)) {
            if (e.counter == 1) { // asked to finish: stop hanging straight down
                next = 0;
                e.counter = 10;
            } else {
                // Each pass through the centre drops the voice so the swing sound can restart.
                e.voice = 0;
            }
        }
        e.rotation.vx = int16_t(next);
        e.velocity.vx = int16_t(speed);
        return;
    }
    const int top = e.kind == 15 ? 40 : 60;
    if (e.counter >= 10 && e.counter < top) {
        e.position.vy -= 60;
        e.counter = uint8_t(e.counter + 1);
    }
}

void effect_update_orbiting_projectile(GvEffectRecord& e)
{
    const int g = e.param_a & 0xFFF;
    // Construction stored x and z shifted right by 8 to fit int16_t, and multiplying by 256
    // restores the centre; the 12-bit phase steps 64 per tick, one circuit in 64 ticks, with a
    // vertical bob at twice that rate.
    e.position.vx = e.velocity.vx * 256 + 6500 * gv::angle_sine(g) / 4096;
    e.position.vz = e.velocity.vz * 256 + 6500 * gv::angle_cosine(g) / 4096;
    e.position.vy = e.velocity.vy + gv::angle_sine(2 * g) / 4;
    e.param_a = int16_t((g + 64) & 0xFFF);
    effect_hazard_strike(e, effect_map_collision(&e.position, 150));
    const VECTOR& eye = player_state.position;
    const int dx = e.position.vx - eye.vx, dy = e.position.vy - eye.vy, dz = e.position.vz - eye.vz;
    // The box test spares the length for far points; beyond 4999 from the player the voice is
    // dropped.
    if (dx > 4999 || dx < -4999 || dy > 4999 || dy < -4999 || dz > 4999 || dz < -4999 ||
        fixed_vector3_length(dx, dy, dz) > 4999)
        e.voice = 0;
    effect_hazard_sound(e, 5000, 14000);
}
