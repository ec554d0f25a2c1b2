// Helpers shared by the actor modules (pool and awareness, action choice, actions, motion,
// damage, the floor bosses). Not for other modules.
#pragma once

#include <cstdint>

#include "game/actors.h"

inline constexpr int kActorCellSize = 2000;
inline constexpr int kActorSleepRange = 32000;
inline constexpr int kActorBossFloor = 5;
inline constexpr int kActorBossDefinition = 7;
inline constexpr int kActorTransformFloor = 4;
inline constexpr int kActorTransformDefinition = 5;
inline constexpr int kActorTransformedDefinition = 6;

// Timer values of an action.
enum : uint8_t {
    actor_timer_start = 0,
    actor_timer_running = 1,
    actor_timer_locked = 240, // running, not interruptible
    actor_timer_finished = 255,
};

// The y of the middle of the actor's body (y points down: the body lies above the feet).
inline int actor_middle_y(const GvActor& actor) { return actor.position.vy - actor_definition(actor).height / 2; }

// Planar distance to the last known player position within `range` (box test first), or -1.
int actor_player_distance(const GvActor& actor, int range);
// The yaw at which the actor faces the player (the actor walks along (-sin yaw, -cos yaw)).
int actor_bearing_to(const GvActor& actor, int x, int z);
int actor_bearing_to_player(const GvActor& actor);
bool actor_player_within(const GvActor& actor, int tolerance);
// random / 128 < chance.
bool actor_chance_256(int chance);
// The phase crossed `at` in the last advance: at in (phase - step, phase].
bool actor_phase_crossed(const GvActor& actor, int at);
void actor_advance_phase_clamped(GvActor& actor, int step);
void actor_advance_phase_wrapped(GvActor& actor, int step);
void actor_play_sound(const GvActor& actor, const SoundRef& sound);

void actor_take_occupancy(const GvActor& actor, int delta);
void actor_initialize_common(GvActor& actor);
void actor_update_cells(GvActor& actor);

// The action choice with the player at distance d; running actions that may not be
// interrupted go on.
void actor_select_next_action(GvActor& actor, int d);
// Movement choice: the walking or idling action for running action `running`.
int actor_choose_movement_action(const GvActor& actor, const GvActorDefinition& d, int running, int distance,
                                 int reach, int range);
// Ends the running action and chooses the next one.
void actor_end_action(GvActor& actor);
// One tick of the running action.
void actor_run_action(GvActor& actor);

// Walking: turn toward the heading, step along the yaw (direction -1: backward); true when the
// move was blocked.
bool actor_move_along_heading(GvActor& actor, int direction, bool slide);
bool actor_move_xz_with_collision(GvActor& actor, int step_x, int step_z, bool slide);
void actor_update_vertical_mode(GvActor& actor);

// Attacks the player when it lies within the distance band, the height band and the facing
// tolerance around yaw + aim_offset.
bool actor_try_attack_player(GvActor& actor, int min_distance, int max_distance, int aim_offset, int tolerance);
void actor_spawn_action_effect(GvActor& actor, int code, int slot);

// Floor 5's boss dying (runs instead of the usual death steps) and floor 4's transformation.
void actor_update_boss_death(GvActor& actor);
void actor_transform(GvActor& actor);

int64_t actor_damage_total(const GvActorDefinition& d, int power, int cutting, int striking, int piercing, int holy,
                           int fire, int multiplier);
