// Mixing the voices a run of frames at a time. First every voice's positions over the run (many
// voices side by side, since each one's position is a serial chain), which tells how many source
// samples it needs; then those samples: read in place from the sample's track where the voice
// stands in one, else decoded block by block (several voices' blocks side by side); then the
// frames, four voices at a time with the sums held in registers, or with AVX-512 all voices
// sixteen frames at a time. With AVX-512 and every voice in its sample's track, the sources are
// known first and the positions are worked out inside the 16-frame kernel, a block ahead. The
// arithmetic is the per-frame mixer's, operation for operation and in the same order, so the
// results are the same bit for bit.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__) && !defined(GV_NO_SIMD)
#include <emmintrin.h>
#define GV_SOUND_SSE2 1
#if defined(__GNUC__)
// Kernels for 256-bit vectors, compiled for AVX2 whatever the build's baseline and used when the
// processor has it.
#include <immintrin.h>
#define GV_SOUND_AVX2 1
#define GV_AVX2 __attribute__((target("avx2")))
#define GV_SOUND_AVX512 1
#define GV_AVX512 __attribute__((target("avx512f,avx512dq")))
#endif
#endif

#include "sound/sound_engine.h"

namespace gv {

namespace {

constexpr float kLevelScale = 1.0f / 32768.0f;
constexpr uint32_t kBlockSamples = kGvAdpcmBlockSamples;
constexpr int kOcts = (sound_voice_count + 7) / 8;
// Source samples of one voice in a run: the two it holds, at most 4 per frame plus one when a
// sum rounds up to a whole unit, and the unused rest of the last block decoded.
constexpr uint32_t kSourceCapacity = 2 + 4 * sound_chunk_frames + 1 + kBlockSamples;

struct Lane {
    Voice* voice;
    const float* source;       // source[0] = previous, source[1] = current, then the fetches
    const SampleTrack* track;  // the source lies in this track (else in the scratch)
    uint32_t at;               // the place of `current` in the track
    uint32_t frames;  // frames before the envelope ends (all of the run unless a release ends)
    uint32_t playing; // frames actually mixed: also stops at a sample that ran out
    uint32_t needed;  // source samples fetched during `frames`
    uint32_t valid;   // leading source entries that are real samples
    uint32_t written; // source entries filled with decoded samples
    double end_position;
    // The envelope after `frames`, worked on a copy before the mixed length is known.
    uint8_t phase;
    int32_t level;
    uint32_t counter;
};

// Per-run scratch, by lane (voices in order, four to a quad, two quads to an octet); mixing runs on
// one thread. Positions are frame-major within an octet: frac[o][i][slot], the quads side by side.
struct Scratch {
    alignas(32) float frac[kOcts][sound_chunk_frames + 4][8]; // padded: octets not 4 KiB apart
    alignas(32) uint32_t index[kOcts][sound_chunk_frames + 1][8];
    alignas(16) float levels[sound_voice_count][sound_chunk_frames + 4];
    // A held envelope's level stays the same from run to run: the frames of `levels` already
    // holding it (bit pattern in `held_level`) need not be written again.
    uint32_t held_level[sound_voice_count];
    uint32_t held_frames[sound_voice_count];
    alignas(16) float source[sound_voice_count][kSourceCapacity + sound_source_slack];
    alignas(64) float travel[sound_voice_count][16];
};
Scratch scratch;

constexpr uint32_t kRow = 8; // floats from one frame's positions to the next

inline uint32_t& lane_index(int lane, uint32_t frame) { return scratch.index[lane / 8][frame][lane % 8]; }
// A quad's first fraction and index of frame 0; frame i, slot n at [kRow * i + n].
inline const float* quad_frac(int quad) { return &scratch.frac[quad / 2][0][4 * (quad % 2)]; }
inline const uint32_t* quad_index(int quad) { return &scratch.index[quad / 2][0][4 * (quad % 2)]; }

// Frame i mixes source[index[i]] and source[index[i] + 1] at fraction frac[i]. After the frame the
// position moves by the step and each whole unit moves the pair on by one sample: t - floor(t)
// equals subtracting 1 while t >= 1, since each of those subtractions is exact.
void positions_scalar(const Voice& v, uint32_t frames, int lane, double* end)
{
    double position = v.position;
    uint32_t c = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        scratch.frac[lane / 8][i][lane % 8] = float(position);
        lane_index(lane, i) = c;
        double t = position + v.step;
        uint32_t k = uint32_t(t);
        position = t - double(k);
        c += k;
    }
    lane_index(lane, frames) = c;
    *end = position;
}

// The position after `frames` frames alone.
double position_after(double position, double step, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i) {
        double t = position + step;
        position = t - double(uint32_t(t));
    }
    return position;
}

#ifdef GV_SOUND_SSE2

// Positions of up to 2 * Pairs lanes starting at a quad's first lane, two per register, every
// pair's chain advancing in the same loop so that the chains overlap.
template <int Pairs>
void positions_group(Lane* lanes, int first, int count, uint32_t frames)
{
    __m128d pos[Pairs], step[Pairs];
    __m128i at[Pairs];
    float* frac[Pairs];
    uint32_t* index[Pairs];
    for (int p = 0; p < Pairs; ++p) {
        // A missing partner stands still in its spare slot.
        const Voice* a = 2 * p < count ? lanes[first + 2 * p].voice : nullptr;
        const Voice* b = 2 * p + 1 < count ? lanes[first + 2 * p + 1].voice : nullptr;
        pos[p] = _mm_set_pd(b ? b->position : 0.0, a ? a->position : 0.0);
        step[p] = _mm_set_pd(b ? b->step : 0.0, a ? a->step : 0.0);
        at[p] = _mm_setzero_si128();
        int lane = first + 2 * p;
        frac[p] = &scratch.frac[lane / 8][0][lane % 8];
        index[p] = &scratch.index[lane / 8][0][lane % 8];
    }
    for (uint32_t i = 0; i < frames; ++i) {
#pragma GCC unroll 6
        for (int p = 0; p < Pairs; ++p) {
            __m128d x = pos[p];
            _mm_storel_pi(reinterpret_cast<__m64*>(frac[p] + kRow * i), _mm_cvtpd_ps(x));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(index[p] + kRow * i), at[p]);
            __m128d t = _mm_add_pd(x, step[p]);
            __m128i k = _mm_cvttpd_epi32(t);
            pos[p] = _mm_sub_pd(t, _mm_cvtepi32_pd(k));
            at[p] = _mm_add_epi32(at[p], k);
        }
    }
    alignas(16) double end[Pairs][2];
#pragma GCC unroll 6
    for (int p = 0; p < Pairs; ++p) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index[p] + kRow * frames), at[p]);
        _mm_store_pd(end[p], pos[p]);
    }
    for (int l = 0; l < count; ++l)
        lanes[first + l].end_position = end[l / 2][l % 2];
}

