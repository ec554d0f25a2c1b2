#include "sound/sound_fixture.h"

using namespace sound_fixture;
using gv::sound;

namespace {

class Sequencer : public SoundEngineTest {
protected:
    // Program 0 and program 1, each one tone over a looping sample; bend ranges 2 down, 12 up.
    void SetUp() override
    {
        SoundEngineTest::SetUp();
        VabSpec spec;
        VabTone tone;
        tone.bend_down = 2;
        tone.bend_up = 12;
        spec.programs.push_back({0, 127, 64, 0, {tone}});
        spec.programs.push_back({1, 127, 64, 0, {tone}});
        spec.samples.push_back(pattern_sample(2, 0));
        bank = load(vab_build(spec));
        ASSERT_NE(bank, nullptr);
    }

    gv::MusicSequence* load_seq(const ByteVec& bytes) { return gv::sound_sequence_load(bytes.data(), bytes.size(), bank); }

    // Index of the first frame whose left output is not zero, or -1.
    static int first_sound(const std::vector<float>& out)
    {
        for (size_t i = 0; i < out.size() / 2; ++i) {
            if (out[2 * i] != 0.0f)
                return int(i);
        }
        return -1;
    }

    int voices_of(gv::MusicSequence* s)
    {
        int n = 0;
        for (const gv::Voice& v : sound.voices)
            n += (v.sequence == s && v.phase != gv::envelope_off) ? 1 : 0;
        return n;
    }

    gv::SoundBank* bank = nullptr;
};

} // namespace

// Resolution 48 and 500,000 us per quarter: a tick is 459.375 frames. The tempo event after 4
// ticks (1,837.5 frames) halves the tempo for the next delta: 10 ticks are then 2,296.875
// frames, so the note starts on frame ceil(4,134.375) = 4,135.
TEST_F(Sequencer, NoteOnLandsOnTheFrameItsDeltasGive)
{
    gv::MusicSequence* s = load_seq(seq_build(48, 500000,
                                              {
                                                  0x04, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // tempo 250,000
                                                  0x0A, 0x90, 60, 127,                     // note on
                                                  0x10, 61, 127,                           // running status
                                                  0x7F, 0xFF, 0x2F, 0x00,
                                              }));
    ASSERT_NE(s, nullptr);
    gv::sound_sequence_play(s);
    std::vector<float> out = render(4200);
    EXPECT_EQ(first_sound(out), 4135);
    EXPECT_EQ(voices_of(s), 1);
    // 16 more ticks at the new tempo: 3,675 frames after the first note.
    render(4135 + 3675 - 4200);
    EXPECT_EQ(voices_of(s), 1);
    render(1);
    EXPECT_EQ(voices_of(s), 2);
}

TEST_F(Sequencer, ZeroDeltaEventsShareAFrameAndTheEndLoops)
{
    // Resolution 441, tempo 10,000 us: one tick is exactly one frame.
    gv::MusicSequence* s = load_seq(seq_build(441, 10000,
                                              {
                                                  0x02, 0x90, 60, 100, // frame 2
                                                  0x00, 0xC1, 1,       // same frame
                                                  0x00, 0x91, 60, 100, // same frame
                                                  0x03, 0x80, 60, 0,   // frame 5
                                                  0x05, 0xFF, 0x2F, 0x00,
                                              }));
    ASSERT_NE(s, nullptr);
    gv::sound_sequence_play(s);
    render(2);
    EXPECT_EQ(voices_of(s), 0);
    render(1);
    EXPECT_EQ(voices_of(s), 2);
    EXPECT_EQ(sound.voices[0].program, 0);
    EXPECT_EQ(sound.voices[1].program, 1);
    render(3); // frames 3-5: the note off on frame 5 releases channel 0's note only
    EXPECT_EQ(sound.voices[0].phase, gv::envelope_release);
    EXPECT_NE(sound.voices[1].phase, gv::envelope_release);
    EXPECT_NE(sound.voices[1].phase, gv::envelope_off);
    // End at frame 10, then the first delta (2) again: the first note repeats on frame 12.
    render(6);
    uint64_t before = sound.voice_order;
    render(1);
    EXPECT_EQ(sound.voice_order, before + 2) << "frame 12 starts the two notes again";
}

