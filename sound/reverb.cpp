// The reverb over a chunk of frames: per side four damped comb filters summed and two all-pass
// filters in series. A comb's delay is longer than a chunk, so its reads for the whole chunk are
// known at the start; only the one-pole damping is a serial chain, and a side's four combs run it
// side by side in one vector. The arithmetic is the per-frame reverb's, operation for operation.
#include <algorithm>
#include <cstring>

#if (defined(__SSE__) || defined(__x86_64__)) && !defined(GV_NO_SIMD)
#include <xmmintrin.h>
#define GV_REVERB_SSE 1
#if defined(__x86_64__) && defined(__GNUC__)
// The combs of both sides in one 256-bit vector, compiled for AVX2 whatever the build's baseline
// and used when the processor has it.
#include <immintrin.h>
#define GV_REVERB_AVX2 1
#define GV_AVX2 __attribute__((target("avx2")))
#endif
#endif

#include "sound/sound_engine.h"

namespace gv {

namespace {

constexpr int kCombs = 2 * reverb_comb_count; // both sides, left first
static_assert(reverb_comb_capacity > sound_chunk_frames, "a comb must not read what the chunk writes");

// Copies `n` frames of a ring buffer starting at `index`.
void ring_read(const float* buffer, uint32_t length, uint32_t index, uint32_t n, float* out)
{
    uint32_t first = std::min(n, length - index);
    std::memcpy(out, buffer + index, first * sizeof(float));
    std::memcpy(out + first, buffer, (n - first) * sizeof(float));
}

// Copies `n` frames into a ring buffer starting at `index`.
void ring_write(float* buffer, uint32_t length, uint32_t index, uint32_t n, const float* in)
{
    uint32_t first = std::min(n, length - index);
    std::memcpy(buffer + index, in, first * sizeof(float));
    std::memcpy(buffer, in + first, (n - first) * sizeof(float));
}

// One all-pass over the chunk in place: y = buffer[index]; buffer[index] = in + y / 2; out = y - in.
// A stretch without wrapping is never longer than the delay, so it only reads earlier writes.
void allpass_run(AllPassFilter& a, uint32_t n, float* signal)
{
    uint32_t done = 0;
    while (done < n) {
        uint32_t m = std::min(n - done, a.length - a.index);
        float* __restrict b = a.buffer + a.index;
        float* __restrict s = signal + done;
        for (uint32_t i = 0; i < m; ++i) {
            float y = b[i];
            float in = s[i];
            b[i] = in + 0.5f * y;
            s[i] = y - in;
        }
        done += m;
        a.index += m;
        if (a.index >= a.length)
            a.index = 0;
    }
}

#ifdef GV_REVERB_AVX2

const bool cpu_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// Four rows of four floats turned into four columns, in each 128-bit half on its own.
GV_AVX2 inline void transpose_halves(__m256 r[4])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t2)));
    r[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t2)));
    r[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t1), _mm256_castps_pd(t3)));
    r[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t1), _mm256_castps_pd(t3)));
}

GV_AVX2 inline __m256 halves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// The comb stage of `sound_reverb_mix` over frames [from, to) (a multiple of four of them), four
// frames at a time, the left side's combs in the low half and the right side's in the high half.
GV_AVX2 void combs_wide(const float* const* y, float* const* feed, const float* const* wet, CombFilter* const* combs,
                        float keep, float damping, float feedback, uint32_t from, uint32_t to,
                        float (*signal)[sound_chunk_frames])
{
    const __m256 quarter = _mm256_set1_ps(0.25f);
    const __m256 vkeep = _mm256_set1_ps(keep);
    const __m256 vdamp = _mm256_set1_ps(damping);
    const __m256 vfeed = _mm256_set1_ps(feedback);
    constexpr int n = reverb_comb_count;
    __m256 state = _mm256_setr_ps(combs[0]->state, combs[1]->state, combs[2]->state, combs[3]->state,
                                  combs[n]->state, combs[n + 1]->state, combs[n + 2]->state, combs[n + 3]->state);
    for (uint32_t i = from; i < to; i += 4) {
        __m256 r[4];
        __m256 sum = _mm256_setzero_ps();
        for (int c = 0; c < n; ++c) {
            r[c] = halves(y[c] + i, y[n + c] + i);
            sum = _mm256_add_ps(sum, _mm256_mul_ps(quarter, r[c]));
        }
        _mm_storeu_ps(signal[0] + i, _mm256_castps256_ps128(sum));
        _mm_storeu_ps(signal[1] + i, _mm256_extractf128_ps(sum, 1));
        transpose_halves(r);
        const __m256 x = halves(wet[0] + i, wet[1] + i);
        const __m256 xs[4] = {_mm256_permute_ps(x, 0x00), _mm256_permute_ps(x, 0x55), _mm256_permute_ps(x, 0xAA),
                              _mm256_permute_ps(x, 0xFF)};
        for (int j = 0; j < 4; ++j) {
            state = _mm256_add_ps(_mm256_mul_ps(vkeep, r[j]), _mm256_mul_ps(vdamp, state));
            r[j] = _mm256_add_ps(_mm256_mul_ps(state, vfeed), xs[j]);
        }
        transpose_halves(r);
        for (int c = 0; c < n; ++c) {
            _mm_storeu_ps(feed[c] + i, _mm256_castps256_ps128(r[c]));
            _mm_storeu_ps(feed[n + c] + i, _mm256_extractf128_ps(r[c], 1));
        }
    }
    alignas(32) float st[2 * n];
    _mm256_store_ps(st, state);
    for (int c = 0; c < 2 * n; ++c)
        combs[c]->state = st[c];
}