#endif

#ifdef GV_SOUND_AVX2

// The low 32 bits of 2^52 + each lane of `c` (whole numbers below 2^31): the integers themselves.
GV_AVX2 inline __m128 index_of(__m256d c)
{
    const __m256d magic = _mm256_set1_pd(4503599627370496.0); // 2^52
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_add_pd(c, magic)), low_words));
}

// Positions of up to `Quads` quads, a quad per register, all chains in one loop. The whole units
// come from rounding down, the running index is kept as a double (small integers are exact) and
// its low 32 bits read off 2^52 + index: no conversion to integers on the way.
template <int Quads>
GV_AVX2 void positions_wide(Lane* lanes, int count, uint32_t frames)
{
    __m256d pos[Quads], step[Quads], at[Quads];
    for (int q = 0; q < Quads; ++q) {
        alignas(32) double p[4] = {}, st[4] = {};
        for (int k = 0; k < 4 && 4 * q + k < count; ++k) {
            p[k] = lanes[4 * q + k].voice->position;
            st[k] = lanes[4 * q + k].voice->step;
        }
        pos[q] = _mm256_load_pd(p);
        step[q] = _mm256_load_pd(st);
        at[q] = _mm256_setzero_pd();
    }
    for (uint32_t i = 0; i < frames; ++i) {
#pragma GCC unroll 6
        for (int q = 0; q < Quads; ++q) {
            __m256d x = pos[q];
            _mm_store_ps(&scratch.frac[q / 2][i][4 * (q % 2)], _mm256_cvtpd_ps(x));
            _mm_store_ps(reinterpret_cast<float*>(&scratch.index[q / 2][i][4 * (q % 2)]), index_of(at[q]));
            __m256d t = _mm256_add_pd(x, step[q]);
            __m256d whole = _mm256_round_pd(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            pos[q] = _mm256_sub_pd(t, whole);
            at[q] = _mm256_add_pd(at[q], whole);
        }
    }
    alignas(32) double end[Quads][4];
#pragma GCC unroll 6
    for (int q = 0; q < Quads; ++q) {
        _mm_store_ps(reinterpret_cast<float*>(&scratch.index[q / 2][frames][4 * (q % 2)]), index_of(at[q]));
        _mm256_store_pd(end[q], pos[q]);
    }
    for (int l = 0; l < count; ++l)
        lanes[l].end_position = end[l / 4][l % 4];
}

const bool cpu_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

#endif

#ifdef GV_SOUND_AVX512

// GCC 12's 512-bit conversion intrinsics start from an undefined register it then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The position chains of up to `Octs` octets, an octet per 512-bit register, with the positions
// at the start of the run.
template <int Octs>
struct OctetChains {
    __m512d pos[Octs], step[Octs], start[Octs];
    __m512d whole[Octs]; // the whole units of each step: floor(step)
};

template <int Octs>
GV_AVX512 inline __attribute__((always_inline)) void chains_start(OctetChains<Octs>& c, const Lane* lanes, int count)
{
    for (int o = 0; o < Octs; ++o) {
        alignas(64) double p[8] = {}, st[8] = {};
        for (int k = 0; k < 8 && 8 * o + k < count; ++k) {
            p[k] = lanes[8 * o + k].voice->position;
            st[k] = lanes[8 * o + k].voice->step;
        }
        c.pos[o] = _mm512_load_pd(p);
        c.step[o] = _mm512_load_pd(st);
        c.start[o] = c.pos[o];
        c.whole[o] = _mm512_roundscale_pd(c.step[o], _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
}

// The whole units an octet's chain has moved by frame `frame` (its position there `x`): each step
// takes t - floor(t) off t = x + step exactly, so index + x is start + frame * step but for the
// roundings of the additions, each at most 2^-51 (t < 8); far less than a half over a run, so the
// same sum worked out directly and rounded is the index.
GV_AVX512 inline __attribute__((always_inline)) __m256i chain_index(__m512d start, __m512d step, __m512d x,
                                                                   uint32_t frame)
{
    const __m512d travelled = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(double(frame)), step), start);
    return _mm512_cvt_roundpd_epi32(_mm512_sub_pd(travelled, x), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// Writes the fractions and indices of frames [from, to) and moves the chains on past them.
// Without `Indices` only the first frame's indices are written (all the 16-frame kernel reads).
template <int Octs, bool Indices = true>
GV_AVX512 inline __attribute__((always_inline)) void chains_advance(OctetChains<Octs>& c, uint32_t from, uint32_t to)
{
    if (!Indices && from < to) {
        for (int o = 0; o < Octs; ++o)
            _mm256_store_si256(reinterpret_cast<__m256i*>(scratch.index[o][from]),
                               chain_index(c.start[o], c.step[o], c.pos[o], from));
    }
    for (uint32_t i = from; i < to; ++i) {
#pragma GCC unroll 3
        for (int o = 0; o < Octs; ++o) {
            __m512d x = c.pos[o];
            _mm256_store_ps(scratch.frac[o][i], _mm512_cvtpd_ps(x));
            if (Indices)
                _mm256_store_si256(reinterpret_cast<__m256i*>(scratch.index[o][i]),
                                   chain_index(c.start[o], c.step[o], x, i));
            // t = x + step lies below whole + 2: x is at most 1 - 2^-53 and the step's fraction
            // at most 1 - its own unit, so the sum stays more than half a unit of t below. So
            // floor(t) is whole or whole + 1, and t less either is exact: a compare and two
            // subtractions side by side, a shorter chain than one reduction.
            const __m512d t = _mm512_add_pd(x, c.step[o]);
            const __m512d whole1 = _mm512_add_pd(c.whole[o], _mm512_set1_pd(1.0));
            const __mmask8 up = _mm512_cmp_pd_mask(t, whole1, _CMP_GE_OQ);
            __m512d below = _mm512_sub_pd(t, c.whole[o]);
            __m512d above = _mm512_sub_pd(t, whole1);
            // Kept apart so that the compiler does not make one a masked subtraction waiting on
            // the other.
            asm("" : "+v"(below), "+v"(above));
            c.pos[o] = _mm512_mask_blend_pd(up, below, above);
        }
    }
}

// The index after the last frame, and each lane's position there.
template <int Octs>
GV_AVX512 inline __attribute__((always_inline)) void chains_finish(const OctetChains<Octs>& c, Lane* lanes, int count,
                                                                    uint32_t frames)
{
    alignas(64) double end[Octs][8];
#pragma GCC unroll 3
    for (int o = 0; o < Octs; ++o) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(scratch.index[o][frames]),
                           chain_index(c.start[o], c.step[o], c.pos[o], frames));
        _mm512_store_pd(end[o], c.pos[o]);
    }
    for (int l = 0; l < count; ++l)
        lanes[l].end_position = end[l / 8][l % 8];
}

// f * step for the 16 frames f of a block, as floats.
GV_AVX512 void travel_fill(float* travel, double step)
{
    const __m512d v = _mm512_set1_pd(step);
    _mm256_store_ps(travel, _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), v)));
    _mm256_store_ps(travel + 8, _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15), v)));
}

