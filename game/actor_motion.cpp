// Actor motion: walking along the heading with wall, drop and climb rules and sliding along
// walls; the vertical modes (climbing, stepping down, falling, leaping); attacks on the player.
#include "game/actor_internal.h"
#include "game/collision.h"
#include "game/player.h"
#include "game/player_stats.h"

namespace {

// Collision mask for walking steps; the leap test in actor_update_vertical_mode passes a different
// mask.
constexpr int kWalkFlags = 0x8040;

// Whether the actor may step to (x, z); the vertical mode the step starts goes to mode/speed
// (left unchanged when none).
bool actor_step_allowed(const GvActor& actor, int x, int z, uint8_t& mode, int16_t& speed)
{
    const GvActorDefinition& d = actor_definition(actor);
    // Any hit refuses the step, except a floor hit while the actor is already falling, which does
    // not stop its horizontal movement.
    const int32_t hit = collision_query_world(x, actor.position.vy, z, d.collision_radius, d.height, kWalkFlags);
    if (hit != 0 && !(collision_code(hit) == collision_floor && actor.vertical_mode == actor_vertical_fall))
        return false;
    const VECTOR at{x, actor.position.vy, z, 0};
    // y points down, so a negative delta means the floor at the target lies below the feet (a
    // drop) and a positive one means it lies above them (a climb).
    const int delta = actor.position.vy - map_floor_height_at_position(&at);
    if (delta < 0) {
        const int drop = -delta;
        // Drops over 3000 pass only when random_next() returns at most 1024, and drops of 601 to
        // 3000 only at most 16384. Example: a drop of 2000 with a roll of 20000 is refused.
        if (drop > 3000 && gv::random_next() > 1024)
            return false;
        if (drop >= 601 && drop <= 3000 && gv::random_next() > 16384)
            return false;
        // A vertical mode is started only from level walking; an actor already climbing or falling
        // keeps its own mode and speed. Drops under 601 step down and larger ones fall, both from
        // speed 0.
        if (actor.vertical_mode == actor_vertical_none) {
            mode = drop < 601 ? actor_vertical_step_down : actor_vertical_fall;
            speed = 0;
        }
    } else if (delta > 0) {
        // A floor more than 1000 above the feet acts as a wall.
        if (delta > 1000)
            return false;
        if (actor.vertical_mode == actor_vertical_none) {
            mode = actor_vertical_climb;
            // Negative speed moves up. The climb starts at -120 for rises under 400 and at -300
            // otherwise, and actor_update_vertical_mode adds 20 each tick until the floor is
            // reached.
            speed = int16_t(delta < 400 ? -120 : -300);
        }
    }
    return true;
}

// Commits a tested step: the position, the mode the test chose and the cells recomputed from the
// new x and z. Occupancy is left alone because actor_update_current_action releases and retakes it
// around the action.
void actor_step_to(GvActor& actor, int x, int z, uint8_t mode, int16_t speed)
{
    actor.position.vx = x;
    actor.position.vz = z;
    actor.vertical_mode = mode;
    actor.vertical_speed = speed;
    actor_update_cells(actor);
}

} // namespace

// Tries the full step, then, when sliding is allowed, the z part alone, then the x part alone.
// blocked records the outcome: 0 after a free step, 1 after a slide, 2 after a half turn. The
// result is true whenever the full step failed, even if a slide moved the actor.
bool actor_move_xz_with_collision(GvActor& actor, int step_x, int step_z, bool slide)
{
    const int x = actor.position.vx, z = actor.position.vz;
    // Working copies: actor_step_allowed writes the mode a step would start into these, and only
    // actor_step_to commits them.
    uint8_t mode = actor.vertical_mode;
    int16_t speed = actor.vertical_speed;
    if (actor_step_allowed(actor, x + step_x, z + step_z, mode, speed)) {
        actor.blocked = 0;
        actor_step_to(actor, x + step_x, z + step_z, mode, speed);
        return false;
    }
    if (!slide)
        return true;
    // Still blocked after a half turn, with the yaw already at the new heading: the heading moves
    // 64 more units (of 4096) instead of retrying the same slides.
    if (actor.blocked == 2 && actor.heading == uint16_t(actor.rotation.y & 0xFFF)) {
        actor.heading = uint16_t((actor.heading + 64) & 0xFFF);
        return true;
    }
    mode = actor.vertical_mode;
    speed = actor.vertical_speed;
    if (actor_step_allowed(actor, x, z + step_z, mode, speed)) {
        actor_step_to(actor, x, z + step_z, mode, speed);
        // The walker moves along (-sin yaw, -cos yaw), so heading 0 continues toward -z and 2048
        // toward +z.
        actor.heading = step_z < 0 ? 0 : 2048;
        actor.blocked = 1;
        return true;
    }
    mode = actor.vertical_mode;
    speed = actor.vertical_speed;
    if (!actor_step_allowed(actor, x + step_x, z, mode, speed)) {
        // Neither single-axis step is allowed: the heading turns half around (2048 of 4096) and
        // blocked becomes 2.
        actor.heading = uint16_t((actor.heading + 2048) & 0xFFF);
        actor.blocked = 2;
        return true;
    }
    actor_step_to(actor, x + step_x, z, mode, speed);
    // Heading 1024 gives -sin = -1, so it walks toward -x, and 3072 walks toward +x.
    actor.heading = step_x < 0 ? 1024 : 3072;
    actor.blocked = 1;
    return true;
}

