// The sound processor's ADPCM: 16-byte blocks of 28 four-bit samples with a shift and one of
// five prediction filters. Blocks of different samples can be decoded side by side: each
// prediction chain is serial, so running several at once keeps the processor busy.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && !defined(GV_NO_SIMD)
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
// The prediction steps of sixteen lanes in one 256-bit register, compiled for AVX2 whatever the
// build's baseline and used when the processor has it.
#include <immintrin.h>
#define GV_ADPCM_AVX2 1
#endif
#endif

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
constexpr int16_t kCoefficients[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Checks one block's arguments; returns its header.
BlockHeader block_checked(Bytes block, const GvAudioPredictor* predictor, size_t out_size)
{
    check(block.size() == kGvAdpcmBlockSize, "invalid ADPCM block size");
    if (out_size < kGvAdpcmBlockSamples)
        gv::codec::fail(gv::codec::kOutputTooSmall, "codec output is full");
    check(predictor != nullptr && predictor->s1 >= -32768 && predictor->s1 <= 32767 && predictor->s2 >= -32768
              && predictor->s2 <= 32767,
          "invalid ADPCM predictor");
    return block_header(block);
}

// A checked block ready to decode, one lane of a side-by-side decode.
struct LaneJob {
    const uint8_t* block;
    uint32_t shift;
    uint32_t filter;
    GvAudioPredictor* predictor;
    float* out; // 28 samples / 32,768
};

constexpr float kSampleScale = 1.0f / 32768.0f;

// One lane alone, by the one-block decoder.
void decode_job(const LaneJob& job)
{
    int16_t samples[kGvAdpcmBlockSamples];
    kDecoders[job.filter](job.block + 2, job.shift, *job.predictor, samples);
    for (uint32_t i = 0; i < kGvAdpcmBlockSamples; ++i)
        job.out[i] = float(samples[i]) * kSampleScale;
}

#if defined(__SSE2__) && !defined(GV_NO_SIMD)

// Transposes eight rows of eight words.
inline void transpose8(__m128i r[8])
{
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Eight lanes side by side, one word per lane. The nibbles of sample i of every lane form one
// vector (raw[i]); a step of the prediction is then
// (f0 * s1 + f1 * s2 + (raw << 6) + 32) >> 6 saturated to 16 bits, which equals
// clamp(raw + ((f0 * s1 + f1 * s2 + 32) >> 6)) because raw << 6 is a multiple of 64.
struct LaneGroup {
    __m128i raw[kGvAdpcmBlockSamples];
    __m128i s1, s2;
    __m128i low, high; // (f0, f1) of lanes 0-3 and 4-7
};

// Sets up a group from up to eight jobs; missing lanes decode silence.
inline void group_load(LaneGroup& g, const LaneJob* jobs, int count)
{
    alignas(16) int16_t first[8] = {}, second[8] = {}, scale[8] = {}, coefficients[8][2] = {};
    __m128i b[8];
    for (int l = 0; l < 8; ++l) {
        if (l < count) {
            const LaneJob& job = jobs[l];
            b[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.block));
            first[l] = int16_t(job.predictor->s1);
            second[l] = int16_t(job.predictor->s2);
            // int16(nibble << 12) >> shift = nibble * 2^(12 - shift), shift at most 12.
            scale[l] = int16_t(1 << (12 - job.shift));
            coefficients[l][0] = kCoefficients[job.filter][0];
            coefficients[l][1] = kCoefficients[job.filter][1];
        } else {
            b[l] = _mm_setzero_si128();
        }
    }
    g.s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(first));
    g.s2 = _mm_load_si128(reinterpret_cast<const __m128i*>(second));
    g.low = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients[0]));
    g.high = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients[4]));
    const __m128i mult = _mm_load_si128(reinterpret_cast<const __m128i*>(scale));

    // Bytes to rows of eight lanes: row j of the blocks sits in half j % 2 of rows[j / 2].
    __m128i a[8], c[8], rows[8];
    for (int k = 0; k < 4; ++k) {
        a[2 * k] = _mm_unpacklo_epi8(b[2 * k], b[2 * k + 1]);
        a[2 * k + 1] = _mm_unpackhi_epi8(b[2 * k], b[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {
        c[4 * k + 0] = _mm_unpacklo_epi16(a[4 * k], a[4 * k + 2]);
        c[4 * k + 1] = _mm_unpackhi_epi16(a[4 * k], a[4 * k + 2]);
        c[4 * k + 2] = _mm_unpacklo_epi16(a[4 * k + 1], a[4 * k + 3]);
        c[4 * k + 3] = _mm_unpackhi_epi16(a[4 * k + 1], a[4 * k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        rows[2 * k] = _mm_unpacklo_epi32(c[k], c[4 + k]);
        rows[2 * k + 1] = _mm_unpackhi_epi32(c[k], c[4 + k]);
    }
    // Rows 2-15 are the data: each byte holds two samples, low nibble first.
    const __m128i top = _mm_set1_epi8(char(0xF0));
    const __m128i zero = _mm_setzero_si128();
    for (int r = 1; r < 8; ++r) {
        __m128i lo = _mm_and_si128(_mm_slli_epi16(rows[r], 4), top);
        __m128i hi = _mm_and_si128(rows[r], top);
        const int i = 4 * (r - 1);
        g.raw[i + 0] = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(zero, lo), 12), mult);
        g.raw[i + 1] = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(zero, hi), 12), mult);
        g.raw[i + 2] = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(zero, lo), 12), mult);
        g.raw[i + 3] = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(zero, hi), 12), mult);
    }
}