// Positions of up to `Octs` octets with the values of `positions_wide`. Each chain is
// latency-bound, so it carries the position alone, stepped the shortest way (see
// `chains_advance`); the indices are worked out beside it.
template <int Octs>
GV_AVX512 void positions_x8(Lane* lanes, int count, uint32_t frames)
{
    OctetChains<Octs> c;
    chains_start(c, lanes, count);
    chains_advance(c, 0, frames);
    chains_finish(c, lanes, count, frames);
}

#pragma GCC diagnostic pop

const bool cpu_avx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"));

#endif

// Positions of every lane over the run.
void positions_lanes(Lane* lanes, int count, uint32_t frames)
{
#ifdef GV_SOUND_AVX512
    if (sound_mix_wide && sound_mix_512 && cpu_avx512 && count > 1) {
        switch ((count + 7) / 8) {
        case 1:
            positions_x8<1>(lanes, count, frames);
            return;
        case 2:
            positions_x8<2>(lanes, count, frames);
            return;
        default:
            positions_x8<3>(lanes, count, frames);
            return;
        }
    }
#endif
#ifdef GV_SOUND_AVX2
    if (sound_mix_wide && cpu_avx2 && count > 1) {
        switch ((count + 3) / 4) {
        case 1:
            positions_wide<1>(lanes, count, frames);
            return;
        case 2:
            positions_wide<2>(lanes, count, frames);
            return;
        case 3:
            positions_wide<3>(lanes, count, frames);
            return;
        case 4:
            positions_wide<4>(lanes, count, frames);
            return;
        case 5:
            positions_wide<5>(lanes, count, frames);
            return;
        default:
            positions_wide<6>(lanes, count, frames);
            return;
        }
    }
#endif
#ifdef GV_SOUND_SSE2
    if (count == 1) {
        positions_scalar(*lanes[0].voice, frames, 0, &lanes[0].end_position);
        return;
    }
    // Twelve lanes fill the registers; the rest go in a smaller group.
    for (int first = 0; first < count; first += 12) {
        int n = std::min(count - first, 12);
        if (n > 8)
            positions_group<6>(lanes, first, n, frames);
        else if (n > 4)
            positions_group<4>(lanes, first, n, frames);
        else
            positions_group<2>(lanes, first, n, frames);
    }
#else
    for (int l = 0; l < count; ++l)
        positions_scalar(*lanes[l].voice, frames, l, &lanes[l].end_position);
#endif
}

// Decoded blocks remembered by the block's bytes and the predictor it starts from, the two
// things its samples depend on: a voice that loops, or several voices on one sample, decode each
// block once. Four ways per set, the keys of a set side by side; a new block goes first and
// pushes the others down, the last one out.
struct DecodedKey {
    uint64_t bytes[2];
    GvAudioPredictor in;
};
struct DecodedBlock {
    GvAudioPredictor out;
    float samples[kBlockSamples];
};
constexpr uint32_t kDecodedSetBits = 8;
constexpr int kDecodedWays = 4;
struct DecodedSet {
    DecodedKey keys[kDecodedWays];
    uint8_t used; // ways holding a block, from the first
};
DecodedSet decoded_sets[1u << kDecodedSetBits];
DecodedBlock decoded_blocks[1u << kDecodedSetBits][kDecodedWays];

inline uint32_t decoded_set_of(const uint64_t bytes[2], const GvAudioPredictor& in)
{
    uint64_t h = bytes[0] * 0x9E3779B97F4A7C15ull ^ bytes[1] * 0xC2B2AE3D27D4EB4Full
                 ^ (uint64_t(uint32_t(in.s1)) << 32 | uint32_t(in.s2)) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return uint32_t((h * 0xBF58476D1CE4E5B9ull) >> (64 - kDecodedSetBits));
}

inline const DecodedBlock* decoded_find(const uint8_t* block, const GvAudioPredictor& in)
{
    uint64_t bytes[2];
    std::memcpy(bytes, block, sizeof(bytes));
    uint32_t set = decoded_set_of(bytes, in);
    const DecodedSet& s = decoded_sets[set];
    for (int way = 0; way < s.used; ++way) {
        const DecodedKey& k = s.keys[way];
        if (k.bytes[0] == bytes[0] && k.bytes[1] == bytes[1] && k.in.s1 == in.s1 && k.in.s2 == in.s2)
            return &decoded_blocks[set][way];
    }
    return nullptr;
}

void decoded_keep(const uint8_t* block, const GvAudioPredictor& in, const GvAudioPredictor& out,
                  const float* samples)
{
    uint64_t bytes[2];
    std::memcpy(bytes, block, sizeof(bytes));
    uint32_t set = decoded_set_of(bytes, in);
    DecodedSet& s = decoded_sets[set];
    for (int way = kDecodedWays - 1; way > 0; --way) {
        s.keys[way] = s.keys[way - 1];
        decoded_blocks[set][way] = decoded_blocks[set][way - 1];
    }
    s.keys[0] = {{bytes[0], bytes[1]}, in};
    decoded_blocks[set][0].out = out;
    std::memcpy(decoded_blocks[set][0].samples, samples, sizeof(decoded_blocks[set][0].samples));
    s.used = uint8_t(std::min(kDecodedWays, s.used + 1));
}

// Where a lane's decoding stands while its blocks are fetched.
struct Fetch {
    int lane;
    gv::codec::Bytes sample;
    uint32_t end;
    int32_t loop;
    uint32_t offset;
    GvAudioPredictor predictor;
    float* out;
    uint32_t wanted;
    uint32_t decoded;
    int32_t result;
    bool stopped; // the sample ended, or a block was refused
    bool sound;   // positions inside the sample: blocks may be looked up before the decoder checks
};

GvAdpcmStream fetch_streams[sound_voice_count];

