// The actor pool: placement loading, waking near the player, placing at home, spawning, the
// pool's queries and death by definition. The actions live in actor_choice.cpp,
// actor_actions.cpp and actor_motion.cpp; hits in actor_damage.cpp; the floor bosses in
// actor_bosses.cpp.
#include "game/actors.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/actor_internal.h"
#include "game/collision.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "host/host.h"

// The single record holding the definitions, the pool, the player's transform and the actor being
// updated. actor_pool_reset_module_state restores its initial value.
GvActorState actor_state;

// Mutable so actor_reset_module_state can restore it. Empty rows are all zeros. In every filled
// row the far range exceeds the near range. Example: row 4 uses chance 256 beyond 12000, 768
// between 5500 and 12000, and 32 inside 5500.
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

// Dormant actors wake within 28000, while awake and waiting actors return to dormant only beyond
// kActorSleepRange (32000). An actor between the two ranges therefore keeps its state.
static constexpr int kActorWakeRange = 28000;
// A dormant actor closer than this is only placed if the player was placed this tick; otherwise it
// starts waiting.
static constexpr int kActorSightRange = 26000;

const GvActorDefinition& actor_definition(const GvActor& actor)
{
    // The modulo keeps any stored definition byte inside the 12-entry table. Example: 14 reads
    // entry 2.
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
    // Zeroing alone would leave kind 0, a live kind, so each entry is then marked free with 255.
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
    // A raw copy of the whole table. The layout asserts in actors.h tie the struct to the floor
    // file's bytes.
    std::memcpy(&actor_state.definitions, table, sizeof actor_state.definitions);
}

// Position and cells at the home point, feet on its floor.
static void actor_set_home_position(GvActor& actor)
{
    // Home cells are kActorCellSize (2000) wide, and the offsets place the actor inside the cell.
    // Example: column 3 with offset 500 gives x 6500.
    actor.position.vx = actor.home_column * kActorCellSize + actor.home_x_offset;
    actor.position.vz = actor.home_row * kActorCellSize + actor.home_z_offset;
    // vy is cleared before the floor lookup, so no y from the previous position is passed in.
    actor.position.vy = 0;
    actor.position.vy = map_floor_height_at_position(&actor.position);
    actor.position.pad = 0;
    // Cells come from the computed position, so a large offset can land the actor in a cell other
    // than its home cell.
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
    // Records fill pool entries from index 0 in order. Entries past count stay free from the
    // clear.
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
        // The position is set while still dormant, so the distance checks in
        // actor_update_awareness measure from the home point.
        actor_set_home_position(actor);
    }
}

static void actor_bind_current(GvActor* actor)
{
    // actor_pool_find_overlap and the cone search skip current, so the actor being updated never
    // finds itself.
    actor_state.current = actor;
    actor_state.current_definition = actor ? &actor_state.definitions.definitions[actor->definition % kActorDefinitionCount]
                                           : nullptr;
}

void actor_take_occupancy(const GvActor& actor, int delta)
{
    collision_adjust_cell_occupancy(actor.cell_column, actor.cell_row, delta);
}

void actor_update_cells(GvActor& actor)
{
    // actor_take_occupancy uses these fields, so the old cell's occupancy must be released before
    // they change, as actor_update_current_action does.
    actor.cell_column = int16_t(actor.position.vx / kActorCellSize);
    actor.cell_row = int16_t(actor.position.vz / kActorCellSize);
}

// An active actor leaves the map (dormant, waiting or defeated) and frees its cells.
static void actor_deactivate(GvActor& actor, uint8_t state)
{
    // Only an active actor holds occupancy, so only then is it released; in other states just the
    // state changes.
    if (actor.state == actor_state_active)
        actor_take_occupancy(actor, -1);
    actor.state = state;
}

// The common initialisation of a placed or spawned actor; the caller takes the occupancy.
void actor_initialize_common(GvActor& actor)
{
    actor.state = actor_state_active;
    actor.clip = 0;
    actor.phase = 0;
    actor.vertical_speed = 0;
    actor.vertical_mode = actor_vertical_none;
    actor.action = actor_action_none;
    actor.timer = actor_timer_finished;
    actor.blocked = 0;
    actor.hp = int16_t(actor_definition(actor).max_hp);
    // Kind 0 gets a random yaw in 0..4095. Other kinds face their placement in quarter turns.
    // Example: facing 3 gives 3072.
    actor.rotation.y = actor.kind == 0 ? int16_t(gv::random_next() & 0xFFF) : int16_t(actor.facing * 1024);
}

// False when the actor has no home (a spawned actor): its entry is freed instead, since its
// home cell 255 lies outside every grid.
static bool actor_place_at_home(GvActor& actor)
{
    // Occupancy held at the old position is released before the actor moves home.
    if (actor.state == actor_state_active)
        actor_take_occupancy(actor, -1);
    // Home cells run 0..99, and spawned actors carry 255, so they are freed here instead of being
    // placed.
    if (actor.home_column >= 100 || actor.home_row >= 100) {
        actor.kind = kActorFree;
        actor.state = actor_state_dormant;
        return false;
    }
    // Order matters: position and cells first, then the common reset (which sets active), then
    // occupancy at the new cells.
    actor_set_home_position(actor);
    actor.rotation = {0, 0, 0};
    actor_initialize_common(actor);
    actor_take_occupancy(actor, +1);
    return true;
}

