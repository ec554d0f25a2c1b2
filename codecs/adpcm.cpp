// The sound processor's ADPCM: 16-byte blocks of 28 four-bit samples with a shift and one of
// five prediction filters.
#include <algorithm>

#include "codecs/audio.h"

namespace {

using gv::codec::Bytes;
using gv::codec::check;

// Largest sample length whose decoded count (28 per 16 bytes) still fits in 32 bits.
constexpr uint64_t kMaxSampleBytes = 2454267039u;

struct BlockHeader {
    uint32_t shift = 0;
    uint32_t filter = 0;
    uint8_t flags = 0;
};

BlockHeader block_header(Bytes block)
{
    BlockHeader h;
    h.shift = block[0] & 0x0F;
    if (h.shift > 12)
        h.shift = 9;
    h.filter = block[0] >> 4;
    check(h.filter < 5, "invalid ADPCM filter");
    h.flags = block[1];
    check(h.flags <= 7, "unknown ADPCM flags");
    return h;
}

// One sample: the nibble scaled by the shift plus the filter's prediction, saturated.
template <int32_t F0, int32_t F1>
inline int32_t adpcm_sample(uint32_t nibble, uint32_t shift, int32_t s1, int32_t s2)
{
    int32_t raw = int16_t(uint16_t(nibble << 12));
    return std::clamp((raw >> shift) + ((F0 * s1 + F1 * s2 + 32) >> 6), -32768, 32767);
}

// Decodes the 14 data bytes of a block with the filter's coefficients known at compile time,
// so each prediction is a few shifts and adds.
template <int32_t F0, int32_t F1>
void decode_filtered(const uint8_t* data, uint32_t shift, GvAudioPredictor& p, int16_t* out)
{
    int32_t s1 = p.s1;
    int32_t s2 = p.s2;
    for (uint32_t i = 0; i < kGvAdpcmBlockSamples / 2; ++i) {
        uint32_t byte = data[i];
        int32_t a = adpcm_sample<F0, F1>(byte & 0x0F, shift, s1, s2);
        int32_t b = adpcm_sample<F0, F1>(byte >> 4, shift, a, s1);
        out[2 * i] = int16_t(a);
        out[2 * i + 1] = int16_t(b);
        s2 = a;
        s1 = b;
    }
    p.s1 = s1;
    p.s2 = s2;
}

// The console's standard prediction coefficients, indexed by filter.
using BlockDecoder = void (*)(const uint8_t*, uint32_t, GvAudioPredictor&, int16_t*);
constexpr BlockDecoder kDecoders[5] = {decode_filtered<0, 0>, decode_filtered<60, 0>, decode_filtered<115, -52>,
                                       decode_filtered<98, -55>, decode_filtered<122, -60>};

} // namespace

int gv_audio_sample_info(Bytes sample, GvAudioSampleInfo* out)
{
    return gv::codec::guard([&] {
        check(out != nullptr, "codec output is missing");
        check(!sample.empty() && sample.size() % kGvAdpcmBlockSize == 0 && sample.size() <= kMaxSampleBytes,
              "invalid ADPCM size");
        GvAudioSampleInfo info;
        bool ended = false;
        for (uint64_t offset = 0; offset < sample.size(); offset += kGvAdpcmBlockSize) {
            BlockHeader h = block_header(gv::codec::slice(sample, offset, kGvAdpcmBlockSize));
            if (h.flags & kGvAdpcmLoopStart)
                info.loop_start = info.sample_count;
            info.sample_count += kGvAdpcmBlockSamples;
            if (h.flags & kGvAdpcmLoopEnd) {
                info.loop_end = (h.flags & kGvAdpcmRepeat) ? info.sample_count : 0;
                ended = true;
                break;
            }
        }
        if (!ended) {
            info.loop_start = 0;
            info.loop_end = 0;
        }
        *out = info;
    });
}

int gv_audio_decode_block(Bytes block, GvAudioPredictor* predictor, std::span<int16_t> out)
{
    return gv::codec::guard([&] {
        check(block.size() == kGvAdpcmBlockSize, "invalid ADPCM block size");
        if (out.size() < kGvAdpcmBlockSamples)
            gv::codec::fail(gv::codec::kOutputTooSmall, "codec output is full");
        check(predictor != nullptr && predictor->s1 >= -32768 && predictor->s1 <= 32767 && predictor->s2 >= -32768
                  && predictor->s2 <= 32767,
              "invalid ADPCM predictor");
        BlockHeader h = block_header(block);
        kDecoders[h.filter](block.data() + 2, h.shift, *predictor, out.data());
    });
}
