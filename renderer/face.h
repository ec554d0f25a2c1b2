// Screen-space faces as the game hands them to the host and the host to the renderer: one
// `gv::DrawFace` per console polygon in the 320 x 240 frame, with its texture page and blend
// state, ordering depth and, for world geometry, the view-space position of every vertex.
// Plain records only; no GL or platform types, so game code may include this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gv {

// Semi-transparency as the console's four modes plus one; 0 = none given (opaque).
enum BlendMode : uint8_t {
    blend_none = 0,
    blend_average = 1,  // half background + half face
    blend_add = 2,      // background + face
    blend_subtract = 3, // background - face
    blend_quarter = 4,  // background + quarter face
};

// One vertex in the renderer's layout: 12 floats, uploaded to GL as they are.
struct FaceVertex {
    float x, y;                     // screen position in the 320 x 240 frame
    float u, v;                     // texel / 256
    float r, g, b, a;               // colour: 1.0 = 255 untextured, 128 textured
    float w;                        // view depth for perspective texturing; 0 = affine
    float view_x, view_y, view_z;   // view-space position; all 0 = none
};
static_assert(sizeof(FaceVertex) == 48);
static_assert(offsetof(FaceVertex, u) == 8 && offsetof(FaceVertex, r) == 16);
static_assert(offsetof(FaceVertex, w) == 32 && offsetof(FaceVertex, view_x) == 36);

// Texture and blending of a face; page_x..mode form the texture page key of the store.
struct FaceMaterial {
    uint8_t textured;
    uint16_t page_x;
    uint16_t page_y;
    uint16_t clut_x;
    uint16_t clut_y;
    uint8_t mode;  // 0 = 4-bit palette, 1 = 8-bit palette, 2 = 15-bit direct
    uint8_t blend; // BlendMode
    uint8_t raw;   // 1 = texture drawn without colour modulation
};

struct DrawFace {
    FaceVertex vertices[4]; // a quad is 0-1 along one edge, 2-3 along the opposite one
    uint8_t count;          // 3 or 4
    FaceMaterial material;
    uint8_t semi_transparent;
    int32_t depth;          // ordering depth 0..16383, larger = farther
    uint8_t shaded;         // per-vertex (Gouraud) colours
    uint8_t casts_shadow;
    uint16_t entity_tag;
};

// How a frame's target is prepared: kept or cleared to a colour, the blend mode before the
// first textured face, and the clip rectangle in the 320 x 240 frame.
struct FrameStyle {
    uint8_t keep = 0;
    uint8_t default_blend = blend_average;
    float clear_r = 0.f, clear_g = 0.f, clear_b = 0.f;
    int32_t clip_x = 0, clip_y = 0, clip_w = 320, clip_h = 240;
};

struct FaceList {
    const DrawFace* faces = nullptr;
    size_t count = 0;
    FrameStyle style;
};

// A dynamic light in the frame's camera space, as the renderer's lighting passes take it.
// Slots without a light hold near_exclusion 260; a negative value means no shadow map.
struct RenderLight {
    float x = 0.f, y = 0.f, z = 0.f;
    float radius = 0.f;
    float r = 0.f, g = 0.f, b = 0.f;
    float near_exclusion = 260.f;
};

inline constexpr int kRenderLightCapacity = 32;

} // namespace gv
