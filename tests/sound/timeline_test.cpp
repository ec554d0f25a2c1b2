// The audio timeline: what the engine queues as the clocks move, through pauses and stalls.
#include "sound/sound_fixture.h"

#include <memory>

using namespace sound_fixture;
using gv::sound;

namespace {

// Every test here starts from the capture stream primed by SoundEngineTest and a bank whose two
// programs pan to opposite sides, so a test can tell which program sounded by looking at one
// channel.
class Timeline : public SoundEngineTest {
protected:
    // Program 0 sounds on the left only, program 1 on the right only.
    void SetUp() override
    {
        SoundEngineTest::SetUp();
        VabSpec spec;
        VabTone left;
        left.pan = 0;
        VabTone right;
        right.pan = 127;
        spec.programs.push_back({0, 127, 64, 0, {left}});
        spec.programs.push_back({1, 127, 64, 0, {right}});
        // Three blocks looping from block 1: once a note passes block 2 it repeats blocks 1 and 2
        // instead of running out after 84 samples.
        spec.samples.push_back(pattern_sample(3, 1));
        bank = load(vab_build(spec));
        ASSERT_NE(bank, nullptr);
    }

    // Checks one channel of interleaved stereo: side 0 reads the even (left) floats and side 1 the
    // odd (right) ones; an empty buffer counts as silent.
    static bool side_silent(const std::vector<float>& out, int side)
    {
        for (size_t i = side; i < out.size(); i += 2) {
            if (out[i] != 0.0f)
                return false;
        }
        return true;
    }

    gv::SoundBank* bank = nullptr;
};

} // namespace

TEST_F(Timeline, QueuesExactlyTheFramesTheClockGives)
{
    gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    // A full copy of the engine, taken after the note starts and before any frame is mixed, so the
    // direct render and the replay below both begin from this state.
    auto saved = std::make_unique<gv::SoundEngine>(sound);
    std::vector<float> queued = advance_to(1000);
    // 1000 stereo frames are 2000 floats.
    ASSERT_EQ(queued.size(), 2000u);
    queued = advance_to(1500);
    // Only the 500 frames between 1000 and 1500 are new, which is 1000 floats.
    ASSERT_EQ(queued.size(), 1000u);
    EXPECT_EQ(sound.cursor, 1500u);

    // The same state rendered directly gives the same frames.
    std::vector<float> first = advance_to(1500);
    EXPECT_TRUE(first.empty());
    sound = *saved;
    std::vector<float> direct = render(1500);
    sound = *saved;
    // Rewinding both the cursor and the game clock makes the next poll mix frames 0 to 1500 in one
    // go, and that must equal the direct render.
    sound.cursor = 0;
    game_ns = 0;
    std::vector<float> again = advance_to(1500);
    EXPECT_EQ(again, direct);
}