#endif

#ifdef GV_REVERB_SSE

// The comb stage over frames [from, to) (a multiple of four of them), four frames at a time per
// side: the sum of the four combs, then the damping chains with the frames turned into rows of
// the four combs.
void combs_narrow(const float* const* y, float* const* feed, const float* const* wet, CombFilter* const* combs,
                  float keep, float damping, float feedback, uint32_t from, uint32_t to,
                  float (*signal)[sound_chunk_frames])
{
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 vkeep = _mm_set1_ps(keep);
    const __m128 vdamp = _mm_set1_ps(damping);
    const __m128 vfeed = _mm_set1_ps(feedback);
    __m128 state[2];
    for (int side = 0; side < 2; ++side) {
        const CombFilter* const* c = combs + side * reverb_comb_count;
        state[side] = _mm_setr_ps(c[0]->state, c[1]->state, c[2]->state, c[3]->state);
    }
    for (uint32_t i = from; i < to; i += 4) {
        for (int side = 0; side < 2; ++side) {
            const int base = side * reverb_comb_count;
            __m128 r[4];
            __m128 sum = _mm_setzero_ps();
            for (int c = 0; c < reverb_comb_count; ++c) {
                r[c] = _mm_loadu_ps(y[base + c] + i);
                sum = _mm_add_ps(sum, _mm_mul_ps(quarter, r[c]));
            }
            _mm_store_ps(signal[side] + i, sum);
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
            const float* x = wet[side] + i;
            for (int j = 0; j < 4; ++j) {
                state[side] = _mm_add_ps(_mm_mul_ps(vkeep, r[j]), _mm_mul_ps(vdamp, state[side]));
                r[j] = _mm_add_ps(_mm_mul_ps(state[side], vfeed), _mm_set1_ps(x[j]));
            }
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
            for (int c = 0; c < reverb_comb_count; ++c)
                _mm_storeu_ps(feed[base + c] + i, r[c]);
        }
    }
    for (int side = 0; side < 2; ++side) {
        alignas(16) float st[4];
        _mm_store_ps(st, state[side]);
        for (int c = 0; c < reverb_comb_count; ++c)
            combs[side * reverb_comb_count + c]->state = st[c];
    }
}

// The output over frames [from, to) (a multiple of four of them): both sides four frames at a
// time, interleaved on the way out. The clamp keeps std::clamp's answers, a NaN included:
// max(-1, o) is o unless o < -1, and min(1, that) is it unless 1 < it.
void output_narrow(const float (*signal)[sound_chunk_frames], const float* const* dry, uint32_t from, uint32_t to,
                   float* out)
{
    const __m128 lo = _mm_set1_ps(-1.0f);
    const __m128 hi = _mm_set1_ps(1.0f);
    __m128 master[2], depth[2];
    for (int side = 0; side < 2; ++side) {
        master[side] = _mm_set1_ps(sound.master_volume[side]);
        depth[side] = _mm_set1_ps(sound.reverb_depth[side]);
    }
    for (uint32_t f = from; f < to; f += 4) {
        __m128 o[2];
        for (int side = 0; side < 2; ++side) {
            __m128 wet_out = _mm_mul_ps(depth[side], _mm_load_ps(signal[side] + f));
            __m128 x = _mm_add_ps(wet_out, _mm_loadu_ps(dry[side] + f));
            o[side] = _mm_min_ps(hi, _mm_max_ps(lo, _mm_mul_ps(master[side], x)));
        }
        _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(o[0], o[1]));
        _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(o[0], o[1]));
    }
}

