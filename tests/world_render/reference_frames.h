// Recorded frames of the kit's first floor for picture comparisons across renderer changes: the
// texture file the faces use, the face list and the frame's reported lights, stored as they were
// made so that later changes of the kit do not move them. With every lighting and post-processing
// pass off, a stored list must still draw to the stored digest of its picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/face.h"

namespace reference_frames {

inline constexpr char kMagic[8] = {'G', 'V', 'F', 'R', 'A', 'M', 'E', '1'};

struct Frame {
    std::vector<uint8_t> tim;
    std::vector<gv::DrawFace> faces;
    std::vector<gv::RenderLight> lights;
};

inline const std::filesystem::path& folder()
{
    static const std::filesystem::path path = std::filesystem::path(GV_TEST_DATA_DIR) / "render_reference";
    return path;
}

// Format: magic, the record sizes (so a layout change is caught rather than misread), then the
// texture file, the faces and the lights, each as a 32-bit count and raw records.
inline bool frame_write(const std::filesystem::path& path, const Frame& frame)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    out.write(kMagic, sizeof kMagic);
    put32(uint32_t(sizeof(gv::DrawFace)));
    put32(uint32_t(sizeof(gv::RenderLight)));
    put32(uint32_t(frame.tim.size()));
    out.write(reinterpret_cast<const char*>(frame.tim.data()), std::streamsize(frame.tim.size()));
    put32(uint32_t(frame.faces.size()));
    out.write(reinterpret_cast<const char*>(frame.faces.data()), std::streamsize(frame.faces.size() * sizeof(gv::DrawFace)));
    put32(uint32_t(frame.lights.size()));
    out.write(reinterpret_cast<const char*>(frame.lights.data()),
              std::streamsize(frame.lights.size() * sizeof(gv::RenderLight)));
    return bool(out);
}

inline bool frame_read(const std::filesystem::path& path, Frame& frame)
{
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof kMagic];
    in.read(magic, sizeof magic);
    if (!in || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return false;
    auto get32 = [&] {
        uint32_t v = 0;
        in.read(reinterpret_cast<char*>(&v), 4);
        return v;
    };
    if (get32() != sizeof(gv::DrawFace) || get32() != sizeof(gv::RenderLight))
        return false;
    frame.tim.resize(get32());
    in.read(reinterpret_cast<char*>(frame.tim.data()), std::streamsize(frame.tim.size()));
    frame.faces.resize(get32());
    in.read(reinterpret_cast<char*>(frame.faces.data()), std::streamsize(frame.faces.size() * sizeof(gv::DrawFace)));
    frame.lights.resize(get32());
    in.read(reinterpret_cast<char*>(frame.lights.data()),
            std::streamsize(frame.lights.size() * sizeof(gv::RenderLight)));
    return bool(in);
}

// 64-bit FNV-1a of a picture's bytes.
inline uint64_t digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

inline std::string hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace reference_frames
