// Readers of the console formats written for the content tests from the format tables alone
// (chunk container, TIM, TMD, model asset, VAB, ADPCM, SEQ), independent of the kit's writers
// and of the project's decoders. Each returns an empty optional or false on any violation and
// records why in `why`.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/kit/content.h"

namespace kit_test {

using Bytes = std::vector<uint8_t>;

// Reads two bytes low byte first, so 34 12 gives 0x1234; `at + 1` must lie inside `b`, as nothing
// here checks it.
inline uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
// Two 16-bit halves, low half first: bytes 78 56 34 12 give 0x12345678.
inline uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
// Reinterprets the 16 bits as signed, so FF FF gives -1 rather than 65535.
inline int s16(const Bytes& b, size_t at) { return int16_t(uint16_t(le16(b, at))); }

// The kit's file, generated once per test program (the generators are deterministic; the test
// that checks so calls make_file itself).
inline const Bytes& file(const std::string& name, gv::kit::KitLanguage lang = gv::kit::KitLanguage::ja)
{
    // Keyed by name and language; map nodes never move, so a returned reference stays valid while
    // later files are added.
    static std::map<std::pair<std::string, int>, Bytes> cache;
    static std::mutex lock;
    // The lock is held across generation, so two tests asking for the same file at once still
    // produce it only once.
    std::lock_guard<std::mutex> hold(lock);
    auto key = std::make_pair(name, int(lang));
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, gv::kit::make_file(name, lang)).first;
    return found->second;
}

struct Chunk {
    // Just past the chunk's 4-byte length word.
    size_t offset; // of the payload
    size_t size;
};

// Walks a chunk container; nullopt unless the walk ends exactly at the end of the file.
inline std::optional<std::vector<Chunk>> chunks(const Bytes& b)
{
    std::vector<Chunk> out;
    size_t at = 0;
    // Each chunk is a little-endian 32-bit length then that many bytes: 02 00 00 00 AA BB yields
    // one chunk {4, 2} and the walk ends at 6, the size; an empty file yields an empty list, not
    // nullopt.
    while (at < b.size()) {
        if (b.size() - at < 4)
            return std::nullopt;
        size_t len = le32(b, at);
        // Compared by subtraction, so a length near 2^32 cannot wrap `at + 4 + len` past the
        // check.
        if (len > b.size() - at - 4)
            return std::nullopt;
        out.push_back({at + 4, len});
        at += 4 + len;
    }
    return out;
}

// Copies the chunk's bytes out; the chunk must lie inside `b`, as `chunks` guarantees for its own
// results.
inline Bytes payload(const Bytes& b, const Chunk& c) { return Bytes(b.begin() + long(c.offset), b.begin() + long(c.offset + c.size)); }

struct Tim {
    // Low three bits of the flags word; bit 3 is `has_clut`.
    uint32_t mode = 0;
    bool has_clut = false;
    int clut_x = 0, clut_y = 0, clut_w = 0, clut_h = 0;
    int x = 0, y = 0, w = 0, h = 0; // image block, in words
    size_t clut_data = 0, image_data = 0; // byte offsets of the blocks' data
    size_t size = 0;
};

