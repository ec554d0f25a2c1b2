/*
 * Tests the mixer by building a one-tone bank through the fixture, starting voices with
 * sound_voice_play(bank, program, tone, note, left, right) and rendering frames. Each test then
 * checks either the fields of the started voice in the global sound.voices (step, gains, level,
 * phase, priority, id) or the rendered output, whose left and right values sit at even and odd
 * indices. Expected values come from formulas kept in the tests, such as expected_out and the
 * interpolation model. Tests that start voices in turn rely on them filling sound.voices in slot
 * order.
 */
#include "sound/sound_fixture.h"

using namespace sound_fixture;
using gv::sound;

namespace {

// expected_out multiplies by this factor. Since several tests compare with exact equality, the
// factor must stay a float and the product must keep its order.
constexpr float kScale = 16383.0f / 32768.0f;

class Mixer : public SoundEngineTest {};

// What a voice with these gains and this envelope level adds to one side for source value s.
float expected_out(int level, float s, float gain) { return float(level) * (1.0f / 32768.0f) * s * (gain * gain * kScale); }

} // namespace

TEST_F(Mixer, UnitStepReproducesTheDecodedSamples)
{
    ByteVec sample = pattern_sample(4, 1, 2, 3);
    gv::SoundBank* bank = load(vab_build(single_tone_spec(sample)));
    ASSERT_NE(bank, nullptr);
    uint32_t id = gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    gv::Voice* v = voice_with_id(id);
    ASSERT_NE(v, nullptr);
    // A step of 1.0 means one source sample per output frame. That is what lets the loop below
    // index want by frame number.
    EXPECT_EQ(v->step, 1.0);
    // Blocks 0-3, then the loop from block 1 with the predictor carried on.
    std::vector<int16_t> want = decode_blocks(sample, {0, 1, 2, 3, 1, 2, 3, 1});
    for (size_t i = 0; i < 200; ++i) {
        std::vector<float> out = render(1);
        float s = float(want[i]) / 32768.0f;
        // The level is read from the voice after each render, so the expected value follows the
        // envelope frame by frame.
        ASSERT_EQ(out[0], expected_out(v->level, s, v->gains[0])) << i;
        ASSERT_EQ(out[1], expected_out(v->level, s, v->gains[1])) << i;
    }
}

TEST_F(Mixer, FasterAndSlowerStepsInterpolate)
{
    ByteVec sample = pattern_sample(8, 0, 1, 4);
    gv::SoundBank* bank = load(vab_build(single_tone_spec(sample)));
    std::vector<int16_t> d = decode_blocks(sample, {0, 1, 2, 3, 4, 5, 6, 7});
    struct Case {
        int note;
        double step;
    };
    // An octave up skips every other sample; an octave down halves between neighbours; a fifth
    // up lands between samples at the accumulated fraction.
    for (Case c : {Case{72, 2.0}, Case{48, 0.5}, Case{67, std::exp2(7.0 / 12.0)}}) {
        // Clearing every voice keeps the previous case's voice out of out[0].
        for (gv::Voice& v : sound.voices)
            gv::sound_voice_clear(v);
        uint32_t id = gv::sound_voice_play(bank, 0, 0, c.note, 127, 127);
        gv::Voice* v = voice_with_id(id);
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->step, c.step);
        // This models the mixer's resampling: a whole-sample index plus a fraction, with linear
        // interpolation between d[index] and d[index + 1]. At step 0.5, frame 0 gives d[0], frame
        // 1 gives the midpoint of d[0] and d[1], and frame 2 gives d[1].
        double position = 0;
        size_t index = 0;
        for (int f = 0; f < 90; ++f) {
            std::vector<float> out = render(1);
            float a = float(d[index]) / 32768.0f;
            float b = float(d[index + 1]) / 32768.0f;
            float s = a + (b - a) * float(position);
            // Only the left side is checked, within 1e-7 to allow for rounding of the fraction.
            ASSERT_NEAR(out[0], expected_out(v->level, s, v->gains[0]), 1e-7) << c.note << " frame " << f;
            position += v->step;
            while (position >= 1.0) {
                position -= 1.0;
                ++index;
            }
        }
    }
}

