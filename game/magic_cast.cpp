// The player's spells: the projectile and ground spells of magic_cast (their MP already paid)
// and the spells cast from the magic menu.
#include "game/actors.h"
#include "game/collision.h"
#include "game/effects_internal.h"
#include "game/map_grids.h"
#include "game/player_stats.h"

namespace {

// The target of the player's spells ahead, remembered as the actors' homing target.
GvActor* magic_find_target(int& distance)
{
    const GvPlayerState& p = player_state;
    distance = 0;
    // Searches up to 20000 ahead within 341 angle units of the yaw, about a twelfth of a turn; the
    // chosen actor's distance lands in distance.
    GvActor* target = actor_pool_find_target_in_cone(&p.position, p.rotation.vy, 20000, 341, &distance);
    // Stored even when null, so a cast with nothing in sight clears the earlier homing target.
    actor_state.homing_target = target;
    return target;
}

// Magic 4 aims high over targets standing in tall cells: the entry before the target cell's
// attribute in the ceiling table. Attribute 0 has no entry before it: the plain aim.
bool magic_target_in_tall_cell(const GvActor& target)
{
    // The bounds test must not rely on the division alone, which truncates toward zero: x = -1500
    // would otherwise give column 0.
    const int column = target.position.vx / 2000, row = target.position.vz / 2000;
    if (target.position.vx < 0 || target.position.vz < 0 || column >= kMapGridSide || row >= kMapGridSide)
        return false;
    const int attribute = map_cell_attribute_grid[row][column];
    if (attribute == 0)
        return false;
    // Attribute a reads entry a - 1; a height below -4999 counts as a tall cell.
    return map_cell_attribute_height_table[attribute - 1] < -4999;
}

void magic_cast_projectile(int k)
{
    const GvPlayerState& p = player_state;
    MATRIX view{};
    matrix_set_rotation_yxz(GvEulerAngles{int16_t(-p.rotation.vx), p.rotation.vy, int16_t(-p.rotation.vz)}, view);
    // Turns the fixed launch offset by the player's pitch, yaw and roll, so the spell always
    // leaves from the same spot relative to the view.
    const VECTOR offset = gv::matrix_apply_rotation(view, SVECTOR{-200, 200, 400, 0});
    const VECTOR origin = {p.position.vx + offset.vx, p.position.vy + offset.vy, p.position.vz + offset.vz, 0};

    int distance = 0;
    const GvActor* target = magic_find_target(distance);
    int16_t pitch = p.rotation.vx;
    int speed = k == 7 ? 800 : 600;
    // For every kind but 4 the raw target distance is the duration, 0 when nothing is targeted.
    int duration = distance;
    if (k == 4) {
        speed = 800;
        if (target) {
            const int rise = magic_target_in_tall_cell(*target) ? 5000 : 3000;
            // Aims from the launch height plus the rise down to the target across the horizontal
            // distance; the duration is the frames needed at 800 a frame, e.g. distance 16000
            // gives 20.
            pitch = int16_t(vector_xz_to_angle(origin.vy + rise - target->position.vy, -distance));
            duration = distance / 800;
        } else {
            // With no target, kind 4 flies at a fixed pitch of -128 for 20 frames.
            pitch = -128;
            duration = 20;
        }
    }
    SVECTOR velocity{};
    pitch_yaw_to_forward_vector(GvEulerAngles{pitch, p.rotation.vy, p.rotation.vz}, velocity);
    // Scales the forward vector by speed and shifts it down 12 bits, giving the per-frame
    // velocity.
    vector3s_scale_shift12(int16_t(speed), velocity);
    EffectArguments a;
    a.sound = 1;
    // Kind 8 is given the player's rotation instead of a duration.
    if (k == 8)
        a.angles = &p.rotation;
    else
        a.duration = int16_t(duration);
    effect_pool_construct(10, effect_type_player_projectile, uint8_t(k), &origin, &velocity, a);
}

void magic_cast_eruption()
{
    const GvPlayerState& p = player_state;
    int distance = 0;
    const GvActor* target = magic_find_target(distance);
    VECTOR point;
    if (target) {
        point = target->position;
    } else {
        point = p.position;
        // With nothing targeted, the eruption lands 6000 ahead and is lowered onto that cell's
        // floor.
        effect_point_along(point, p.rotation.vy, 6000);
        point.vy = effect_cell_floor_y(point.vx, point.vz);
    }
    point.pad = 0;
    EffectArguments branch;
    branch.role = 0;
    effect_pool_construct(10, effect_type_player_ground, 6, &point, &p.rotation, branch);
}

} // namespace

void magic_cast()
{
    // Only selections 4 to 8 launch from here; any other selection does nothing.
    switch (player_state.selected_magic) {
    case 4: case 5: case 7: case 8: magic_cast_projectile(player_state.selected_magic); break;
    case 6: magic_cast_eruption(); break;
    default: break;
    }
}

bool magic_cast_from_menu(GvEffectKind kind)
{
    GvPlayerState& p = player_state;
    // Kinds past the record table are refused before indexing it.
    if (kind >= kGvMagicRecordCount)
        return false;
    const GvMagicRecord& m = effect_state.magic.records[kind];
    // Too little MP refuses the cast without spending anything.
    if (p.mp < m.mp_cost)
        return false;
    p.mp = uint16_t(p.mp - m.mp_cost);
    // HP is summed in int and clamped to max_hp for every kind, e.g. hp 90, magic 20, max 100
    // gives 110, stored as 100.
    int hp = p.hp;
    switch (kind) {
    case 0: hp += p.magic; break;
    // Keeps only status bits 0 and 1.
    case 1: p.status_flags &= 0x3; break;
    case 2: player_apply_fire_defense_boost(); break;
    case 3:
        // Keeps only status bits 2 and 3.
        p.status_flags &= 0xC;
        hp += 3 * p.magic;
        break;
    default: break;
    }
    p.hp = uint16_t(hp > p.max_hp ? p.max_hp : hp);
    return true;
}
