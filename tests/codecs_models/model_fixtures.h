// Byte fixtures for the model tests, laid out by hand from the TMD and asset format tables:
// a little-endian writer, an aligned buffer, a one-object TMD and a model asset with clips,
// keyframes and morphs.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace fixtures {

struct Writer {
    std::vector<uint8_t> bytes;
    size_t size() const { return bytes.size(); }
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v), u16(v >> 16); }
    void s16(int v) { u16(uint16_t(int16_t(v))); }
    void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void pad_to(size_t n) { bytes.resize(n, 0); }
    void align(size_t a) { pad_to((size() + a - 1) / a * a); }
    void put_u32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

// Bytes copied to an 8-byte aligned address plus `shift`.
struct Aligned {
    std::vector<uint64_t> storage;
    size_t shift = 0;
    size_t length = 0;
    explicit Aligned(const std::vector<uint8_t>& b, size_t s = 0) : storage((b.size() + s) / 8 + 2), shift(s), length(b.size())
    {
        std::memcpy(data(), b.data(), b.size());
    }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(storage.data()) + shift; }
    size_t size() const { return length; }
};

struct Vec {
    int x, y, z;
};

inline std::vector<uint8_t> primitive(uint8_t mode, const std::vector<uint8_t>& body)
{
    Writer w;
    w.u8(0); // olen
    w.u8(uint32_t(body.size() / 4));
    w.u8(0); // flag
    w.u8(mode);
    w.raw(body);
    return w.bytes;
}

// One-object TMD: header, object table, vertices, normals, primitives.
inline std::vector<uint8_t> tmd(const std::vector<Vec>& vertices, const std::vector<Vec>& normals,
                                const std::vector<std::vector<uint8_t>>& primitives)
{
    Writer w;
    w.u32(0x41); // identifier
    w.u32(0);    // flags
    w.u32(1);    // one object
    uint32_t vertex_offset = 28;
    uint32_t normal_offset = vertex_offset + 8 * uint32_t(vertices.size());
    uint32_t primitive_offset = normal_offset + 8 * uint32_t(normals.size());
    w.u32(vertex_offset);
    w.u32(uint32_t(vertices.size()));
    w.u32(normal_offset);
    w.u32(uint32_t(normals.size()));
    w.u32(primitive_offset);
    w.u32(uint32_t(primitives.size()));
    w.u32(0); // scale
    for (const Vec& v : vertices)
        w.s16(v.x), w.s16(v.y), w.s16(v.z), w.s16(0);
    for (const Vec& n : normals)
        w.s16(n.x), w.s16(n.y), w.s16(n.z), w.s16(0);
    for (const auto& p : primitives)
        w.raw(p);
    return w.bytes;
}

struct Keyframe {
    uint16_t reverse;
    uint16_t duration;
    uint16_t blend_morph;
    std::vector<uint16_t> morphs;
};

struct Morph {
    uint32_t first_vertex;
    std::vector<Vec> deltas;
};

// A model asset: header, clip table, clips, keyframes, morph table (entries up to the highest
// morph number; numbers without a morph point at offset 0), morphs, then the TMD.
inline std::vector<uint8_t> asset(const std::vector<std::vector<Keyframe>>& clips, const std::map<uint16_t, Morph>& morphs,
                                  const std::vector<uint8_t>& model)
{
    Writer w;
    w.pad_to(20);
    uint32_t clip_table = uint32_t(w.size());
    w.pad_to(w.size() + 4 * clips.size());
    for (size_t c = 0; c < clips.size(); ++c) {
        w.put_u32(clip_table + 4 * c, uint32_t(w.size()));
        size_t clip_at = w.size();
        w.u16(uint32_t(clips[c].size()));
        w.u16(0);
        w.pad_to(w.size() + 4 * clips[c].size());
        for (size_t k = 0; k < clips[c].size(); ++k) {
            const Keyframe& f = clips[c][k];
            w.put_u32(clip_at + 4 + 4 * k, uint32_t(w.size()));
            w.u16(f.reverse), w.u16(f.duration), w.u16(f.blend_morph), w.u16(uint32_t(f.morphs.size()));
            for (uint16_t m : f.morphs)
                w.u16(m);
            w.align(4);
        }
    }
    uint32_t morph_table = uint32_t(w.size());
    uint32_t entries = morphs.empty() ? 0 : morphs.rbegin()->first + 1u;
    w.pad_to(w.size() + 4 * entries);
    for (const auto& [number, m] : morphs) {
        w.put_u32(morph_table + 4 * number, uint32_t(w.size()));
        w.u32(0), w.u32(m.first_vertex), w.u32(uint32_t(m.deltas.size()));
        for (const Vec& d : m.deltas)
            w.s16(d.x), w.s16(d.y), w.s16(d.z), w.s16(0);
    }
    w.align(4);
    uint32_t model_offset = uint32_t(w.size());
    w.raw(model);
    w.put_u32(0, uint32_t(w.size()));
    w.put_u32(4, uint32_t(clips.size()));
    w.put_u32(8, model_offset);
    w.put_u32(12, morph_table);
    w.put_u32(16, clip_table);
    return w.bytes;
}

// A flat untextured triangle over vertices a, b, c with normal 0.
inline std::vector<uint8_t> flat_triangle(uint16_t a, uint16_t b, uint16_t c)
{
    Writer w;
    w.u8(10), w.u8(20), w.u8(30), w.u8(0x20);
    w.u16(0), w.u16(a), w.u16(b), w.u16(c);
    return primitive(0x20, w.bytes);
}

} // namespace fixtures
