// Model assets: one TMD model with optional vertex animation (clips of keyframes, each a list
// of morphs that move a run of the model's vertices). `gv_asset_info` reads an asset header;
// `gv_animation_decode` turns an asset's animation tables into flat arrays the game can pose
// from without touching the file again. Both check every read against the input and return 0
// or a `gv::codec::Error` code (2 malformed or truncated), printing the failure.
// Allocation failures of `gv_animation_decode` are not decoder errors: they leave it as
// std::bad_alloc or std::length_error, for the caller to report. Its sizes are bounded by the
// asset's size, so a small asset cannot ask for much memory.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/codec.h"

inline constexpr uint32_t kGvAssetHeaderBytes = 20;
inline constexpr uint32_t kGvAssetMaxClips = 256;

struct GvAssetInfo {
    uint32_t size = 0;         // total bytes of the asset
    uint32_t model_offset = 0; // the TMD runs from here to the end of the asset
    uint32_t clip_count = 0;   // 0 = not animated
};

struct GvAnimationClipData {
    uint64_t first_keyframe = 0;
    uint64_t keyframe_count = 0;
};

struct GvAnimationKeyframe {
    uint16_t reverse = 0;     // non-zero: the blend runs from full weight down
    uint16_t duration = 0;    // ticks
    uint16_t blend_morph = 0; // morph blended in over the keyframe
    uint64_t first_morph = 0; // into morph_numbers
    uint64_t morph_count = 0;
};

struct GvAnimationMorph {
    uint32_t first_vertex = 0;
    uint64_t first_delta = 0; // into deltas
    uint64_t delta_count = 0;
};

struct GvAnimationDelta {
    int16_t dx = 0;
    int16_t dy = 0;
    int16_t dz = 0;
};

struct GvAnimationData {
    std::vector<GvAnimationClipData> clips;     // in clip-table order
    std::vector<GvAnimationKeyframe> keyframes; // every clip's keyframes, clip after clip
    std::vector<GvAnimationMorph> morphs;       // by morph number; unused numbers are zero entries
    std::vector<uint16_t> morph_numbers;        // the keyframes' morph lists, concatenated
    std::vector<GvAnimationDelta> deltas;       // every used morph's deltas
    uint32_t vertex_count = 0;                  // model vertices when animated, else 0
};

// Reads and validates the 20-byte asset header at the start of `data`.
// "invalid asset header" unless 20 <= size <= data size, 20 <= model offset <= size and
// clip count <= 256.
int gv_asset_info(gv::codec::Bytes data, GvAssetInfo* info);

// Decodes the animation of the asset at the start of `data` for a model of `vertex_count`
// vertices. `out` is replaced only on success.
int gv_animation_decode(gv::codec::Bytes data, uint32_t vertex_count, GvAnimationData* out);
