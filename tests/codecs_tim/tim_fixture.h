// Builds TIM bytes field by field from the format's tables: magic, flags, then blocks of
// {length, x, y, w, h, words}. An odd word count is padded with one zero word, as TIM files
// keep blocks a multiple of 4 bytes long; the length defaults to the padded block size and can
// be forced to describe broken files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tim_fixture {

inline void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

struct Block {
    int16_t x = 0;
    int16_t y = 0;
    int16_t w = 0;
    int16_t h = 0;
    std::vector<uint16_t> words;
    int64_t length = -1; // -1: the padded block size
};

inline size_t padded_words(const Block& b) { return (b.words.size() + 1) & ~size_t(1); }

inline void put_block(std::vector<uint8_t>& out, const Block& b)
{
    put32(out, b.length >= 0 ? uint32_t(b.length) : uint32_t(12 + 2 * padded_words(b)));
    put16(out, uint16_t(b.x));
    put16(out, uint16_t(b.y));
    put16(out, uint16_t(b.w));
    put16(out, uint16_t(b.h));
    for (uint16_t w : b.words)
        put16(out, w);
    if (b.words.size() % 2)
        put16(out, 0);
}

// One TIM of pixel mode `mode`; a CLUT block (and flag 8) only when `clut` is given.
inline std::vector<uint8_t> tim(uint32_t mode, const Block& image, const Block* clut = nullptr)
{
    std::vector<uint8_t> out;
    put32(out, 0x10);
    put32(out, mode | (clut ? 8u : 0u));
    if (clut)
        put_block(out, *clut);
    put_block(out, image);
    return out;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// w * h words all equal to `value`.
inline std::vector<uint16_t> fill(int w, int h, uint16_t value) { return std::vector<uint16_t>(size_t(w) * h, value); }

} // namespace tim_fixture
