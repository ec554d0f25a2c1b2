// Frames saved by the program's capture hook (GV_CAPTURE): a 24-bit bottom-up BMP of the
// 960 x 720 window, read in game pixels (3 x 3 window pixels each), with colour comparisons.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/processes.h"

namespace test_support {

struct Capture {
    std::string bytes;
    int width = 0, height = 0;
    bool valid() const { return width == 960 && height == 720; }
    void rgb(int x, int y, int out[3]) const
    {
        const int stride = (width * 3 + 3) & ~3;
        const size_t at = 54 + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
        for (int c = 0; c < 3; ++c)
            out[2 - c] = uint8_t(bytes[at + size_t(c)]);
    }
    // The colour at game pixel (gx, gy), sampled at the middle of its 3 x 3 block.
    std::array<int, 3> at(int gx, int gy) const
    {
        std::array<int, 3> c{};
        rgb(gx * 3 + 1, gy * 3 + 1, c.data());
        return c;
    }
};

inline Capture capture_read(const std::filesystem::path& bmp)
{
    Capture c;
    c.bytes = read_file(bmp);
    if (c.bytes.size() >= 54) {
        c.width = int(uint8_t(c.bytes[18]) | uint8_t(c.bytes[19]) << 8);
        c.height = int(uint8_t(c.bytes[22]) | uint8_t(c.bytes[23]) << 8);
    }
    if (c.bytes.size() < 54 + size_t(c.height) * size_t((c.width * 3 + 3) & ~3))
        c.width = c.height = 0;
    return c;
}

inline bool colour_near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 12)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// How many game pixels from x0 on along row y have the colour.
inline int run_length(const Capture& c, int x0, int y, const std::array<int, 3>& colour)
{
    int n = 0;
    while (x0 + n < 320 && colour_near(c.at(x0 + n, y), colour))
        ++n;
    return n;
}

} // namespace test_support
