// The game's models: TMD slots (the few models a floor or cutscene registers directly), the
// registry of 48 numbered model assets with their decoded vertex animation, and the
// bounds-checked reader every drawing path uses on a model held in place in the resource arena.
// Any violation of a model's bounds ends the program through gv::host_fail with a fixed
// message; nothing is copied or repaired. Main thread only.
// `model_runtime` holds the game's slots, registry, animations, animation cache and the shared
// animated-vertex array; `model_assets_reset_module_state` empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/animation.h"
#include "codecs/tmd.h"
#include "game/fixed_math.h"
#include "game/memory_arena.h"

struct GvScreenVertex; // one projected vertex, owned by the projection code

inline constexpr uint32_t kTmdGameSlots = 8;
inline constexpr uint32_t kTmdCutsceneSlots = 2;
inline constexpr uint32_t kModelAssetSlots = 48;
inline constexpr uint32_t kAnimationCacheRecords = 12;
inline constexpr uint32_t kAnimatedVertexCapacity = 1000;

// Registry slots with a fixed use.
inline constexpr uint32_t kModelAssetWeapon = 20;
inline constexpr uint32_t kModelAssetCommon = 21;

using GvTmdSlot = uint32_t;

struct GvTmdContext {
    GvTmdView slots[kTmdGameSlots];         // null data = unregistered
    uint32_t slot_count = kTmdGameSlots;    // 8 for the game, 2 for the opening and ending
    GvTmdView current;                      // the selected model
    const SVECTOR* vertices = nullptr;      // current vertex array read by projection
    GvScreenVertex* projected = nullptr;    // the projected-vertex array
};

// One posed animation instance. `owner` is the address of the instance's record pointer,
// cleared when the record is released.
struct GvAnimationCacheRecord {
    int16_t state = 0;        // 0 free, 1 stale, 2 used this frame
    int16_t asset = -1;       // registry slot
    uint8_t clip = 255;       // 255 = no pose cached
    int16_t keyframe = -1;    // cached keyframe index within the clip
    uint16_t blend_morph = 0; // morph blended over the cached keyframe
    std::vector<SVECTOR> base_pose;
    GvAnimationCacheRecord** owner = nullptr;
};

struct GvModelRuntime {
    GvTmdContext tmd;
    GvTmdView assets[kModelAssetSlots];
    GvAnimationData animations[kModelAssetSlots];
    GvAnimationCacheRecord animation_cache[kAnimationCacheRecords];
    SVECTOR animated_vertices[kAnimatedVertexCapacity];
};

extern GvModelRuntime model_runtime;

// Restores `model_runtime` to its state at program start (nothing registered, no animations).
void model_assets_reset_module_state();

// TMD reader.
GvTmdView tmd_resource_view(const void* data, size_t size);
void tmd_register(GvTmdContext& context, GvTmdSlot slot, const void* data, size_t size);
void tmd_select(GvTmdContext& context, GvTmdSlot slot);
const GvTmdObject* tmd_get_object(const GvTmdContext& context, uint32_t index);
GvTmdObject tmd_read_object(const GvTmdContext& context, uint32_t index);
void tmd_select_object_vertices(GvTmdContext& context, uint32_t index);
void tmd_set_current_vertices(GvTmdContext& context, const SVECTOR* vertices);
GvTmdBytes tmd_normal_bytes(const GvTmdContext& context, const GvTmdObject& object);
SVECTOR tmd_read_normal(GvTmdBytes normals, uint32_t index);
GvTmdPrimitiveStream tmd_primitive_stream(const GvTmdContext& context, const GvTmdObject& object);
GvTmdPacket tmd_next_packet(GvTmdPrimitiveStream& stream);
GvTmdFace tmd_decode_face(const GvTmdPacket& packet, uint32_t projected_count);
// Drops a model the item menus loaded into the arena's newest allocation and registered in `slot`.
void tmd_release_last_allocation(GvTmdContext& context, GvMemoryArena& arena, GvTmdSlot slot);

// Asset registry (on model_runtime.tmd).
void asset_registry_set(uint32_t slot, const void* data, size_t available);
void asset_registry_load_tmd_archive(uint32_t first_slot, const void* data, size_t length);
void asset_registry_select(uint32_t slot);
