// Sound writers: the console ADPCM encoder, VAB banks, SEQ files, the kit's instruments and the
// banks of the floors and cutscenes. Tonal samples are 441 Hz (a period of exactly 100 samples at
// 44,100 Hz) played at centre note 69, so every note sounds at its equal-tempered pitch within a
// few cents and the loop of 700 samples holds whole periods.
#include "tools/kit/content_internal.h"

#include <algorithm>
#include <cmath>

namespace gv::kit {

namespace {

// Five predictor coefficient pairs in units of 1/64, because the prediction rounds with +32 and
// shifts right by 6. The index of the pair chosen for a block goes into the high nibble of that
// block's header byte.
constexpr int kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
constexpr double kPi = 3.14159265358979323846;

// Saturates to the int16 range, since each decoded value is stored as a 16-bit sample.
int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// One attempt at coding a block with one filter and shift: its summed squared error, its 28
// nibbles, and the decoder history after the block (s1 newest, s2 older). The next block must
// start from that history.
struct BlockTrial {
    // Starts at INT64_MAX so that any real trial compared in adpcm_encode replaces the default.
    int64_t error = INT64_MAX;
    int filter = 0;
    int shift = 0;
    std::array<int, 28> nibbles{};
    int s1 = 0;
    int s2 = 0;
};

// Quantises one block with a fixed filter and shift, tracking the decoder's own predictor.
BlockTrial trial_block(const int16_t* x, int filter, int shift, int s1, int s2)
{
    BlockTrial t;
    t.error = 0;
    t.filter = filter;
    t.shift = shift;
    int f0 = kFilters[filter][0], f1 = kFilters[filter][1];
    // The input size of one nibble unit: shift 12 gives a step of 1, and shift 0 gives 4096.
    int step = 1 << (12 - shift);
    for (int i = 0; i < 28; ++i) {
        int p = (f0 * s1 + f1 * s2 + 32) >> 6;
        int r = x[i] - p;
        // Rounds the residual to the nearest step, with halves going away from zero. For example,
        // r = -300 with step 128 gives -((300 + 64) / 128) = -2.
        int n = r >= 0 ? (r + step / 2) / step : -((-r + step / 2) / step);
        n = std::clamp(n, -8, 7);
        // Rebuilds the output exactly as the decoder would. The nibble goes into the top four bits
        // of a 16-bit word, is sign-extended, shifted right by shift and added to the prediction.
        // For example, n = -2 at shift 5 gives 0xE000 = -8192, then >> 5 = -256.
        int out = clamp16((int(int16_t(uint16_t(n << 12))) >> shift) + p);
        int64_t e = int64_t(x[i]) - out;
        t.error += e * e;
        // Stores the 4-bit two's-complement form, so -2 becomes 14.
        t.nibbles[i] = n & 15;
        // The history takes the decoded value, not the input. This keeps the predictor in step
        // with the decoder, so quantisation error does not build up as drift.
        s2 = s1;
        s1 = out;
    }
    t.s1 = s1;
    t.s2 = s2;
    return t;
}

} // namespace

Bytes adpcm_encode(const std::vector<int16_t>& samples, bool loop, size_t loop_block)
{
    // Rounds up to whole 28-sample blocks, and an empty input still yields one silent block. For
    // example, 812 samples give exactly 29 blocks.
    size_t blocks = std::max<size_t>(1, (samples.size() + 27) / 28);
    std::vector<int16_t> x(samples);
    // Zero-pads the last, partial block.
    x.resize(blocks * 28, 0);
    ByteWriter w;
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const int16_t* in = &x[b * 28];
        BlockTrial best;
        for (int f = 0; f < 5; ++f) {
            // Estimate the residual range with the exact input history, then try nearby shifts.
            int f0 = kFilters[f][0], f1 = kFilters[f][1];
            // The estimate uses the input itself as history, so it is only a guide. The trials
            // below use the decoder history s1 and s2.
            int a1 = s1, a2 = s2, peak = 0;
            for (int i = 0; i < 28; ++i) {
                int p = (f0 * a1 + f1 * a2 + 32) >> 6;
                peak = std::max(peak, std::abs(in[i] - p));
                a2 = a1;
                a1 = in[i];
            }
            // Picks the largest shift (finest step) at which 7 steps still reach the peak. For
            // example, with peak 1000: shift 5 gives 7 << 7 = 896, which is too small, and shift 4
            // gives 1792, so the loop stops at 4.
            int shift = 12;
            while (shift > 0 && (7 << (12 - shift)) < peak)
                --shift;
            // Trying one shift either side allows for the estimate's history mismatch. That makes
            // at most 15 trials per block. The lowest squared error wins, and on a tie the earlier
            // trial is kept.
            for (int s = std::max(0, shift - 1); s <= std::min(12, shift + 1); ++s) {
                BlockTrial t = trial_block(in, f, s, s1, s2);
                if (t.error < best.error)
                    best = t;
            }
        }
        // Bit 1 marks the final block, bit 2 is added to it when looping, and bit 4 marks the
        // block at loop_block. If loop_block is past the end, no block gets bit 4.
        uint8_t flags = 0;
        if (b + 1 == blocks)
            flags |= loop ? 3 : 1;
        if (loop && b == loop_block)
            flags |= 4;
        // Each block is 16 bytes: this byte, the flags byte and 14 bytes of nibbles.
        w.u8(uint32_t((best.filter << 4) | best.shift));
        w.u8(flags);
        // Two nibbles per byte, with the earlier sample in the low nibble.
        for (int i = 0; i < 28; i += 2)
            w.u8(uint32_t(best.nibbles[i] | (best.nibbles[i + 1] << 4)));
        // Carries the winning trial's decoder history into the next block.
        s1 = best.s1;
        s2 = best.s2;
    }
    return w.data;
}

