// Runs the sound engine on a capture stream with clocks the test moves by hand, so every mixed
// frame is known: `render` pulls frames straight from the engine state, `advance` moves the
// timeline and reads back what the engine queued.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <vector>

#include "codecs/audio.h"
#include "codecs_audio/audio_fixture.h"
#include "sound/sound.h"
#include "sound/sound_engine.h"

namespace sound_fixture {

using namespace fixture;

inline uint64_t game_ns = 0;
inline uint64_t platform_ns = 0;
inline uint64_t fake_game_ns() { return game_ns; }
inline uint64_t fake_platform_ns() { return platform_ns; }

// The first nanosecond at which the timeline reaches `frames`.
inline uint64_t frames_to_ns(uint64_t frames)
{
    return frames / 44100 * 1000000000ull + (frames % 44100 * 1000000000ull + 44099) / 44100;
}

// A sample of `blocks` ADPCM blocks whose nibbles step through a fixed pattern, looping from
// `loop_block` when it is not negative, else one-shot.
inline ByteVec pattern_sample(int blocks, int loop_block, uint8_t filter = 0, uint8_t shift = 4)
{
    ByteVec out;
    for (int b = 0; b < blocks; ++b) {
        std::array<uint8_t, 28> n;
        for (int i = 0; i < 28; ++i)
            n[i] = uint8_t((b * 5 + i * 3 + 1) & 0x0F);
        n[0] = 5; // never silent at the start
        uint8_t flags = 0;
        if (b == loop_block)
            flags |= kGvAdpcmLoopStart;
        if (b == blocks - 1)
            flags |= kGvAdpcmLoopEnd | (loop_block >= 0 ? kGvAdpcmRepeat : 0);
        ByteVec blk = adpcm_block(shift, filter, flags, n);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

// The samples of `data` decoded block by block in the given block order, predictor carried.
inline std::vector<int16_t> decode_blocks(const ByteVec& data, const std::vector<int>& order)
{
    std::vector<int16_t> out;
    GvAudioPredictor p;
    for (int b : order) {
        int16_t block[28];
        EXPECT_EQ(gv_audio_decode_block(gv::codec::Bytes(data.data() + 16 * b, 16), &p, block), 0);
        out.insert(out.end(), block, block + 28);
    }
    return out;
}

class SoundEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dummy driver whatever the environment says: no real device is touched.
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        game_ns = 0;
        platform_ns = 1000000000ull;
        gv::sound_set_clocks(fake_game_ns, fake_platform_ns);
        ASSERT_TRUE(gv::sound_start_capture());
        std::vector<float> prime(4096 * 2);
        ASSERT_EQ(gv::sound_capture_read(prime.data(), 4096), 4096u);
        for (float f : prime)
            ASSERT_EQ(f, 0.0f);
    }

    void TearDown() override
    {
        gv::sound_shutdown();
        gv::sound_set_clocks(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    gv::SoundBank* load(const Vab& vab)
    {
        return gv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
    }

    // Interleaved stereo frames mixed from the engine's state.
    std::vector<float> render(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        gv::sound_render(out.data(), frames);
        return out;
    }

    // Moves the game clock to timeline frame `frame`, polls, and returns what was queued.
    std::vector<float> advance_to(uint64_t frame)
    {
        game_ns = frames_to_ns(frame);
        gv::sound_poll();
        return read_queued();
    }

    std::vector<float> read_queued()
    {
        std::vector<float> out;
        float buf[512];
        uint32_t got;
        while ((got = gv::sound_capture_read(buf, 256)) > 0)
            out.insert(out.end(), buf, buf + 2 * got);
        return out;
    }

    gv::Voice* voice_with_id(uint32_t id)
    {
        for (gv::Voice& v : gv::sound.voices) {
            if (v.id == id && id != 0)
                return &v;
        }
        return nullptr;
    }
};

// One program (slot 0) with one tone over one sample.
inline VabSpec single_tone_spec(const ByteVec& sample, VabTone tone = {})
{
    VabSpec spec;
    spec.programs.push_back({0, 127, 64, 0, {tone}});
    spec.samples.push_back(sample);
    return spec;
}

} // namespace sound_fixture