TEST_F(Timeline, SoftPauseKeepsMusicAndHoldsEffects)
{
    // At delta 0 this sets program 1 (the right side) and at delta 1 it starts note 60. The end of
    // track comes 49152 ticks later (0x83 0x80 0x00), so the music note lasts well past the 2800
    // frames this test covers.
    ByteVec seq = seq_build(441, 10000, {0x00, 0xC0, 1, 0x01, 0x90, 60, 100, 0x83, 0x80, 0x00, 0xFF, 0x2F, 0x00});
    gv::MusicSequence* music = gv::sound_sequence_load(seq.data(), seq.size(), bank);
    ASSERT_NE(music, nullptr);
    gv::sound_sequence_play(music);
    // Program 0, so the effect sounds only on the left.
    uint32_t effect = gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    std::vector<float> out = advance_to(500);
    EXPECT_FALSE(side_silent(out, 0));
    EXPECT_FALSE(side_silent(out, 1));

    // A snapshot of the voice, compared field by field after the pause to show that the paused
    // effect did not advance.
    gv::Voice held = *voice_with_id(effect);
    gv::sound_set_pause(1);
    // The game clock stands still; music follows the platform clock.
    platform_ns += frames_to_ns(2000);
    // The game clock is still at frame 500, so all 2000 queued frames come from the platform
    // clock: 4000 floats.
    out = advance_to(500);
    EXPECT_EQ(out.size(), 4000u);
    EXPECT_TRUE(side_silent(out, 0)) << "effects hold";
    EXPECT_FALSE(side_silent(out, 1)) << "music plays on";
    gv::Voice* v = voice_with_id(effect);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->level, held.level);
    EXPECT_EQ(v->sample_offset, held.sample_offset);
    EXPECT_EQ(v->block_index, held.block_index);
    EXPECT_EQ(v->position, held.position);

    gv::sound_set_pause(0);
    // The game clock stood still for those 2000 frames, so the engine keeps them as an offset, and
    // game frame 800 now maps to timeline frame 2800.
    EXPECT_EQ(sound.clock_offset, 2000u);
    out = advance_to(800);
    // The timeline runs from 2500 (the cursor after the pause) to 800 + 2000 = 2800. That is 300
    // frames, or 600 floats.
    EXPECT_EQ(out.size(), 600u);
    EXPECT_FALSE(side_silent(out, 0)) << "effects continue where they stopped";
    // Converts the byte offset of the current 16-byte block into samples, at 28 per block, and
    // adds the index inside the block, so one number shows how far the effect has played.
    auto progress = [](const gv::Voice& x) { return x.sample_offset / 16 * 28 + int32_t(x.block_index); };
    EXPECT_NE(progress(*voice_with_id(effect)), progress(held));
}

TEST_F(Timeline, FullPauseStopsTheTimeline)
{
    gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    advance_to(100);
    // Level 2 pauses the device itself, where level 1 above only held the effects.
    gv::sound_set_pause(2);
    EXPECT_TRUE(sound.device_paused);
    EXPECT_TRUE(advance_to(900).empty());
    EXPECT_EQ(sound.cursor, 100u);
    gv::sound_set_paused(false);
    EXPECT_FALSE(sound.device_paused);
    // Nothing was skipped: the cursor resumes at 100 and reaches 1000, which is 900 frames or 1800
    // floats.
    EXPECT_EQ(advance_to(1000).size(), 1800u);
}

TEST_F(Timeline, StallQueuesOnlyTheLastFramesButKeepsTime)
{
    // One tick per frame; the note waits 1,000,000 ticks (variable-length 0xBD 0x84 0x40).
    ByteVec seq = seq_build(441, 10000, {0xBD, 0x84, 0x40, 0x90, 60, 100, 0x01, 0xFF, 0x2F, 0x00});
    gv::MusicSequence* music = gv::sound_sequence_load(seq.data(), seq.size(), bank);
    gv::sound_sequence_play(music);
    // The first delta decodes to 1,000,000 ticks.
    EXPECT_EQ(music->countdown, 1000000.0);
    std::vector<float> out = advance_to(441000); // ten seconds late
    // Of the 441000 frames due, only the last 4096 are queued, as 8192 stereo floats.
    EXPECT_EQ(out.size(), 4096u * 2);
    EXPECT_EQ(sound.cursor, 441000u);
    // Music time still moved by all 441000 frames, which leaves 559000 ticks.
    EXPECT_EQ(music->countdown, 1000000.0 - 441000);
}

TEST_F(Timeline, AnOverfullQueueIsDropped)
{
    gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    // Three polls of 4096 frames each, at 4096, 8192 and 12288, with nothing read in between.
    for (uint64_t f = 4096; f <= 3 * 4096; f += 4096) {
        game_ns = frames_to_ns(f);
        gv::sound_poll();
    }
    // Each stereo float frame takes 8 bytes.
    EXPECT_EQ(SDL_GetAudioStreamQueued(sound.stream), 3 * 4096 * 8);
    game_ns = frames_to_ns(4 * 4096);
    gv::sound_poll();
    // The fourth poll finds the queue over its limit and leaves only the newest 4096 frames.
    EXPECT_EQ(SDL_GetAudioStreamQueued(sound.stream), 4096 * 8);
}