// Decodes the blocks every fetch wants, a block of every fetch per round so that the lookups of
// different fetches overlap: remembered blocks are copied, the others decoded side by side and
// remembered.
void fetches_decode(Fetch* fetches, int count)
{
    Fetch* active[sound_voice_count];
    for (int n = 0; n < count; ++n)
        active[n] = &fetches[n];
    GvAdpcmStream* streams = fetch_streams;
    while (count > 0) {
        Fetch* owners[sound_voice_count];
        int decoding = 0;
        int kept = 0;
        for (int n = 0; n < count; ++n) {
            Fetch& f = *active[n];
            if (f.offset >= f.end) {
                if (f.loop < 0) {
                    f.stopped = true;
                    continue;
                }
                f.offset = uint32_t(f.loop);
            }
            const DecodedBlock* d = f.sound ? decoded_find(f.sample.data() + f.offset, f.predictor) : nullptr;
            if (d) {
                std::memcpy(f.out + kBlockSamples * f.decoded, d->samples, sizeof(d->samples));
                f.predictor = d->out;
                f.offset += kGvAdpcmBlockSize;
                f.decoded += 1;
            } else {
                GvAdpcmStream& s = streams[decoding];
                s.sample = f.sample;
                s.end = f.end;
                s.loop = f.loop;
                s.offset = f.offset;
                s.predictor = f.predictor;
                s.out = std::span<float>(f.out + kBlockSamples * f.decoded, kBlockSamples);
                owners[decoding++] = &f;
            }
            active[kept++] = &f;
        }
        if (decoding > 0)
            gv_audio_decode_streams(std::span<GvAdpcmStream>(streams, size_t(decoding)));
        for (int n = 0; n < decoding; ++n) {
            const GvAdpcmStream& s = streams[n];
            Fetch& f = *owners[n];
            if (s.decoded == 1) {
                if (f.sound)
                    decoded_keep(f.sample.data() + f.offset, f.predictor, s.predictor, s.out.data());
                f.predictor = s.predictor;
                f.offset += kGvAdpcmBlockSize;
                f.decoded += 1;
            } else {
                f.result = s.result;
                f.stopped = true;
            }
        }
        count = 0;
        for (int n = 0; n < kept; ++n) {
            if (!active[n]->stopped && active[n]->decoded < active[n]->wanted)
                active[count++] = active[n];
        }
    }
}

// Fills every lane's source: the two held samples, the rest of the held block, then the blocks
// still needed, decoded (or found decoded) for all lanes side by side straight into it.
void lanes_fetch(Lane* lanes, int count)
{
    Fetch fetches[sound_voice_count];
    int decoding = 0;
    for (int l = 0; l < count; ++l) {
        Lane& lane = lanes[l];
        if (lane.track)
            continue;
        Voice& v = *lane.voice;
        float* source = scratch.source[l];
        lane.source = source;
        v.track_at = 0;
        source[0] = v.previous;
        source[1] = v.current;
        uint32_t held = kBlockSamples - std::min(v.block_index, kBlockSamples);
        uint32_t take = std::min(held, lane.needed);
        // At most a block: a plain loop, cheaper for these few floats than a string copy.
        for (uint32_t i = 0; i < take; ++i)
            source[2 + i] = v.block[v.block_index + i];
        v.block_index += take;
        lane.written = 2 + take;
        lane.valid = (v.playing ? 1 : 0) + (v.next_valid ? 1 : 0);
        uint32_t blocks = (lane.needed - take + kBlockSamples - 1) / kBlockSamples;
        if (blocks == 0)
            continue;
        const GvAudioSampleInfo& info = v.bank->sample_info[v.tone->sample];
        const GvAudioSampleRange& range = v.bank->data.samples[v.tone->sample];
        Fetch& f = fetches[decoding++];
        f.lane = l;
        f.sample = gv::codec::Bytes(v.bank->body.data() + range.offset, range.size);
        f.end = info.sample_count / kBlockSamples * kGvAdpcmBlockSize;
        f.loop = info.loop_end == 0 ? -1 : int32_t(info.loop_start / kBlockSamples * kGvAdpcmBlockSize);
        f.offset = uint32_t(v.sample_offset);
        f.predictor = v.predictor;
        f.out = source + lane.written;
        f.wanted = blocks;
        f.decoded = 0;
        f.result = 0;
        f.stopped = false;
        f.sound = f.end <= f.sample.size() && f.end % kGvAdpcmBlockSize == 0 && f.offset <= f.end
                  && f.offset % kGvAdpcmBlockSize == 0
                  && (f.loop == -1 || (f.loop >= 0 && uint32_t(f.loop) < f.end && f.loop % kGvAdpcmBlockSize == 0));
    }
    if (decoding > 0)
        fetches_decode(fetches, decoding);

    for (int n = 0; n < decoding; ++n) {
        const Fetch& f = fetches[n];
        Lane& lane = lanes[f.lane];
        Voice& v = *lane.voice;
        float* source = scratch.source[f.lane];
        v.sample_offset = int32_t(f.offset);
        v.predictor = f.predictor;
        if (f.result != 0)
            sound.failed = true;
        if (f.decoded > 0)
            std::memcpy(v.block, source + lane.written + kBlockSamples * (f.decoded - 1), sizeof(v.block));
        lane.written += kBlockSamples * f.decoded;
        if (f.decoded < f.wanted) {
            // The sample ended (or a block was refused): the fetches that fail give silence, leave
            // the block used up, and the voice as it was.
            uint32_t total = 2 + lane.needed;
            if (lane.written < total)
                std::fill(source + lane.written, source + total, 0.0f);
            v.block_index = kBlockSamples;
        } else {
            // The last block decoded is used up to the samples needed.
            v.block_index = kBlockSamples - (lane.written - 2 - lane.needed);
        }
    }
    // Validity runs out at the first fetch that failed, and never comes back.
    for (int l = 0; l < count; ++l) {
        Lane& lane = lanes[l];
        if (!lane.track && lane.valid == 2)
            lane.valid = 2 + std::min(lane.written - 2, lane.needed);
    }
}

// Reads the lane's source straight from its sample's track when the voice stands in it and the
// run stays inside its real samples; the sample's bytes are checked against those the track was
// decoded from, once a mixing call. False leaves the lane to be fetched block by block.
bool lane_track(Lane& lane)
{
    Voice& v = *lane.voice;
    lane.track = nullptr;
    if (!v.playing || !v.next_valid)
        return false;
    const SampleTrack* track = sound_sample_track(*v.bank, uint32_t(v.tone->sample));
    if (!track)
        return false;
    const uint32_t at = sound_track_find(*track, v);
    if (at == 0 || uint64_t(at) + lane.needed >= track->real)
        return false;
    if (track->checked_call != sound_mix_call) {
        const uint8_t* body = v.bank->body.data() + v.bank->data.samples[v.tone->sample].offset;
        if (std::memcmp(body, track->bytes.data(), track->bytes.size()) != 0) {
            sound_sample_track_drop(*v.bank, uint32_t(v.tone->sample));
            return false;
        }
        track->checked_call = sound_mix_call;
    }
    lane.track = track;
    lane.at = at;
    lane.source = track->samples.data() + at - 1;
    lane.written = 2 + lane.needed;
    lane.valid = 2 + lane.needed;
    return true;
}