TEST_F(Mixer, PitchStepFromNoteAndFineTune)
{
    VabTone tone;
    tone.center = 60;
    tone.fine = 64;
    gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0), tone)));
    struct Case {
        int note;
        double step;
    };
    // Fine 64 adds half a semitone to the centre of 60. Note 60 is therefore +0.5 semitones and
    // note 48 is -11.5. Note 96 would be +36.5, about 8.2, but the expected step is capped at 4.0,
    // as it is for note 127.
    for (Case c : {Case{60, std::exp2(0.5 / 12.0)}, Case{48, std::exp2(-11.5 / 12.0)}, Case{96, 4.0}, Case{127, 4.0}}) {
        gv::Voice* v = voice_with_id(gv::sound_voice_play(bank, 0, 0, c.note, 127, 127));
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->step, c.step) << c.note;
    }
}

TEST_F(Mixer, OneShotSampleEndsOneStepAfterItsLastSample)
{
    ByteVec sample = pattern_sample(1, -1, 0, 4);
    gv::SoundBank* bank = load(vab_build(single_tone_spec(sample)));
    gv::Voice* v = voice_with_id(gv::sound_voice_play(bank, 0, 0, 60, 127, 127));
    ASSERT_NE(v, nullptr);
    std::vector<float> out = render(27);
    EXPECT_TRUE(v->playing);
    // The 28th rendered frame outputs the final sample and clears playing.
    out = render(1); // frame 27 plays the last sample
    EXPECT_NE(out[0], 0.0f);
    EXPECT_FALSE(v->playing);
    EXPECT_NE(v->phase, gv::envelope_off);
    // The voice goes silent and its envelope turns off only on the frame after playing became
    // false.
    out = render(1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(v->phase, gv::envelope_off);
}

TEST_F(Mixer, PanLawAndVolumes)
{
    struct Case {
        uint8_t tone_pan;
        uint8_t program_pan;
        int left;
        int right;
        float want_left;
        float want_right;
    };
    // Every row fits two laws, one for each pan: left = min(1, (127 - pan) / 64) and right =
    // min(1, pan / 64), multiplied together. For example, tone 96 with program 64 gives left 31/64
    // * 63/64 and right 1 * 1.
    const float c = 63.0f / 64.0f;
    const Case cases[] = {
        {64, 64, 127, 127, c * c, 1.0f},          // centre lowers the left by 1/64 twice
        {0, 64, 127, 127, c, 0.0f},               // pan 0 silences the right
        {127, 127, 127, 127, 0.0f, 1.0f},         // pan 127 silences the left
        {32, 127, 127, 127, 0.0f, 0.5f},          // both laws apply
        {64, 0, 127, 127, c, 0.0f},               // the program's pan too
        {0, 0, 127, 64, 1.0f, 0.0f},              // caller volumes scale before the pan
        {96, 64, 127, 127, c * 31.0f / 64.0f, 1.0f},
    };
    for (const Case& k : cases) {
        VabSpec spec = single_tone_spec(pattern_sample(2, 0));
        spec.programs[0].pan = k.program_pan;
        spec.programs[0].tones[0].pan = k.tone_pan;
        gv::SoundBank* bank = load(vab_build(spec));
        gv::Voice* v = voice_with_id(gv::sound_voice_play(bank, 0, 0, 60, k.left, k.right));
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->gains[0], k.want_left) << int(k.tone_pan) << "/" << int(k.program_pan);
        EXPECT_FLOAT_EQ(v->gains[1], k.want_right) << int(k.tone_pan) << "/" << int(k.program_pan);
        // Each case loads its own bank, so it is released before the next one loads.
        gv::sound_bank_release(bank);
    }
}