TEST_F(Timeline, ResetStartsFromSilenceInTheChosenRoom)
{
    gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    advance_to(100);
    // The first depth is 48 of 127. The 300 is past 127 and comes out as 1.0.
    gv::sound_reset(gv::reverb_large, 48, 300);
    EXPECT_EQ(sound.banks, nullptr);
    EXPECT_EQ(sound.voices[0].phase, gv::envelope_off);
    EXPECT_FLOAT_EQ(sound.reverb_depth[0], 48.0f / 127);
    EXPECT_FLOAT_EQ(sound.reverb_depth[1], 1.0f);
    EXPECT_FLOAT_EQ(sound.feedback, 0.82f);
    // The right channel's filters are longer than the left's: comb 2 is 1491 frames on the left
    // and 1514 on the right.
    EXPECT_EQ(sound.reverb[0].combs[2].length, 1491u);
    EXPECT_EQ(sound.reverb[1].combs[2].length, 1514u);
    EXPECT_EQ(sound.reverb[1].allpasses[1].length, 579u);
    // The reset left 4096 silent frames queued, which are read here without moving the clock.
    std::vector<float> out = read_queued();
    EXPECT_EQ(out.size(), 4096u * 2);
    EXPECT_TRUE(side_silent(out, 0) && side_silent(out, 1));

    gv::sound_reset(gv::ReverbPreset(7), 16, 16); // any other value is the normal room
    EXPECT_FLOAT_EQ(sound.feedback, 0.70f);
    EXPECT_EQ(sound.reverb[0].combs[0].length, 970u);
    EXPECT_EQ(sound.reverb[1].allpasses[0].length, 248u);
}

// This is a plain TEST, not the fixture, so there is no audio subsystem and no capture stream.
// Loading still works, but playing returns id 0, note_play starts no voice, polling does nothing
// and a soft pause is not recorded.
TEST(SoundWithoutStream, LoadsWorkAndPlayingIsSilent)
{
    Vab vab = vab_build(single_tone_spec(pattern_sample(2, 0)));
    gv::SoundBank* bank = gv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(gv::sound_voice_play(bank, 0, 0, 60, 127, 127), 0u);
    gv::sound_note_play(bank, 0, 60, 127, 127);
    EXPECT_EQ(gv::sound.voices[0].phase, gv::envelope_off);
    gv::sound_poll();
    gv::sound_set_pause(1);
    EXPECT_FALSE(gv::sound.soft_paused);
    gv::sound_bank_release(bank);
    EXPECT_EQ(gv::sound.banks, nullptr);

    Vab broken = vab;
    // One extra body byte makes the sizes disagree, so the load refuses and reports it on stderr.
    broken.body.push_back(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv::sound_bank_load(broken.header.data(), broken.header.size(), broken.body.data(), broken.body.size()),
              nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VAB file size mismatch"), std::string::npos);
}

TEST(SoundDevice, OpensTheDefaultDeviceOrSaysWhy)
{
    // Without the audio subsystem the device cannot open: the engine says so and stays silent.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gv::sound_start());
    // rfind at position 0 only tests that the message starts with the prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Audio: ", 0), 0u);
    EXPECT_EQ(gv::sound.stream, nullptr);

    // The dummy driver whatever the environment says: no real device is touched.
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    EXPECT_TRUE(gv::sound_start());
    gv::sound_poll();
    gv::sound_set_output_gain(0.5f);
    // The gain is applied to the SDL stream and read back from it.
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(gv::sound.stream), 0.5f);
    gv::sound_set_paused(true);
    gv::sound_set_paused(false);
    gv::sound_shutdown();
    EXPECT_EQ(gv::sound.stream, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