// The voice's state after `fetched` samples of its track: the block it is in decoded.
void lane_track_end(const Lane& lane, uint32_t fetched)
{
    Voice& v = *lane.voice;
    const SampleTrack& track = *lane.track;
    const uint32_t at = lane.at + fetched;
    const float* samples = track.samples.data();
    const uint32_t block = at / kBlockSamples;
    v.previous = samples[at - 1];
    v.current = samples[at];
    v.playing = true;
    v.next_valid = true;
    std::memcpy(v.block, samples + size_t(block) * kBlockSamples, sizeof(v.block));
    v.block_index = at % kBlockSamples + 1;
    v.sample_offset = int32_t(track.blocks[block].offset + kGvAdpcmBlockSize);
    v.predictor = track.blocks[block].out;
    v.track_at = sound_track_place(track, at);
}

// One voice of a quad as the frame loop sees it.
struct QuadVoice {
    const float* source;
    const float* levels;
    float kl;
    float kr;
    int slot;
    bool send; // also into the reverb sums
    const float* travel = nullptr; // 16 floats, f * step for frame f of a block (512-bit kernel)
};

// One frame of one voice, added to the sums: the interpolated source times the level and the
// side's gain.
template <bool Wet>
inline void voice_frame(const QuadVoice& q, float frac, uint32_t index, uint32_t i, float* dl, float* dr, float* wl,
                        float* wr)
{
    const float* p = q.source + index;
    float s = p[0] + (p[1] - p[0]) * frac;
    float x = q.levels[i] * s;
    float l = x * q.kl;
    float r = x * q.kr;
    dl[i] += l;
    dr[i] += r;
    if (Wet && q.send) {
        wl[i] += l;
        wr[i] += r;
    }
}

// Frames [from, to) of the first `Count` voices of a quad, in voice order: four frames at a time
// with the sums in registers. `Wet` adds the sending voices to the reverb sums too.
template <bool Wet, int Count>
void quad_render(const QuadVoice* voices, int quad, uint32_t from, uint32_t to, float* dl, float* dr, float* wl,
                 float* wr)
{
    const float* frac = quad_frac(quad);
    const uint32_t* index = quad_index(quad);
    uint32_t i = from;
#ifdef GV_SOUND_SSE2
    const float* source[Count];
    const float* levels[Count];
    __m128 kl[Count], kr[Count];
    bool send[Count];
    for (int n = 0; n < Count; ++n) {
        source[n] = voices[n].source;
        levels[n] = voices[n].levels;
        kl[n] = _mm_set1_ps(voices[n].kl);
        kr[n] = _mm_set1_ps(voices[n].kr);
        send[n] = voices[n].send;
    }
    for (; i + 4 <= to; i += 4) {
        const float* rows = frac + kRow * i;
        __m128 f[4] = {_mm_load_ps(rows), _mm_load_ps(rows + kRow), _mm_load_ps(rows + 2 * kRow),
                       _mm_load_ps(rows + 3 * kRow)};
        _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
        __m128 sum_l = _mm_loadu_ps(dl + i);
        __m128 sum_r = _mm_loadu_ps(dr + i);
        __m128 wet_l = Wet ? _mm_loadu_ps(wl + i) : sum_l;
        __m128 wet_r = Wet ? _mm_loadu_ps(wr + i) : sum_r;
        const uint32_t* at = index + kRow * i;
#pragma GCC unroll 4
        for (int n = 0; n < Count; ++n) {
            const float* src = source[n];
            // Each pair (previous, current) is two adjacent floats: one 64-bit load.
            __m128 p01 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at[n])));
            p01 = _mm_loadh_pi(p01, reinterpret_cast<const __m64*>(src + at[kRow + n]));
            __m128 p23 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at[2 * kRow + n])));
            p23 = _mm_loadh_pi(p23, reinterpret_cast<const __m64*>(src + at[3 * kRow + n]));
            __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f[n]));
            __m128 x = _mm_mul_ps(_mm_loadu_ps(levels[n] + i), s);
            __m128 l = _mm_mul_ps(x, kl[n]);
            __m128 r = _mm_mul_ps(x, kr[n]);
            sum_l = _mm_add_ps(sum_l, l);
            sum_r = _mm_add_ps(sum_r, r);
            if (Wet && send[n]) {
                wet_l = _mm_add_ps(wet_l, l);
                wet_r = _mm_add_ps(wet_r, r);
            }
        }
        _mm_storeu_ps(dl + i, sum_l);
        _mm_storeu_ps(dr + i, sum_r);
        if constexpr (Wet) {
            _mm_storeu_ps(wl + i, wet_l);
            _mm_storeu_ps(wr + i, wet_r);
        }
    }
#endif
    for (; i < to; ++i) {
        for (int n = 0; n < Count; ++n)
            voice_frame<Wet>(voices[n], frac[kRow * i + n], index[kRow * i + n], i, dl, dr, wl, wr);
    }
}

#ifdef GV_SOUND_AVX2

