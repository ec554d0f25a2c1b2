// The kit's own floor sound bank and music through the sound engine: a pad instrument sounds at
// its note's pitch (rendered to a WAV and read back), and a floor song mixes to audible sound.
// The kit records its tonal samples at 441 Hz for centre note 69.
#include <gtest/gtest.h>

#include "game/resource_chunks.h"
#include "sound/sound_fixture.h"
#include "sound/spectrum.h"
#include "support/processes.h"
#include "tools/kit/content.h"

using namespace sound_fixture;

namespace {

class KitAudio : public SoundEngineTest {
protected:
    // Floor 1's bank from chunks 0 and 1 of its MIXA.DAT.
    gv::SoundBank* floor_bank()
    {
        mixa = gv::kit::make_file("GV/B1/MIXA.DAT", gv::kit::KitLanguage::ja);
        GvResourceChunkCursor cursor = resource_chunks_begin(mixa.data(), mixa.size());
        GvAudioBankResource r = audio_bank_resource(cursor);
        return gv::sound_bank_load(r.header, r.header_size, r.samples, r.samples_size);
    }
    std::vector<uint8_t> mixa;
};

TEST_F(KitAudio, FloorBankPadSoundsAtItsNotesPitch)
{
    gv::SoundBank* bank = floor_bank();
    ASSERT_NE(bank, nullptr);
    std::filesystem::path folder = test_support::scratch_folder("kit-audio");
    for (int note : {69, 81, 62}) {
        for (gv::Voice& v : gv::sound.voices)
            gv::sound_voice_clear(v);
        gv::sound_voice_play(bank, 9, 0, note, 127, 127); // program 9: the music's sine pad
        render(4096);                                      // past the attack
        std::string path = (folder / ("pad_" + std::to_string(note) + ".wav")).string();
        wav_write(path, render(32768));
        const double want = 441.0 * std::exp2((note - 69) / 12.0);
        // The kit's instruments are tuned within a few cents; one FFT bin is 1.35 Hz.
        EXPECT_NEAR(peak_frequency(wav_read_left(path)), want, want * 0.01 + 44100.0 / 32768) << note;
    }
}

TEST_F(KitAudio, FloorSongMixesToAudibleMusic)
{
    gv::SoundBank* bank = floor_bank();
    ASSERT_NE(bank, nullptr);
    std::vector<uint8_t> song = gv::kit::make_file("GV/B1/SND0.SEQ", gv::kit::KitLanguage::ja);
    gv::MusicSequence* sequence = gv::sound_sequence_load(song.data(), song.size(), bank);
    ASSERT_NE(sequence, nullptr);
    gv::sound_sequence_play(sequence);

    // Four seconds of music, in the pieces the main loop would mix.
    double energy = 0;
    size_t loud = 0, frames = 0;
    for (int piece = 0; piece < 4 * 44100 / 1024; ++piece) {
        std::vector<float> out = render(1024);
        for (size_t i = 0; i < out.size(); i += 2) {
            energy += double(out[i]) * out[i];
            loud += std::fabs(out[i]) > 0.01f;
            ++frames;
        }
    }
    const double rms = std::sqrt(energy / double(frames));
    EXPECT_GT(rms, 0.02) << "the song is too quiet to hear";
    EXPECT_GT(loud, frames / 2) << "the song is silent most of the time";
    gv::sound_sequence_release(sequence);
}

} // namespace
