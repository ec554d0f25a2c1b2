// TIM images: the console's picture format, a pixel block plus an optional palette (CLUT)
// block, each placed at a rectangle of the 1024 x 512-word video memory. A TIM resource file is
// one or more TIMs back to back. The decoders check every read against the input and return 0
// or a `gv::codec::Error` code (1 not a TIM, 2 malformed or truncated, 3 output too small),
// printing the failure for codes other than 1. `gv_tim_compose` validates a whole file before
// it writes the first word, so a bad file leaves video memory untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/codec.h"

// Video memory of the console: 1024 columns by 512 rows of 16-bit words, row-major.
inline constexpr uint32_t kGvVramWidth = 1024;
inline constexpr uint32_t kGvVramHeight = 512;
inline constexpr uint32_t kGvVramWords = kGvVramWidth * kGvVramHeight;

inline constexpr uint32_t kGvTimMagic = 0x00000010;
inline constexpr uint32_t kGvTimHasClut = 8;

// Pixel modes, the low three bits of a TIM's flags.
enum : uint32_t {
    kGvTimMode4Bit = 0,
    kGvTimMode8Bit = 1,
    kGvTimMode16Bit = 2,
    kGvTimMode24Bit = 3,
};

struct GvTimInfo {
    uint32_t flags = 0;  // pixel mode, OR 8 when a CLUT block is present
    uint32_t width = 0;  // picture width in pixels
    uint32_t height = 0; // picture height in pixels
    uint32_t size = 0;   // byte size of the whole TIM
    int32_t x = 0;       // image block position in video memory
    int32_t y = 0;
    int32_t clut_x = 0; // CLUT block position; 0, 0 without a CLUT
    int32_t clut_y = 0;
};
static_assert(sizeof(GvTimInfo) == 32);

// Reads the header of the TIM at `offset`. Code 1 when the bytes there are not a TIM.
int gv_tim_info(gv::codec::Bytes data, uint64_t offset, GvTimInfo* info);

// Decodes the TIM at `offset` to RGBA (width * height * 4 bytes) with palette `palette` of its
// CLUT block for the indexed modes. Alpha is 0 for the colour word 0, else 255.
int gv_tim_rgba(gv::codec::Bytes data, uint64_t offset, uint32_t palette, std::span<uint8_t> rgba);

// Writes every TIM of a resource file into video memory (at least kGvVramWords words); blocks
// that cross the right or bottom edge wrap around. 24-bit TIMs are refused.
int gv_tim_compose(gv::codec::Bytes file, std::span<uint16_t> vram);

// Expands a 5-bit colour channel to 8 bits.
inline uint8_t gv_tim_channel(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
