// The floor's monsters: the 12 actor definitions loaded with each floor and the pool of 128
// actors placed from the floor's actor placement list. `actor_state` is one global record;
// the pool is a fixed array whose free entries carry 255 in `kind`. Each tick
// actor_pool_update wakes dormant actors near the player; the collision query asks
// actor_pool_find_overlap for an actor at a point. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/game_tables.h"
#include "game/audio.h"
#include "game/fixed_math.h"
#include "game/resource_chunks.h"

struct GvAnimationCacheRecord;

// Three signed 16-bit values (x, y, z angles).
using GvVec3s = GvEulerAngles;

inline constexpr int kActorPoolSize = 128;
inline constexpr int kActorDefinitionCount = 12;
inline constexpr uint8_t kActorFree = 255;

enum : uint8_t {
    actor_state_dormant = 0,
    actor_state_active = 1,
    actor_state_waiting = 2, // waits for the player to go away
    actor_state_defeated = 3,
};

// GvActorAction values.
enum : uint8_t {
    actor_action_idle = 0,
    actor_action_wander = 1,
    actor_action_approach = 2,
    actor_action_back_away = 3,
    actor_action_melee = 4,
    actor_action_hurt = 5,
    actor_action_dying = 6,
    actor_action_leap = 16,
    actor_action_lunge = 17,
    actor_action_float = 18,
    actor_action_effect_0 = 19, // 20 and 21: effect slots 1 and 2
    actor_action_flurry = 22,
    actor_action_rise = 32,
    actor_action_return_home = 33,
    actor_action_dead = 127,
    actor_action_none = 255,
};

// One definition as stored in the floor file (152 bytes).
struct GvActorDefinition {
    uint8_t engage_range;        // 0x00: in units of 256
    uint8_t model;               // 0x01: low nibble asset slot, high nibble retexture entry
    uint8_t melee_chance;        // 0x02
    uint8_t status_flag;         // 0x03
    uint8_t status_chance;       // 0x04
    uint8_t effect_codes[3];     // 0x05: of actions 19, 20, 21
    uint8_t effect_chances[3];   // 0x08
    uint8_t drop_item;           // 0x0B: kinds 0 and 2; 99 or 255 none
    uint8_t drop_chance;         // 0x0C
    uint8_t walk_speed;          // 0x0D
    uint8_t idle_clip;           // 0x0E: 255 cannot idle
    uint8_t walk_clip;           // 0x0F: 255 cannot walk
    uint8_t melee_clip;          // 0x10
    uint8_t hurt_clip;           // 0x11
    uint8_t death_clip;          // 0x12
    uint8_t leap_clip;           // 0x13
    uint8_t lunge_clip;          // 0x14
    uint8_t float_clip;          // 0x15
    uint8_t effect_clips[3];     // 0x16
    uint8_t flurry_clip;         // 0x19
    uint8_t unused_1a[4];        // 0x1A
    uint8_t turn_rate;           // 0x1E
    SoundRef attack_sound;       // 0x1F
    SoundRef hurt_sound;         // 0x22
    SoundRef death_sound;        // 0x25
    uint8_t effect_origins[12];  // 0x28: effect launch origins (x, y, z per slot)
    int16_t leap_chance;         // 0x34: actions 16 and 17
    int16_t leap_reach;          // 0x36
    uint8_t unused_38[2];        // 0x38
    int16_t idle_step;           // 0x3A
    int16_t walk_step;           // 0x3C
    int16_t melee_step;          // 0x3E
    int16_t hurt_step;           // 0x40
    int16_t death_step;          // 0x42
    uint8_t unused_44[2];        // 0x44
    int16_t lunge_step;          // 0x46
    int16_t float_step;          // 0x48
    int16_t effect_steps[3];     // 0x4A
    int16_t flurry_step;         // 0x50
    uint8_t unused_52[12];       // 0x52
    int16_t sound_phases[5];     // 0x5E: of actions 4, 5, 6, 16, 17
    uint8_t unused_68[2];        // 0x68
    int16_t effect_phases[3];    // 0x6A
    int16_t flurry_sound_phase;  // 0x70
    uint8_t unused_72[8];        // 0x72
    int16_t collision_radius;    // 0x7A
    int16_t height;              // 0x7C
    int16_t melee_reach;         // 0x7E
    uint16_t max_hp;             // 0x80
    uint8_t effect_multiplier;   // 0x82
    uint8_t unused_83;           // 0x83
    uint16_t experience;         // 0x84
    uint16_t attack[3];          // 0x86: cutting, striking, piercing
    uint16_t defense[5];         // 0x8C: cutting, striking, piercing, holy, fire
    uint16_t gold;               // 0x96
};
static_assert(offsetof(GvActorDefinition, walk_speed) == 0x0D && offsetof(GvActorDefinition, flurry_clip) == 0x19);
static_assert(offsetof(GvActorDefinition, turn_rate) == 30 && offsetof(GvActorDefinition, death_sound) == 37);
static_assert(offsetof(GvActorDefinition, leap_chance) == 52 && offsetof(GvActorDefinition, idle_step) == 58);
static_assert(offsetof(GvActorDefinition, lunge_step) == 70 && offsetof(GvActorDefinition, flurry_step) == 80);
static_assert(offsetof(GvActorDefinition, sound_phases) == 94 && offsetof(GvActorDefinition, effect_phases) == 106);
static_assert(offsetof(GvActorDefinition, flurry_sound_phase) == 112);
static_assert(offsetof(GvActorDefinition, collision_radius) == 122 && offsetof(GvActorDefinition, max_hp) == 128);
static_assert(offsetof(GvActorDefinition, effect_multiplier) == 130 && offsetof(GvActorDefinition, experience) == 132);
static_assert(offsetof(GvActorDefinition, attack) == 134 && offsetof(GvActorDefinition, defense) == 140);
static_assert(offsetof(GvActorDefinition, gold) == 150 && sizeof(GvActorDefinition) == 152);