// Parses the TIMs of a TIM resource file; false unless every byte belongs to a TIM.
inline bool tims(const Bytes& b, std::vector<Tim>& out, std::string& why)
{
    size_t at = 0;
    while (at < b.size()) {
        // Each TIM starts with the word 0x10 and a flags word; anything else ends parsing with a
        // failure, even after good TIMs.
        if (b.size() - at < 8 || le32(b, at) != 0x10)
            return why = "no TIM magic at " + std::to_string(at), false;
        Tim t;
        uint32_t flags = le32(b, at + 4);
        // Only bits 0, 1 and 3 may be set, so the mode is 0 to 3.
        if (flags > 15 || (flags & 4))
            return why = "bad flags", false;
        t.mode = flags & 7;
        t.has_clut = flags & 8;
        size_t p = at + 8;
        // A block is a 12-byte header (length with its low two bits dropped, then signed x, y, w,
        // h) and its data; `p` advances by the stated length, so padding past w * h words is
        // skipped. For w 8, h 16 the length must be at least 12 + 256 = 268.
        auto block = [&](int& x, int& y, int& w, int& h, size_t& data) {
            if (b.size() - p < 12)
                return false;
            size_t len = le32(b, p) & ~size_t(3);
            x = s16(b, p + 4);
            y = s16(b, p + 6);
            w = s16(b, p + 8);
            h = s16(b, p + 10);
            if (len < 12 || w <= 0 || h <= 0 || size_t(w) * h * 2 + 12 > len || len > b.size() - p)
                return false;
            // Refusing blocks that cross the 1024 x 512 edge is what lets `compose` index without
            // wrapping.
            if (x < 0 || y < 0 || x + w > 1024 || y + h > 512)
                return false;
            data = p + 12;
            p += len;
            return true;
        };
        if (t.has_clut && !block(t.clut_x, t.clut_y, t.clut_w, t.clut_h, t.clut_data))
            return why = "bad CLUT block", false;
        if (!block(t.x, t.y, t.w, t.h, t.image_data))
            return why = "bad image block", false;
        // Modes 0 and 1 are indexed and need a CLUT; modes 2 and 3 must not carry one.
        if ((t.mode < 2) != t.has_clut)
            return why = "indexed TIM without CLUT or direct TIM with one", false;
        t.size = p - at;
        out.push_back(t);
        at = p;
    }
    // Assigning `why` inside the comma expression makes an empty input return false with its
    // reason.
    return !out.empty() || (why = "empty", false);
}

// Composes TIMs into a 1024 x 512 video memory (no wrapping: the reader refuses blocks that
// would wrap).
inline void compose(const Bytes& b, const std::vector<Tim>& list, std::vector<uint16_t>& vram)
{
    // Resizing keeps existing contents; TIMs are written in list order, so a later one overwrites
    // an earlier one where they overlap.
    vram.resize(1024 * 512);
    for (const Tim& t : list) {
        if (t.has_clut)
            for (int r = 0; r < t.clut_h; ++r)
                for (int c = 0; c < t.clut_w; ++c)
                    vram[size_t(t.clut_y + r) * 1024 + size_t(t.clut_x + c)] =
                        uint16_t(le16(b, t.clut_data + 2 * size_t(r * t.clut_w + c)));
        for (int r = 0; r < t.h; ++r)
            for (int c = 0; c < t.w; ++c)
                vram[size_t(t.y + r) * 1024 + size_t(t.x + c)] = uint16_t(le16(b, t.image_data + 2 * size_t(r * t.w + c)));
    }
}

// The colour word of texel (u, v) of a page, as the console's texture unit reads it.
inline uint16_t texel(const std::vector<uint16_t>& vram, int page_x, int page_y, int mode, int clut_x, int clut_y,
                      int u, int v)
{
    // `page_x` and `u` are in different units for indexed modes: u counts texels, the page in
    // 16-bit words.
    size_t row = size_t(page_y + v) * 1024;
    if (mode == 2)
        return vram[row + size_t(page_x + u)];
    // Mode 0 packs four 4-bit indices per word low nibble first, mode 1 two bytes; u 5 in mode 0
    // reads word 1, bits 4 to 7.
    uint16_t word = vram[row + size_t(page_x + (mode == 0 ? u / 4 : u / 2))];
    int index = mode == 0 ? (word >> (4 * (u % 4))) & 15 : (word >> (8 * (u % 2))) & 255;
    return vram[size_t(clut_y) * 1024 + size_t(clut_x + index)];
}

struct TmdVec {
    int x, y, z;
};
struct TmdPrim {
    uint8_t mode;
    std::vector<int> vertices; // 3 or 4, console order
    int normal;                // the first normal
    // Texture page and CLUT words of a textured primitive; both stay 0 otherwise.
    uint16_t tsb = 0, cba = 0;
    // One (u, v) per corner, filled only for textured primitives.
    std::vector<std::pair<int, int>> uvs;
};
struct TmdObj {
    std::vector<TmdVec> vertices, normals;
    std::vector<TmdPrim> prims;
};

