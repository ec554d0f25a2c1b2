// Texture pages: the 256 x 256 texel windows of video memory that faces sample, with a palette
// (CLUT) taken from another place in it. `gv::texture_decode` turns one page to RGBA the way the
// console's texture unit reads it: black without the semi-transparency bit is transparent
// (alpha 0), any colour with it is semi-transparent (alpha 128), the rest opaque.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/image.h"

namespace gv {

// The key of a texture page.
struct TextureSource {
    uint16_t page_x = 0; // left edge in video memory, in 16-bit words (below 1024)
    uint16_t page_y = 0; // top row (below 512)
    uint16_t clut_x = 0; // palette's left edge (below 1024); 0 for 16-bit pages
    uint16_t clut_y = 0; // palette's row (below 512); 0 for 16-bit pages
    uint8_t mode = 0;    // 0 = 4-bit indexed, 1 = 8-bit indexed, 2 = 16-bit direct

    friend bool operator==(const TextureSource&, const TextureSource&) = default;
};

inline constexpr uint32_t kTexturePageSize = 256;

// Decodes the page named by `source` from `vram` (row-major 1024 x 512 words) into a
// 256 x 256 RGBA image. False for a short or missing video memory, a mode of 3 or above, a
// position outside video memory, or when the image cannot be allocated.
bool texture_decode(Image& out, const TextureSource& source, const uint16_t* vram, size_t word_count);

} // namespace gv