void actor_initialize_slot(int index)
{
    if (index < 0 || index >= kActorPoolSize || actor_state.pool[index].kind == kActorFree)
        return;
    actor_place_at_home(actor_state.pool[index]);
}

int actor_pool_spawn(int definition, const VECTOR* position, const GvVec3s* rotation)
{
    // A null position or an out-of-range definition fails before any entry is taken.
    if (!position || definition < 0 || definition >= kActorDefinitionCount)
        return -1;
    for (int i = 0; i < kActorPoolSize; ++i) {
        GvActor& actor = actor_state.pool[i];
        if (actor.kind != kActorFree)
            continue;
        std::memset(&actor, 0, sizeof actor);
        actor.kind = 0;
        actor.definition = uint8_t(definition);
        // A home of 255, 255 marks no home, so actor_place_at_home frees this entry instead of
        // placing it.
        actor.home_row = actor.home_column = 255;
        actor.flag = 0;
        actor.spawn_chance = 0;
        actor.drop_item = 99;
        actor.position = *position;
        actor.position.pad = 0;
        if (rotation)
            actor.rotation = *rotation;
        actor_update_cells(actor);
        actor_initialize_common(actor);
        actor_take_occupancy(actor, +1);
        // Spawned actors skip the wake roll and start approaching with a fresh timer.
        actor.action = actor_action_approach;
        actor.timer = actor_timer_start;
        return i;
    }
    return -1;
}

// The box test runs first, so the length is only computed for nearby actors. The exact length can
// still exceed range near the box corners, e.g. dx = dz = range, which then gives -1.
int actor_player_distance(const GvActor& actor, int range)
{
    int dx = actor_state.player_position.vx - actor.position.vx;
    int dz = actor_state.player_position.vz - actor.position.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    int d = fixed_vector2_length(dx, dz);
    return d <= range ? d : -1;
}

int actor_bearing_to(const GvActor& actor, int x, int z)
{
    return vector_xz_to_angle(x - actor.position.vx, z - actor.position.vz) & 0xFFF;
}

int actor_bearing_to_player(const GvActor& actor)
{
    return actor_bearing_to(actor, actor_state.player_position.vx, actor_state.player_position.vz);
}

bool actor_player_within(const GvActor& actor, int tolerance)
{
    return angle_within_tolerance(actor_bearing_to_player(actor), actor.rotation.y, int16_t(tolerance));
}

// The same test decides status effects in actor_try_attack_player.
bool actor_chance_256(int chance) { return (gv::random_next() >> 7) < chance; }

static bool actor_home_is_free(const GvActor& actor)
{
    // Passes kActorNoHeight, so only planar overlap with other active actors at the home point
    // counts, using this actor's collision radius.
    int x = actor.home_column * kActorCellSize + actor.home_x_offset;
    int z = actor.home_row * kActorCellSize + actor.home_z_offset;
    return actor_pool_find_overlap(x, kActorNoHeight, z, actor_definition(actor).collision_radius, 0) < 0;
}

static void actor_update_awareness(GvActor& actor)
{
    switch (actor.state) {
    case actor_state_waiting:
        // A waiting actor becomes dormant again only after the player is beyond kActorSleepRange.
        // Only from dormant can it be placed again.
        if (actor_player_distance(actor, kActorSleepRange) < 0)
            actor.state = actor_state_dormant;
        break;
    case actor_state_active: {
        // In range, the action choice runs every tick with this distance. Out of range, the actor
        // sleeps and frees its cells.
        int d = actor_player_distance(actor, kActorSleepRange);
        if (d >= 0)
            actor_select_next_action(actor, d);
        else
            actor_deactivate(actor, actor_state_dormant);
        break;
    }
    case actor_state_dormant: {
        int d = actor_player_distance(actor, kActorWakeRange);
        if (d < 0)
            break;
        // Kind 2 ignores the sight rule. It rolls spawn_chance each tick in wake range and, once
        // placed, rises if it has a walk clip; otherwise its action is chosen at once.
        if (actor.kind == 2) {
            if (actor_chance_256(actor.spawn_chance) && actor_home_is_free(actor) && actor_place_at_home(actor)) {
                if (actor_definition(actor).walk_clip != 255) {
                    actor.action = actor_action_rise;
                    actor.timer = actor_timer_start;
                } else {
                    actor_select_next_action(actor, d);
                }
            }
            break;
        }
        // An actor is not placed in plain sight of a player who walked up.
        if (d < kActorSightRange && !player_state.placed_this_tick) {
            actor.state = actor_state_waiting;
            break;
        }
        // Kind 0 gets one roll. A failed roll also sends it to waiting, so it cannot roll again
        // until the player has left kActorSleepRange and come back.
        if (actor.kind == 0 && !actor_chance_256(actor.spawn_chance)) {
            actor.state = actor_state_waiting;
            break;
        }
        // A taken home leaves the actor dormant, so it retries next tick.
        if (actor_home_is_free(actor) && actor_place_at_home(actor))
            actor_select_next_action(actor, d);
        break;
    }
    default:
        break;
    }
}