std::array<Bytes, 2> vab_write(const VabBank& bank)
{
    // Only programs with tones are counted, because only they get a tone block below.
    int programs = 0, tones = 0;
    for (const VabProgram& p : bank.programs)
        if (!p.tones.empty()) {
            ++programs;
            tones += int(p.tones.size());
        }
    ByteWriter h;
    size_t body_size = 0;
    for (const Bytes& s : bank.samples)
        body_size += s.size();
    // 2592 bytes is the 32-byte header, plus the 128 × 16 program table, plus the 256 × 2
    // sample-size table. Each used program adds 16 tones × 32 bytes = 512.
    size_t header_size = 2592 + 512 * size_t(programs);
    h.u32(0x56414270);
    h.u32(7);
    h.u32(0);
    h.u32(uint32_t(header_size + body_size));
    h.u16(0);
    h.u16(uint32_t(programs));
    h.u16(uint32_t(tones));
    h.u16(uint32_t(bank.samples.size()));
    h.u8(127);
    h.u8(64);
    h.zeros(6);
    // The program table always has 128 entries of 16 bytes. Slots past bank.programs, or slots
    // without tones, are written as zeros.
    for (int slot = 0; slot < 128; ++slot) {
        const VabProgram* p = slot < int(bank.programs.size()) ? &bank.programs[slot] : nullptr;
        bool used = p && !p->tones.empty();
        h.u8(used ? uint32_t(p->tones.size()) : 0);
        h.u8(used ? p->volume : 0);
        h.u8(used ? p->priority : 0);
        h.u8(0);
        h.u8(used ? p->pan : 0);
        h.zeros(11);
    }
    // Tone blocks follow in program order, only for programs with tones, which matches the
    // header's count. Each block is padded to 16 entries, and only the first 16 tones are written.
    for (size_t slot = 0; slot < bank.programs.size(); ++slot) {
        const VabProgram& p = bank.programs[slot];
        if (p.tones.empty())
            continue;
        for (int t = 0; t < 16; ++t) {
            if (t >= int(p.tones.size())) {
                h.zeros(32);
                continue;
            }
            const VabTone& tone = p.tones[t];
            h.u8(tone.priority);
            h.u8(tone.reverb ? 4 : 0);
            h.u8(tone.volume);
            h.u8(tone.pan);
            h.u8(tone.center_note);
            h.u8(0);
            h.u8(tone.min_note);
            h.u8(tone.max_note);
            h.zeros(4);
            h.u8(2); // bend down range
            h.u8(2); // bend up range
            h.zeros(2);
            h.u16(tone.adsr1);
            h.u16(tone.adsr2);
            // Each tone records the index of the program it belongs to.
            h.u16(uint32_t(slot));
            // Sample numbers are 1-based, to match the size table below: its entry 0 is zero and
            // entry i describes bank.samples[i - 1].
            h.u16(uint32_t(tone.sample + 1));
            h.zeros(8);
        }
    }
    h.u16(0);
    // Sizes are stored in units of 8 bytes, which is exact because ADPCM blocks are 16 bytes. Only
    // the first 255 samples are listed.
    for (int i = 1; i < 256; ++i)
        h.u16(i <= int(bank.samples.size()) ? uint32_t(bank.samples[i - 1].size() / 8) : 0);
    ByteWriter body;
    for (const Bytes& s : bank.samples)
        body.append(s);
    return {h.data, body.data};
}

