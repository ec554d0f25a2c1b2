// The floor's changeable furniture: doors, locks, chests, pillars, trap emitters, effect-linked
// objects and the items and gold dropped by monsters, in one pool of 190 entries in
// `map_object_state` (0-159 placed objects, 160-169 gold drops, 170-179 definition drops,
// 180-189 fixed drops). Doors write their open or closed edge into the collision grid. Copy
// regions copy a block of cells in all five map grids. Main thread only.
#pragma once

#include <cstdint>

#include "codecs/game_tables.h"
#include "game/audio.h"
#include "game/fixed_math.h"
#include "game/player.h"
#include "game/resource_chunks.h"

inline constexpr int kMapObjectPoolSize = 190;
inline constexpr int kMapObjectPlacedCount = 160;
inline constexpr int kMapObjectGoldFirst = 160;
inline constexpr int kMapObjectDefinitionDropFirst = 170;
inline constexpr int kMapObjectFixedDropFirst = 180;
inline constexpr int kMapObjectDropSlots = 10;
inline constexpr uint8_t kMapObjectEmpty = 255;
inline constexpr uint8_t kMapObjectGoldDefinition = 39;
inline constexpr uint8_t kMapLinkNone = 255;
inline constexpr int kMapCopyRegionCount = 5;
inline constexpr int kGameplaySoundCount = 13;

using GvMapObjectOperation = uint8_t;
using GvMapCopyRegionId = uint8_t;

enum : GvMapObjectOperation {
    map_object_op_swing_door = 0,
    map_object_op_slide_door = 2,
    map_object_op_region_door = 10,
    map_object_op_turning = 11,
    map_object_op_rising = 12,
    map_object_op_trap_emitter = 80,
    map_object_op_effect_linked = 81,
    map_object_op_effect_linked_b = 82,
    map_object_op_lift = 83,
    map_object_op_fall_item = 96,
    map_object_op_fall_spin = 97,
    map_object_op_bounce = 98,
    map_object_op_idle = 255,
};

// Drop sources: 0 an actor's own item (kinds 1, 3), 1 a definition's item (kinds 0, 2).
enum GvMapObjectDropSource : int { map_drop_fixed = 0, map_drop_definition = 1 };

// An object's link bytes: lock or trigger id, partner / effect / item / region id, then
// further data. The rules of a chest read bytes 1 to 4, so the record carries all eight.
struct GvMapObjectLink {
    uint8_t bytes[8];
};

struct GvMapObject {
    uint8_t definition; // also the object's model; 255 empty
    uint16_t cell_column, cell_row;
    VECTOR position;
    GvEulerAngles rotation; // x angle, yaw, z angle
    uint8_t link[8];
    int16_t vertical_speed;
    GvMapObjectOperation operation;
    int16_t counter;
};

struct GvMapObjectState {
    GvMapObjectDefinitionTable definitions;
    GvMapObject pool[kMapObjectPoolSize];
    uint16_t gold_serial;
    uint16_t definition_drop_serial;
    uint16_t fixed_drop_serial;
};

struct GvMapCopyRegion {
    uint8_t source_column, source_row, target_column, target_row, width, height;
};

extern GvMapObjectState map_object_state;
extern GvMapCopyRegion map_copy_regions[kMapCopyRegionCount];
extern SoundRef gameplay_sound_refs[kGameplaySoundCount];

// Every entry empty and the serial counters zero.
void map_object_pool_clear();
// Loads the placement chunk (fails with "Invalid map object placements.").
void map_object_pool_load(GvResourceChunk chunk);
void map_object_pool_update();
// (map_object_definitions_load is declared in game/game_tables.h.)

const GvMapObjectDefinition& map_object_definition(const GvMapObject& object);
GvMapObjectLink map_object_link(const GvMapObject& object);

void map_object_start_action_if_idle(GvMapObject* object, GvMapObjectOperation operation);
void map_object_pool_trigger_link(uint8_t id);
void map_object_pool_clear_link(uint8_t id);
void map_apply_copy_region(GvMapCopyRegionId id);
// Writes `value` (0 wall, 1 open) into the collision cells a door at `yaw` closes.
void map_object_mark_collision_edge(const GvMapObject* object, uint8_t value, int yaw);
// The world query at the point a closing door sweeps (class 0: 2000 beyond the hinge in the
// yaw's direction; class 2: its own place): radius 3000, no wall or object test. Any other
// class, or a swinging door at a yaw that is not a quarter turn, ends the program.
int32_t map_object_probe_door_closing(const GvMapObject* object, int yaw);
// With the carried-key setting on (and not in Classic mode), a lock of 53, 54, 60 or 74 whose
// key the player carries opens (link byte 0 becomes 255, sound 12); the key is kept. False when
// nothing opened.
bool map_unlock_with_carried_key(GvMapObject* object);
// Plays entry `sound` of gameplay_sound_refs heard from `at`.
void map_object_play_sound(int sound, const VECTOR* at, int volume);

// First non-empty entry with a collision radius near the point (box and planar), or -1.
int map_object_pool_find_near_point(int x, int z, int radius);
int map_object_distance_to_point(const GvMapObject* object, int x, int z, int range);
int map_object_pool_find_interaction_from(int start, int x, int z, int reach);

void map_object_spawn_drop(GvMapObjectDropSource source, GvObjectId item, const VECTOR* at, int height_offset);
void map_object_spawn_gold_drop(int amount, const VECTOR* at, int height_offset);
// The first empty entry of [first, first + count), else the one with the oldest serial.
int map_object_effect_pool_acquire(int first, int count, uint16_t serial);

void map_object_pool_reset_module_state();
void map_object_reset_module_state();
