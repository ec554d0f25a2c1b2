// The map-event pool: loading, the page and ambient timers, the overlap query and the
// interaction entry. Wandering, talking, the floor scripts and most object interactions are not
// here yet: events animate in place and the interaction only opens sliding doors.
#include "game/map_events.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/collision.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/module_reset.h"
#include "host/host.h"
#include "host/input.h"

GvMapRuntimeState map_runtime_state;

static constexpr int kCellSize = 2000;
static constexpr uint16_t kPageTimerStart = 3;
static constexpr uint16_t kAmbientTimerStart = 10;

uint8_t* map_floor_record(int floor)
{
    if (floor < 1 || floor > kFloorCount)
        gv::host_fail("Invalid restored floor");
    return map_runtime_state.floor_records[floor - 1];
}

void map_event_timers_reset()
{
    map_runtime_state.page_timer = kPageTimerStart;
    map_runtime_state.ambient_timer = kAmbientTimerStart;
}

void map_event_set_current(GvMapEvent* event) { map_runtime_state.current = event; }

void map_event_pool_load(GvResourceChunk chunk)
{
    GvEventPlacementData records[kMapEventPoolSize];
    uint32_t count = 0;
    if (gv_event_placements_decode({chunk.data, size_t(chunk.size)}, {100, 10, 2000}, records, count) != 0)
        gv::host_fail("Invalid map event placements.");
    for (uint32_t i = 0; i < uint32_t(kMapEventPoolSize); ++i) {
        GvMapEvent& e = map_runtime_state.events[i];
        std::memset(&e, 0, sizeof e);
        e.kind = kMapEventEmpty;
        if (i >= count)
            continue;
        const GvEventPlacementData& p = records[i];
        e.kind = p.kind;
        e.character = p.character;
        e.model = p.model;
        std::memcpy(e.page_counts, p.page_counts, sizeof e.page_counts);
        e.home_x = e.position.vx = p.column * kCellSize + p.x_offset;
        e.home_z = e.position.vz = p.row * kCellSize + p.z_offset;
        e.cell_column = int16_t(e.position.vx / kCellSize);
        e.cell_row = int16_t(e.position.vz / kCellSize);
        e.position.vy = -100 * map_floor_height_grid[p.row][p.column];
        e.size = uint16_t(p.size);
        e.rotation = {0, p.yaw, 0, 0};
        e.highest_stage = p.highest_stage;
        e.stage = 1;
        e.page = 1;
        e.countdown = 0;
        std::memcpy(e.parameters, p.parameters, sizeof e.parameters);
        e.motion = p.motion;
        e.clip = 0;
        e.phase = 0;
        e.target_yaw = 0;
        e.wander_blocked = 0;
        collision_adjust_cell_occupancy(e.cell_column, e.cell_row, +1);
    }
}

// Stand-in for the per-tick update: in-place animation and the dialogue page countdowns; no
// wandering, sounds or ambient scripts yet.
void map_event_pool_update()
{
    for (GvMapEvent& e : map_runtime_state.events) {
        if (e.kind != map_event_live)
            continue;
        map_event_set_current(&e);
        if (e.motion == 2)
            e.phase = uint16_t((e.phase + 200) & 0xFFF);
        if (map_runtime_state.page_timer == 0 && e.countdown != 0) {
            --e.countdown;
            if (e.countdown == 0 && e.stage >= 1 && e.stage <= 5 && e.page < e.page_counts[e.stage - 1])
                ++e.page;
        }
    }
    map_event_set_current(nullptr);
    map_runtime_state.page_timer = map_runtime_state.page_timer == 0 ? kPageTimerStart
                                                                      : uint16_t(map_runtime_state.page_timer - 1);
    map_runtime_state.ambient_timer = map_runtime_state.ambient_timer == 0
                                          ? kAmbientTimerStart
                                          : uint16_t(map_runtime_state.ambient_timer - 1);
}

int map_event_pool_find_overlap(int x, int z, int radius)
{
    for (int i = 0; i < kMapEventPoolSize; ++i) {
        const GvMapEvent& e = map_runtime_state.events[i];
        if (e.kind != map_event_live)
            continue;
        int reach = radius + e.size;
        int dx = x - e.position.vx, dz = z - e.position.vz;
        if (dx > reach || dx < -reach || dz > reach || dz < -reach)
            continue;
        if (fixed_vector2_length(dx, dz) <= reach)
            return i;
    }
    return -1;
}

int map_floor1_cross_index() { return map_object_pool_find_near_point(21000, 67000, 3000); }

// Whether the yaw faces the object's yaw or its opposite within 341.
static bool map_facing_either_way(int yaw, int object_yaw)
{
    return angle_within_tolerance(yaw, object_yaw, 341) || angle_within_tolerance(yaw, object_yaw + 2048, 341);
}

// Stand-in for the interaction: only unlocked sliding doors in front of the player open.
void map_interaction_dispatch(const VECTOR* eye, SVECTOR* view)
{
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    int x = eye->vx - ((gv::angle_sine(view->vy) * 1000) >> 12);
    int z = eye->vz + ((gv::angle_cosine(view->vy) * 1000) >> 12);
    for (int i = map_object_pool_find_interaction_from(0, x, z, 800); i >= 0;
         i = map_object_pool_find_interaction_from(i + 1, x, z, 800)) {
        GvMapObject& object = map_object_state.pool[i];
        if (map_object_definition(object).object_class != 2)
            continue;
        if (map_facing_either_way(view->vy, object.rotation.y) && object.operation == map_object_op_idle &&
            object.link[0] == kMapLinkNone)
            map_object_start_action_if_idle(&object, map_object_op_slide_door);
    }
    gv::host_set_input_context(previous);
}

void map_events_reset_module_state() { gv::restore_initial_value<&map_runtime_state>(); }