Bytes seq_write(uint16_t resolution, uint32_t tempo, std::vector<SeqEvent> events, uint32_t end_tick)
{
    // The stable sort keeps insertion order among events with the same tick and rank. So compose's
    // program change still comes before its volume controller, and both come before tick-0 notes.
    std::stable_sort(events.begin(), events.end(), [](const SeqEvent& a, const SeqEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        // Note offs before note ons at the same moment, so repeated notes restart cleanly.
        auto rank = [](const SeqEvent& e) { return (e.status & 0xF0) == 0x80 ? 0 : 1; };
        return rank(a) < rank(b);
    });
    ByteWriter w;
    w.u8('p');
    w.u8('Q');
    w.u8('E');
    w.u8('S');
    w.u32(0x01000000); // the bytes 00 00 00 01
    // Resolution and tempo are written big-endian, one byte at a time. The tempo takes three
    // bytes; compose passes microseconds per beat.
    w.u8(resolution >> 8);
    w.u8(resolution & 0xFF);
    w.u8(tempo >> 16);
    w.u8(tempo >> 8);
    w.u8(tempo);
    w.u8(4);
    w.u8(2);
    // Writes a variable-length quantity: 7 bits per byte, most significant first, with 0x80 on
    // every byte but the last. For example, 200 becomes 0x81 0x48. A value needing more than 28
    // bits keeps only its low four groups.
    auto vlq = [&](uint32_t v) {
        uint8_t bytes[4];
        int n = 0;
        bytes[n++] = v & 0x7F;
        while ((v >>= 7) && n < 4)
            bytes[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n--)
            w.u8(bytes[n]);
    };
    // Deltas count from the previous event, and the sort guarantees they are never negative.
    uint32_t now = 0;
    for (const SeqEvent& e : events) {
        vlq(e.tick - now);
        now = e.tick;
        w.u8(e.status);
        w.u8(e.a);
        // A status is written for every event. Program changes (0xC_) get one data byte, and every
        // other status gets two.
        if ((e.status & 0xF0) != 0xC0)
            w.u8(e.b);
    }
    // The end marker sits at end_tick, or at the last event if the events run past it.
    vlq(end_tick > now ? end_tick - now : 0);
    w.u8(0xFF);
    w.u8(0x2F);
    w.u8(0);
    return w.data;
}

// ---------------------------------------------------------------------------------------------
// Instruments

namespace {

// The order matters: sound_bank encodes samples 0 to kSampleCount - 1 in sequence, so each value
// is also an index into bank.samples.
enum Sample : int {
    kSine,
    kSquare,
    kSaw,
    kBell,
    kKick,
    kSnare,
    kHat,
    kWhoosh,
    kGrind,
    kChime,
    kBlip,
    kClick,
    kBlast,
    kGroan,
    kSampleCount
};

// Sample 112 is the start of block 4, which is the loop_block that encode_sample passes. 812
// samples fill exactly 29 blocks, so no padding falls inside the loop.
std::vector<int16_t> periodic(double (*wave)(double), double amplitude)
{
    // 812 samples: a 112-sample lead-in, then the 700-sample loop of 7 periods of 100.
    std::vector<int16_t> out(812);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(amplitude * wave(double(i % 100) / 100.0)));
    return out;
}

double wave_sine(double t) { return std::sin(2 * kPi * t); }
double wave_square(double t)
{
    // Band-limited square: odd harmonics 1, 3, 5, 7.
    double s = 0;
    for (int k = 1; k <= 7; k += 2)
        s += std::sin(2 * kPi * k * t) / k;
    return s * 0.9;
}
double wave_saw(double t)
{
    double s = 0;
    // Alternating-sign harmonics 1 to 8, scaled by 0.6.
    for (int k = 1; k <= 8; ++k)
        s += std::sin(2 * kPi * k * t) / k * (k % 2 ? 1 : -1);
    return s * 0.6;
}

