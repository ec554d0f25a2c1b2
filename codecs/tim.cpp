/*
 * Parses TIM images, each a magic word, a flag word, an optional palette (CLUT) block and an image
 * block. `gv_tim_info` reports a TIM's size and positions, `gv_tim_rgba` converts one TIM to RGBA,
 * and `gv_tim_compose` copies a run of back-to-back TIMs into a video-memory buffer. All three
 * parse through `tim_read`, which reads blocks with `tim_read_block` and raises errors through
 * check and fail, turned into return codes by gv::codec::guard.
 */
#include "codecs/tim.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using gv::codec::Bytes;
using gv::codec::check;
using gv::codec::fail;
using gv::codec::le16;
using gv::codec::le32;
using gv::codec::slice;

// Each block starts with a 32-bit length covering its header, then x, y, width and height as
// signed 16-bit values.
constexpr uint64_t kBlockHeaderSize = 12;

// One block (CLUT or image): its rectangle in video memory and its w * h words of data.
struct TimBlock {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    Bytes words;
};

struct Tim {
    uint32_t flags = 0;
    uint32_t mode = 0;
    bool has_clut = false;
    TimBlock clut;
    TimBlock image;
    uint64_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

bool tim_starts_at(Bytes data, uint64_t offset)
{
    return offset <= data.size() && data.size() - offset >= 4 && le32(data.data() + offset) == kGvTimMagic;
}

uint64_t byte_count(int32_t w, int32_t h)
{
    uint64_t words = uint64_t(w) * uint64_t(h);
    check(words <= std::numeric_limits<uint64_t>::max() / 2, "byte count overflow");
    return words * 2;
}

// Reads the block at `start`; `*next` receives where the following block or TIM begins.
TimBlock tim_read_block(Bytes data, uint64_t start, uint64_t* next)
{
    Bytes header = slice(data, start, kBlockHeaderSize);
    uint32_t length = le32(header.data());
    check(length >= kBlockHeaderSize, "invalid TIM block size");
    // The length is rounded down to a multiple of 4 and the next block starts there: a length of
    // 46 gives 44, leaving 32 bytes after the header, enough for w 16 and h 1.
    uint64_t rounded = length & ~uint32_t(3);

    TimBlock block;
    // Sign-extended, so a stored 0xFFF0 gives -16; negative widths and heights are rejected below,
    // negative positions are not.
    block.x = int16_t(le16(header.data() + 4));
    block.y = int16_t(le16(header.data() + 6));
    block.w = int16_t(le16(header.data() + 8));
    block.h = int16_t(le16(header.data() + 10));
    check(block.w >= 0 && block.h >= 0, "invalid TIM rectangle");

    // The words must lie inside the block's own (rounded) length, which must lie inside the input.
    Bytes body = slice(data, start, rounded);
    block.words = slice(body, kBlockHeaderSize, byte_count(block.w, block.h));
    *next = start + rounded;
    return block;
}

// Parses the TIM at `offset`; code 1 when there is none.
Tim tim_read(Bytes data, uint64_t offset)
{
    if (!tim_starts_at(data, offset))
        fail(gv::codec::kNotThisFormat, "not a TIM image");

    Tim tim;
    tim.flags = le32(slice(data, offset + 4, 4).data());
    // Rejecting bit 2 and anything above bit 3 leaves the mode in 0..3 for the switch below.
    if (tim.flags > 15 || (tim.flags & 4) != 0)
        fail(gv::codec::kMalformed, "unsupported TIM mode");
    tim.mode = tim.flags & 7;
    tim.has_clut = (tim.flags & kGvTimHasClut) != 0;

    uint64_t cursor = offset + 8;
    if (tim.has_clut)
        tim.clut = tim_read_block(data, cursor, &cursor);
    tim.image = tim_read_block(data, cursor, &cursor);
    // The TIM's full length, header and blocks included, which `gv_tim_compose` adds to reach the
    // next TIM.
    tim.size = cursor - offset;
    check(tim.size < (uint64_t(1) << 32), "TIM size exceeds format limit");

    uint64_t w = uint64_t(tim.image.w);
    // Pixel width from the width in 16-bit words: four pixels per word at 4 bits, two at 8, one at
    // 16, and for the remaining mode three bytes per pixel, so 300 words give 200 pixels.
    switch (tim.mode) {
    case kGvTimMode4Bit: tim.width = uint32_t(w * 4); break;
    case kGvTimMode8Bit: tim.width = uint32_t(w * 2); break;
    case kGvTimMode16Bit: tim.width = uint32_t(w); break;
    default:
        check(w % 3 == 0, "invalid TIM dimensions");
        tim.width = uint32_t(w * 2 / 3);
        break;
    }
    tim.height = uint32_t(tim.image.h);
    check(tim.width != 0 && tim.height != 0, "empty TIM image");
    return tim;
}

void rgba_from_word(uint8_t* out, uint16_t word)
{
    out[0] = gv_tim_channel(word & 31);
    out[1] = gv_tim_channel((word >> 5) & 31);
    out[2] = gv_tim_channel((word >> 10) & 31);
    // Unlike texture pages, the semi-transparency bit is not kept: every non-zero word is opaque.
    out[3] = word == 0 ? 0 : 255;
}

void check_vram_rectangle(const TimBlock& block)
{
    // Positions are signed; negative ones wrap like the edges do when the block is copied.
    bool inside = block.x < int32_t(kGvVramWidth) && block.y < int32_t(kGvVramHeight)
        && block.w <= int32_t(kGvVramWidth) && block.h <= int32_t(kGvVramHeight);
    check(inside, "invalid texture rectangle");
}

// The non-negative remainder of a position in video memory.
uint32_t wrap_position(int32_t value, uint32_t size)
{
    // % truncates toward zero in C++, so -16 % 1024 is -16 and the correction gives 1008.
    int32_t r = value % int32_t(size);
    return uint32_t(r < 0 ? r + int32_t(size) : r);
}

// Copies a validated block; word (r, c) goes to ((y + r) mod 512, (x + c) mod 1024), so rows and
// columns past an edge, or before it for negative positions, wrap to the other side.
void copy_block(const TimBlock& block, uint16_t* vram)
{
    const uint8_t* src = block.words.data();
    uint32_t x = wrap_position(block.x, kGvVramWidth);
    uint32_t y = wrap_position(block.y, kGvVramHeight);
    uint32_t w = uint32_t(block.w);
    // Columns up to the right edge go first and the rest wrap to column 0: x 1000 with width 64
    // writes 24 words at 1000..1023 and 40 at 0..39.
    uint32_t first = std::min(w, kGvVramWidth - x);
    for (uint32_t r = 0; r < uint32_t(block.h); ++r) {
        uint16_t* row = vram + ((y + r) % kGvVramHeight) * kGvVramWidth;
        for (uint32_t c = 0; c < first; ++c, src += 2)
            row[x + c] = le16(src);
        for (uint32_t c = first; c < w; ++c, src += 2)
            row[c - first] = le16(src);
    }
}

} // namespace

