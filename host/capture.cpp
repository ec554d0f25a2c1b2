// Frame capture for automated runs: GV_CAPTURE names a bitmap file, GV_CAPTURE_FRAME the
// presented frame to save (default 100); the program then shuts down with status 0.
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/frame_smoothing.h"
#include "host/host.h"

namespace gv {

namespace {

// Writes little-endian, as the bitmap headers require; put32 sends the low half first.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

bool write_bmp(const std::string& path, int width, int height, const uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || !rgba)
        return false;
    // Rows pad to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16.
    const uint32_t row_bytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t image_bytes = row_bytes * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(54 + image_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + image_bytes);
    put16(out, 0);
    put16(out, 0);
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height)); // positive: rows run bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, image_bytes);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    // Input rows are written in order; glReadPixels returns the bottom row first, which matches
    // the bottom-up layout.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            // Bitmaps store blue, green, red, so the RGBA bytes are reordered.
            out.push_back(row[x * 4 + 2]);
            out.push_back(row[x * 4 + 1]);
            out.push_back(row[x * 4 + 0]);
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < row_bytes; ++pad)
            out.push_back(0);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Fails when any byte was not written or closing failed; fclose is called in both cases.
    return std::fclose(file) == 0 && ok;
}

void capture_frame_if_requested(int width, int height)
{
    // Both variables are read once; without GV_CAPTURE nothing is counted or captured.
    static const char* path = std::getenv("GV_CAPTURE");
    static const long long frame = [] {
        const char* text = std::getenv("GV_CAPTURE_FRAME");
        return text ? std::atoll(text) : 100LL;
    }();
    static long long presented = 0;
    // Counts presented frames: with the default 100, the hundredth call captures; calls with a
    // zero size still count.
    if (!path || ++presented < frame || width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Some drivers return stale pixels unless pending rendering has finished.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (write_bmp(path, width, height, pixels.data())) {
        std::printf("[capture] saved %s (%dx%d)\n", path, width, height);
        std::fflush(stdout);
    }
    // Shutdown and exit 0 follow even when the bitmap could not be written; only the message is
    // skipped.
    host_shutdown();
    std::exit(0);
}

} // namespace gv