#endif

} // namespace

bool sound_reverb_block_ready()
{
    for (const ReverbChannel& channel : sound.reverb) {
        for (const CombFilter& comb : channel.combs)
            if (comb.length < sound_chunk_frames || comb.index >= comb.length)
                return false;
        for (const AllPassFilter& allpass : channel.allpasses)
            if (allpass.length == 0 || allpass.index >= allpass.length)
                return false;
    }
    return true;
}

void sound_reverb_mix(const float* wet_left, const float* wet_right, const float* dry_left, const float* dry_right,
                      uint32_t frames, float* out)
{
    const float feedback = sound.feedback;
    const float damping = sound.damping;
    const float keep = 1.0f - damping;
    const float* wet[2] = {wet_left, wet_right};
    CombFilter* combs[kCombs];
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < reverb_comb_count; ++c)
            combs[side * reverb_comb_count + c] = &sound.reverb[side].combs[c];
    }

    // What each comb reads this chunk, and what it will write back: in its buffer itself where the
    // chunk does not wrap round it (each frame's write replaces the read of the same frame, after
    // it), else through copies.
    alignas(16) float y_copy[kCombs][sound_chunk_frames];
    alignas(16) float feed_copy[kCombs][sound_chunk_frames];
    alignas(16) float signal[2][sound_chunk_frames];
    const float* y[kCombs];
    float* feed[kCombs];
    for (int c = 0; c < kCombs; ++c) {
        CombFilter& comb = *combs[c];
        if (comb.index + frames <= comb.length) {
            feed[c] = comb.buffer + comb.index;
            y[c] = feed[c];
        } else {
            ring_read(comb.buffer, comb.length, comb.index, frames, y_copy[c]);
            y[c] = y_copy[c];
            feed[c] = feed_copy[c];
        }
    }
    // The combs' damping chains are latency-bound; the all-passes and the output are not and do
    // not depend on them. Worked a short stretch after another, a stretch's all-passes and output
    // overlap the next stretch's chains.
    const float* dry[2] = {dry_left, dry_right};
    uint32_t whole = 0; // frames the vector stages take, a multiple of four
#ifdef GV_REVERB_SSE
    whole = frames / 4 * 4;
    constexpr uint32_t kStretch = 32;
    for (uint32_t from = 0; from < whole; from += kStretch) {
        const uint32_t to = std::min(whole, from + kStretch);
#ifdef GV_REVERB_AVX2
        if (sound_mix_wide && cpu_avx2)
            combs_wide(y, feed, wet, combs, keep, damping, feedback, from, to, signal);
        else
#endif
            combs_narrow(y, feed, wet, combs, keep, damping, feedback, from, to, signal);
        for (int side = 0; side < 2; ++side) {
            for (AllPassFilter& a : sound.reverb[side].allpasses)
                allpass_run(a, to - from, signal[side] + from);
        }
        output_narrow(signal, dry, from, to, out);
    }
#endif
    for (int side = 0; side < 2; ++side) {
        // The sums first: the combs' writes may replace what they read.
        for (uint32_t f = whole; f < frames; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < reverb_comb_count; ++c)
                sum += 0.25f * y[side * reverb_comb_count + c][f];
            signal[side][f] = sum;
        }
        for (int c = 0; c < reverb_comb_count; ++c) {
            const int k = side * reverb_comb_count + c;
            float st = combs[k]->state;
            for (uint32_t f = whole; f < frames; ++f) {
                st = keep * y[k][f] + damping * st;
                feed[k][f] = st * feedback + wet[side][f];
            }
            combs[k]->state = st;
        }
    }
    for (int c = 0; c < kCombs; ++c) {
        CombFilter& comb = *combs[c];
        if (feed[c] == feed_copy[c])
            ring_write(comb.buffer, comb.length, comb.index, frames, feed[c]);
        comb.index = (comb.index + frames) % comb.length;
    }
    for (int side = 0; side < 2; ++side) {
        for (AllPassFilter& a : sound.reverb[side].allpasses)
            allpass_run(a, frames - whole, signal[side] + whole);
    }
    for (uint32_t f = whole; f < frames; ++f) {
        for (int side = 0; side < 2; ++side) {
            const float o = sound.master_volume[side] * (sound.reverb_depth[side] * signal[side][f] + dry[side][f]);
            out[2 * f + side] = std::clamp(o, -1.0f, 1.0f);
        }
    }
}

} // namespace gv
