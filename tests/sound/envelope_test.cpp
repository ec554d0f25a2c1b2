// Envelope levels after chosen numbers of frames, worked by hand from the console's ADSR rules.
#include "sound/sound_fixture.h"

using namespace sound_fixture;

namespace {

// Packs the first envelope word. Bit 15 is exponential, bits 10-14 the attack shift, 8-9 the
// attack step, 4-7 the decay shift and 0-3 the sustain bits. For example, adsr1(0,12,0,15,15)
// gives 0x3000|0xF0|0x0F = 0x30FF.
uint16_t adsr1(int exponential, int attack_shift, int attack_step, int decay_shift, int sustain_bits)
{
    return uint16_t(exponential << 15 | attack_shift << 10 | attack_step << 8 | decay_shift << 4 | sustain_bits);
}

// Packs the second word. Bit 15 is exponential, 14 decreasing, 8-12 the sustain shift, 6-7 the
// step, 5 exponential release and 0-4 the release shift. kHold equals adsr2(0,0,31,3,0,0).
uint16_t adsr2(int exponential, int decreasing, int shift, int step, int release_exponential, int release_shift)
{
    return uint16_t(exponential << 15 | decreasing << 14 | shift << 8 | step << 6 | release_exponential << 5
                    | release_shift);
}

constexpr uint16_t kHold = 0x1FC0; // sustain shift 31, step 3: the level stays

// The level and phase the voice must show after exactly `frame` rendered frames.
struct Check {
    uint32_t frame; // frames rendered
    int32_t level;
    uint8_t phase;
};

struct EnvelopeCase {
    const char* name;
    uint16_t word1;
    uint16_t word2;
    uint32_t release_after; // 0 = never released
    std::vector<Check> checks;
};

// Short phase names keep the case table to one line each.
constexpr uint8_t A = gv::envelope_attack;
constexpr uint8_t D = gv::envelope_decay;
constexpr uint8_t S = gv::envelope_sustain;
constexpr uint8_t R = gv::envelope_release;
constexpr uint8_t Off = gv::envelope_off;

class Envelope : public SoundEngineTest, public testing::WithParamInterface<EnvelopeCase> {};

} // namespace