TEST_F(Sequencer, NoteOffAfterProgramChangeKeepsTheOldNote)
{
    gv::MusicSequence* s = load_seq(seq_build(441, 10000,
                                              {
                                                  0x01, 0x90, 60, 100,
                                                  0x01, 0xC0, 1,
                                                  0x01, 0x80, 60, 0,
                                                  0x10, 0xFF, 0x2F, 0x00,
                                              }));
    gv::sound_sequence_play(s);
    render(5);
    EXPECT_NE(sound.voices[0].phase, gv::envelope_release);
    EXPECT_NE(sound.voices[0].phase, gv::envelope_off);
}

TEST_F(Sequencer, VolumeEventsAffectLaterNotesAndSequenceVolumeAffectsAll)
{
    gv::MusicSequence* s = load_seq(seq_build(441, 10000,
                                              {
                                                  0x01, 0x90, 60, 127,
                                                  0x01, 0xB0, 7, 64,
                                                  0x01, 0x90, 62, 127,
                                                  0x10, 0xFF, 0x2F, 0x00,
                                              }));
    gv::sound_sequence_play(s);
    render(4);
    EXPECT_EQ(sound.voices[0].velocity, 127);
    EXPECT_EQ(sound.voices[1].velocity, 64);
    // The mixer applies the sequence volume per frame: the same voice state at volume 64
    // sounds (64/127)^2 as loud on that side.
    gv::sound_voice_clear(sound.voices[1]);
    gv::Voice keep = sound.voices[0];
    float full = render(1)[0];
    sound.voices[0] = keep;
    gv::sound_sequence_volume(s, 64, 127);
    float half = render(1)[0];
    EXPECT_NE(full, 0.0f);
    EXPECT_NEAR(half, full * (64.0f / 127) * (64.0f / 127), 1e-7);
}

TEST_F(Sequencer, PitchBendUsesTheRangesOfTheTone)
{
    gv::MusicSequence* s = load_seq(seq_build(441, 10000,
                                              {
                                                  0x01, 0x90, 67, 100,
                                                  0x01, 0xE0, 0x00, 0x40, // centre
                                                  0x01, 0xE0, 0x7F, 0x7F, // top: 63/64 of 12 semitones
                                                  0x01, 0xE0, 0x00, 0x00, // bottom: 2 semitones down
                                                  0x10, 0xFF, 0x2F, 0x00,
                                              }));
    gv::sound_sequence_play(s);
    render(2);
    gv::Voice& v = sound.voices[0];
    EXPECT_DOUBLE_EQ(v.step, std::exp2(7.0 / 12));
    render(1);
    EXPECT_DOUBLE_EQ(v.step, std::exp2(7.0 / 12));
    render(1);
    EXPECT_DOUBLE_EQ(v.step, std::exp2((7.0 + 63.0 * 12 / 64) / 12));
    render(1);
    EXPECT_DOUBLE_EQ(v.step, std::exp2(5.0 / 12));
}

TEST_F(Sequencer, BankReferencesKeepTheBankForItsSequences)
{
    ByteVec bytes = seq_build(441, 10000, {0x01, 0x90, 60, 100, 0x10, 0xFF, 0x2F, 0x00});
    gv::MusicSequence* s = load_seq(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bank->references, 2);
    gv::sound_sequence_play(s);
    render(3);
    EXPECT_EQ(voices_of(s), 1);
    gv::sound_bank_release(bank); // the loader lets go: the sequence stops but stays
    EXPECT_EQ(sound.banks, bank);
    EXPECT_EQ(bank->references, 1);
    EXPECT_FALSE(s->playing);
    EXPECT_EQ(voices_of(s), 0);
    gv::sound_sequence_release(s);
    EXPECT_EQ(sound.banks, nullptr);
    EXPECT_EQ(sound.sequences, nullptr);
}

TEST_F(Sequencer, RefusedLoadsAndRestart)
{
    ByteVec good = seq_build(441, 10000, {0x01, 0x90, 60, 100, 0x10, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(gv::sound_sequence_load(good.data(), good.size(), nullptr), nullptr);
    ByteVec bad = good;
    bad[0] = 'x';
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_seq(bad), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid SEQ magic"), std::string::npos);
    EXPECT_EQ(bank->references, 1);

    gv::MusicSequence* s = load_seq(good);
    gv::sound_sequence_play(s);
    render(5);
    EXPECT_EQ(voices_of(s), 1);
    gv::sound_sequence_play(s); // restart cuts the sounding note at once
    EXPECT_EQ(voices_of(s), 0);
    render(2);
    EXPECT_EQ(voices_of(s), 1);
    gv::sound_sequence_play(nullptr);
    gv::sound_sequence_volume(nullptr, 1, 1);
    gv::sound_sequence_release(nullptr);
}
