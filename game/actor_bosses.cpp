// Effects launched by actors' attacks, floor 5's boss death sequence and floor 4's
// transformation.
#include "game/actor_internal.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "game/render_state.h"
#include "host/host.h"
#include "host/input.h"


// Launches hostile effects from an actor's attack slots, runs the floor 5 boss's death sequence
// and plays the floor 4 transformation. actor_spawn_action_effect keeps only accepted effect
// kinds, places one or two origins from the definition's per-slot offsets turned with the actor,
// aims each at the player when near and ahead, and hands it to the effect pool.
// actor_update_boss_death is driven by the actor's phase: sounds at three thresholds, bursts and a
// loop sound at multiples of the death step, and at phase 4095 the defeat, a floor flag, a map
// link and the deaths of four more definitions. actor_transform blocks for 129 rendered frames
// under the scripted input context, swapping the definition between its two loops.
static bool actor_effect_code_accepted(int kind)
{
    return kind == 5 || (kind >= 7 && kind <= 13) || kind == 22 || kind == 23 || kind == 24;
}

void actor_spawn_action_effect(GvActor& actor, int code, int slot)
{
    // The low five bits give the kind (0 to 31); bit 0x20, read below, asks for a pair of effects.
    const int kind = code & 0x1F;
    if (!actor_effect_code_accepted(kind) || slot < 0 || slot > 2)
        return;
    const GvActorDefinition& d = actor_definition(actor);
    // Each slot holds six bytes, three little-endian int16 offsets x, y, z, so slot 2 reads bytes
    // 12 to 17.
    const uint8_t* o = d.effect_origins + 6 * slot;
    const SVECTOR offset{int16_t(o[0] | o[1] << 8), int16_t(o[2] | o[3] << 8), int16_t(o[4] | o[5] << 8), 0};
    const int pairs = (code & 0x20) ? 2 : 1;
    MATRIX turn{};
    // The yaw is negated when building the rotation that turns the slot offset with the actor's
    // facing.
    gv::matrix_set_rotation_xyz(SVECTOR{actor.rotation.x, int16_t(-actor.rotation.y), actor.rotation.z, 0}, turn);
    const VECTOR& player = actor_state.player_position;
    for (int n = 0; n < pairs; ++n) {
        SVECTOR local = offset;
        if (pairs == 2)
            local.vx = int16_t(local.vx + (n == 0 ? 1500 : -1500));
        const VECTOR rotated = gv::matrix_apply_rotation(turn, local);
        VECTOR origin{actor.position.vx + rotated.vx, actor.position.vy + rotated.vy, actor.position.vz + rotated.vz, 0};
        // Angles in the player's convention (yaw 0 looks along +z); straight ahead is 2048 - yaw.
        const int ahead = (2048 - actor.rotation.y) & 0xFFF;
        const int dx = player.vx - origin.vx, dz = player.vz - origin.vz;
        const int distance = fixed_vector2_length(dx, dz);
        const int toward = vector_xz_to_angle(dx, -dz) & 0xFFF;
        GvEulerAngles angles{0, int16_t(ahead), 0};
        // The effect is aimed at the player only within 50000 units and within 341 angle units of
        // straight ahead; otherwise it keeps the actor's heading with pitch 0, or pitch -32 for
        // kind 23.
        if (distance <= 50000 && angle_within_tolerance(toward, ahead, 341)) {
            const int target_y = player.vy - (kind == 23 ? 1000 : 0);
            angles.y = int16_t(toward);
            // The pitch comes from the height gap to the target and the horizontal distance.
            angles.x = int16_t(vector_xz_to_angle(origin.vy - target_y, -distance) & 0xFFF);
        } else if (kind == 23) {
            angles.x = -32;
        }
        const int speed = kind == 9 || kind == 10 ? 250 : kind == 7 || kind == 23 ? 800 : 600;
        int range = 20;
        if (kind == 9)
            range = (distance - 2000) / 250;
        else if (kind == 10)
            range = (distance - 4500) / 250;
        else if (kind == 23)
            range = distance / 800;
        if ((kind == 9 || kind == 10 || kind == 23) && range < 1)
            range = 1;
        SVECTOR forward{};
        pitch_yaw_to_forward_vector(angles, forward);
        // The forward vector has length 4096, so a straight-ahead forward.vz of 4096 at speed 800
        // gives 800 per step.
        const SVECTOR velocity{int16_t(forward.vx * speed / 4096), int16_t(forward.vy * speed / 4096),
                               int16_t(forward.vz * speed / 4096), 0};
        const SVECTOR aim{angles.x, angles.y, angles.z, 0};
        EffectArguments arguments;
        arguments.angles = &aim;
        arguments.sound = 1;
        arguments.duration = int16_t(range);
        if (kind == 24)
            arguments.target = 254; // homes on the player
        effect_pool_construct(d.effect_multiplier, effect_type_hostile, uint8_t(kind), &origin, &velocity,
                              arguments);
    }
}

