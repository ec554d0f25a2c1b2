// Spells, projectiles, bursts, trap blades and visual flourishes: the pool of 48 effect records
// in `effect_state`, beside the magic table. A free entry has type 255. Constructors take the
// first free entry and return null when the pool is full (the caller goes on without it).
// effect_pool_update runs every live entry once per tick. Main thread only.
#pragma once

#include <cstdint>

#include "codecs/game_tables.h"
#include "game/fixed_math.h"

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

// Effect tables restored by the module resets.
extern uint8_t floor_deform_segments[5][7];
extern SVECTOR effect_swing_probe_offsets[2];
extern int16_t map_cell_height_records[7][4];

void effect_pool_reset_module_state();
void effect_map_collision_reset_module_state();
void effect_update_reset_module_state();
void effect_dispatch_reset_module_state();
