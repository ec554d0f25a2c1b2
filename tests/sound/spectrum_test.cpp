// Renders a synthetic bank tone to a WAV file, reads it back and finds its spectrum's peak:
// a sine recorded at 441 Hz for the center note must sound at 441 * 2^((note - 60) / 12) Hz.
#include "sound/sound_fixture.h"
#include "sound/spectrum.h"

#include <complex>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

using namespace sound_fixture;

namespace {

// 25 blocks = 700 samples = 7 periods of a 100-sample sine, looped whole.
ByteVec sine_sample()
{
    ByteVec out;
    for (int b = 0; b < 25; ++b) {
        std::array<uint8_t, 28> n;
        for (int i = 0; i < 28; ++i) {
            double x = std::sin(2 * std::numbers::pi * (b * 28 + i) / 100.0);
            n[i] = uint8_t(int(std::lround(7 * x)) & 0x0F);
        }
        uint8_t flags = (b == 0 ? kGvAdpcmLoopStart : 0) | (b == 24 ? kGvAdpcmLoopEnd | kGvAdpcmRepeat : 0);
        ByteVec blk = adpcm_block(0, 0, flags, n);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

class Spectrum : public SoundEngineTest {};

} // namespace

TEST_F(Spectrum, ToneSoundsAtItsPitch)
{
    gv::SoundBank* bank = load(vab_build(single_tone_spec(sine_sample())));
    ASSERT_NE(bank, nullptr);
    for (int note : {60, 67, 53}) {
        for (gv::Voice& v : gv::sound.voices)
            gv::sound_voice_clear(v);
        gv::sound_voice_play(bank, 0, 0, note, 127, 127);
        render(2048); // past the attack
        std::vector<float> frames = render(32768);
        std::string path = std::string(GV_BINARY_DIR) + "/sound_tone_" + std::to_string(note) + ".wav";
        wav_write(path, frames);
        double want = 441.0 * std::exp2((note - 60) / 12.0);
        EXPECT_NEAR(peak_frequency(wav_read_left(path)), want, 44100.0 / 32768) << note;
    }
}
