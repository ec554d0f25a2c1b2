/*
 * Turns one 256 x 256 texture page of a video-memory snapshot into an RGBA image. `texture_decode`
 * answers bad arguments and allocation failure with false instead of throwing, converts the
 * palette once with `texel_from_word`, then reads every texel, with positions wrapping around
 * video memory's width and height.
 */
#include "codecs/texture_decode.h"

#include <array>
#include <cstring>
#include <new>

#include "codecs/tim.h"

namespace gv {
namespace {

// A colour word as the texture unit samples it, packed as the four RGBA bytes in memory order.
std::array<uint8_t, 4> texel_from_word(uint16_t word)
{
    // Any word with bit 15 set, even 0x8000 which is black, gets alpha 128; only the all-zero word
    // is transparent.
    uint8_t alpha = word == 0 ? 0 : (word & 0x8000) ? 128 : 255;
    return {gv_tim_channel(word & 31), gv_tim_channel((word >> 5) & 31), gv_tim_channel((word >> 10) & 31), alpha};
}

} // namespace

bool texture_decode(Image& out, const TextureSource& source, const uint16_t* vram, size_t word_count)
{
    if (!vram || word_count < kGvVramWords || source.mode >= 3 || source.page_x >= kGvVramWidth
        || source.clut_x >= kGvVramWidth || source.page_y >= kGvVramHeight || source.clut_y >= kGvVramHeight)
        return false;
    try {
        out.pixels.resize(size_t(kTexturePageSize) * kTexturePageSize * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.width = kTexturePageSize;
    out.height = kTexturePageSize;

    // The palette row is the same for the whole page: convert its colours once.
    std::array<std::array<uint8_t, 4>, 256> palette{};
    if (source.mode < 2) {
        const uint16_t* clut = vram + size_t(source.clut_y) * kGvVramWidth;
        uint32_t colours = source.mode == 0 ? 16 : 256;
        // Palette reads wrap at the right edge: a 16-colour palette at x 1020 takes words
        // 1020..1023, then 0..11.
        for (uint32_t i = 0; i < colours; ++i)
            palette[i] = texel_from_word(clut[(source.clut_x + i) % kGvVramWidth]);
    }

    uint8_t* dst = out.pixels.data();
    for (uint32_t i = 0; i < kTexturePageSize; ++i) {
        const uint16_t* row = vram + size_t((source.page_y + i) % kGvVramHeight) * kGvVramWidth;
        for (uint32_t j = 0; j < kTexturePageSize; ++j, dst += 4) {
            std::array<uint8_t, 4> texel;
            if (source.mode == 0) {
                uint16_t word = row[(source.page_x + j / 4) % kGvVramWidth];
                // Four texels per word, lowest nibble first: texel 5 is bits 4..7 of the page's
                // second word.
                texel = palette[(word >> (4 * (j % 4))) & 15];
            } else if (source.mode == 1) {
                uint16_t word = row[(source.page_x + j / 2) % kGvVramWidth];
                // Two texels per word, low byte first.
                texel = palette[(word >> (8 * (j % 2))) & 255];
            } else {
                texel = texel_from_word(row[(source.page_x + j) % kGvVramWidth]);
            }
            std::memcpy(dst, texel.data(), 4);
        }
    }
    return true;
}

} // namespace gv