std::vector<int16_t> one_shot(int kind)
{
    // Each kind gets its own seed, so each noisy sample gets its own noise stream.
    Rng rng(uint32_t(0xA11CE + kind));
    // Maps the generator's output to [-1, 1).
    auto noise = [&]() { return double(int(rng.next() % 65536) - 32768) / 32768.0; };
    std::vector<int16_t> out;
    // Clamps to [-1, 1] and scales to a peak of 20000.
    auto push = [&](double v) { out.push_back(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 20000))); };
    const double sr = 44100;
    // At 44.1 kHz, the lengths are: bell 0.6 s, kick, whoosh 0.2 s, snare 0.15 s, hat 0.05 s,
    // grind and chime 0.4 s, blip 0.06 s, click 0.04 s, blast and groan 0.5 s.
    switch (kind) {
    case kBell: // 441 Hz with an inharmonic partial, decaying over 0.6 s
        for (int i = 0; i < 26460; ++i) {
            double t = i / sr;
            push((std::sin(2 * kPi * 441 * t) + 0.4 * std::sin(2 * kPi * 441 * 2.76 * t)) * std::exp(-5 * t) * 0.7);
        }
        break;
    case kKick:
        for (int i = 0; i < 8820; ++i) {
            double t = i / sr;
            // The kick's pitch falls from 160 Hz toward 40 Hz.
            double f = 40 + 120 * std::exp(-30 * t);
            push(std::sin(2 * kPi * f * t) * std::exp(-9 * t));
        }
        break;
    case kSnare:
        for (int i = 0; i < 6615; ++i) {
            double t = i / sr;
            push((0.7 * noise() + 0.4 * std::sin(2 * kPi * 190 * t)) * std::exp(-18 * t));
        }
        break;
    case kHat: {
        double prev = 0;
        for (int i = 0; i < 2205; ++i) {
            double n = noise();
            // The difference of successive noise values acts as a high-pass filter.
            push((n - prev) * 0.5 * std::exp(-40.0 * i / sr));
            prev = n;
        }
        break;
    }
    case kWhoosh: {
        double lp = 0;
        for (int i = 0; i < 8820; ++i) {
            double t = i / sr;
            // A one-pole low-pass: a larger coefficient gives brighter noise (0.08 here, 0.03 for
            // grind, 0.12 for blast).
            lp += (noise() - lp) * 0.08;
            // A half-sine envelope over the 0.2 s sample, zero at both ends.
            push(lp * 2.5 * std::sin(kPi * t / 0.2));
        }
        break;
    }
    case kGrind: {
        double lp = 0;
        for (int i = 0; i < 17640; ++i) {
            double t = i / sr;
            lp += (noise() - lp) * 0.03;
            // A 9 Hz tremolo. The last factor stays at 1 until t = 0.2 s, then falls linearly to
            // 0.2 at t = 0.4 s.
            push(lp * 3 * (0.6 + 0.4 * std::sin(2 * kPi * 9 * t)) * std::min(1.0, 4 * (0.4 - t) + 0.2));
        }
        break;
    }
    case kChime: // rising sweep from 441 Hz to 1764 Hz
        for (int i = 0; i < 17640; ++i) {
            double t = i / sr;
            // The instantaneous frequency is 441 + 3307.5 t, which reaches 1764 Hz at t = 0.4 s,
            // the sample's end.
            double phase = 441 * t + 441 * 3 * t * t / 0.8;
            push(std::sin(2 * kPi * phase) * std::exp(-2.5 * t) * 0.8);
        }
        break;
    case kBlip:
        for (int i = 0; i < 2646; ++i) {
            double t = i / sr;
            push(std::sin(2 * kPi * 441 * t) * std::exp(-25 * t) * 0.8);
        }
        break;
    case kClick:
        for (int i = 0; i < 1764; ++i) {
            double t = i / sr;
            push((noise() * 0.6 + std::sin(2 * kPi * 1200 * t) * 0.4) * std::exp(-60 * t));
        }
        break;
    case kBlast: {
        double lp = 0;
        for (int i = 0; i < 22050; ++i) {
            double t = i / sr;
            lp += (noise() - lp) * 0.12;
            push(lp * 2.2 * std::exp(-4 * t));
        }
        break;
    }
    case kGroan: // falling tone from 441 Hz to 110 Hz
    default:
        for (int i = 0; i < 22050; ++i) {
            double t = i / sr;
            // The instantaneous frequency is 441 - 662 t, which reaches 110 Hz at t = 0.5 s, the
            // sample's end.
            double phase = 441 * t - 331 * t * t / 1.0;
            push(std::sin(2 * kPi * phase) * std::exp(-2 * t) * 0.8);
        }
        break;
    }
    return out;
}