// The action step: the actor's cells are free while it moves.
static void actor_update_current_action(GvActor& actor)
{
    // Released so the actor's own cell does not block its moves. The vertical step and the retake
    // run only if the actor is still in the pool and active after the action.
    actor_take_occupancy(actor, -1);
    actor_run_action(actor);
    if (actor.kind != kActorFree && actor.state == actor_state_active)
        actor_update_vertical_mode(actor);
    if (actor.kind != kActorFree && actor.state == actor_state_active)
        actor_take_occupancy(actor, +1);
}

void actor_pool_update()
{
    for (GvActor& actor : actor_state.pool) {
        // Bound before the free test, so current always names the entry being visited.
        actor_bind_current(&actor);
        if (actor.kind == kActorFree)
            continue;
        actor_update_awareness(actor);
        // Awareness may free, deactivate or newly place the actor, so kind and state are tested
        // again.
        if (actor.kind != kActorFree && actor.state == actor_state_active)
            actor_update_current_action(actor);
    }
    // Outside the update no actor is current, so later queries skip none.
    actor_bind_current(nullptr);
}

void actor_pool_begin_death_by_definition(int definition)
{
    for (GvActor& actor : actor_state.pool) {
        if (actor.kind == kActorFree || actor.definition != definition)
            continue;
        // Actors that are not active or have no death clip are marked defeated at once, which also
        // stops awareness from placing dormant ones again. The rest start dying.
        if (actor.state != actor_state_active || actor_definition(actor).death_clip == 255) {
            actor_deactivate(actor, actor_state_defeated);
        } else {
            actor.action = actor_action_dying;
            actor.timer = actor_timer_start;
        }
    }
}

int actor_pool_find_at_tile(int column, int row)
{
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        // Matches home cells, not the current position. The first match in pool order wins.
        if (actor.kind != kActorFree && actor.home_column == column && actor.home_row == row)
            return i;
    }
    return -1;
}

int actor_pool_find_overlap(int x, int y, int z, int radius, int height)
{
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        // Skips the actor being updated, so its own moves never collide with itself.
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
            // Overlap compares body middles: the spans meet when the middles differ by at most
            // half of each height. Example: y 1000, height 400, actor middle 1500, actor height
            // 800: span 600, difference 500, overlap.
            int middle = actor_middle_y(actor);
            int span = height / 2 + d.height / 2;
            if (y - middle > span || middle - y > span)
                continue;
        }
        return i;
    }
    return -1;
}

GvActor* actor_pool_find_target_in_cone(const VECTOR* point, int angle, int range, int half_angle, int* distance_out)
{
    GvActor* best = nullptr;
    int best_delta = 0, best_distance = 0;
    if (point) {
        for (GvActor& actor : actor_state.pool) {
            if (actor.kind == kActorFree || actor.state != actor_state_active || actor.action == actor_action_dead
                || &actor == actor_state.current)
                continue;
            int distance = 0;
            const int delta = cone_bearing_offset(point, actor.position.vx, actor.position.vz, angle, range, half_angle, &distance);
            // Only a strictly smaller offset replaces the best, so ties keep the earlier pool
            // entry. A negative offset excludes the actor.
            if (delta < 0 || (best && delta >= best_delta))
                continue;
            best = &actor;
            best_delta = delta;
            best_distance = distance;
        }
    }
    if (distance_out)
        *distance_out = best ? best_distance : 0;
    return best;
}

int actor_distance_to_point(const GvActor* actor, int x, int y, int z, int range, int actor_height, int height)
{
    // Unlike actor_pool_find_overlap, the actor's height comes from the caller, and a null actor
    // gives -1.
    if (!actor)
        return -1;
    const int dx = x - actor->position.vx;
    const int dz = z - actor->position.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    if (y != kActorNoHeight) {
        const int middle = actor->position.vy - actor_height / 2;
        const int span = actor_height / 2 + height / 2;
        if (y - middle > span || middle - y > span)
            return -1;
    }
    const int distance = fixed_vector2_length(dx, dz);
    return distance <= range ? distance : -1;
}

void actor_reset_module_state()
{
    // The pool itself is restored separately by actor_pool_reset_module_state.
    gv::restore_initial_value<&actor_action_profiles>();
    gv::restore_initial_value<&boss_death_loop_sound>();
    gv::restore_initial_value<&boss_death_phase_sounds>();
}

void actor_pool_reset_module_state() { gv::restore_initial_value<&actor_state>(); }