// One step of a group; the result replaces raw[i].
inline void group_step(LaneGroup& g, uint32_t i)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i raw_scale = _mm_set1_epi32((32 << 16) | 64); // raw * 64 + 1 * 32
    __m128i raw = g.raw[i];
    __m128i raw_low = _mm_madd_epi16(_mm_unpacklo_epi16(raw, ones), raw_scale);
    __m128i raw_high = _mm_madd_epi16(_mm_unpackhi_epi16(raw, ones), raw_scale);
    __m128i p_low = _mm_madd_epi16(_mm_unpacklo_epi16(g.s1, g.s2), g.low);
    __m128i p_high = _mm_madd_epi16(_mm_unpackhi_epi16(g.s1, g.s2), g.high);
    __m128i next = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(p_low, raw_low), 6),
                                   _mm_srai_epi32(_mm_add_epi32(p_high, raw_high), 6));
    g.s2 = g.s1;
    g.s1 = next;
    g.raw[i] = next;
}

// A group's samples (in raw[]) to the lanes' outputs: eight samples of eight lanes at a time
// turned to one row per lane, then widened and scaled.
inline void group_store(LaneGroup& g, const LaneJob* jobs, int count)
{
    const __m128 scale = _mm_set1_ps(kSampleScale);
    for (int c = 0; c < 4; ++c) {
        __m128i r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = 8 * c + k < int(kGvAdpcmBlockSamples) ? g.raw[8 * c + k] : _mm_setzero_si128();
        transpose8(r);
        // The last eight hold only four samples.
        const bool full = 8 * c + 8 <= int(kGvAdpcmBlockSamples);
        for (int l = 0; l < count; ++l) {
            float* out = jobs[l].out + 8 * c;
            _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(r[l], r[l]), 16)), scale));
            if (full) {
                _mm_storeu_ps(out + 4,
                              _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(r[l], r[l]), 16)), scale));
            }
        }
    }
    // The predictor carries the last two samples.
    alignas(16) int16_t last[8], before[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), g.raw[27]);
    _mm_store_si128(reinterpret_cast<__m128i*>(before), g.raw[26]);
    for (int l = 0; l < count; ++l) {
        jobs[l].predictor->s1 = last[l];
        jobs[l].predictor->s2 = before[l];
    }
}

// Up to eight lanes per group; the groups' chains interleave.
template <int Groups>
void decode_jobs_sse2(const LaneJob* jobs, int count)
{
    LaneGroup g[Groups];
    for (int k = 0; k < Groups; ++k)
        group_load(g[k], jobs + 8 * k, std::min(8, count - 8 * k));
    for (uint32_t i = 0; i < kGvAdpcmBlockSamples; ++i) {
        for (int k = 0; k < Groups; ++k)
            group_step(g[k], i);
    }
    for (int k = 0; k < Groups; ++k)
        group_store(g[k], jobs + 8 * k, std::min(8, count - 8 * k));
}

#ifdef GV_ADPCM_AVX2

__attribute__((target("avx2"))) inline __m256i join(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Two groups set up and stored as above, their steps run as one: lanes 0-7 in the low half,
// 8-15 in the high half. The 256-bit unpacks and packs work within halves, so each half computes
// exactly what its group would. Lanes 16-23, when there are any, form a 128-bit group whose chain
// runs alongside.
template <bool Third>
__attribute__((target("avx2"))) void decode_jobs_avx2(const LaneJob* jobs, int count)
{
    LaneGroup g[3];
    group_load(g[0], jobs, 8);
    group_load(g[1], jobs + 8, std::min(8, count - 8));
    if constexpr (Third)
        group_load(g[2], jobs + 16, count - 16);
    __m256i s1 = join(g[0].s1, g[1].s1);
    __m256i s2 = join(g[0].s2, g[1].s2);
    const __m256i low = join(g[0].low, g[1].low);
    const __m256i high = join(g[0].high, g[1].high);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i raw_scale = _mm256_set1_epi32((32 << 16) | 64);
    for (uint32_t i = 0; i < kGvAdpcmBlockSamples; ++i) {
        __m256i raw = join(g[0].raw[i], g[1].raw[i]);
        __m256i raw_low = _mm256_madd_epi16(_mm256_unpacklo_epi16(raw, ones), raw_scale);
        __m256i raw_high = _mm256_madd_epi16(_mm256_unpackhi_epi16(raw, ones), raw_scale);
        __m256i p_low = _mm256_madd_epi16(_mm256_unpacklo_epi16(s1, s2), low);
        __m256i p_high = _mm256_madd_epi16(_mm256_unpackhi_epi16(s1, s2), high);
        __m256i next = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(p_low, raw_low), 6),
                                          _mm256_srai_epi32(_mm256_add_epi32(p_high, raw_high), 6));
        s2 = s1;
        s1 = next;
        g[0].raw[i] = _mm256_castsi256_si128(next);
        g[1].raw[i] = _mm256_extracti128_si256(next, 1);
        if constexpr (Third)
            group_step(g[2], i);
    }
    group_store(g[0], jobs, 8);
    group_store(g[1], jobs + 8, std::min(8, count - 8));
    if constexpr (Third)
        group_store(g[2], jobs + 16, count - 16);
}

