// The four weapon specials: their windows, shot counts, requirements, MP and projectiles.
#include "game/player_specials.h"

#include "game/actors.h"
#include "game/effects.h"
#include "game/player_stats.h"

namespace {

// One row per weapon that has a special; special_of returns the first row whose weapon matches the
// held weapon id, or null when none does.
struct Special {
    uint8_t weapon;
    int16_t first, last; // phase window
    uint8_t state;       // state after each shot
    uint8_t magic;       // magic record paying the MP
    uint8_t kind;
    // When set, every shot but the last picks its target in the narrow cone and gets a random
    // spread. The last shot, like every shot of a non-homing row, uses the wider cone with no
    // spread.
    bool homing;
};

constexpr Special kSpecials[] = {
    {3, 900, 2400, 1, 8, 8, true},
    {7, 2400, 3900, 3, 20, 20, false},
    {8, 2400, 3900, 2, 5, 5, true},
    {11, 2400, 3900, 3, 18, 36, false},
};

const Special* special_of(uint8_t weapon)
{
    for (const Special& s : kSpecials)
        if (s.weapon == weapon)
            return &s;
    return nullptr;
}

// Checked before every shot, so losing power, magic or spell 5 during a special cancels the shots
// still left. Weapon 3 needs 60/60, weapon 8 needs spell 5 known, and the others need 80/80.
bool special_allowed(const Special& s)
{
    const GvPlayerState& p = player_state;
    switch (s.weapon) {
    case 3: return p.physical_power >= 60 && p.magic >= 60;
    case 8: return effect_state.magic.records[5].known != 0;
    default: return p.physical_power >= 80 && p.magic >= 80;
    }
}

void special_fire(const Special& s)
{
    GvPlayerState& p = player_state;
    // Set before the MP check, so a shot skipped for lack of MP still starts the same wait as a
    // fired one.
    p.special_state = s.state;
    const uint16_t cost = effect_state.magic.records[s.magic].mp_cost;
    // Each shot needs MP for the whole cost, even though the cost is only deducted once. A shot
    // without enough MP is used up without a projectile.
    if (p.mp < cost) {
        --p.special_shots;
        return;
    }
    if (p.special_shots == 1)
        p.mp = uint16_t(p.mp - cost); // paid once, on the last shot

    MATRIX view{};
    matrix_set_rotation_yxz(GvEulerAngles{int16_t(-p.rotation.vx), p.rotation.vy, int16_t(-p.rotation.vz)}, view);
    const VECTOR offset = gv::matrix_apply_rotation(view, SVECTOR{200, 200, 400, 0});
    const VECTOR origin = {p.position.vx + offset.vx, p.position.vy + offset.vy, p.position.vz + offset.vz, 0};
    GvEulerAngles angles = {p.rotation.vx, p.rotation.vy, p.rotation.vz};
    uint8_t homing;
    if (s.homing && p.special_shots != 1) {
        actor_state.homing_target = actor_pool_find_target_in_cone(&p.position, p.rotation.vy, 20000, 341, nullptr);
        angles.x = int16_t(angles.x + (gv::random_next() >> 9) - 4);
        angles.y = int16_t(angles.y + (gv::random_next() >> 9) - 4);
        // The projectile's target argument alternates between 1 and 0 as special_shots counts
        // down. The found actor itself is handed over through actor_state.homing_target.
        homing = p.special_shots & 1;
    } else {
        GvActor* target = actor_pool_find_target_in_cone(&p.position, p.rotation.vy, 20000, 1365, nullptr);
        actor_state.homing_target = target;
        // The found actor's index in the pool, or 255 when the cone holds none.
        homing = target ? uint8_t(target - actor_state.pool) : 255;
    }
    SVECTOR velocity{};
    pitch_yaw_to_forward_vector(angles, velocity);
    vector3s_scale_shift12(900, velocity);
    EffectArguments a;
    a.angles = &p.rotation;
    a.target = homing;
    a.sound = 1;
    effect_pool_construct(10, effect_type_player_projectile, s.kind, &origin, &velocity, a);
    // Weapon 7 adds two kind-20 projectiles, 300 to either side on y, with their x angle turned 64
    // outward. They share the main shot's velocity and target.
    if (s.weapon == 7) {
        for (int side : {1, -1}) {
            const VECTOR beside = {origin.vx, origin.vy + 300 * side, origin.vz, 0};
            const SVECTOR tilted = {p.rotation.vx, p.rotation.vy, p.rotation.vz, p.rotation.pad};
            SVECTOR aim = tilted;
            aim.vx = int16_t(aim.vx + 64 * side);
            EffectArguments extra;
            extra.angles = &aim;
            extra.target = homing;
            effect_pool_construct(10, effect_type_player_projectile, 20, &beside, &velocity, extra);
        }
    }
    // The count drops after a fired shot the same as after a skipped one.
    --p.special_shots;
}

} // namespace

bool player_special_try_start()
{
    GvPlayerState& p = player_state;
    const Special* s = special_of(p.weapon_id);
    const int phase = p.swing_phase;
    if (!s || phase < s->first || phase > s->last)
        return false;
    // This gives roughly one step per 300 phase units, which is what a swing advances per tick.
    // Phase 2400 gives 1500 * 437 >> 17 = 5, phase 900 gives 10, and phase 3900 gives 0.
    const int steps = (3900 - phase) * 437 >> 17;
    switch (s->weapon) {
    // Weapon 3 fires two shots per step plus two: 22 at phase 900 and 2 at phase 3900. Weapon 8
    // fires one per step plus one, and weapons 7 and 11 fire once.
    case 3: p.special_shots = uint8_t(steps * 2 + 2); break;
    case 8: p.special_shots = uint8_t(steps + 1); break;
    default: p.special_shots = 1; break;
    }
    // State 1 makes the next player_special_update fire.
    p.special_state = 1;
    return true;
}

void player_special_update()
{
    GvPlayerState& p = player_state;
    // States 3 and 2 are waits. A row with state 3 fires every third tick, state 2 every second
    // tick, and state 1 every tick.
    if (p.special_state == 2 || p.special_state == 3) {
        --p.special_state;
        return;
    }
    if (p.special_state != 1 || p.special_shots == 0)
        return;
    const Special* s = special_of(p.weapon_id);
    // A special that is no longer allowed ends at once. State 2 then runs one wait tick down to
    // state 1, where zero shots keep it idle.
    if (!s || !special_allowed(*s)) {
        p.special_shots = 0;
        p.special_state = 2;
        return;
    }
    special_fire(*s);
}