TEST_P(Envelope, LevelsAtChosenFrames)
{
    const EnvelopeCase& c = GetParam();
    VabTone tone;
    tone.adsr1 = c.word1;
    tone.adsr2 = c.word2;
    gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0), tone)));
    // voice_with_id maps the id returned by play to the voice slot, so its level and phase can be
    // read directly.
    gv::Voice* v = voice_with_id(gv::sound_voice_play(bank, 0, 0, 60, 127, 127));
    ASSERT_NE(v, nullptr);
    uint32_t done = 0;
    for (const Check& k : c.checks) {
        // Renders up to each check, splitting the run at release_after so the release comes after
        // exactly that many frames. Example with release_after 3 and a check at frame 4: render 3,
        // release, then render 1.
        while (done < k.frame) {
            if (c.release_after != 0 && done == c.release_after)
                gv::sound_voice_release(v->id);
            uint32_t n = k.frame - done;
            if (c.release_after > done)
                n = std::min(n, c.release_after - done);
            render(n);
            done += n;
        }
        // "linear_attack" rises 14336 a frame: 14336, then 28672, then 43008, which clamps to
        // 32767 and moves on to decay. "exponential_attack" slows above 28672, adding 3584 instead
        // of 14336.
        EXPECT_EQ(v->level, k.level) << "frame " << k.frame;
        EXPECT_EQ(int(v->phase), int(k.phase)) << "frame " << k.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Envelope,
    testing::Values(
        EnvelopeCase{"linear_attack", adsr1(0, 0, 0, 15, 15), kHold, 0,
                     {{1, 14336, A}, {2, 28672, A}, {3, 32767, D}}},
        EnvelopeCase{"attack_step_1", adsr1(0, 0, 1, 15, 15), kHold, 0, {{1, 12288, A}, {2, 24576, A}, {3, 32767, D}}},
        EnvelopeCase{"slow_linear_attack", adsr1(0, 12, 0, 15, 15), kHold, 0, {{1, 0, A}, {2, 7, A}, {10, 35, A}}},
        EnvelopeCase{"frozen_attack", adsr1(0, 31, 3, 15, 15), kHold, 0, {{5000, 0, A}}},
        EnvelopeCase{"zero_increment_counts_one", adsr1(0, 31, 0, 15, 15), kHold, 0,
                     {{32767, 0, A}, {32768, 7, A}}},
        EnvelopeCase{"exponential_attack", adsr1(1, 0, 0, 15, 15), kHold, 0,
                     {{2, 28672, A}, {3, 32256, A}, {4, 32767, D}}},
        EnvelopeCase{"exponential_attack_shift_2", adsr1(1, 2, 0, 15, 15), kHold, 0,
                     {{7, 25088, A}, {8, 25984, A}}},
        EnvelopeCase{"exponential_attack_shift_10", adsr1(1, 10, 0, 15, 15), kHold, 0,
                     {{1756, 24584, A}, {1757, 24584, A}, {1758, 24591, A}}},
        EnvelopeCase{"exponential_attack_shift_11", adsr1(1, 11, 0, 15, 15), kHold, 0,
                     {{3511, 24577, A}, {3514, 24577, A}, {3515, 24584, A}}},
        EnvelopeCase{"decay_to_sustain", adsr1(0, 0, 0, 0, 7), kHold, 0, {{4, 16383, S}, {100, 16383, S}}},
        EnvelopeCase{"decay_shift_4", adsr1(0, 0, 0, 4, 0), kHold, 0, {{4, 31743, D}, {5, 30751, D}}},
        EnvelopeCase{"decay_shift_15", adsr1(0, 0, 0, 15, 0), kHold, 0, {{18, 32767, D}, {19, 32759, D}}},
        EnvelopeCase{"sustain_linear_up", adsr1(0, 0, 0, 0, 7), adsr2(0, 0, 0, 0, 0, 0), 0,
                     {{5, 30719, S}, {6, 32767, S}}},
        EnvelopeCase{"sustain_linear_down", adsr1(0, 0, 0, 0, 7), adsr2(0, 1, 4, 0, 0, 0), 0,
                     {{5, 15359, S}, {6, 14335, S}}},
        EnvelopeCase{"sustain_exponential_down", adsr1(0, 0, 0, 0, 7), adsr2(1, 1, 4, 0, 0, 0), 0, {{5, 15871, S}}},
        EnvelopeCase{"sustain_exponential_up", adsr1(0, 0, 0, 0, 7), adsr2(1, 0, 0, 0, 0, 0), 0,
                     {{5, 30719, S}, {6, 32767, S}}},
        EnvelopeCase{"frozen_sustain", adsr1(0, 0, 0, 0, 7), adsr2(0, 1, 31, 3, 0, 0), 0, {{4000, 16383, S}}},
        EnvelopeCase{"linear_release", adsr1(0, 0, 0, 15, 15), adsr2(0, 0, 31, 3, 0, 0), 3,
                     {{4, 16383, R}, {5, 0, Off}}},
        EnvelopeCase{"exponential_release", adsr1(0, 0, 0, 15, 15), adsr2(0, 0, 31, 3, 1, 0), 3,
                     {{4, 16383, R}, {5, 8191, R}}},
        EnvelopeCase{"slow_release", adsr1(0, 0, 0, 15, 15), adsr2(0, 0, 31, 3, 0, 12), 3,
                     {{4, 32767, R}, {5, 32759, R}}},
        EnvelopeCase{"frozen_release", adsr1(0, 0, 0, 15, 15), adsr2(0, 0, 31, 3, 0, 31), 3, {{500, 32767, R}}}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

// A second release must not restart the release counter, and releasing unknown ids (id+1, and 0)
// must leave this voice alone.
TEST_F(SoundEngineTest, ReleaseOfAReleasedOrUnknownVoiceDoesNothing)
{
    VabTone tone;
    // Release shift 20 is slow enough that the voice is still in release at the final phase check.
    tone.adsr2 = adsr2(0, 0, 31, 3, 0, 20);
    gv::SoundBank* bank = load(vab_build(single_tone_spec(pattern_sample(2, 0), tone)));
    uint32_t id = gv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    gv::Voice* v = voice_with_id(id);
    render(10);
    gv::sound_voice_release(id);
    render(3);
    uint32_t counter = v->counter;
    gv::sound_voice_release(id); // already releasing: the counter is not restarted
    EXPECT_EQ(v->counter, counter);
    gv::sound_voice_release(id + 1);
    gv::sound_voice_release(0);
    EXPECT_EQ(v->phase, gv::envelope_release);
}
