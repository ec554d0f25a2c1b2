// Builders of hand-made VAB banks, ADPCM blocks and SEQ files, written byte by byte from the
// format tables so that the decoders are checked against the layout, not against themselves.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fixture {

using ByteVec = std::vector<uint8_t>;

inline void put16(ByteVec& v, size_t at, uint16_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline void put32(ByteVec& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

struct VabTone {
    uint8_t priority = 0;
    uint8_t mode = 0;
    uint8_t volume = 127;
    uint8_t pan = 64;
    uint8_t center = 60;
    uint8_t fine = 0;
    uint8_t min = 0;
    uint8_t max = 127;
    uint8_t bend_down = 0;
    uint8_t bend_up = 0;
    // Attack shift 0 step 0 (the fastest attack), decay shift 0, sustain level 15 (full);
    // sustain held (shift 31, step 3, increasing), release shift 0 linear.
    uint16_t adsr1 = 0x000F;
    uint16_t adsr2 = 0x1FC0;
    int16_t sample = 1;   // 1-based
    int program = -1;     // program number field; -1 = the slot it is stored under
};

struct VabProgram {
    uint8_t slot = 0;
    uint8_t volume = 127;
    uint8_t pan = 64;
    uint8_t priority = 0;
    std::vector<VabTone> tones;
};

struct Vab {
    ByteVec header;
    ByteVec body;
};

struct VabSpec {
    uint8_t master_volume = 127;
    uint8_t master_pan = 64;
    std::vector<VabProgram> programs;
    std::vector<ByteVec> samples; // ADPCM bytes of samples 1..S
};

// Header offsets of the fields tests tamper with.
inline constexpr size_t kVabTotalSize = 12;
inline constexpr size_t kVabProgramCount = 18;
inline constexpr size_t kVabToneCount = 20;
inline constexpr size_t kVabSampleCount = 22;
inline constexpr size_t kVabMasterVolume = 24;
inline constexpr size_t kVabPrograms = 32;
inline constexpr size_t kVabTones = 2080;

inline Vab vab_build(const VabSpec& spec)
{
    size_t p = spec.programs.size();
    Vab vab;
    vab.header.assign(2592 + 512 * p, 0);
    ByteVec& h = vab.header;
    put32(h, 0, 0x56414270);
    h[4] = 'v'; // version and bank id: not read
    size_t tones = 0;
    for (const VabProgram& prog : spec.programs)
        tones += prog.tones.size();
    for (const ByteVec& s : spec.samples)
        vab.body.insert(vab.body.end(), s.begin(), s.end());
    put32(h, kVabTotalSize, uint32_t(h.size() + vab.body.size()));
    put16(h, kVabProgramCount, uint16_t(p));
    put16(h, kVabToneCount, uint16_t(tones));
    put16(h, kVabSampleCount, uint16_t(spec.samples.size()));
    h[kVabMasterVolume] = spec.master_volume;
    h[kVabMasterVolume + 1] = spec.master_pan;
    for (size_t j = 0; j < p; ++j) {
        const VabProgram& prog = spec.programs[j];
        size_t e = kVabPrograms + 16 * prog.slot;
        h[e + 0] = uint8_t(prog.tones.size());
        h[e + 1] = prog.volume;
        h[e + 2] = prog.priority;
        h[e + 4] = prog.pan;
        for (size_t t = 0; t < prog.tones.size(); ++t) {
            const VabTone& tone = prog.tones[t];
            size_t o = kVabTones + 512 * j + 32 * t;
            h[o + 0] = tone.priority;
            h[o + 1] = tone.mode;
            h[o + 2] = tone.volume;
            h[o + 3] = tone.pan;
            h[o + 4] = tone.center;
            h[o + 5] = tone.fine;
            h[o + 6] = tone.min;
            h[o + 7] = tone.max;
            h[o + 12] = tone.bend_down;
            h[o + 13] = tone.bend_up;
            put16(h, o + 16, tone.adsr1);
            put16(h, o + 18, tone.adsr2);
            put16(h, o + 20, uint16_t(tone.program < 0 ? prog.slot : tone.program));
            put16(h, o + 22, uint16_t(tone.sample));
        }
    }
    size_t table = kVabTones + 512 * p;
    for (size_t n = 0; n < spec.samples.size(); ++n)
        put16(h, table + 2 * (n + 1), uint16_t(spec.samples[n].size() / 8));
    return vab;
}

// One 16-byte ADPCM block from its header fields and 28 nibbles (low nibble first in each byte).
inline ByteVec adpcm_block(uint8_t shift, uint8_t filter, uint8_t flags, const std::array<uint8_t, 28>& nibbles)
{
    ByteVec b(16, 0);
    b[0] = uint8_t((filter << 4) | shift);
    b[1] = flags;
    for (int i = 0; i < 28; ++i)
        b[2 + i / 2] |= uint8_t((nibbles[i] & 0x0F) << ((i & 1) ? 4 : 0));
    return b;
}

inline std::array<uint8_t, 28> nibbles_fill(uint8_t n)
{
    std::array<uint8_t, 28> a;
    a.fill(n);
    return a;
}

inline ByteVec concat(std::initializer_list<ByteVec> parts)
{
    ByteVec out;
    for (const ByteVec& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// SEQ header (resolution, tempo) followed by raw event bytes.
inline ByteVec seq_build(uint16_t resolution, uint32_t tempo, std::initializer_list<uint8_t> events)
{
    ByteVec v = {'p', 'Q', 'E', 'S', 0, 0, 0, 1, uint8_t(resolution >> 8), uint8_t(resolution), uint8_t(tempo >> 16),
                 uint8_t(tempo >> 8), uint8_t(tempo), 4, 2};
    v.insert(v.end(), events.begin(), events.end());
    return v;
}

} // namespace fixture