// Parses a TMD held at `at` (size `size`) of `b`; polygon primitives only.
inline bool tmd(const Bytes& b, size_t at, size_t size, std::vector<TmdObj>& out, std::string& why)
{
    // A TMD header is 12 bytes with the object count at 8; each object entry is 28 bytes.
    if (size < 12 || at % 4)
        return why = "short or unaligned TMD", false;
    size_t count = le32(b, at + 8);
    if (count > (size - 12) / 28)
        return why = "object table too long", false;
    // Offsets inside object entries count from the start of the object table, not from the model's
    // start.
    size_t table = at + 12, end = at + size;
    for (size_t i = 0; i < count; ++i) {
        size_t e = table + 28 * i;
        size_t vo = le32(b, e), vc = le32(b, e + 4), no = le32(b, e + 8), nc = le32(b, e + 12);
        size_t po = le32(b, e + 16), pc = le32(b, e + 20);
        // Vertices and normals are 8 bytes each (three signed 16-bit values and a pad); only the
        // primitive array's start is checked here, each primitive being checked as it is read.
        if (table + vo + vc * 8 > end || table + no + nc * 8 > end || table + po > end)
            return why = "object arrays outside the model", false;
        TmdObj o;
        for (size_t k = 0; k < vc; ++k)
            o.vertices.push_back({s16(b, table + vo + 8 * k), s16(b, table + vo + 8 * k + 2), s16(b, table + vo + 8 * k + 4)});
        for (size_t k = 0; k < nc; ++k)
            o.normals.push_back({s16(b, table + no + 8 * k), s16(b, table + no + 8 * k + 2), s16(b, table + no + 8 * k + 4)});
        size_t p = table + po;
        for (size_t k = 0; k < pc; ++k) {
            if (end - p < 4)
                return why = "primitive header outside the model", false;
            // Byte 1 is the body length in 4-byte words; byte 3 the mode, whose bits 2, 3 and 4
            // mark texture, quad and smooth shading.
            size_t ilen = b[p + 1];
            uint8_t mode = b[p + 3];
            size_t body = p + 4;
            if (end - body < ilen * 4)
                return why = "primitive body outside the model", false;
            // Keeps only polygon codes with bit 0 clear; lines and sprites fail the whole model.
            if ((mode & 0xE1) != 0x20)
                return why = "not a polygon", false;
            bool tex = mode & 4, quad = mode & 8, smooth = mode & 16;
            size_t corners = quad ? 4 : 3;
            // Layout size: a flat textured triangle needs 12 + 2 + 6 = 20 bytes, so ilen 5; a
            // smooth untextured quad needs 4 + 16 = 20.
            size_t need = (tex ? (quad ? 16 : 12) : 4) + (smooth ? 4 * corners : 2 + 2 * corners);
            if (ilen * 4 < need)
                return why = "primitive shorter than its layout", false;
            TmdPrim prim;
            prim.mode = mode;
            // Indices follow the colour word, or the 12- or 16-byte texture-coordinate block.
            size_t idx = body + (tex ? (quad ? 16 : 12) : 4);
            int n = quad ? 4 : 3;
            if (tex) {
                prim.cba = uint16_t(le16(b, body + 2));
                prim.tsb = uint16_t(le16(b, body + 6));
                for (int c = 0; c < n; ++c) {
                    // The UV pairs sit at 0, 4 and 8 with the CLUT and page words beside the first
                    // two; a quad's fourth UV is at 12.
                    size_t uv = body + size_t(c == 3 ? 12 : 4 * c);
                    prim.uvs.push_back({b[uv], b[uv + 1]});
                }
            }
            // Smooth primitives hold a normal-vertex pair per corner, 4 bytes apart; flat ones one
            // normal then the vertices packed 2 bytes apart.
            if (smooth) {
                prim.normal = int(le16(b, idx));
                for (int c = 0; c < n; ++c)
                    prim.vertices.push_back(int(le16(b, idx + 4 * size_t(c) + 2)));
            } else {
                prim.normal = int(le16(b, idx));
                for (int c = 0; c < n; ++c)
                    prim.vertices.push_back(int(le16(b, idx + 2 + 2 * size_t(c))));
            }
            // Indices are checked against this object's own arrays, since each object owns its
            // vertices and normals.
            for (int v : prim.vertices)
                if (v >= int(o.vertices.size()))
                    return why = "vertex index outside the object", false;
            if (prim.normal >= int(o.normals.size()))
                return why = "normal index outside the object", false;
            o.prims.push_back(prim);
            // Advancing by the declared length lets a primitive carry trailing words beyond its
            // layout.
            p = body + ilen * 4;
        }
        out.push_back(std::move(o));
    }
    return true;
}

