// The actor pool: placement loading, waking near the player, placing at home, the overlap query
// and death by definition. The behaviour beyond waking (actions, attacks, damage, drops) is
// not here yet: an active actor only plays its idle animation.
#include "game/actors.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/collision.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "host/host.h"

GvActorState actor_state;

int16_t actor_action_profiles[25][5] = {
    {}, {}, {}, {},
    {12000, 256, 5500, 768, 32},   // 4
    {9000, 256, 4000, 768, 48},    // 5
    {},
    {9000, 256, 4000, 768, 48},    // 7
    {9000, 256, 4000, 768, 48},    // 8
    {10000, 256, 1000, 768, 32},   // 9
    {6000, 64, 3000, 768, 48},     // 10
    {20000, 64, 5000, 768, 48},    // 11
    {6000, 64, 2000, 768, 48},     // 12
    {9000, 256, 4000, 768, 48},    // 13
    {}, {}, {}, {}, {}, {},
    {20000, 256, 6000, 1024, 48},  // 20
    {},
    {9000, 256, 4000, 768, 48},    // 22
    {12000, 256, 5500, 768, 32},   // 23
    {20000, 256, 6000, 1024, 48},  // 24
};

// The boss's death sounds are set with the boss sequence; silent until then.
SoundRef boss_death_loop_sound = {};
SoundRef boss_death_phase_sounds[3] = {};

static constexpr int kActorCellSize = 2000;
static constexpr int kActorWakeRange = 28000;
static constexpr int kActorSightRange = 26000;
static constexpr int kActorSleepRange = 32000;
static constexpr int kActorNoHeight = 0xFFFF;

const GvActorDefinition& actor_definition(const GvActor& actor)
{
    return actor_state.definitions.definitions[actor.definition % kActorDefinitionCount];
}

void actor_set_player_transform(const VECTOR* position, const SVECTOR* rotation)
{
    if (position)
        actor_state.player_position = *position;
    if (rotation)
        actor_state.player_rotation = *rotation;
}

void actor_pool_clear()
{
    for (GvActor& actor : actor_state.pool) {
        std::memset(&actor, 0, sizeof actor);
        actor.kind = kActorFree;
    }
    actor_state.current = nullptr;
    actor_state.current_definition = nullptr;
    actor_state.homing_target = nullptr;
}

void actor_definitions_load(const GvActorDefinitionTable* table)
{
    std::memcpy(&actor_state.definitions, table, sizeof actor_state.definitions);
}

// Position and cells at the home point, feet on its floor.
static void actor_set_home_position(GvActor& actor)
{
    actor.position.vx = actor.home_column * kActorCellSize + actor.home_x_offset;
    actor.position.vz = actor.home_row * kActorCellSize + actor.home_z_offset;
    actor.position.vy = 0;
    actor.position.vy = map_floor_height_at_position(&actor.position);
    actor.position.pad = 0;
    actor.cell_column = int16_t(actor.position.vx / kActorCellSize);
    actor.cell_row = int16_t(actor.position.vz / kActorCellSize);
}

void actor_pool_load_placements(GvResourceChunk chunk)
{
    GvActorPlacementData records[kActorPoolSize];
    uint32_t count = 0;
    if (gv_actor_placements_decode({chunk.data, size_t(chunk.size)}, {100, kActorDefinitionCount, 2000}, records,
                                   count) != 0)
        gv::host_fail("Invalid actor placements.");
    actor_pool_clear();
    for (uint32_t i = 0; i < count; ++i) {
        const GvActorPlacementData& p = records[i];
        GvActor& actor = actor_state.pool[i];
        actor.kind = p.kind;
        actor.definition = p.definition;
        actor.flag = p.flag;
        actor.facing = p.facing;
        actor.home_row = p.row;
        actor.home_column = p.column;
        actor.state = actor_state_dormant;
        actor.spawn_chance = p.spawn_chance;
        actor.action = actor_action_none;
        actor.drop_item = p.drop_item;
        actor.home_z_offset = p.z_offset;
        actor.home_x_offset = p.x_offset;
        actor.timer = 255;
        actor_set_home_position(actor);
    }
}

static void actor_bind_current(GvActor* actor)
{
    actor_state.current = actor;
    actor_state.current_definition = actor ? &actor_state.definitions.definitions[actor->definition % kActorDefinitionCount]
                                           : nullptr;
}

static void actor_take_occupancy(const GvActor& actor, int delta)
{
    collision_adjust_cell_occupancy(actor.cell_column, actor.cell_row, delta);
}

// The common initialisation of a placed or spawned actor.
static void actor_initialize_common(GvActor& actor)
{
    actor.state = actor_state_active;
    actor.clip = 0;
    actor.phase = 0;
    actor.vertical_speed = 0;
    actor.action = actor_action_none;
    actor.timer = 255;
    actor.hp = int16_t(actor_definition(actor).max_hp);
    actor.rotation.y = actor.kind == 0 ? int16_t(gv::random_next() & 0xFFF) : int16_t(actor.facing * 1024);
    actor_take_occupancy(actor, +1);
}

static void actor_place_at_home(GvActor& actor)
{
    actor_set_home_position(actor);
    actor.rotation = {0, 0, 0};
    actor_initialize_common(actor);
}