// The AVX2 form of `quad_render`: eight frames at a time.
template <bool Wet, int Count>
GV_AVX2 void quad_render_wide(const QuadVoice* voices, int quad, uint32_t from, uint32_t to, float* dl, float* dr,
                              float* wl, float* wr)
{
    const float* frac = quad_frac(quad);
    const uint32_t* index = quad_index(quad);
    const float* source[Count];
    const float* levels[Count];
    __m256 kl[Count], kr[Count];
    bool send[Count];
    for (int n = 0; n < Count; ++n) {
        source[n] = voices[n].source;
        levels[n] = voices[n].levels;
        kl[n] = _mm256_set1_ps(voices[n].kl);
        kr[n] = _mm256_set1_ps(voices[n].kr);
        send[n] = voices[n].send;
    }
    uint32_t i = from;
    for (; i + 8 <= to; i += 8) {
        // Frames i..i+3 in the low halves, i+4..i+7 in the high halves; the in-lane transpose
        // then gives each voice its eight fractions.
        const float* rows = frac + kRow * size_t(i);
        __m256 f[4];
        for (int k = 0; k < 4; ++k)
            f[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(rows + kRow * k)),
                                        _mm_load_ps(rows + kRow * (4 + k)), 1);
        __m256 t0 = _mm256_unpacklo_ps(f[0], f[1]), t1 = _mm256_unpackhi_ps(f[0], f[1]);
        __m256 t2 = _mm256_unpacklo_ps(f[2], f[3]), t3 = _mm256_unpackhi_ps(f[2], f[3]);
        f[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        f[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        f[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        f[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        __m256 sum_l = _mm256_loadu_ps(dl + i);
        __m256 sum_r = _mm256_loadu_ps(dr + i);
        __m256 wet_l = Wet ? _mm256_loadu_ps(wl + i) : sum_l;
        __m256 wet_r = Wet ? _mm256_loadu_ps(wr + i) : sum_r;
        const uint32_t* at = index + kRow * i;
#pragma GCC unroll 4
        for (int n = 0; n < Count; ++n) {
            const float* src = source[n];
            // Each pair (previous, current) is two adjacent floats: one 64-bit load.
            auto pairs = [&](int j) {
                __m128 p = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at[j * kRow + n])));
                return _mm_loadh_pi(p, reinterpret_cast<const __m64*>(src + at[(j + 1) * kRow + n]));
            };
            __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(0)), pairs(4), 1);
            __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(2)), pairs(6), 1);
            __m256 a = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            __m256 b = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            __m256 s = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), f[n]));
            __m256 x = _mm256_mul_ps(_mm256_loadu_ps(levels[n] + i), s);
            __m256 l = _mm256_mul_ps(x, kl[n]);
            __m256 r = _mm256_mul_ps(x, kr[n]);
            sum_l = _mm256_add_ps(sum_l, l);
            sum_r = _mm256_add_ps(sum_r, r);
            if (Wet && send[n]) {
                wet_l = _mm256_add_ps(wet_l, l);
                wet_r = _mm256_add_ps(wet_r, r);
            }
        }
        _mm256_storeu_ps(dl + i, sum_l);
        _mm256_storeu_ps(dr + i, sum_r);
        if constexpr (Wet) {
            _mm256_storeu_ps(wl + i, wet_l);
            _mm256_storeu_ps(wr + i, wet_r);
        }
    }
    for (; i < to; ++i) {
        for (int n = 0; n < Count; ++n)
            voice_frame<Wet>(voices[n], frac[kRow * i + n], index[kRow * i + n], i, dl, dr, wl, wr);
    }
}

#endif

#ifdef GV_SOUND_AVX512

// Permutes that turn an octet's 16 frame rows (8 lanes each, two rows to a register) into 8 lane
// rows of 16 frames, in three rounds of vpermt2ps: each round swaps one bit of the register
// number, counted from the low one, from a frame bit to a lane bit.
struct OctetTranspose {
    alignas(64) int32_t index[3][8][16];
};

// Where element (frame f, lane v) stands after `round` rounds: register and position.
constexpr void transpose_layout(int round, int f, int v, int& reg, int& at)
{
    switch (round) {
    case 0:
        reg = f >> 1;
        at = (f & 1) * 8 + v;
        break;
    case 1:
        reg = (f >> 2) << 1 | (v & 1);
        at = (f & 3) * 4 + (v >> 1);
        break;
    case 2:
        reg = (f >> 3) << 2 | (v & 3);
        at = (f & 7) * 2 + (v >> 2);
        break;
    default:
        reg = v;
        at = f;
        break;
    }
}

constexpr OctetTranspose make_octet_transpose()
{
    OctetTranspose t{};
    for (int round = 1; round <= 3; ++round) {
        for (int f = 0; f < 16; ++f) {
            for (int v = 0; v < 8; ++v) {
                int reg = 0, at = 0, from_reg = 0, from_at = 0;
                transpose_layout(round, f, v, reg, at);
                transpose_layout(round - 1, f, v, from_reg, from_at);
                t.index[round - 1][reg][at] = from_at + 16 * ((from_reg >> (round - 1)) & 1);
            }
        }
    }
    return t;
}
constexpr OctetTranspose octet_transpose = make_octet_transpose();

// The 16 rows of `rows` (8 floats each) as 8 registers of one lane's 16 values.
GV_AVX512 inline void octet_rows_to_lanes(const float* rows, __m512 lanes[8])
{
    __m512 r[8];
    for (int j = 0; j < 8; ++j)
        r[j] = _mm512_loadu_ps(rows + 16 * j);
    for (int round = 0; round < 3; ++round) {
        const int bit = 1 << round;
        __m512 next[8];
        for (int reg = 0; reg < 8; ++reg) {
            const __m512i index = _mm512_load_si512(octet_transpose.index[round][reg]);
            next[reg] = _mm512_permutex2var_ps(r[reg & ~bit], index, r[reg | bit]);
        }
        for (int reg = 0; reg < 8; ++reg)
            r[reg] = next[reg];
    }
    for (int j = 0; j < 8; ++j)
        lanes[j] = r[j];
}

// A voice whose source samples over 16 frames lie within 31 of the first one (a step of at most
// this) takes both samples of each frame from two registers of its source by permutes; a faster
// one gathers them.
constexpr double kWindowStep = 1.875;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Frames [i, i + 16) of every lane, all sounding over them, in voice order, with the sums of all
// voices in registers.
template <bool Wet>
GV_AVX512 inline __attribute__((always_inline)) void x16_block(const QuadVoice* voices, const bool* gather, int count,
                                                              uint32_t i, float* dl, float* dr, float* wl, float* wr)
{
    __m512 sum_l = _mm512_loadu_ps(dl + i);
    __m512 sum_r = _mm512_loadu_ps(dr + i);
    __m512 wet_l = Wet ? _mm512_loadu_ps(wl + i) : sum_l;
    __m512 wet_r = Wet ? _mm512_loadu_ps(wr + i) : sum_r;
    for (int o = 0; 8 * o < count; ++o) {
        __m512 frac[8];
        octet_rows_to_lanes(scratch.frac[o][i], frac);
        const int members = std::min(8, count - 8 * o);
#pragma GCC unroll 8
        for (int n = 0; n < members; ++n) {
            const QuadVoice& q = voices[8 * o + n];
            // Each frame's index past the first frame's: the position travelled, x0 + f * step,
            // less the frame's fraction is that whole number give or take far less than a half
            // (the chain's roundings and these floats' together), so rounding finds it.
            const uint32_t first = scratch.index[o][i][n];
            const __m512 travelled = _mm512_add_ps(_mm512_load_ps(q.travel), _mm512_set1_ps(scratch.frac[o][i][n]));
            const __m512i rel = _mm512_cvt_roundps_epi32(_mm512_sub_ps(travelled, frac[n]),
                                                         _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            __m512 a, b;
            if (!gather[8 * o + n]) {
                // The window from the first frame's sample, and the same one sample on for the
                // second sample of each frame: loads rather than vector work.
                const float* window = q.source + first;
                const __m512 w0 = _mm512_loadu_ps(window);
                const __m512 w1 = _mm512_loadu_ps(window + 16);
                const __m512 n0 = _mm512_loadu_ps(window + 1);
                const __m512 n1 = _mm512_loadu_ps(window + 17);
                a = _mm512_permutex2var_ps(w0, rel, w1);
                b = _mm512_permutex2var_ps(n0, rel, n1);
            } else {
                const float* from = q.source + first;
                a = _mm512_i32gather_ps(rel, from, 4);
                b = _mm512_i32gather_ps(rel, from + 1, 4);
            }
            const __m512 s = _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), frac[n]));
            const __m512 x = _mm512_mul_ps(_mm512_loadu_ps(q.levels + i), s);
            const __m512 l = _mm512_mul_ps(x, _mm512_set1_ps(q.kl));
            const __m512 r = _mm512_mul_ps(x, _mm512_set1_ps(q.kr));
            sum_l = _mm512_add_ps(sum_l, l);
            sum_r = _mm512_add_ps(sum_r, r);
            if (Wet && q.send) {
                wet_l = _mm512_add_ps(wet_l, l);
                wet_r = _mm512_add_ps(wet_r, r);
            }
        }
    }
    _mm512_storeu_ps(dl + i, sum_l);
    _mm512_storeu_ps(dr + i, sum_r);
    if constexpr (Wet) {
        _mm512_storeu_ps(wl + i, wet_l);
        _mm512_storeu_ps(wr + i, wet_r);
    }
}