TEST_F(Mixer, VolumesScaleTheGains)
{
    VabSpec spec = single_tone_spec(pattern_sample(2, 0));
    spec.master_volume = 100;
    spec.programs[0].volume = 80;
    spec.programs[0].pan = 0;
    spec.programs[0].tones[0].volume = 60;
    spec.programs[0].tones[0].pan = 0;
    gv::SoundBank* bank = load(vab_build(spec));
    // Both pans are 0, which leaves a left pan factor of 1. The left gain is then the product of
    // the tone, program, master and caller volumes, each divided by 127.
    gv::Voice* v = voice_with_id(gv::sound_voice_play(bank, 0, 0, 60, 50, 127));
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->gains[0], 60.0 / 127 * 80.0 / 127 * 100.0 / 127 * 50.0 / 127, 1e-6);
}

TEST_F(Mixer, TwentyFifthVoiceStealsLowestPriorityThenOldest)
{
    VabSpec spec;
    VabTone low;
    low.priority = 2;
    VabTone high;
    high.priority = 5;
    // The initializer order is program number, volume, pan, priority, tones. This matches the pan
    // and priority fields used elsewhere and the comment below.
    spec.programs.push_back({0, 127, 64, 0, {high}});
    spec.programs.push_back({1, 127, 64, 0, {low}});
    spec.programs.push_back({2, 127, 64, 9, {low}}); // the program's priority wins over the tone's
    spec.samples.push_back(pattern_sample(2, 0));
    gv::SoundBank* bank = load(vab_build(spec));
    uint32_t ids[24];
    for (int i = 0; i < 24; ++i) {
        // Voice 0 gets priority 9 from program 2. Voices 3 and 10 get priority 2 from program 1.
        // All the others get priority 5.
        int program = (i == 3 || i == 10) ? 1 : (i == 0 ? 2 : 0);
        ids[i] = gv::sound_voice_play(bank, program, 0, 60, 127, 127);
        // With no voice stopping, the 24 plays fill the slots in order, so the next play has to
        // steal a slot.
        ASSERT_EQ(sound.voices[i].id, ids[i]);
    }
    EXPECT_EQ(sound.voices[0].priority, 9);
    uint32_t first = gv::sound_voice_play(bank, 0, 0, 62, 127, 127);
    EXPECT_EQ(sound.voices[3].id, first) << "lowest priority, started first";
    uint32_t second = gv::sound_voice_play(bank, 0, 0, 62, 127, 127);
    EXPECT_EQ(sound.voices[10].id, second);
    // Now all but voice 0 have priority 5: the oldest of those (voice 1) goes next.
    uint32_t third = gv::sound_voice_play(bank, 0, 0, 62, 127, 127);
    EXPECT_EQ(sound.voices[1].id, third);
    EXPECT_NE(third, 0u);
}

TEST_F(Mixer, VoiceIdsSkipZeroWhenTheyWrap)
{
    gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0))));
    sound.last_voice_id = UINT32_MAX - 1;
    // After UINT32_MAX the counter skips 0, the value sound_voice_play returns on refusal, and
    // continues at 1.
    EXPECT_EQ(gv::sound_voice_play(bank, 0, 0, 60, 127, 127), UINT32_MAX);
    EXPECT_EQ(gv::sound_voice_play(bank, 0, 0, 60, 127, 127), 1u);
}

TEST_F(Mixer, RefusedToneRequests)
{
    gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0))));
    EXPECT_EQ(gv::sound_voice_play(nullptr, 0, 0, 60, 127, 127), 0u);
    EXPECT_EQ(gv::sound_voice_play(bank, 128, 0, 60, 127, 127), 0u);
    EXPECT_EQ(gv::sound_voice_play(bank, 0, 0, 128, 127, 127), 0u);
    // Tone index 1 is refused because single_tone_spec gives program 0 a single tone.
    EXPECT_EQ(gv::sound_voice_play(bank, 0, 1, 60, 127, 127), 0u) << "beyond the program's tones";
    EXPECT_EQ(gv::sound_voice_play(bank, 5, 0, 60, 127, 127), 0u) << "empty program";
    for (const gv::Voice& v : sound.voices)
        EXPECT_EQ(v.phase, gv::envelope_off);
}