Bytes encode_sample(int s)
{
    switch (s) {
    // The tonal waves loop from block 4, sample 112. Every other kind is encoded as a one-shot
    // without loop flags.
    case kSine: return adpcm_encode(periodic(wave_sine, 18000), true, 4);
    case kSquare: return adpcm_encode(periodic(wave_square, 14000), true, 4);
    case kSaw: return adpcm_encode(periodic(wave_saw, 15000), true, 4);
    default: return adpcm_encode(one_shot(s), false);
    }
}

// By default a tone covers the full key range at volume 110. Priority, pan and reverb keep
// VabTone's defaults.
VabTone tone(int sample, int centre, uint16_t adsr1, uint16_t adsr2, int lo = 0, int hi = 127, int volume = 110)
{
    VabTone t;
    t.sample = sample;
    t.center_note = uint8_t(centre);
    t.adsr1 = adsr1;
    t.adsr2 = adsr2;
    t.min_note = uint8_t(lo);
    t.max_note = uint8_t(hi);
    t.volume = uint8_t(volume);
    return t;
}

// Envelopes: sustained instruments hold until released; one-shots follow their sample.
constexpr uint16_t kPadA = 0x286C, kPadB = 0x1FCC;  // slow attack, hold, 0.19 s release
constexpr uint16_t kLeadA = 0x108A, kLeadB = 0x1FCB; // quick attack, hold, short release
constexpr uint16_t kShotA = 0x000F, kShotB = 0x1FCE; // instant attack, full level, slow release

} // namespace

// set affects only program 23, whose bell's centre note is 62 + set.
VabBank sound_bank(int set)
{
    // The instruments are the same in every bank; encode them once per process.
    static const std::vector<Bytes> encoded = [] {
        std::vector<Bytes> v;
        for (int s = 0; s < kSampleCount; ++s)
            v.push_back(encode_sample(s));
        return v;
    }();
    VabBank bank;
    // Each bank gets its own copy of the samples, which are encoded once by the static initialiser
    // above.
    bank.samples = encoded;
    // The program numbers are the ones sequences select; compose uses 8 to 12.
    bank.programs.resize(24);
    auto program = [&](int n, std::vector<VabTone> tones) { bank.programs[size_t(n)].tones = std::move(tones); };
    // Sound effects used by the game's sound references (program, tone, note).
    program(0, {tone(kGrind, 60, kShotA, kShotB), tone(kClick, 60, kShotA, kShotB)});
    program(1, {tone(kGrind, 48, kShotA, kShotB), tone(kClick, 55, kShotA, kShotB)});
    program(2, {tone(kClick, 60, kShotA, kShotB), tone(kChime, 60, kShotA, kShotB)});
    program(3, {tone(kSaw, 57, kLeadA, kLeadB, 0, 127, 80), tone(kGrind, 60, kShotA, kShotB)});
    program(4, {tone(kBlast, 60, kShotA, kShotB), tone(kGrind, 40, kShotA, kShotB)});
    program(5, {tone(kBell, 69, kShotA, kShotB), tone(kChime, 60, kShotA, kShotB)});
    program(6, {tone(kChime, 60, kShotA, kShotB), tone(kBell, 69, kShotA, kShotB)});
    program(7, {tone(kWhoosh, 80, kShotA, kShotB), tone(kGroan, 89, kShotA, kShotB)});
    // Music instruments (channel programs of the sequences).
    program(8, {tone(kSquare, 69, kLeadA, kLeadB, 0, 127, 90)});
    program(9, {tone(kSine, 69, kPadA, kPadB, 0, 127, 80)});
    program(10, {tone(kSaw, 69, kLeadA, kLeadB, 0, 127, 105)});
    program(11, {tone(kBell, 69, kShotA, kShotB, 0, 127, 85)});
    // Key ranges split the kit: notes up to 40 play the kick, 41 to 50 the snare, and 51 up the
    // hat. compose's drum notes 36, 45 and 56 fall one into each.
    program(12, {tone(kKick, 36, kShotA, kShotB, 0, 40, 120), tone(kSnare, 38, kShotA, kShotB, 41, 50, 100),
                 tone(kHat, 42, kShotA, kShotB, 51, 127, 70)});
    // Jingles and menu cues.
    program(13, {tone(kChime, 67, kShotA, kShotB), tone(kBell, 69, kShotA, kShotB)});
    program(14, {tone(kBlip, 68, kShotA, kShotB)});
    program(15, {tone(kBlip, 75, kShotA, kShotB), tone(kClick, 63, kShotA, kShotB)});
    // Creatures and spells.
    program(16, {tone(kGroan, 60, kShotA, kShotB), tone(kWhoosh, 60, kShotA, kShotB)});
    program(17, {tone(kBlast, 60, kShotA, kShotB), tone(kChime, 60, kShotA, kShotB)});
    program(18, {tone(kChime, 72, kShotA, kShotB), tone(kBell, 81, kShotA, kShotB)});
    program(19, {tone(kSnare, 60, kShotA, kShotB), tone(kKick, 60, kShotA, kShotB)});
    program(20, {tone(kGroan, 48, kShotA, kShotB), tone(kBlast, 48, kShotA, kShotB)});
    program(21, {tone(kSine, 69, kLeadA, kLeadB), tone(kSquare, 69, kLeadA, kLeadB)});
    program(22, {tone(kWhoosh, 60, kShotA, kShotB), tone(kClick, 60, kShotA, kShotB)});
    program(23, {tone(kBell, 62 + set, kShotA, kShotB), tone(kChime, 64, kShotA, kShotB)});
    return bank;
}