struct Asset {
    // `clips` comes from the header word at 4, `model_offset` from 8, `size` from the first.
    size_t at = 0, size = 0, model_offset = 0, clips = 0;
};

// Reads the assets of a model archive.
inline bool archive(const Bytes& b, size_t at, size_t size, std::vector<Asset>& out, std::string& why)
{
    if (size < 4)
        return why = "short archive", false;
    // A 16-bit asset count, then assets from 4 bytes in, each stepping by its own size word.
    size_t count = le16(b, at), p = at + 4, end = at + size;
    for (size_t i = 0; i < count; ++i) {
        if (end - p < 20)
            return why = "asset header outside the archive", false;
        Asset a{p, le32(b, p), le32(b, p + 8), le32(b, p + 4)};
        // The model must start past the 20-byte header and inside the asset; more than 256 clips
        // is refused.
        if (a.size < 20 || a.size > end - p || a.model_offset < 20 || a.model_offset > a.size || a.clips > 256)
            return why = "bad asset header", false;
        out.push_back(a);
        p += a.size;
    }
    return true;
}

// The console ADPCM decoder, straight from the block table.
inline std::vector<int> adpcm_decode(const Bytes& b, size_t at, size_t size)
{
    // Prediction weights in 1/64 units, applied with rounding by the `+ 32 >> 6` below.
    static const int f[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    std::vector<int> out;
    int s1 = 0, s2 = 0;
    // Each 16-byte block: shift and filter byte, flags byte, then 14 bytes giving 28 samples, low
    // nibble first.
    for (size_t blk = at; blk + 16 <= at + size; blk += 16) {
        int shift = b[blk] & 15, filter = b[blk] >> 4;
        // Shifts above 12 decode as 9.
        if (shift > 12)
            shift = 9;
        for (int i = 0; i < 28; ++i) {
            int nib = (b[blk + 2 + i / 2] >> (4 * (i % 2))) & 15;
            // The nibble goes to the top of a 16-bit word and is shifted back signed: nibble 15 at
            // shift 12 gives -1.
            int v = int16_t(uint16_t(nib << 12)) >> shift;
            v += (f[filter][0] * s1 + f[filter][1] * s2 + 32) >> 6;
            v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
            out.push_back(v);
            s2 = s1;
            s1 = v;
        }
        // Bit 0 of the flags byte ends decoding after this block's 28 samples.
        if (b[blk + 1] & 1)
            break;
    }
    return out;
}

struct Vab {
    int programs = 0, tones = 0, samples = 0;
    std::vector<int> program_tones; // by program number
    struct Tone {
        int program, center, min, max, sample;
    };
    std::vector<Tone> tone_list;
    std::vector<size_t> sample_offsets, sample_sizes; // in the body
};

inline bool vab(const Bytes& header, const Bytes& body, Vab& v, std::string& why)
{
    // 2592 is the 32-byte header, the 128 x 16 program table and the 512-byte sample-size table;
    // each program adds 512 bytes of tones.
    if (header.size() < 2592 || le32(header, 0) != 0x56414270)
        return why = "no VAB magic", false;
    v.programs = int(le16(header, 18));
    v.tones = int(le16(header, 20));
    v.samples = int(le16(header, 22));
    if (header.size() != 2592 + 512 * size_t(v.programs))
        return why = "header size", false;
    // The size field at 12 counts header and body together.
    if (le32(header, 12) != header.size() + body.size())
        return why = "total size", false;
    v.program_tones.assign(128, 0);
    int table = 0, tones = 0;
    // Programs with tones take consecutive tone tables in program order, so `table` rather than
    // `p` picks the slot.
    for (int p = 0; p < 128; ++p) {
        int n = header[32 + 16 * size_t(p)];
        v.program_tones[size_t(p)] = n;
        if (!n)
            continue;
        for (int t = 0; t < n; ++t) {
            size_t e = 2080 + 512 * size_t(table) + 32 * size_t(t);
            // Tone fields: center at 4, min and max at 6 and 7, program at 20, sample at 22,
            // numbered from 1.
            Vab::Tone tone{int(le16(header, e + 20)), header[e + 4], header[e + 6], header[e + 7], s16(header, e + 22)};
            if (tone.program != p || tone.sample < 1 || tone.sample > v.samples || tone.min > tone.max)
                return why = "bad tone", false;
            v.tone_list.push_back(tone);
        }
        tones += n;
        ++table;
    }
    if (table != v.programs || tones != v.tones)
        return why = "program or tone count", false;
    size_t sizes = 2080 + 512 * size_t(v.programs);
    // The size table's first entry must be 0; sizes are in 8-byte units, so 100 means 800 bytes.
    if (le16(header, sizes) != 0)
        return why = "first sample size", false;
    size_t off = 0;
    for (int s = 1; s <= v.samples; ++s) {
        size_t n = le16(header, sizes + 2 * size_t(s)) * 8;
        v.sample_offsets.push_back(off);
        v.sample_sizes.push_back(n);
        off += n;
    }
    // Samples are packed back to back and must fill the body exactly.
    if (off != body.size())
        return why = "body size", false;
    return true;
}

struct SeqNote {
    uint32_t tick;
    int channel, note, velocity; // velocity 0 = off
};
struct Seq {
    int resolution = 0;
    uint32_t tempo = 0, length = 0;
    std::vector<SeqNote> notes;
    std::vector<std::pair<int, int>> programs; // channel, program
};

inline bool seq(const Bytes& b, Seq& s, std::string& why)
{
    // Magic, bytes 4 to 7 equal 0 0 0 1, big-endian resolution at 8 and 24-bit tempo at 10; events
    // begin after two more header bytes, at 15.
    if (b.size() < 15 || le32(b, 0) != 0x53455170 || b[4] || b[5] || b[6] || b[7] != 1)
        return why = "header", false;
    s.resolution = b[8] << 8 | b[9];
    s.tempo = uint32_t(b[10]) << 16 | uint32_t(b[11]) << 8 | b[12];
    if (!s.resolution || !s.tempo)
        return why = "resolution or tempo", false;
    size_t p = 15;
    uint32_t now = 0;
    while (p < b.size()) {
        uint32_t delta = 0;
        // Seven bits per byte, high bit continuing, at most four bytes: 81 00 gives 128.
        for (int k = 0;; ++k) {
            if (k == 4 || p >= b.size())
                return why = "delta", false;
            uint8_t c = b[p++];
            delta = delta << 7 | (c & 0x7F);
            if (!(c & 0x80))
                break;
        }
        now += delta;
        if (p >= b.size())
            return why = "event", false;
        uint8_t st = b[p++];
        // Meta events are skipped by their length byte; only 0x2F, the end event, finishes the
        // sequence and sets its length.
        if (st == 0xFF) {
            if (b.size() - p < 2)
                return why = "meta", false;
            uint8_t type = b[p], len = b[p + 1];
            p += 2 + len;
            if (type == 0x2F) {
                s.length = now;
                return now > 0 || (why = "zero length", false);
            }
            continue;
        }
        // Every event needs its own status byte; a data byte in that position lands in the
        // unsupported branch.
        int kind = st >> 4, ch = st & 15;
        if (kind == 0x8 || kind == 0x9) {
            // A note-off is stored as velocity 0, the same as the note-on form that releases a
            // note.
            s.notes.push_back({now, ch, b[p], kind == 0x8 ? 0 : b[p + 1]});
            p += 2;
        } else if (kind == 0xB && b[p] == 7) {
            p += 2;
        } else if (kind == 0xC) {
            s.programs.push_back({ch, b[p]});
            p += 1;
        } else if (kind == 0xE) {
            p += 2;
        } else {
            return why = "unsupported status", false;
        }
    }
    // Data that runs out before an end event fails.
    return why = "no end event", false;
}

// `rfind` from position 0 matches only at the start, so no later occurrence counts.
inline bool has_prefix(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Release names whose files are TIM images (or start with one).
inline bool is_tim_file(const std::string& n)
{
    // A name counts if it contains ".TIM" anywhere, sits under the two listed prefixes, is three
    // characters starting with 'E', or is one of the four listed files.
    return n.find(".TIM") != std::string::npos || has_prefix(n, "GV/MAP/") || has_prefix(n, "GV/TIM/M") ||
           (n.size() == 3 && n[0] == 'E') || n == "GV/B0/L0." || n == "GV/B0/MIX0." || n == "GV/B0/MIX3." ||
           n == "GV/B0/MIX9.";
}

} // namespace kit_test