TEST_F(Mixer, NotePlayStartsEveryToneInRangeAndReleasesThem)
{
    VabSpec spec;
    VabTone lowrange;
    lowrange.min = 0;
    lowrange.max = 59;
    VabTone mid;
    mid.min = 50;
    mid.max = 70;
    VabTone all;
    spec.programs.push_back({4, 127, 64, 0, {lowrange, mid, all}});
    spec.samples.push_back(pattern_sample(2, 0));
    gv::SoundBank* bank = load(vab_build(spec));
    gv::sound_note_play(bank, 4, 60, 127, 127);
    // Programs are indexed by their number (4), not by their push order. Note 60 falls outside
    // lowrange's 0-59, so only mid and all start.
    EXPECT_EQ(sound.voices[0].tone, &bank->data.programs[4].tones[1]);
    EXPECT_EQ(sound.voices[1].tone, &bank->data.programs[4].tones[2]);
    EXPECT_EQ(sound.voices[2].phase, gv::envelope_off);
    gv::sound_note_play(bank, 4, 59, 127, 127);
    // Note 59 starts lowrange in the next free slot, ahead of the other tones that also cover 59.
    EXPECT_EQ(sound.voices[2].tone, &bank->data.programs[4].tones[0]);

    gv::sound_note_release(bank, 4, 60);
    EXPECT_EQ(sound.voices[0].phase, gv::envelope_release);
    EXPECT_EQ(sound.voices[1].phase, gv::envelope_release);
    // Releasing note 60 leaves the voice started by note 59 still in attack.
    EXPECT_EQ(sound.voices[2].phase, gv::envelope_attack);
}

TEST_F(Mixer, ReverbSendOnlyForReverbTones)
{
    for (uint8_t mode : {uint8_t(0), uint8_t(4)}) {
        VabTone tone;
        tone.mode = mode;
        // Resetting with normal reverb before each mode keeps the first pass's tail out of the
        // second.
        gv::sound_reset(gv::reverb_normal, 127, 127);
        gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0, 0, 2), tone)));
        gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
        render(200);
        for (gv::Voice& v : sound.voices)
            gv::sound_voice_clear(v);
        // 1,000 frames after the voice is gone only the reverb tail can sound.
        std::vector<float> tail = render(1000);
        float energy = 0;
        for (float f : tail)
            energy += f * f;
        // Tone mode 4 sends to the reverb, so sound remains after the voices are cleared. Mode 0
        // leaves the tail exactly silent.
        if (mode == 4)
            EXPECT_GT(energy, 1e-6f);
        else
            EXPECT_EQ(energy, 0.0f);
    }
}

TEST_F(Mixer, MasterVolumeScalesAndClampsTheOutput)
{
    VabSpec spec = single_tone_spec(pattern_sample(2, 0, 0, 0));
    spec.programs[0].pan = 0;
    spec.programs[0].tones[0].pan = 0;
    gv::SoundBank* bank = load(vab_build(spec));
    for (int i = 0; i < 24; ++i)
        gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    // The right side is already silent from pan 0, so only the left master volume matters here.
    gv::sound_master_volume(127, 0);
    std::vector<float> out = render(100);
    float peak = 0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_LE(std::fabs(out[2 * i]), 1.0f);
        EXPECT_EQ(out[2 * i + 1], 0.0f);
        peak = std::max(peak, std::fabs(out[2 * i]));
    }
    // Twenty-four full-volume voices sum past full scale. A peak of exactly 1.0 shows that the
    // output is clamped rather than wrapped.
    EXPECT_EQ(peak, 1.0f) << "24 loud voices clip";
}