int gv_tim_info(Bytes data, uint64_t offset, GvTimInfo* info)
{
    // Tested before the guard so a buffer without a TIM at `offset` returns kNotThisFormat
    // directly.
    if (!tim_starts_at(data, offset))
        return gv::codec::kNotThisFormat;
    return gv::codec::guard([&] {
        Tim tim = tim_read(data, offset);
        if (!info)
            fail(gv::codec::kOutputTooSmall, "codec output is full");
        *info = GvTimInfo{};
        info->flags = tim.mode | (tim.has_clut ? kGvTimHasClut : 0);
        info->width = tim.width;
        info->height = tim.height;
        info->size = uint32_t(tim.size);
        info->x = tim.image.x;
        info->y = tim.image.y;
        // The output was cleared first, so clut_x and clut_y stay zero for a TIM without a
        // palette.
        if (tim.has_clut) {
            info->clut_x = tim.clut.x;
            info->clut_y = tim.clut.y;
        }
    });
}

int gv_tim_rgba(Bytes data, uint64_t offset, uint32_t palette, std::span<uint8_t> rgba)
{
    if (!tim_starts_at(data, offset))
        return gv::codec::kNotThisFormat;
    return gv::codec::guard([&] {
        Tim tim = tim_read(data, offset);
        uint64_t pixels = uint64_t(tim.width) * tim.height;
        if (rgba.size() / 4 < pixels)
            fail(gv::codec::kOutputTooSmall, "codec output is full");

        Bytes colours;
        if (tim.mode == kGvTimMode4Bit || tim.mode == kGvTimMode8Bit) {
            check(tim.has_clut, "indexed TIM has no palette");
            uint64_t palette_bytes = tim.mode == kGvTimMode4Bit ? 32 : 512;
            // `palette` picks a row of the CLUT, 32 bytes for 4-bit and 512 for 8-bit, so palette
            // 2 of a 4-bit TIM uses bytes 64..95 of the CLUT words.
            colours = slice(tim.clut.words, uint64_t(palette) * palette_bytes, palette_bytes);
        }

        const uint8_t* src = tim.image.words.data();
        // Rows step by the block's width in words, not by the pixel width.
        uint64_t stride = uint64_t(tim.image.w) * 2;
        uint8_t* out = rgba.data();
        for (uint32_t y = 0; y < tim.height; ++y) {
            const uint8_t* row = src + y * stride;
            for (uint32_t x = 0; x < tim.width; ++x, out += 4) {
                switch (tim.mode) {
                case kGvTimMode4Bit: {
                    // The low nibble is the left pixel: x 3 reads the high nibble of byte 1.
                    uint32_t index = (row[x >> 1] >> ((x & 1) * 4)) & 15;
                    rgba_from_word(out, le16(colours.data() + index * 2));
                    break;
                }
                case kGvTimMode8Bit: rgba_from_word(out, le16(colours.data() + row[x] * 2)); break;
                case kGvTimMode16Bit: rgba_from_word(out, le16(row + x * 2)); break;
                default: {
                    // Bytes are copied as stored, three per pixel, into red, green and blue.
                    const uint8_t* p = row + uint64_t(x) * 3;
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                    out[3] = 255;
                    break;
                }
                }
            }
        }
    });
}

int gv_tim_compose(Bytes file, std::span<uint16_t> vram)
{
    return gv::codec::guard([&] {
        if (vram.size() < kGvVramWords)
            fail(gv::codec::kOutputTooSmall, "codec output is full");
        // TIMs must start at offset 0 and follow one another by their sizes; the scan stops at the
        // first offset without the magic.
        check(tim_starts_at(file, 0), "texture contains no TIM images");

        // Validate every TIM before the first write, so a bad file changes nothing.
        std::vector<Tim> tims;
        uint64_t offset = 0;
        while (tim_starts_at(file, offset)) {
            Tim tim = tim_read(file, offset);
            check(tim.mode != kGvTimMode24Bit, "unsupported texture format");
            if (tim.has_clut)
                check_vram_rectangle(tim.clut);
            check_vram_rectangle(tim.image);
            offset += tim.size;
            tims.push_back(tim);
        }

        // Each palette is written before its image, and later TIMs overwrite earlier ones where
        // rectangles overlap.
        for (const Tim& tim : tims) {
            if (tim.has_clut)
                copy_block(tim.clut, vram.data());
            copy_block(tim.image, vram.data());
        }
    });
}
