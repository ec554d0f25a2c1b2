// Samples decoded once into tracks that every voice playing them reads from (see `SampleTrack`).
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/sound_engine.h"

namespace gv {

namespace {

constexpr uint32_t kBlockSamples = kGvAdpcmBlockSamples;
constexpr uint32_t kBlockSize = kGvAdpcmBlockSize;
// A loop whose passes have not repeated by then is played block by block as it comes.
constexpr uint32_t kMaxLoopPasses = 64;
constexpr size_t kMaxTrackSamples = size_t(1) << 19;

// Whether the decoder takes the block: a known filter and known flags.
inline bool block_accepted(const uint8_t* block) { return (block[0] >> 4) < 5 && block[1] <= 7; }

// Appends the blocks [from, end) decoded from `predictor` on.
void track_append(SampleTrack& track, uint32_t from, uint32_t end, GvAudioPredictor& predictor)
{
    int16_t decoded[kBlockSamples];
    for (uint32_t offset = from; offset < end; offset += kBlockSize) {
        gv_audio_decode_block(gv::codec::Bytes(track.bytes.data() + offset, kBlockSize), &predictor, decoded);
        for (int16_t x : decoded)
            track.samples.push_back(float(x) * (1.0f / 32768.0f));
        track.blocks.push_back({offset, predictor});
    }
}

void track_build(SampleTrack& track, const SoundBank& bank, uint32_t sample)
{
    const GvAudioSampleInfo& info = bank.sample_info[sample];
    const GvAudioSampleRange& range = bank.data.samples[sample];
    const uint32_t end = info.sample_count / kBlockSamples * kBlockSize;
    const int64_t loop = info.loop_end == 0 ? -1 : int64_t(info.loop_start / kBlockSamples * kBlockSize);
    if (end == 0 || end > range.size || uint64_t(range.offset) + range.size > bank.body.size() || loop >= int64_t(end))
        return;
    track.bytes.assign(bank.body.begin() + range.offset, bank.body.begin() + range.offset + end);
    for (uint32_t offset = 0; offset < end; offset += kBlockSize) {
        if (!block_accepted(track.bytes.data() + offset))
            return;
    }
    GvAudioPredictor predictor;
    track_append(track, 0, end, predictor);
    if (loop < 0) {
        track.real = uint32_t(track.samples.size());
        track.samples.resize(track.samples.size() + sound_source_slack, 0.0f);
        track.usable = true;
        return;
    }
    // Loop passes until one starts where an earlier one did.
    struct Pass {
        GvAudioPredictor start;
        uint32_t begin;
    };
    std::vector<Pass> passes;
    const uint32_t pass_samples = (end - uint32_t(loop)) / kBlockSize * kBlockSamples;
    for (;;) {
        auto same = std::find_if(passes.begin(), passes.end(), [&](const Pass& p) {
            return p.start.s1 == predictor.s1 && p.start.s2 == predictor.s2;
        });
        if (same != passes.end()) {
            track.cycle_end = uint32_t(track.samples.size());
            track.period = track.cycle_end - same->begin;
            break;
        }
        if (passes.size() == kMaxLoopPasses || track.samples.size() + pass_samples > kMaxTrackSamples)
            return;
        passes.push_back({predictor, uint32_t(track.samples.size())});
        track_append(track, uint32_t(loop), end, predictor);
    }
    // The passes go on repeating, far enough for a run from the last place to read on.
    while (track.samples.size() < size_t(track.cycle_end) + sound_track_reach + sound_source_slack)
        track_append(track, uint32_t(loop), end, predictor);
    track.real = UINT32_MAX;
    track.usable = true;
}

// Whether the voice's block, place in it and predictor are the track's at `at` (the place of
// `current`).
bool track_holds_block(const SampleTrack& track, const Voice& v, uint32_t at)
{
    if (at == 0 || at >= track.blocks.size() * kBlockSamples)
        return false;
    const SampleTrack::Block& b = track.blocks[at / kBlockSamples];
    return v.block_index == at % kBlockSamples + 1 && uint32_t(v.sample_offset) == b.offset + kBlockSize
           && v.predictor.s1 == b.out.s1 && v.predictor.s2 == b.out.s2;
}

// Whether the voice's whole state is the track's at `at`: the held samples as well.
bool track_holds(const SampleTrack& track, const Voice& v, uint32_t at)
{
    if (!track_holds_block(track, v, at))
        return false;
    const uint32_t block = at / kBlockSamples;
    const float* samples = track.samples.data();
    return std::memcmp(&v.previous, samples + at - 1, sizeof(float)) == 0
           && std::memcmp(&v.current, samples + at, sizeof(float)) == 0
           && std::memcmp(v.block, samples + size_t(block) * kBlockSamples, sizeof(v.block)) == 0;
}

} // namespace

const SampleTrack* sound_sample_track_make(SoundBank& bank, uint32_t sample)
{
    std::unique_ptr<SampleTrack>& track = bank.tracks[sample];
    if (!track) {
        track.reset(new (std::nothrow) SampleTrack);
        if (!track)
            return nullptr;
        try {
            track_build(*track, bank, sample);
        } catch (const std::bad_alloc&) {
            *track = SampleTrack{};
        }
        if (!track->usable)
            *track = SampleTrack{}; // keep only the verdict
    }
    return track->usable ? track.get() : nullptr;
}

void sound_sample_track_drop(SoundBank& bank, uint32_t sample)
{
    // Kept until the bank goes: lanes of the run being mixed may still read it.
    if (sample < kGvVabSamples && bank.tracks[sample])
        bank.tracks[sample]->usable = false;
}

uint32_t sound_track_find(const SampleTrack& track, const Voice& v)
{
    if (v.track_at != 0 && track_holds_block(track, v, v.track_at))
        return v.track_at;
    if (v.block_index == 0 || v.block_index > kBlockSamples || v.sample_offset < int32_t(kBlockSize))
        return 0;
    const uint32_t offset = uint32_t(v.sample_offset) - kBlockSize;
    const uint32_t last = track.cycle_end != 0 ? track.cycle_end : uint32_t(track.blocks.size() * kBlockSamples);
    for (uint32_t block = 0; size_t(block) * kBlockSamples < last; ++block) {
        if (track.blocks[block].offset != offset)
            continue;
        const uint32_t at = block * kBlockSamples + v.block_index - 1;
        if (track_holds(track, v, at))
            return at;
    }
    return 0;
}

} // namespace gv
