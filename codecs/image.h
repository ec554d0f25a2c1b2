// An RGBA image as the renderer uploads it: width x height pixels of 4 bytes, row-major,
// top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace gv {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

} // namespace gv