struct GvActorDefinitionTable {
    GvActorDefinition definitions[kActorDefinitionCount];
};
static_assert(sizeof(GvActorDefinitionTable) == kGvActorDefinitionTableBytes);

struct GvActor {
    uint8_t kind;            // behaviour kind 0..3; 255 free
    uint8_t definition;
    uint8_t flag;
    uint8_t facing;          // quarter turns
    uint8_t home_row, home_column; // 255, 255 for spawned actors
    uint8_t state;
    uint8_t spawn_chance;
    uint8_t action;
    uint8_t drop_item;       // kinds 1 and 3; 99 none
    uint8_t clip;
    uint8_t vertical_mode;
    int16_t home_z_offset, home_x_offset;
    uint16_t phase;
    int16_t hp;
    int16_t cell_column, cell_row;
    VECTOR position;         // feet
    GvEulerAngles rotation;  // x angle, yaw, z angle
    GvAnimationCacheRecord* animation;
    uint8_t timer;
    uint8_t blocked;
    uint16_t heading;
    int16_t phase_step;
    int16_t vertical_speed;
    int16_t velocity_x, velocity_z, velocity_y;
};

struct GvActorState {
    GvActorDefinitionTable definitions;
    GvActor pool[kActorPoolSize];
    VECTOR player_position;
    SVECTOR player_rotation;
    GvActor* current;
    GvActorDefinition* current_definition;
    GvActor* homing_target; // the actor the player's magic homes on
};

extern GvActorState actor_state;

// Rows of five: far range, chance beyond it, near range, chance between, chance inside.
extern int16_t actor_action_profiles[25][5];
extern SoundRef boss_death_loop_sound;
extern SoundRef boss_death_phase_sounds[3];

void actor_pool_update();
// Effect types of damage sources: the high nibble 0x10 is the player (its swing is 16).
inline constexpr uint8_t kActorDamageSourceSwing = 16;
inline constexpr int kActorNoHeight = 0xFFFF;

enum : uint8_t {
    actor_vertical_none = 0,
    actor_vertical_climb = 1,
    actor_vertical_step_down = 2,
    actor_vertical_fall = 3,
    actor_vertical_leap = 4,
};

// Either may be null: the old value is kept.
void actor_set_player_transform(const VECTOR* position, const SVECTOR* rotation);

// Every entry free, no current actor, no homing target.
void actor_pool_clear();
// Loads the placement chunk (fails with "Invalid actor placements."); actors start dormant.
void actor_pool_load_placements(GvResourceChunk chunk);
// Copies the 1824-byte table.
void actor_definitions_load(const GvActorDefinitionTable* table);

// Places actor `index` at its home point and makes it active. A spawned actor has no home:
// its entry is freed instead.
void actor_initialize_slot(int index);
// A new actor of `definition` in the first free entry (none free: nothing happens), kind 0, no
// home, approaching the player at once; rotation is optional. Returns the index or -1.
int actor_pool_spawn(int definition, const VECTOR* position, const GvVec3s* rotation);
void actor_pool_begin_death_by_definition(int definition);
// Pool index of the actor placed at the cell, or -1.
int actor_pool_find_at_tile(int column, int row);
// The first active actor (not dying, not dead, not current) overlapping the point, or -1.
// y of 0xFFFF skips the height test.
int actor_pool_find_overlap(int x, int y, int z, int radius, int height);

// Among active actors within `range` of the point, the one whose bearing from it (in the
// player's yaw convention) is closest to `angle` and within half_angle; its distance goes to
// distance_out (0 when none).
GvActor* actor_pool_find_target_in_cone(const VECTOR* point, int angle, int range, int half_angle,
                                        int* distance_out);
// Planar distance from the actor to the point within range, or -1; with y not 0xFFFF the
// vertical spans (the actor's and `height` around y) must overlap.
int actor_distance_to_point(const GvActor* actor, int x, int y, int z, int range, int actor_height, int height);

// max(attack + power / 5 - defense, 0) + (attack + power / 5)^2 / (2 max(defense, 1)); 0 when
// attack is 0.
int combat_calculate_damage_component(int power, int attack, int defense);
// One hit on actor `index` (see actor_damage.cpp for the rules); the player's hits train
// and, on a kill, give the definition's experience.
void actor_apply_damage(int index, int power, int cutting, int striking, int piercing, int holy, int fire,
                        int multiplier, uint8_t source);
// Damage to every active actor around the centre, falling off linearly to the rim (falloff is
// the scale kept at the rim, 4096 = none); the current actor is spared.
void actor_pool_apply_radial_damage(const VECTOR* centre, int radius, int falloff, int power, int cutting,
                                    int striking, int piercing, int holy, int fire, int multiplier,
                                    uint8_t source);

const GvActorDefinition& actor_definition(const GvActor& actor);

void actor_reset_module_state();
void actor_pool_reset_module_state();