void actor_initialize_slot(int index)
{
    if (index < 0 || index >= kActorPoolSize || actor_state.pool[index].kind == kActorFree)
        return;
    actor_place_at_home(actor_state.pool[index]);
}

// Stand-in for the action choice: an actor that can idle idles; no other behaviour yet.
static void actor_select_next_action(GvActor& actor)
{
    const GvActorDefinition& d = actor_definition(actor);
    if (actor.action == actor_action_idle && actor.timer != 255)
        return;
    if (d.idle_clip == 255)
        return;
    actor.action = actor_action_idle;
    actor.timer = 0;
}

// Stand-in for the action step: the idle animation only.
static void actor_update_current_action(GvActor& actor)
{
    const GvActorDefinition& d = actor_definition(actor);
    if (actor.action != actor_action_idle)
        return;
    if (actor.timer == 0) {
        actor.timer = 1;
        actor.clip = d.idle_clip;
        actor.phase = 0;
    }
    actor.phase_step = d.idle_step;
    actor.phase = uint16_t((actor.phase + d.idle_step) & 0xFFF);
}

// Planar distance to the player within `range` (box test first), else -1.
static int actor_player_distance(const GvActor& actor, int range)
{
    int dx = actor_state.player_position.vx - actor.position.vx;
    int dz = actor_state.player_position.vz - actor.position.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    int d = fixed_vector2_length(dx, dz);
    return d <= range ? d : -1;
}

static bool actor_home_is_free(const GvActor& actor)
{
    int x = actor.home_column * kActorCellSize + actor.home_x_offset;
    int z = actor.home_row * kActorCellSize + actor.home_z_offset;
    return actor_pool_find_overlap(x, kActorNoHeight, z, actor_definition(actor).collision_radius, 0) < 0;
}

static bool actor_chance(uint8_t chance) { return (gv::random_next() >> 7) < chance; }

static void actor_update_awareness(GvActor& actor)
{
    switch (actor.state) {
    case actor_state_waiting:
        if (actor_player_distance(actor, kActorSleepRange) < 0)
            actor.state = actor_state_dormant;
        break;
    case actor_state_active:
        if (actor_player_distance(actor, kActorSleepRange) >= 0)
            actor_select_next_action(actor);
        else
            actor.state = actor_state_dormant;
        break;
    case actor_state_dormant: {
        int d = actor_player_distance(actor, kActorWakeRange);
        if (d < 0)
            break;
        if (actor.kind == 2) {
            if (actor_chance(actor.spawn_chance) && actor_home_is_free(actor)) {
                actor_place_at_home(actor);
                actor_select_next_action(actor);
            }
            break;
        }
        // An actor is not placed in plain sight of a player who walked up.
        if (d < kActorSightRange && !player_state.placed_this_tick) {
            actor.state = actor_state_waiting;
            break;
        }
        if (actor.kind == 0 && !actor_chance(actor.spawn_chance)) {
            actor.state = actor_state_waiting;
            break;
        }
        if (actor_home_is_free(actor)) {
            actor_place_at_home(actor);
            actor_select_next_action(actor);
        }
        break;
    }
    default:
        break;
    }
}

void actor_pool_update()
{
    for (GvActor& actor : actor_state.pool) {
        actor_bind_current(&actor);
        if (actor.kind == kActorFree)
            continue;
        actor_update_awareness(actor);
        if (actor.state == actor_state_active) {
            actor_take_occupancy(actor, -1);
            actor_update_current_action(actor);
            actor_take_occupancy(actor, +1);
        }
    }
    actor_bind_current(nullptr);
}

void actor_pool_begin_death_by_definition(int definition)
{
    for (GvActor& actor : actor_state.pool) {
        if (actor.kind == kActorFree || actor.definition != definition)
            continue;
        if (actor.state != actor_state_active || actor_definition(actor).death_clip == 255) {
            actor.state = actor_state_defeated;
        } else {
            actor.action = actor_action_dying;
            actor.timer = 0;
        }
    }
}

int actor_pool_find_at_tile(int column, int row)
{
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        if (actor.kind != kActorFree && actor.home_column == column && actor.home_row == row)
            return i;
    }
    return -1;
}

int actor_pool_find_overlap(int x, int y, int z, int radius, int height)
{
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        if (actor.kind == kActorFree || actor.state != actor_state_active || &actor == actor_state.current)
            continue;
        if (actor.action == actor_action_dying || actor.action == actor_action_dead)
            continue;
        const GvActorDefinition& d = actor_definition(actor);
        int reach = radius + d.collision_radius;
        int dx = x - actor.position.vx;
        int dz = z - actor.position.vz;
        if (dx > reach || dx < -reach || dz > reach || dz < -reach)
            continue;
        if (fixed_vector2_length(dx, dz) > reach)
            continue;
        if (y != kActorNoHeight) {
            int middle = actor.position.vy + d.height / 2;
            int span = height / 2 + d.height / 2;
            if (y - middle > span || middle - y > span)
                continue;
        }
        return i;
    }
    return -1;
}

void actor_reset_module_state()
{
    gv::restore_initial_value<&actor_action_profiles>();
    gv::restore_initial_value<&boss_death_loop_sound>();
    gv::restore_initial_value<&boss_death_phase_sounds>();
}

void actor_pool_reset_module_state() { gv::restore_initial_value<&actor_state>(); }
