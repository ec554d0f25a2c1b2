// Feeds the sound decoders untrusted bytes. The first byte picks the target:
// 0 bank header (then a u32 header length, the header and the body), 1 sample walk,
// 2 one ADPCM block (two i32 predictor values first), 3 SEQ, 4 a bank played through the mixer
// (as 0, with every tone started and a short render).
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/audio.h"
#include "sound/sound_engine.h"

namespace {

using gv::codec::Bytes;

struct Split {
    Bytes header;
    Bytes body;
};

Split split(Bytes in)
{
    if (in.size() < 4)
        return {in, {}};
    uint32_t n = gv::codec::le32(in.data());
    in = in.subspan(4);
    if (n > in.size())
        n = uint32_t(in.size());
    return {in.first(n), in.subspan(n)};
}

void mix_bank(Split s)
{
    gv::SoundBank* bank = gv::sound_bank_load(s.header.data(), s.header.size(), s.body.data(), s.body.size());
    if (!bank)
        return;
    for (int p = 0; p < 128; ++p) {
        for (int t = 0; t < bank->data.programs[p].tone_count; ++t)
            gv::sound_play_tone(bank, p, t, (p * 7 + t * 13) & 127, 1.0f, 1.0f, nullptr, 127);
    }
    float out[2 * 64];
    gv::sound_render(out, 64);
    gv::sound_bank_release(bank);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Bytes in(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        auto bank = std::make_unique<GvAudioBankData>();
        Split s = split(in);
        gv_audio_bank_decode(s.header, s.body, bank.get());
        break;
    }
    case 1: {
        GvAudioSampleInfo info;
        gv_audio_sample_info(in, &info);
        break;
    }
    case 2: {
        GvAudioPredictor p;
        if (in.size() >= 8) {
            p.s1 = int32_t(gv::codec::le32(in.data()));
            p.s2 = int32_t(gv::codec::le32(in.data() + 4));
            in = in.subspan(8);
        }
        int16_t out[28];
        gv_audio_decode_block(in, &p, out);
        break;
    }
    case 3: {
        std::vector<GvMusicEvent> events;
        GvMusicInfo info;
        gv_music_decode(in, &events, &info);
        break;
    }
    case 4:
        mix_bank(split(in));
        break;
    }
    return 0;
}
