// The floor's people and animated figures (8 map events), the circle-button interaction and the
// floors' scripts, over `map_runtime_state`. The same record carries the persisted world state:
// five 1700-byte floor records from byte 660 (written and read by game/floors). Floor f's flag
// byte k is map_floor_flags(f)[k]. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/fixed_math.h"
#include "game/resource_chunks.h"

struct GvAnimationCacheRecord;

inline constexpr int kMapEventPoolSize = 8;
inline constexpr int kFloorCount = 5;
inline constexpr int kFloorRecordBytes = 1700;
inline constexpr int kFloorFlagBytes = 10;
inline constexpr uint8_t kMapEventEmpty = 255;

enum : uint8_t {
    map_event_inactive = 0,
    map_event_live = 1,
    map_event_gone = 3,
};

struct GvMapEvent {
    uint8_t kind;           // 1 live; 0 and 3 present but inactive; 255 empty
    uint8_t character;
    uint8_t model;          // person model (asset slot 10 + model)
    uint8_t page_counts[5]; // pages of stages 1..5
    uint8_t highest_stage;
    uint8_t stage;
    uint8_t page;
    uint8_t countdown;
    uint8_t parameters[2];  // the second is byte 13, kept in the floor record
    uint8_t motion;         // 0 still, 1 wanders, 2 animates in place
    uint8_t clip;
    uint8_t wander_blocked;
    uint16_t phase;
    int32_t home_x, home_z;
    int16_t cell_column, cell_row;
    uint16_t size;
    VECTOR position;
    SVECTOR rotation;
    GvAnimationCacheRecord* animation;
    uint16_t target_yaw;
};
static_assert(offsetof(GvMapEvent, parameters) + 1 == 13);

struct GvMapRuntimeState {
    GvMapEvent events[kMapEventPoolSize];
    GvMapEvent* current;
    uint8_t* variant_buffer; // floor 5's variant model buffer in the arena
    uint16_t page_timer;     // 3, 2, 1, 0
    uint16_t ambient_timer;  // 10 down to 0
    uint8_t floor_records[kFloorCount][kFloorRecordBytes];
};
static_assert(offsetof(GvMapRuntimeState, floor_records) == 660);

extern GvMapRuntimeState map_runtime_state;

// The record of floor 1..5 (its first 10 bytes are the floor's flag bytes).
uint8_t* map_floor_record(int floor);
inline uint8_t* map_floor_flags(int floor) { return map_floor_record(floor); }

// Loads the placement chunk (fails with "Invalid map event placements.").
void map_event_pool_load(GvResourceChunk chunk);
// Page timer 3, ambient timer 10.
void map_event_timers_reset();
void map_event_pool_update();
void map_event_set_current(GvMapEvent* event);
// The current event's wander step and in-place animation.
void map_event_update_wander();
void map_event_update_animation_loop();
// The first live event within radius + its size of the point (box and planar), or -1.
int map_event_pool_find_overlap(int x, int z, int radius);
// The live event within range whose bearing from the point is closest to `angle`, within
// half_angle; its distance goes to `distance` (may be null). -1 when none.
int map_event_pool_find_target_in_cone(const VECTOR* from, int angle, int range, int half_angle, int* distance);
// Box and planar distance from the event to (x, z), or -1 beyond range.
int map_event_distance_to_point(const GvMapEvent* event, int x, int z, int range);
// The circle-button interaction at the eye: people first, else the objects at the probe point,
// then the floor's action script. A chest tilts the view while it opens.
void map_interaction_dispatch(const VECTOR* eye, SVECTOR* view);
// Talking to an event: the special characters' exchanges, else its current page (starting the
// page countdown).
void map_event_interact(GvMapEvent* event);
// Raises the event's phase by `step` per drawn frame up to `target_phase`.
void map_event_advance_animation_blocking(GvMapEvent* event, int target_phase, int step);

void map_events_reset_module_state();