// ---------------------------------------------------------------------------------------------
// Music

namespace {

struct Song {
    int bpm;
    int root;                 // MIDI note of the key
    std::array<int, 7> scale; // semitone offsets
    std::array<int, 8> chords; // scale degree of each bar's chord
    bool drums;
    uint32_t seed;
};

Bytes compose(const Song& song)
{
    // 48 ticks per beat, so a bar is 192 ticks and a song of 8 bars is 1536 ticks.
    const uint16_t res = 48;
    std::vector<SeqEvent> ev;
    auto note = [&](uint32_t at, uint32_t len, int ch, int n, int vel) {
        n = std::clamp(n, 0, 127);
        ev.push_back({at, uint8_t(0x90 | ch), uint8_t(n), uint8_t(vel)});
        ev.push_back({at + len, uint8_t(0x80 | ch), uint8_t(n), 0});
    };
    // Channels 0 to 3 and 9 take programs 8 to 12, and each gets a volume controller (number 7) at
    // tick 0.
    for (auto [ch, prog, vol] : {std::array<int, 3>{0, 8, 96}, {1, 9, 80}, {2, 10, 110}, {3, 11, 70}, {9, 12, 100}}) {
        ev.push_back({0, uint8_t(0xC0 | ch), uint8_t(prog), 0});
        ev.push_back({0, uint8_t(0xB0 | ch), 7, uint8_t(vol)});
    }
    // Turns a scale degree into a MIDI note, adding an octave for every 7 degrees. For example,
    // root 57 in minor: degree 9 is 57 + 12 + 3 = 72.
    auto degree = [&](int d) { return song.root + 12 * (d / 7) + song.scale[size_t(d % 7)]; };
    Rng rng(song.seed);
    const uint32_t bar = res * 4;
    int melody = 7;
    for (int b = 0; b < 8; ++b) {
        uint32_t at = uint32_t(b) * bar;
        // Pad notes end 4 ticks before the bar line. The bass raises only beat index 3 by seven
        // semitones. Arpeggio eighths cycle through c, c + 2 and c + 4, two octaves up.
        int c = song.chords[size_t(b)];
        // Pad: the chord held for the bar.
        for (int k : {0, 2, 4})
            note(at, bar - 4, 1, degree(c + k) + 12, 70);
        // Bass: root on each beat, fifth on the off-beats of the second half.
        for (int beat = 0; beat < 4; ++beat)
            note(at + beat * res, res - 6, 2, degree(c) - 12 + (beat == 3 ? 7 : 0), 100);
        // Arpeggio bells on the last bar of each half.
        if (b % 4 == 3)
            for (int i = 0; i < 8; ++i)
                note(at + i * (res / 2), res / 2, 3, degree(c + (i % 3) * 2) + 24, 60);
        // Melody: a walk over the scale that leans toward chord tones.
        uint32_t t = 0;
        while (t < bar) {
            // Lengths are multiples of 24 ticks, trimmed at the bar line. Because t stays a
            // multiple of 24, len is at least 24, so len - 3 is always positive.
            uint32_t len = res / 2 * uint32_t(1 + rng.below(3));
            if (t + len > bar)
                len = bar - t;
            int step = rng.range(-2, 2);
            // The walk stays between degrees 3 and 13. A jump may then set it to the chord root an
            // octave up (c + 7).
            melody = std::clamp(melody + step, 3, 13);
            if (rng.below(4) == 0)
                melody = c + 7;
            // When this test fails, the span is a rest.
            if (rng.below(6) != 0)
                note(at + t, len - 3, 0, degree(melody) + 12, 90);
            t += len;
        }
        if (song.drums)
            for (int i = 0; i < 8; ++i) {
                uint32_t h = at + uint32_t(i) * (res / 2);
                // Through program 12's key ranges, notes 56, 36 and 45 play the hat, kick and
                // snare.
                note(h, 8, 9, 56, 50);
                if (i == 0 || i == 4)
                    note(h, 12, 9, 36, 110);
                if (i == 2 || i == 6)
                    note(h, 12, 9, 45, 90);
            }
    }
    // Microseconds per beat; for example, 96 bpm gives 625000.
    uint32_t tempo = uint32_t(60000000 / song.bpm);
    // The end marker is at 8 bars, which is past every note-off, since the last of them comes at
    // tick 1533.
    return seq_write(res, tempo, std::move(ev), 8 * bar);
}

constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kDorian = {0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kPhrygian = {0, 1, 3, 5, 7, 8, 10};

} // namespace

Bytes floor_music(int floor, int number)
{
    static const Song kFloors[5] = {
        {96, 57, kMinor, {0, 5, 2, 6, 0, 3, 4, 4}, true, 101},
        {84, 55, kDorian, {0, 3, 0, 6, 5, 3, 6, 4}, true, 202},
        {72, 52, kPhrygian, {0, 1, 0, 6, 5, 1, 6, 0}, false, 303},
        {108, 50, kMinor, {0, 6, 5, 6, 0, 3, 6, 4}, true, 404},
        {66, 48, kPhrygian, {0, 1, 5, 4, 0, 1, 6, 0}, true, 505},
    };
    // Out-of-range floors clamp to 1 or 5.
    Song song = kFloors[std::clamp(floor, 1, 5) - 1];
    // Numbers other than 1 and 2 play the floor's base tune unchanged.
    if (number == 1) { // the floor's second tune: faster and brighter
        song.bpm += 24;
        song.root += 5;
        song.seed += 17;
    } else if (number == 2) { // the shop tune
        song = {120, 60, kMajor, {0, 3, 4, 0, 5, 3, 4, 0}, true, 999};
    }
    return compose(song);
}

Bytes cutscene_music(std::string_view name)
{
    // Names must match exactly, trailing dot included. Any unmatched name gets the last tune.
    if (name == "OPEN0.")
        return compose({80, 50, kMinor, {0, 5, 3, 4, 0, 5, 6, 4}, false, 11});
    if (name == "OPEN1.")
        return compose({70, 55, kDorian, {0, 3, 0, 4, 5, 3, 6, 0}, false, 12});
    if (name == "OPEN3.")
        return compose({76, 53, kMinor, {0, 2, 5, 6, 0, 2, 3, 4}, true, 13});
    if (name == "END.")
        return compose({88, 60, kMajor, {0, 4, 5, 3, 0, 4, 3, 4}, true, 14});
    return compose({100, 62, kMajor, {0, 3, 4, 5, 0, 3, 4, 0}, true, 15}); // ENDG.
}

} // namespace gv::kit