// Frames [0, 16 * blocks) of every lane, all sounding over them, sixteen frames at a time.
template <bool Wet>
GV_AVX512 void lanes_render_x16(const QuadVoice* voices, const bool* gather, int count, uint32_t blocks, float* dl,
                                float* dr, float* wl, float* wr)
{
    for (uint32_t i = 0; i < 16 * blocks; i += 16)
        x16_block<Wet>(voices, gather, count, i, dl, dr, wl, wr);
}

// The same over every whole sixteen of `frames` with the lanes' positions worked out on the way,
// a block ahead of the mixing: the chains are latency-bound and the mixing is not, so the two
// partly overlap. Writes the fractions of all `frames`, the indices that the kernel and the
// frame-by-frame tail read (the first of each block, the tail's, the end) and each lane's end
// position. The lanes' sources must hold every sample the run can reach.
template <bool Wet, int Octs>
GV_AVX512 void lanes_render_positions_x16(Lane* lanes, const QuadVoice* voices, const bool* gather, int count,
                                          uint32_t frames, float* dl, float* dr, float* wl, float* wr)
{
    OctetChains<Octs> c;
    chains_start(c, lanes, count);
    chains_advance(c, 0, std::min(frames, 16u));
    const uint32_t blocks = frames / 16;
    for (uint32_t b = 0; b < blocks; ++b) {
        // A whole block's indices past its first are not read: the kernel works them out.
        if (16 * (b + 2) <= frames)
            chains_advance<Octs, false>(c, 16 * (b + 1), 16 * (b + 2));
        else
            chains_advance(c, 16 * (b + 1), frames);
        x16_block<Wet>(voices, gather, count, 16 * b, dl, dr, wl, wr);
    }
    chains_finish(c, lanes, count, frames);
}

#pragma GCC diagnostic pop

#endif

// Frames [from, to) of any voices of a quad (after some have stopped), one voice at a time.
template <bool Wet>
void quad_render_some(const QuadVoice* voices, int count, int quad, uint32_t from, uint32_t to, float* dl, float* dr,
                      float* wl, float* wr)
{
    const float* frac = quad_frac(quad);
    const uint32_t* index = quad_index(quad);
    for (uint32_t i = from; i < to; ++i) {
        for (int n = 0; n < count; ++n)
            voice_frame<Wet>(voices[n], frac[kRow * i + voices[n].slot], index[kRow * i + voices[n].slot], i, dl,
                             dr, wl, wr);
    }
}

template <bool Wet>
void quad_mix(const QuadVoice* voices, int count, int quad, uint32_t from, uint32_t to, float* dl, float* dr,
              float* wl, float* wr)
{
    // The voices from slot 0 on in order take the unrolled path.
    bool leading = true;
    for (int n = 0; n < count; ++n)
        leading = leading && voices[n].slot == n;
    if (!leading) {
        quad_render_some<Wet>(voices, count, quad, from, to, dl, dr, wl, wr);
        return;
    }
#ifdef GV_SOUND_AVX2
    if (sound_mix_wide && cpu_avx2) {
        switch (count) {
        case 1:
            quad_render_wide<Wet, 1>(voices, quad, from, to, dl, dr, wl, wr);
            break;
        case 2:
            quad_render_wide<Wet, 2>(voices, quad, from, to, dl, dr, wl, wr);
            break;
        case 3:
            quad_render_wide<Wet, 3>(voices, quad, from, to, dl, dr, wl, wr);
            break;
        default:
            quad_render_wide<Wet, 4>(voices, quad, from, to, dl, dr, wl, wr);
            break;
        }
        return;
    }
#endif
    switch (count) {
    case 1:
        quad_render<Wet, 1>(voices, quad, from, to, dl, dr, wl, wr);
        break;
    case 2:
        quad_render<Wet, 2>(voices, quad, from, to, dl, dr, wl, wr);
        break;
    case 3:
        quad_render<Wet, 3>(voices, quad, from, to, dl, dr, wl, wr);
        break;
    default:
        quad_render<Wet, 4>(voices, quad, from, to, dl, dr, wl, wr);
        break;
    }
}

} // namespace

bool sound_mix_wide = true;
bool sound_mix_512 = true;
uint64_t sound_mix_call = 0;