bool actor_move_along_heading(GvActor& actor, int direction, bool slide)
{
    const GvActorDefinition& d = actor_definition(actor);
    // Right after a slide the turn is half again as fast. Example: turn_rate 64 becomes 96.
    const int rate = actor.blocked == 1 ? d.turn_rate * 3 / 2 : d.turn_rate;
    actor.rotation.y = int16_t(angle_approach(int16_t(actor.rotation.y & 0xFFF), int16_t(actor.heading & 0xFFF), rate) & 0xFFF);
    GvVecXZs step{};
    // The step is the turned yaw's forward direction scaled by walk_speed. Direction -1 negates
    // both parts, so the actor walks backward without turning around.
    angle_to_forward_xz(actor.rotation.y, step);
    vector2s_scale_shift11(int16_t(d.walk_speed), step);
    if (direction < 0) {
        step.x = int16_t(-step.x);
        step.z = int16_t(-step.z);
    }
    return actor_move_xz_with_collision(actor, step.x, step.z, slide);
}

static void actor_land(GvActor& actor, int floor_y)
{
    actor.position.vy = floor_y;
    actor.vertical_mode = actor_vertical_none;
    actor.vertical_speed = 0;
}

// Runs after the action each tick. Falling and stepping down accelerate downward by 20 per tick
// until the next y would reach the floor. Climbing moves up until it would pass the floor. Both
// then snap onto the floor.
void actor_update_vertical_mode(GvActor& actor)
{
    const int floor_y = map_floor_height_at_position(&actor.position);
    const int next = actor.position.vy + actor.vertical_speed;
    switch (actor.vertical_mode) {
    case actor_vertical_step_down:
    case actor_vertical_fall:
        // Example: falling from 100 above the floor at speed 0 moves by 0, 20 and 40, so the total
        // is 60. The next y (60 + 60 = 120 below the start) would pass the floor, so the actor
        // lands.
        if (next < floor_y) {
            actor.position.vy = next;
            actor.vertical_speed = int16_t(actor.vertical_speed + 20);
        } else {
            actor_land(actor, floor_y);
        }
        break;
    case actor_vertical_climb:
        if (next > floor_y) {
            actor.position.vy = next;
            actor.vertical_speed = int16_t(actor.vertical_speed + 20);
        } else {
            actor_land(actor, floor_y);
        }
        break;
    case actor_vertical_leap: {
        const GvActorDefinition& d = actor_definition(actor);
        // A leap is tested against the world at the next height, and only an empty result moves
        // the actor.
        const int32_t hit = collision_query_world(actor.position.vx, next, actor.position.vz, d.collision_radius,
                                                  d.height, 0x8060);
        switch (collision_code(hit)) {
        case collision_none:
            actor.position.vy = next;
            actor.vertical_speed = int16_t(actor.vertical_speed + 20);
            break;
        case collision_floor: actor_land(actor, floor_y); break;
        // Hitting a ceiling sets a downward speed of 100, so the leap turns into a descent.
        case collision_ceiling: actor.vertical_speed = 100; break;
        case collision_player:
            // Touching the player deals a fixed hit, then the actor bounces upward (-120) and its
            // phase restarts. Touching another actor bounces it without damage.
            player_apply_damage(0, 15, 0, 0, 0, 0, 4096, 10);
            actor.vertical_speed = -120;
            actor.phase = 0;
            break;
        case collision_actor:
            actor.vertical_speed = -120;
            actor.phase = 0;
            break;
        default:
            // A wall or the void under the actor: come down on the floor.
            actor_land(actor, floor_y);
            break;
        }
        break;
    }
    default:
        break;
    }
}

bool actor_try_attack_player(GvActor& actor, int min_distance, int max_distance, int aim_offset, int tolerance)
{
    const GvActorDefinition& d = actor_definition(actor);
    const VECTOR& player = actor_state.player_position;
    const int dx = player.vx - actor.position.vx;
    const int dz = player.vz - actor.position.vz;
    if (dx > max_distance || dx < -max_distance || dz > max_distance || dz < -max_distance)
        return false;
    const int half = d.height / 2;
    // Compares the actor's body middle with a point 650 above the player's position, allowing half
    // the height plus 850 either way. Example: height 1000 on the player's floor gives v = -500 -
    // 650 = -1150, within ±1350.
    const int v = actor.position.vy - player.vy - half - 650;
    if (v > half + 850 || v < -(half + 850))
        return false;
    const int distance = fixed_vector2_length(dx, dz);
    if (distance < min_distance || distance > max_distance)
        return false;
    // The bearing must lie within tolerance of the yaw turned by aim_offset, so an attack can aim
    // to one side of where the actor faces.
    if (!angle_within_tolerance(actor_bearing_to_player(actor), (actor.rotation.y + aim_offset) & 0xFFF,
                                int16_t(tolerance)))
        return false;
    GvPlayerStatusFlags status = 0;
    // Uses the same random_next() >> 7 test as actor_chance_256. A status_flag of 0 never adds a
    // status.
    if (d.status_flag != 0 && (gv::random_next() >> 7) < d.status_chance)
        status = GvPlayerStatusFlags(d.status_flag);
    player_apply_damage(d.attack[0], d.attack[1], d.attack[2], status, 0, 0, 4096, 10);
    return true;
}