void actor_update_boss_death(GvActor& actor)
{
    const GvActorDefinition& d = actor_definition(actor);
    if (actor_phase_crossed(actor, 500))
        audio_play_spatial_default_range(&boss_death_phase_sounds[0], &actor.position, 127);
    if (actor_phase_crossed(actor, 1000))
        audio_play_spatial_default_range(&boss_death_phase_sounds[1], &actor.position, 127);
    if (actor_phase_crossed(actor, 1500))
        audio_play_spatial_default_range(&boss_death_phase_sounds[2], &actor.position, 127);
    // A death step of 0 would never move the phase: no bursts or sound then.
    if (d.death_step > 0) {
        // With a death step of 8, bursts fall on phases 0, 16, 32 and the loop sound on 0, 32, 64;
        // phases that skip a multiple produce neither.
        if (actor.phase % (2 * d.death_step) == 0) {
            // Bursts land within -4096 to 4095 of the actor in x and z, and 0 to 4095 below its y.
            VECTOR at{actor.position.vx + (gv::random_next() & 0x1FFF) - 4096, actor.position.vy - (gv::random_next() & 0xFFF),
                      actor.position.vz + (gv::random_next() & 0x1FFF) - 4096, 0};
            const SVECTOR still{};
            effect_pool_construct(0, effect_type_player_ground, 44, &at, &still);
        }
        if (actor.phase % (4 * d.death_step) == 0)
            audio_play_spatial_default_range(&boss_death_loop_sound, &actor.position, 100);
    }
    // Reaching phase 4095 ends the sequence: the actor is defeated and its timer reset.
    if (actor.phase >= 4095) {
        actor.timer = 0;
        actor.state = actor_state_defeated;
        map_floor_flags(5)[3] = 1;
        map_object_pool_trigger_link(13);
        static const int followers[] = {0, 2, 3, 4};
        for (int def : followers)
            actor_pool_begin_death_by_definition(def);
    }
}

void actor_transform(GvActor& actor)
{
    GvRenderState& render = game_graphics_runtime.render;
    const MATRIX normal = color_matrix_table[0];
    // The previous input context is kept and put back at the end.
    const gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    for (int e = 1; e <= 2; ++e)
        map_runtime_state.events[e].kind = 3;
    for (int frame = 0; frame < 64; ++frame) {
        // The blend weight climbs by 64 per frame, 0 to 4032, while the actor moves 40 in y and
        // turns 64 per frame; 64 frames make one full turn of 4096.
        lighting_set_color_matrix(render, normal, actor_transform_color_matrix, frame * 64);
        actor.position.vy -= 40;
        actor.rotation.y = int16_t((actor.rotation.y + 64) & 0xFFF);
        render_frame(player_position_snapshot, player_rotation_snapshot);
    }
    // The new definition is set before the common initialisation, so the second loop shows the
    // transformed actor.
    actor.definition = kActorTransformedDefinition;
    actor_initialize_common(actor);
    for (int frame = 0; frame < 65; ++frame) {
        // The weight falls from 4096 back to 0 at the last of the 65 frames, while y and yaw run
        // the other way.
        lighting_set_color_matrix(render, normal, actor_transform_color_matrix, 4096 - frame * 64);
        actor.position.vy += 40;
        actor.rotation.y = int16_t((actor.rotation.y - 64) & 0xFFF);
        render_frame(player_position_snapshot, player_rotation_snapshot);
    }
    // Back on its floor (the sinking goes one frame deeper than the rise).
    actor.position.vy = map_floor_height_at_position(&actor.position);
    // Cells are refreshed after the final position is set.
    actor_update_cells(actor);
    lighting_set_active_color_matrix(0);
    gv::host_set_input_context(previous);
}