const bool cpu_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

#endif

void decode_jobs(const LaneJob* jobs, int count)
{
#ifdef GV_ADPCM_AVX2
    if (count > 8 && gv_audio_decode_wide && cpu_avx2) {
        if (count > 16)
            decode_jobs_avx2<true>(jobs, count);
        else
            decode_jobs_avx2<false>(jobs, count);
        return;
    }
#endif
    if (count == 1)
        decode_job(jobs[0]);
    else if (count <= 8)
        decode_jobs_sse2<1>(jobs, count);
    else if (count <= 16)
        decode_jobs_sse2<2>(jobs, count);
    else
        decode_jobs_sse2<3>(jobs, count);
}

#else

void decode_jobs(const LaneJob* jobs, int count)
{
    for (int l = 0; l < count; ++l)
        decode_job(jobs[l]);
}

#endif

} // namespace

bool gv_audio_decode_wide = true;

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
        BlockHeader h = block_checked(block, predictor, out.size());
        kDecoders[h.filter](block.data() + 2, h.shift, *predictor, out.data());
    });
}

namespace {

constexpr int kMaxLanes = 24;

// A stream's arguments, checked once per call.
void stream_checked(const GvAdpcmStream& s)
{
    check(s.end <= s.sample.size() && s.end % kGvAdpcmBlockSize == 0 && s.offset <= s.end
              && s.offset % kGvAdpcmBlockSize == 0,
          "invalid ADPCM stream position");
    check(s.loop == -1 || (s.loop >= 0 && uint32_t(s.loop) < s.end && s.loop % kGvAdpcmBlockSize == 0),
          "invalid ADPCM stream loop");
    check(s.predictor.s1 >= -32768 && s.predictor.s1 <= 32767 && s.predictor.s2 >= -32768 && s.predictor.s2 <= 32767,
          "invalid ADPCM predictor");
}

// The stream's next block as it plays: at the end back to the loop start, or null when the
// sample is over. A refused block sets the result.
const uint8_t* stream_next(GvAdpcmStream& s)
{
    if (s.offset >= s.end) {
        if (s.loop < 0)
            return nullptr;
        s.offset = uint32_t(s.loop);
    }
    const uint8_t* b = s.sample.data() + s.offset;
    if ((b[0] >> 4) >= 5 || b[1] > 7) {
        s.result = gv::codec::guard([&] { block_header(Bytes(b, kGvAdpcmBlockSize)); });
        return nullptr;
    }
    return b;
}

} // namespace

int gv_audio_decode_streams(std::span<GvAdpcmStream> streams)
{
    int first_error = 0;
    // Streams still decoding, in order; each round decodes the next block of every one of them.
    GvAdpcmStream* active[kMaxLanes];
    uint32_t wanted[kMaxLanes];
    size_t next = 0;
    int count = 0;
    for (;;) {
        // Fill the round's lanes with further streams while there is room.
        while (count < kMaxLanes && next < streams.size()) {
            GvAdpcmStream& s = streams[next++];
            s.decoded = 0;
            s.result = gv::codec::guard([&] { stream_checked(s); });
            uint32_t blocks = uint32_t(s.out.size() / kGvAdpcmBlockSamples);
            if (s.result == 0 && blocks > 0) {
                active[count] = &s;
                wanted[count] = blocks;
                ++count;
            }
        }
        if (count == 0)
            break;
        LaneJob jobs[kMaxLanes];
        int lanes = 0;
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            GvAdpcmStream& s = *active[k];
            const uint8_t* block = stream_next(s);
            if (!block)
                continue; // the sample ended, or the block was refused
            const uint32_t shift = block[0] & 0x0F;
            jobs[lanes++] = {block, shift > 12 ? 9 : shift, uint32_t(block[0] >> 4), &s.predictor,
                             s.out.data() + kGvAdpcmBlockSamples * s.decoded};
            active[kept] = &s;
            wanted[kept] = wanted[k];
            ++kept;
        }
        if (lanes > 0)
            decode_jobs(jobs, lanes);
        count = 0;
        for (int k = 0; k < kept; ++k) {
            GvAdpcmStream& s = *active[k];
            s.offset += kGvAdpcmBlockSize;
            s.decoded += 1;
            if (s.decoded < wanted[k]) {
                active[count] = &s;
                wanted[count] = wanted[k];
                ++count;
            }
        }
    }
    for (const GvAdpcmStream& s : streams) {
        if (s.result != 0 && first_error == 0)
            first_error = s.result;
    }
    return first_error;
}
