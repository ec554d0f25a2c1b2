// Spells, projectiles, bursts, trap blades and visual flourishes: the pool of 48 effect records
// in `effect_state`, beside the magic table. A free entry has type 255. Constructors take the
// first free entry and return null when the pool is full (the caller goes on without it).
// effect_pool_update runs every live entry once per tick. Main thread only.
#pragma once

#include <cstdint>

#include "codecs/game_tables.h"
#include "game/fixed_math.h"
#include "game/player.h"

struct GvAnimationCacheRecord;

inline constexpr int kEffectPoolSize = 48;
inline constexpr uint8_t kEffectFree = 255;

using GvEffectType = uint8_t;

enum : GvEffectType {
    effect_type_scripted = 3,
    effect_type_player_projectile = 17,
    effect_type_player_ground = 19,
    effect_type_hostile = 35,
    effect_type_scripted_hidden = 240,
};

// Kinds with behaviour of their own beyond the spells 0..8.
inline constexpr uint8_t kEffectKindFloorDeformation = 52;

struct GvEffectRecord {
    GvEffectType type;   // 255 free
    uint8_t kind;        // GvEffectKind
    uint8_t visual_base;
    uint8_t visual;      // 255 nothing drawn
    uint8_t clip;        // 255 drawn as a sprite
    uint32_t voice;      // sound voice started by the effect, 0 none
    uint8_t multiplier;
    uint8_t counter;
    int16_t phase;
    VECTOR position;
    SVECTOR rotation;    // pitch, yaw, roll
    int16_t scale[3];
    SVECTOR velocity;
    GvAnimationCacheRecord* animation;
    int16_t param_a;
    uint16_t param_b;
};

struct GvEffectState {
    GvMagicTable magic;
    GvEffectRecord pool[kEffectPoolSize];
    GvEffectRecord* current;
    const GvMagicRecord* current_magic;
};

extern GvEffectState effect_state;

// The constructor's extra values (the overloads of the other argument records fill these).
struct EffectArguments {
    const SVECTOR* angles = nullptr;
    uint32_t sound = 0;
    int16_t role = 0;
    uint8_t target = 0;
    int16_t duration = 0;
    int16_t splits = 0;
    int16_t size = 0;
    uint8_t parent = 0;
};

// Every entry free (at each floor load).
void effect_pool_reset();
GvEffectRecord* effect_pool_find_free();
void effect_pool_set_current(GvEffectRecord* record);
void effect_pool_update();
// Null when the pool is full.
GvEffectRecord* effect_pool_construct(uint8_t multiplier, GvEffectType type, uint8_t kind, const VECTOR* position,
                                      const SVECTOR* direction, const EffectArguments& arguments = {});
// Frees a record its creator owns (the shimmer, effect-linked objects).
void effect_pool_free(GvEffectRecord* record);
int effect_pool_index(const GvEffectRecord* record);
// (magic_load_records is declared in game/game_tables.h.)

// The map test of effects: 0 free; 1 wall, floor, ceiling or outside the map; 10 a hit of an
// effect that cannot hit creatures; otherwise the world query's creature result (8 the player,
// (index << 16) | 5 an actor). Creatures are tested with the effect's own point (height 0):
// within the radius in plan and between a creature's feet and the top of its height.
int32_t effect_map_collision(const VECTOR* position, int radius);
// The player's magic for the player's effect types (bit 0x10), else 5.
int effect_magic_power(const GvEffectRecord* record);
// Row `index` of floor_deform_segments, or null past the last row.
const uint8_t* effect_floor_deform_segment(int index);
// Kind 52: raises the segments first .. first + count - 1 one cell after another, holds them
// for hold_ticks and lowers them again. Null when the pool is full.
GvEffectRecord* effect_pool_spawn_floor_deformation(int first_segment, int segment_count, int step, int spread,
                                                    int rise_ticks, int hold_ticks);
// Redraws one segment's cells: the first at b, each next one at b + c (clamped 0..4096 of the
// way from the row's low to its high height).
void effect_floor_deform_line(int segment, int b, int c);

// The orb's burst: its sound, the impact state and the impact effect on the floor below it.
void effect_begin_lightning_impact(GvEffectRecord& e);
GvEffectRecord* effect_spawn_ground_trail(const GvEffectRecord& wave, int turn, int distance);
GvEffectRecord* effect_spawn_ground_branch(const GvEffectRecord& eruption, int offset, int role);
// Adds (random >> 8) - 64 to each of x, y and z.
void effect_scatter_triple(SVECTOR& v);
void effect_update_swinging_hazard(GvEffectRecord& e);
void effect_update_orbiting_projectile(GvEffectRecord& e);

// The selected spell's effect, after its MP is paid (kinds 4 to 8; others create nothing).
void magic_cast();
// A spell cast from the magic menu (0 heal, 1 cure, 2 fire defense, 3 restore): false and
// nothing done when mp is below its cost; other kinds do nothing but are paid for.
bool magic_cast_from_menu(GvEffectKind kind);

// Effect tables restored by the module resets.
extern uint8_t floor_deform_segments[5][7];
extern SVECTOR effect_swing_probe_offsets[2];
extern int16_t map_cell_height_records[7][4];

void effect_pool_reset_module_state();
void effect_map_collision_reset_module_state();
void effect_update_reset_module_state();
void effect_dispatch_reset_module_state();
