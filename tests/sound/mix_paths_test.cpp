// The mixer works a run of frames at a time: positions of all voices first, blocks of several
// voices decoded side by side, branch-free frame loops and a block reverb. These tests drive
// random banks, voices and music through it and through the frame-by-frame reference and require
// the same output bit for bit, and check the side-by-side ADPCM streams against the one-block
// decoder.
#include <cstring>
#include <string>

#include "sound_fixture.h"

using namespace sound_fixture;
using gv::sound;

namespace {

struct Rng {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
    bool chance(int percent) { return range(0, 99) < percent; }
};

std::array<uint8_t, 28> random_nibbles(Rng& rng)
{
    std::array<uint8_t, 28> n;
    for (uint8_t& x : n)
        x = uint8_t(rng.next() & 0x0F);
    return n;
}

// Any filter and shift (13-15 included); one-shot or looping.
ByteVec random_sample(Rng& rng)
{
    int blocks = rng.range(1, 10);
    int loop = rng.chance(50) ? rng.range(0, blocks - 1) : -1;
    ByteVec out;
    for (int b = 0; b < blocks; ++b) {
        uint8_t flags = 0;
        if (b == loop)
            flags |= kGvAdpcmLoopStart;
        if (b == blocks - 1)
            flags |= kGvAdpcmLoopEnd | (loop >= 0 ? kGvAdpcmRepeat : 0);
        ByteVec blk = adpcm_block(uint8_t(rng.range(0, 15)), uint8_t(rng.range(0, 4)), flags, random_nibbles(rng));
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

// Envelope words drawn so that every phase kind shows up: fast and slow, linear and
// exponential, held (shift 31 step 3) and releases that end.
uint16_t random_adsr1(Rng& rng)
{
    uint16_t attack_shift = uint16_t(rng.chance(15) ? 31 : rng.range(0, 20));
    uint16_t attack_step = uint16_t(rng.range(0, 3));
    return uint16_t((rng.range(0, 1) << 15) | (attack_shift << 10) | (attack_step << 8) | (rng.range(0, 15) << 4)
                    | rng.range(0, 15));
}

uint16_t random_adsr2(Rng& rng)
{
    uint16_t sustain_shift = uint16_t(rng.chance(30) ? 31 : rng.range(0, 24));
    uint16_t release_shift = uint16_t(rng.chance(10) ? 31 : rng.range(0, 20));
    return uint16_t((rng.range(0, 1) << 15) | (rng.range(0, 1) << 14) | (sustain_shift << 8) | (rng.range(0, 3) << 6)
                    | (rng.range(0, 1) << 5) | release_shift);
}

Vab random_bank(Rng& rng, int reverb_mode)
{
    VabSpec spec;
    spec.master_volume = uint8_t(rng.range(60, 127));
    int samples = rng.range(1, 4);
    for (int s = 0; s < samples; ++s)
        spec.samples.push_back(random_sample(rng));
    for (uint8_t p = 0; p < 4; ++p) {
        VabProgram prog{p, uint8_t(rng.range(40, 127)), uint8_t(rng.range(0, 127)), uint8_t(rng.range(0, 3)), {}};
        int tones = rng.range(1, 3);
        for (int t = 0; t < tones; ++t) {
            VabTone tone;
            tone.priority = uint8_t(rng.range(0, 3));
            tone.mode = reverb_mode == 0 ? 0 : reverb_mode == 1 ? 4 : uint8_t(rng.chance(50) ? 4 : 0);
            tone.volume = uint8_t(rng.range(30, 127));
            tone.pan = uint8_t(rng.range(0, 127));
            tone.center = uint8_t(rng.range(48, 72));
            tone.fine = uint8_t(rng.chance(60) ? 0 : rng.range(0, 127));
            tone.min = uint8_t(rng.range(0, 60));
            tone.max = uint8_t(rng.range(60, 127));
            tone.bend_down = uint8_t(rng.range(0, 12));
            tone.bend_up = uint8_t(rng.range(0, 12));
            tone.adsr1 = random_adsr1(rng);
            tone.adsr2 = random_adsr2(rng);
            tone.sample = int16_t(rng.range(1, samples));
            prog.tones.push_back(tone);
        }
        spec.programs.push_back(prog);
    }
    return vab_build(spec);
}

// Notes, releases, volumes, programs, pitch bends and tempo changes a few frames to a few
// hundred frames apart.
ByteVec random_sequence(Rng& rng)
{
    ByteVec seq = seq_build(uint16_t(rng.range(24, 480)), uint32_t(rng.range(100000, 600000)), {});
    int events = rng.range(5, 40);
    for (int e = 0; e < events; ++e) {
        seq.push_back(uint8_t(rng.range(0, 12)));
        uint8_t channel = uint8_t(rng.range(0, 3));
        switch (rng.range(0, 6)) {
        case 0:
        case 1:
            seq.insert(seq.end(), {uint8_t(0x90 | channel), uint8_t(rng.range(40, 90)), uint8_t(rng.range(1, 127))});
            break;
        case 2:
            seq.insert(seq.end(), {uint8_t(0x80 | channel), uint8_t(rng.range(40, 90)), 0});
            break;
        case 3:
            seq.insert(seq.end(), {uint8_t(0xB0 | channel), 7, uint8_t(rng.range(0, 127))});
            break;
        case 4:
            seq.insert(seq.end(), {uint8_t(0xC0 | channel), uint8_t(rng.range(0, 3))});
            break;
        case 5:
            seq.insert(seq.end(), {uint8_t(0xE0 | channel), uint8_t(rng.range(0, 127)), uint8_t(rng.range(0, 127))});
            break;
        default: {
            uint32_t tempo = uint32_t(rng.range(100000, 900000));
            seq.insert(seq.end(), {0xFF, 0x51, 3, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
            break;
        }
        }
    }
    seq.insert(seq.end(), {uint8_t(rng.range(1, 20)), 0xFF, 0x2F, 0x00});
    return seq;
}

struct VoiceState {
    uint8_t phase;
    int32_t level;
    uint32_t counter;
    int32_t s1, s2;
    uint32_t block_index;
    int32_t sample_offset;
    float previous, current;
    double position, step;
    bool playing, next_valid;

    bool operator==(const VoiceState&) const = default;
};

VoiceState state_of(const gv::Voice& v)
{
    return {v.phase,          v.level,    v.counter,       v.predictor.s1, v.predictor.s2,
            v.block_index,    v.sample_offset, v.previous, v.current,      v.position,
            v.step,           v.playing,  v.next_valid};
}

struct Outcome {
    std::vector<float> out;
    std::vector<VoiceState> voices;
    bool failed;
};

class MixPaths : public SoundEngineTest {
protected:
    // One scenario from its seed: the same calls whichever path mixes.
    Outcome run(uint32_t seed, bool reference)
    {
        Rng rng{seed};
        gv::sound_reset(rng.chance(50) ? gv::reverb_large : gv::reverb_normal, rng.range(0, 127), rng.range(0, 127));
        gv::sound_master_volume(rng.range(40, 127), rng.range(40, 127));
        gv::SoundBank* bank = load(random_bank(rng, rng.range(0, 2)));
        EXPECT_NE(bank, nullptr);
        if (!bank)
            return {};
        // A damaged block after loading: both paths must stop that sample at the same place.
        bool damage = rng.chance(10);
        size_t damaged_at = size_t(rng.range(0, int(bank->body.size() / 16) - 1)) * 16;
        gv::MusicSequence* music = nullptr;
        if (rng.chance(60)) {
            ByteVec seq = random_sequence(rng);
            music = gv::sound_sequence_load(seq.data(), seq.size(), bank);
            EXPECT_NE(music, nullptr);
            gv::sound_sequence_play(music);
        }
        Outcome result;
        int rounds = rng.range(10, 30);
        for (int r = 0; r < rounds; ++r) {
            int actions = rng.range(0, 6);
            for (int a = 0; a < actions; ++a) {
                gv::Voice& v = sound.voices[rng.range(0, gv::sound_voice_count - 1)];
                switch (rng.range(0, 9)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    gv::sound_play_tone(bank, rng.range(0, 3), rng.range(0, 2), rng.range(30, 100),
                                        float(rng.range(0, 127)) / 127.0f, float(rng.range(0, 127)) / 127.0f, nullptr,
                                        127);
                    break;
                case 4:
                    gv::sound_voice_begin_release(v);
                    break;
                case 5: {
                    // Steps as pitch bends make them: exactly 1, the clamp, tiny, or anything.
                    const double steps[] = {1.0, 4.0, 0.001, 0.5, 2.0};
                    v.step = rng.chance(50) ? steps[rng.range(0, 4)] : double(rng.range(1, 400000)) / 100000.0;
                    break;
                }
                case 6:
                    sound.soft_paused = !sound.soft_paused;
                    break;
                case 7:
                    if (damage) {
                        bank->body[damaged_at] = 0x70; // filter 7
                        damage = false;
                    }
                    break;
                default:
                    if (music)
                        gv::sound_sequence_volume(music, rng.range(0, 127), rng.range(0, 127));
                    break;
                }
            }
            uint32_t frames = uint32_t(rng.chance(20) ? rng.range(1, 8) : rng.range(1, 700));
            std::vector<float> out(size_t(frames) * 2);
            if (reference)
                gv::sound_render_reference(out.data(), frames);
            else
                gv::sound_render(out.data(), frames);
            result.out.insert(result.out.end(), out.begin(), out.end());
        }
        for (const gv::Voice& v : sound.voices)
            result.voices.push_back(state_of(v));
        result.failed = sound.failed;
        sound.failed = false;
        sound.soft_paused = false;
        return result;
    }
};

} // namespace

TEST_F(MixPaths, RandomScenesEqualTheFrameByFrameMixBitForBit)
{
    // The 512-bit and 256-bit kernels where the processor has them, and the 128-bit ones.
    struct Kernels {
        bool wide, x512;
    };
    for (Kernels kernels : {Kernels{true, true}, Kernels{true, false}, Kernels{false, false}}) {
        const bool wide = kernels.wide;
        gv::sound_mix_wide = wide;
        gv::sound_mix_512 = kernels.x512;
        gv_audio_decode_wide = wide;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            testing::internal::CaptureStderr(); // the damaged blocks report themselves
            Outcome want = run(seed, true);
            Outcome got = run(seed, false);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(got.out.size(), want.out.size()) << "seed " << seed;
            size_t differ = 0;
            while (differ < want.out.size() && std::memcmp(&got.out[differ], &want.out[differ], sizeof(float)) == 0)
                ++differ;
            ASSERT_EQ(differ, want.out.size())
                << "wide " << wide << " 512 " << kernels.x512 << " seed " << seed << " frame " << differ / 2 << ": "
                << got.out[differ] << " vs " << want.out[differ];
            EXPECT_EQ(got.failed, want.failed) << "seed " << seed;
            for (int v = 0; v < gv::sound_voice_count; ++v)
                EXPECT_TRUE(got.voices[size_t(v)] == want.voices[size_t(v)]) << "seed " << seed << " voice " << v;
        }
    }
    gv::sound_mix_wide = true;
    gv::sound_mix_512 = true;
    gv_audio_decode_wide = true;
}

TEST_F(MixPaths, RepeatedBlocksAfterOtherBlocksDecodeAfresh)
{
    // Four blocks in an order where each comes back after other ones (and again with every pass
    // of the loop), so the same bytes start from other predictor histories: voices on the sample
    // at several pitches, long enough to loop many times, must still equal the frame-by-frame
    // mix. With predicting filters and with the plain one.
    Rng rng{7};
    std::array<std::array<uint8_t, 28>, 4> nibbles;
    for (auto& n : nibbles)
        n = random_nibbles(rng);
    const int order[] = {0, 1, 0, 2, 0, 3, 1, 2, 3, 3, 2, 1};
    constexpr int kBlocks = int(std::size(order));
    for (uint8_t filter : {uint8_t(0), uint8_t(2), uint8_t(3)}) {
        ByteVec sample;
        for (int b = 0; b < kBlocks; ++b) {
            uint8_t flags = (b == 1 ? kGvAdpcmLoopStart : 0) | (b == kBlocks - 1 ? kGvAdpcmLoopEnd | kGvAdpcmRepeat : 0);
            ByteVec blk = adpcm_block(8, filter, flags, nibbles[size_t(order[b])]);
            sample.insert(sample.end(), blk.begin(), blk.end());
        }
        VabTone tone;
        tone.mode = 4;
        tone.adsr2 = 0x1FC0; // held sustain
        std::vector<std::vector<float>> outs;
        std::vector<std::vector<gv::Voice>> voices;
        for (bool reference : {true, false}) {
            gv::sound_reset(gv::reverb_large, 90, 90);
            gv::SoundBank* bank = load(vab_build(single_tone_spec(sample, tone)));
            ASSERT_NE(bank, nullptr);
            for (int note : {60, 60, 67, 53, 72, 48})
                gv::sound_play_tone(bank, 0, 0, note, 0.7f, 0.6f, nullptr, 127);
            std::vector<float> out(2 * 20000);
            for (uint32_t done = 0; done < 20000; done += 1000) {
                if (reference)
                    gv::sound_render_reference(out.data() + 2 * done, 1000);
                else
                    gv::sound_render(out.data() + 2 * done, 1000);
            }
            outs.push_back(out);
            voices.emplace_back(std::begin(sound.voices), std::end(sound.voices));
        }
        EXPECT_EQ(std::memcmp(outs[0].data(), outs[1].data(), outs[0].size() * sizeof(float)), 0)
            << "filter " << int(filter);
        for (size_t v = 0; v < 6; ++v) {
            EXPECT_EQ(voices[1][v].predictor.s1, voices[0][v].predictor.s1) << "voice " << v;
            EXPECT_EQ(voices[1][v].predictor.s2, voices[0][v].predictor.s2) << "voice " << v;
            EXPECT_EQ(voices[1][v].sample_offset, voices[0][v].sample_offset) << "voice " << v;
            EXPECT_EQ(voices[1][v].phase, gv::envelope_sustain) << "voice " << v;
        }
    }
}

TEST_F(MixPaths, VoicesReadingASampleTrackEqualTheFrameByFrameMix)
{
    // Voices on one sample read it from its decoded track wherever they stand in it: at several
    // pitches (up to four samples a frame), through one-shot ends, short and long loops, loops
    // whose predictor takes passes to settle, voices stolen and started again on the same slots,
    // runs mixed frame by frame in between (the fast mix must pick up where that one left), a
    // loop block damaged after the track was made (the sample then stops where the frame-by-
    // frame mix stops it), and every voice sounding with only every other one sent to the reverb.
    struct Case {
        const char* name;
        ByteVec sample;
        bool steal;      // more tones started mid-way than voices are free
        bool interleave; // every other run of the fast side mixed frame by frame
        int damage;      // block damaged after a few runs, or -1
        bool dry_half;   // every other tone started on a program without the reverb send
    };
    const Case cases[] = {
        {"one-shot to its end", pattern_sample(30, -1, 2, 6), false, false, -1, false},
        {"loop of one block", pattern_sample(3, 2, 0, 5), false, false, -1, false},
        {"loop of one predicting block", pattern_sample(2, 1, 3, 9), false, false, -1, false},
        {"long loop, predicting filter", pattern_sample(20, 4, 4, 7), false, false, -1, false},
        {"voices stolen and started again", pattern_sample(12, 3, 1, 8), true, false, -1, false},
        {"frame-by-frame runs between", pattern_sample(12, 3, 2, 8), true, true, -1, false},
        {"loop block damaged after playing", pattern_sample(12, 3, 0, 8), false, false, 7, false},
        {"all voices, half of them dry", pattern_sample(12, 3, 2, 8), true, false, -1, true},
    };
    for (const Case& c : cases) {
        VabTone tone;
        tone.mode = 4;
        tone.adsr2 = 0x1FC0; // held sustain
        std::vector<float> outs[2];
        std::vector<VoiceState> states[2];
        bool failed[2];
        for (int fast = 0; fast < 2; ++fast) {
            gv::sound_reset(gv::reverb_large, 80, 80);
            VabSpec spec = single_tone_spec(c.sample, tone);
            if (c.dry_half) {
                VabTone dry = tone;
                dry.mode = 0;
                spec.programs.push_back({1, 127, 64, 0, {dry}});
            }
            gv::SoundBank* bank = load(vab_build(spec));
            ASSERT_NE(bank, nullptr) << c.name;
            int started = 0;
            auto program = [&] { return c.dry_half ? started++ % 2 : 0; };
            for (int note : {60, 60, 67, 53, 72, 84, 96, 41})
                gv::sound_play_tone(bank, program(), 0, note, 0.7f, 0.6f, nullptr, 127);
            const uint32_t runs[] = {1000, 37, 256, 1, 700, 300, 2048, 5, 999, 4000};
            testing::internal::CaptureStderr(); // the damaged block reports itself
            for (int r = 0; r < int(std::size(runs)); ++r) {
                if (c.steal && r == 3) {
                    for (int n = 0; n < 20; ++n)
                        gv::sound_play_tone(bank, program(), 0, 48 + n, 0.5f, 0.5f, nullptr, 127);
                }
                if (c.damage >= 0 && r == 4)
                    bank->body[size_t(16 * c.damage)] = 0x70; // filter 7
                std::vector<float> out(2 * size_t(runs[r]));
                if (fast && !(c.interleave && r % 2 == 1))
                    gv::sound_render(out.data(), runs[r]);
                else
                    gv::sound_render_reference(out.data(), runs[r]);
                outs[fast].insert(outs[fast].end(), out.begin(), out.end());
            }
            testing::internal::GetCapturedStderr();
            for (const gv::Voice& v : sound.voices)
                states[fast].push_back(state_of(v));
            failed[fast] = sound.failed;
            sound.failed = false;
        }
        ASSERT_EQ(outs[1].size(), outs[0].size());
        size_t differ = 0;
        while (differ < outs[0].size() && std::memcmp(&outs[1][differ], &outs[0][differ], sizeof(float)) == 0)
            ++differ;
        EXPECT_EQ(differ, outs[0].size()) << c.name << ": frame " << differ / 2;
        EXPECT_EQ(failed[1], failed[0]) << c.name;
        EXPECT_EQ(failed[0], c.damage >= 0) << c.name;
        for (int v = 0; v < gv::sound_voice_count; ++v)
            EXPECT_TRUE(states[1][size_t(v)] == states[0][size_t(v)]) << c.name << ": voice " << v;
    }
}

TEST_F(MixPaths, SilenceStaysSilent)
{
    // No voice at all: the reverb tails of both paths decay the same way.
    gv::sound_reset(gv::reverb_large, 127, 127);
    std::vector<float> fast(2 * 1000), slow(2 * 1000);
    gv::sound_render(fast.data(), 1000);
    gv::sound_reset(gv::reverb_large, 127, 127);
    gv::sound_render_reference(slow.data(), 1000);
    EXPECT_EQ(std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(float)), 0);
}

// The blocks a stream should give: the one-block decoder, block after block, looping or ending
// as the sample says.
struct Expected {
    std::vector<float> samples;
    uint32_t offset;
    GvAudioPredictor predictor;
    uint32_t decoded;
};

Expected decode_one_by_one(const ByteVec& sample, uint32_t end, int32_t loop, uint32_t offset, GvAudioPredictor p,
                           uint32_t blocks)
{
    Expected e{{}, offset, p, 0};
    for (; e.decoded < blocks; ++e.decoded) {
        if (e.offset >= end) {
            if (loop < 0)
                break;
            e.offset = uint32_t(loop);
        }
        int16_t block[28];
        if (gv_audio_decode_block(gv::codec::Bytes(sample.data() + e.offset, 16), &e.predictor, block) != 0)
            break;
        for (int16_t x : block)
            e.samples.push_back(float(x) / 32768.0f);
        e.offset += 16;
    }
    return e;
}

// Streams decoded side by side equal the one-block decoder block after block: any number of
// streams (more than one round holds), every filter and shift, loops and ends, predictors at the
// ends of the 16-bit range, and either kernel width.
TEST(AdpcmStreams, EachStreamEqualsTheOneBlockDecoder)
{
    Rng rng{7};
    const int32_t edges[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    for (int round = 0; round < 200; ++round) {
        gv_audio_decode_wide = round % 2 == 0;
        const int count = rng.range(1, 30);
        std::vector<ByteVec> samples;
        std::vector<std::vector<float>> outs;
        std::vector<Expected> want;
        std::vector<GvAdpcmStream> streams(static_cast<size_t>(count));
        for (int n = 0; n < count; ++n) {
            samples.push_back(random_sample(rng));
            GvAudioSampleInfo info;
            ASSERT_EQ(gv_audio_sample_info(samples.back(), &info), 0);
            GvAdpcmStream& s = streams[size_t(n)];
            s.end = info.sample_count / 28 * 16;
            s.loop = info.loop_end == 0 ? -1 : int32_t(info.loop_start / 28 * 16);
            s.offset = uint32_t(rng.range(0, int(s.end / 16))) * 16;
            s.predictor = {rng.chance(30) ? edges[rng.range(0, 6)] : rng.range(-32768, 32767),
                           rng.chance(30) ? edges[rng.range(0, 6)] : rng.range(-32768, 32767)};
            uint32_t blocks = uint32_t(rng.range(0, 25));
            outs.emplace_back(blocks * 28, -9.0f);
            want.push_back(decode_one_by_one(samples.back(), s.end, s.loop, s.offset, s.predictor, blocks));
        }
        for (int n = 0; n < count; ++n) {
            streams[size_t(n)].sample = samples[size_t(n)];
            streams[size_t(n)].out = outs[size_t(n)];
        }
        ASSERT_EQ(gv_audio_decode_streams(streams), 0);
        for (int n = 0; n < count; ++n) {
            const GvAdpcmStream& s = streams[size_t(n)];
            const Expected& e = want[size_t(n)];
            ASSERT_EQ(s.decoded, e.decoded) << "round " << round << " stream " << n;
            for (size_t i = 0; i < e.samples.size(); ++i)
                ASSERT_EQ(outs[size_t(n)][i], e.samples[i]) << "round " << round << " stream " << n << " sample " << i;
            EXPECT_EQ(s.offset, e.offset);
            EXPECT_EQ(s.predictor.s1, e.predictor.s1);
            EXPECT_EQ(s.predictor.s2, e.predictor.s2);
            EXPECT_EQ(s.result, 0);
        }
    }
    gv_audio_decode_wide = true;
}

// A refused stream gets the one-block decoder's code and the others still decode: bad
// arguments decode nothing; a bad block stops its stream there, after the blocks before it.
TEST(AdpcmStreams, RefusedStreamsAloneStop)
{
    const ByteVec good = pattern_sample(4, 1, 3, 2); // loops from block 1
    ByteVec damaged = good;
    damaged[32] = 0x50; // block 2: filter 5
    struct Case {
        const char* name;
        const ByteVec* sample;
        uint32_t end;
        int32_t loop;
        uint32_t offset;
        GvAudioPredictor predictor;
        uint32_t decoded;
        const char* message;
    };
    const Case cases[] = {
        {"past the data", &good, 80, -1, 0, {}, 0, "invalid ADPCM stream position"},
        {"end inside a block", &good, 40, -1, 0, {}, 0, "invalid ADPCM stream position"},
        {"offset past the end", &good, 32, -1, 48, {}, 0, "invalid ADPCM stream position"},
        {"loop inside a block", &good, 64, 20, 0, {}, 0, "invalid ADPCM stream loop"},
        {"loop at the end", &good, 64, 64, 0, {}, 0, "invalid ADPCM stream loop"},
        {"predictor", &good, 64, -1, 0, {32768, 0}, 0, "invalid ADPCM predictor"},
        {"bad block", &damaged, 64, 16, 0, {}, 2, "invalid ADPCM filter"},
    };
    for (const Case& c : cases) {
        std::vector<float> out(3 * 6 * 28), other(6 * 28);
        GvAdpcmStream streams[3];
        for (int n = 0; n < 3; ++n) {
            GvAdpcmStream& s = streams[n];
            s.sample = n == 1 ? gv::codec::Bytes(*c.sample) : gv::codec::Bytes(good);
            s.end = n == 1 ? c.end : 64;
            s.loop = n == 1 ? c.loop : 16;
            s.offset = n == 1 ? c.offset : 0;
            s.predictor = n == 1 ? c.predictor : GvAudioPredictor{};
            s.out = std::span<float>(out.data() + n * 6 * 28, 6 * 28);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(gv_audio_decode_streams(streams), 2) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(streams[1].result, 2) << c.name;
        EXPECT_EQ(streams[1].decoded, c.decoded) << c.name;
        if (c.decoded > 0) {
            EXPECT_EQ(streams[1].offset, 16 * c.decoded) << c.name << ": stops at the refused block";
        }
        Expected e = decode_one_by_one(good, 64, 16, 0, {}, 6);
        for (int n : {0, 2}) {
            EXPECT_EQ(streams[n].result, 0) << c.name;
            EXPECT_EQ(streams[n].decoded, 6u) << c.name;
            EXPECT_EQ(std::memcmp(out.data() + n * 6 * 28, e.samples.data(), e.samples.size() * sizeof(float)), 0)
                << c.name;
        }
    }
}