void sound_mix_voices(Voice* const* voices, int count, uint32_t frames, float* dry_left, float* dry_right,
                      float* wet_left, float* wet_right)
{
    Lane lanes[sound_voice_count];
    int lane_count = 0;
    for (int n = 0; n < count; ++n) {
        Voice& v = *voices[n];
        // A voice whose sample has run out goes off at its next frame.
        if (!v.playing) {
            v.phase = envelope_off;
            continue;
        }
        Lane& lane = lanes[lane_count];
        lane.voice = &v;
        if (sound_envelope_held(v)) {
            // The level cannot move: the whole run at it, written only where it is not there yet.
            float level = float(v.level) * kLevelScale;
            uint32_t bits;
            std::memcpy(&bits, &level, sizeof(bits));
            float* levels = scratch.levels[lane_count];
            uint32_t& filled = scratch.held_frames[lane_count];
            if (scratch.held_level[lane_count] != bits)
                filled = 0;
            for (uint32_t i = filled; i < frames; ++i)
                levels[i] = level;
            filled = std::max(filled, frames);
            scratch.held_level[lane_count] = bits;
            lane.frames = frames;
            lane.phase = v.phase;
            lane.level = v.level;
            lane.counter = v.counter;
            ++lane_count;
            continue;
        }
        scratch.held_frames[lane_count] = 0;
        // The envelope decides first how many frames the voice lasts (a release reaching zero).
        Voice envelope;
        envelope.tone = v.tone;
        envelope.phase = v.phase;
        envelope.level = v.level;
        envelope.counter = v.counter;
        lane.frames = sound_envelope_levels(envelope, frames, scratch.levels[lane_count]);
        lane.phase = envelope.phase;
        lane.level = envelope.level;
        lane.counter = envelope.counter;
        ++lane_count;
    }
    if (lane_count == 0)
        return;
    // With AVX-512 and every voice sounding through the run inside its sample's track, the
    // positions are worked out in the kernel itself: the sources are known before them.
    bool positions_in_kernel = false;
#ifdef GV_SOUND_AVX512
    if (sound_mix_wide && sound_mix_512 && cpu_avx512 && frames >= 16) {
        positions_in_kernel = true;
        for (int l = 0; l < lane_count && positions_in_kernel; ++l) {
            Lane& lane = lanes[l];
            const Voice& v = *lane.voice;
            // At most this many fetches: the chain's roundings move its sum by far less than one.
            lane.needed = uint32_t(v.position + v.step * double(frames)) + 1;
            positions_in_kernel = lane.frames == frames && lane_track(lane);
        }
    }
#endif
    if (!positions_in_kernel) {
        positions_lanes(lanes, lane_count, frames);
        for (int l = 0; l < lane_count; ++l) {
            lanes[l].needed = lane_index(l, lanes[l].frames);
            lane_track(lanes[l]);
        }
        lanes_fetch(lanes, lane_count);
    }

    int sends = 0;
    VoiceWeights weights[sound_voice_count];
    for (int l = 0; l < lane_count; ++l) {
        Lane& lane = lanes[l];
        Voice& v = *lane.voice;
        sends += v.tone->reverb != 0 ? 1 : 0;
        weights[l] = sound_voice_weights(v);
        // The voice goes off at the first frame that starts on a sample past the end.
        lane.playing = lane.frames;
        if (lane.valid < 2 + lane.needed) {
            for (uint32_t i = 1; i < lane.frames; ++i) {
                if (lane_index(l, i) >= lane.valid) {
                    lane.playing = i;
                    break;
                }
            }
        }
        if (lane.playing == lane.frames) {
            v.phase = lane.phase;
            v.level = lane.level;
            v.counter = lane.counter;
        } else {
            sound_envelope_levels(v, lane.playing, scratch.levels[l]);
            scratch.held_frames[l] = 0;
        }
    }
    // The reverb sums equal the dry sums when every voice of the run sends to the reverb.
    const bool copy_wet = sends == lane_count;

    // Every voice sounding over the whole run: the 512-bit kernel takes its whole sixteens of frames.
    uint32_t start = 0;
#ifdef GV_SOUND_AVX512
    if (sound_mix_wide && sound_mix_512 && cpu_avx512 && frames >= 16) {
        QuadVoice all[sound_voice_count];
        bool gather[sound_voice_count];
        bool whole = true;
        for (int l = 0; l < lane_count && whole; ++l) {
            const Voice& v = *lanes[l].voice;
            travel_fill(scratch.travel[l], v.step);
            all[l] = {lanes[l].source, scratch.levels[l], weights[l].left, weights[l].right, l % 4,
                      v.tone->reverb != 0, scratch.travel[l]};
            gather[l] = !(v.step <= kWindowStep);
            whole = lanes[l].playing == frames;
        }
        if (positions_in_kernel) {
            start = frames / 16 * 16;
            const bool wet = !(copy_wet || sends == 0);
            switch ((lane_count + 7) / 8 + (wet ? 3 : 0)) {
            case 1:
                lanes_render_positions_x16<false, 1>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                     wet_left, wet_right);
                break;
            case 2:
                lanes_render_positions_x16<false, 2>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                     wet_left, wet_right);
                break;
            case 3:
                lanes_render_positions_x16<false, 3>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                     wet_left, wet_right);
                break;
            case 4:
                lanes_render_positions_x16<true, 1>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                    wet_left, wet_right);
                break;
            case 5:
                lanes_render_positions_x16<true, 2>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                    wet_left, wet_right);
                break;
            default:
                lanes_render_positions_x16<true, 3>(lanes, all, gather, lane_count, frames, dry_left, dry_right,
                                                    wet_left, wet_right);
                break;
            }
        } else if (whole) {
            start = frames / 16 * 16;
            if (copy_wet || sends == 0)
                lanes_render_x16<false>(all, gather, lane_count, frames / 16, dry_left, dry_right, wet_left, wet_right);
            else
                lanes_render_x16<true>(all, gather, lane_count, frames / 16, dry_left, dry_right, wet_left, wet_right);
        }
    }
#endif
    for (int q = 0; q * 4 < lane_count; ++q) {
        QuadVoice quad[4];
        uint32_t lengths[4];
        int members = std::min(4, lane_count - 4 * q);
        for (int n = 0; n < members; ++n) {
            int l = 4 * q + n;
            const Voice& v = *lanes[l].voice;
            quad[n] = {lanes[l].source, scratch.levels[l], weights[l].left, weights[l].right, n,
                       v.tone->reverb != 0};
            lengths[n] = lanes[l].playing;
        }
        // Stretches in which the same voices sound; a voice that stops drops out of the later ones.
        uint32_t from = start;
        while (from < frames) {
            QuadVoice active[4];
            int sounding = 0;
            uint32_t to = frames;
            for (int n = 0; n < members; ++n) {
                if (lengths[n] > from) {
                    active[sounding++] = quad[n];
                    to = std::min(to, lengths[n]);
                }
            }
            if (sounding == 0)
                break;
            if (copy_wet || sends == 0)
                quad_mix<false>(active, sounding, q, from, to, dry_left, dry_right, wet_left, wet_right);
            else
                quad_mix<true>(active, sounding, q, from, to, dry_left, dry_right, wet_left, wet_right);
            from = to;
        }
    }

    for (int l = 0; l < lane_count; ++l) {
        Lane& lane = lanes[l];
        Voice& v = *lane.voice;
        const float* source = lane.source;
        uint32_t c = lane_index(l, lane.playing);
        if (lane.track) {
            lane_track_end(lane, c);
        } else {
            v.previous = source[c];
            v.current = source[c + 1];
            v.playing = c < lane.valid;
            v.next_valid = c + 1 < lane.valid;
        }
        v.position = lane.playing == frames ? lane.end_position : position_after(v.position, v.step, lane.playing);
        if (lane.playing < lane.frames)
            v.phase = envelope_off;
    }
    if (copy_wet && sends > 0) {
        std::memcpy(wet_left, dry_left, frames * sizeof(float));
        std::memcpy(wet_right, dry_right, frames * sizeof(float));
    }
}

} // namespace gv
