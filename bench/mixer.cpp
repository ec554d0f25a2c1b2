// Mixer throughput: ten seconds of audio with all 24 voices sounding through the reverb, the
// reverb alone, and the ADPCM decoder one block at a time and side by side.
// "audio_s_per_cpu_s" is the mixer's real-time ratio on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codecs/audio.h"
#include "sound/sound_engine.h"
#include "tests/codecs_audio/audio_fixture.h"

namespace {

using namespace fixture;

// A looping sample of `blocks` blocks of a noisy waveform with every filter in turn.
ByteVec bench_sample(int blocks)
{
    ByteVec out;
    uint32_t seed = 12345;
    for (int b = 0; b < blocks; ++b) {
        std::array<uint8_t, 28> n;
        for (uint8_t& x : n) {
            seed = seed * 1103515245u + 12345u;
            x = uint8_t(seed >> 28);
        }
        uint8_t flags = (b == 0 ? kGvAdpcmLoopStart : 0) | (b == blocks - 1 ? kGvAdpcmLoopEnd | kGvAdpcmRepeat : 0);
        ByteVec blk = adpcm_block(uint8_t(4 + b % 6), uint8_t(b % 5), flags, n);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

gv::SoundBank* bench_bank()
{
    VabSpec spec;
    VabTone tone;
    tone.mode = 4; // reverb send
    tone.adsr1 = 0x000F;
    tone.adsr2 = 0x1FC0; // held sustain
    for (uint8_t p = 0; p < 4; ++p) {
        tone.sample = int16_t(p + 1);
        tone.pan = uint8_t(20 + 30 * p);
        spec.programs.push_back({p, 127, 64, 0, {tone}});
        spec.samples.push_back(bench_sample(40 + 10 * p));
    }
    Vab vab = vab_build(spec);
    return gv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
}

void BM_Mixer24VoicesReverb(benchmark::State& state)
{
    gv::sound_reset(gv::reverb_large, 64, 64);
    gv::SoundBank* bank = bench_bank();
    for (int i = 0; i < gv::sound_voice_count; ++i) {
        // Notes from a fifth below to a fifth above the center: steps of 0.67 to 1.5.
        gv::sound_play_tone(bank, i % 4, 0, 53 + (i * 5) % 15, 0.8f, 0.8f, nullptr, 127);
    }
    constexpr uint32_t kFrames = 10 * gv::sound_rate;
    std::vector<float> out(2 * gv::sound_chunk_frames);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kFrames; done += gv::sound_chunk_frames) {
            gv::sound_render(out.data(), gv::sound_chunk_frames);
            benchmark::DoNotOptimize(out.data());
        }
    }
    int active = 0;
    for (const gv::Voice& v : gv::sound.voices)
        active += v.phase != gv::envelope_off ? 1 : 0;
    if (active != gv::sound_voice_count)
        state.SkipWithError("voices ended during the benchmark");
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    gv::sound_reset(gv::reverb_normal, 0, 0);
}
BENCHMARK(BM_Mixer24VoicesReverb)->Unit(benchmark::kMillisecond);

// The fixed cost under the voices: ten seconds of the reverb and output stage with no voice.
void BM_MixerReverbOnly(benchmark::State& state)
{
    gv::sound_reset(gv::reverb_large, 64, 64);
    constexpr uint32_t kFrames = 10 * gv::sound_rate;
    std::vector<float> out(2 * gv::sound_chunk_frames);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kFrames; done += gv::sound_chunk_frames) {
            gv::sound_render(out.data(), gv::sound_chunk_frames);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    gv::sound_reset(gv::reverb_normal, 0, 0);
}
BENCHMARK(BM_MixerReverbOnly)->Unit(benchmark::kMillisecond);

void BM_AdpcmDecode(benchmark::State& state)
{
    ByteVec sample = bench_sample(4096);
    int16_t block[28];
    for (auto _ : state) {
        GvAudioPredictor p;
        for (size_t at = 0; at < sample.size(); at += 16) {
            gv_audio_decode_block(gv::codec::Bytes(sample.data() + at, 16), &p, block);
            benchmark::DoNotOptimize(block);
        }
    }
    state.counters["samples_per_s"] = benchmark::Counter(4096.0 * 28 * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecode);

// Samples decoded side by side ten blocks at a time, as the mixer does with its voices.
void BM_AdpcmDecodeStreams(benchmark::State& state)
{
    ByteVec sample = bench_sample(4096);
    const size_t streams = size_t(state.range(0));
    constexpr uint32_t kBlocks = 10;
    std::vector<float> out(streams * kBlocks * 28);
    std::vector<GvAdpcmStream> s(streams);
    for (size_t n = 0; n < streams; ++n) {
        // Each stream starts at a different block so the streams see different filters.
        s[n].sample = gv::codec::Bytes(sample.data(), sample.size());
        s[n].end = uint32_t(sample.size());
        s[n].loop = 0;
        s[n].offset = uint32_t(16 * n);
        s[n].out = std::span<float>(out.data() + n * kBlocks * 28, kBlocks * 28);
    }
    for (auto _ : state) {
        for (uint32_t done = 0; done < 4096; done += kBlocks) {
            gv_audio_decode_streams(s);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["samples_per_s"] = benchmark::Counter(4100.0 * 28 * double(streams) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecodeStreams)->Arg(4)->Arg(8)->Arg(16)->Arg(24);

} // namespace
