// Inside the sound engine: the one static record `gv::sound` with its banks, voices,
// sequences, reverb and stream state, and the mixing core shared by the timeline, the
// sequencer, tests and benchmarks. `sound_render` mixes frames from the engine's state into a
// caller's buffer without touching the stream, so a test can pull N frames deterministically.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/audio.h"
#include "sound/sound.h"

struct SDL_AudioStream;

namespace gv {

inline constexpr int sound_voice_count = 24;
inline constexpr uint32_t sound_rate = 44100;
inline constexpr uint32_t sound_chunk_frames = 256;   // frames mixed per stream append
inline constexpr uint32_t sound_prime_frames = 4096;  // silence queued at start, ~93 ms
inline constexpr int sound_max_queued_bytes = 65536;  // more than this and the stream is cleared
inline constexpr double sound_max_step = 4.0;

// A sample decoded once as every voice plays it: a voice always starts at the first block with
// a clear predictor, so what it fetches is the same stream of samples whatever voice plays it;
// voices only stand at different places in it. The stream holds the first pass and then the
// loop's passes up to the one that starts from the same predictor as an earlier pass, from
// where the passes repeat (`period` samples back from `cycle_end` is the same place). Past the
// last place a voice can stand, enough further samples follow for any run of frames to read
// straight on (and `sound_source_slack` more, zero after a one-shot sample's end). Made when a voice first needs it; none (`usable` false) when a block is refused,
// the loop's passes do not repeat soon, or the sample's bytes changed since.
struct SampleTrack {
    struct Block {
        uint32_t offset;         // the block's byte offset within the sample
        GvAudioPredictor out;    // the predictor after decoding it
    };
    std::vector<float> samples;  // the stream, samples / 32,768, 28 per block
    std::vector<Block> blocks;   // one per 28 samples of `samples`
    std::vector<uint8_t> bytes;  // the sample's blocks as decoded
    uint32_t real = 0;           // samples of the stream a voice can fetch (no limit when looping)
    uint32_t cycle_end = 0;      // 0 when the sample does not loop
    uint32_t period = 0;
    bool usable = false;
    mutable uint64_t checked_call = 0; // the mixing call that last found `bytes` in the bank
};

struct SoundBank {
    GvAudioBankData data;
    GvAudioSampleInfo sample_info[kGvVabSamples];
    std::vector<uint8_t> body; // ADPCM samples, still compressed
    int32_t references = 0;    // 1 for the loader plus 1 per sequence using the bank
    SoundBank* next = nullptr;
    std::unique_ptr<SampleTrack> tracks[kGvVabSamples]; // made as voices first play each sample
};

// Envelope phases.
enum : uint8_t {
    envelope_off = 0,
    envelope_attack = 1,
    envelope_decay = 2,
    envelope_sustain = 3,
    envelope_release = 4,
};

struct Voice {
    uint32_t id;
    SoundBank* bank;
    MusicSequence* sequence; // null for a sound effect
    const GvAudioTone* tone;
    uint8_t phase;
    int32_t level; // 0-32,767
    uint32_t counter;
    GvAudioPredictor predictor;
    float block[kGvAdpcmBlockSamples]; // the last block decoded, samples / 32,768
    uint32_t block_index;  // next sample in `block`; 28 = a new block is needed
    int32_t sample_offset; // byte offset of the next block within the sample
    float previous;
    float current;
    double position; // 0 at `previous`, 1 at `current`
    double step;     // source samples per output frame
    float gains[2];
    uint8_t program;
    uint8_t note;
    uint8_t velocity;
    uint8_t priority;
    bool playing;
    bool next_valid;
    uint64_t order;
    // Where `current` stands in the sample's track when the last run read it from there; 0 when
    // anything else (fetching block by block, the frame-by-frame mix, a new tone) moved the voice.
    uint32_t track_at;
};

struct MusicChannel {
    uint8_t program;
    uint8_t volume;
};

struct MusicSequence {
    GvMusicInfo info;
    std::vector<GvMusicEvent> events;
    SoundBank* bank = nullptr;
    MusicSequence* next = nullptr;
    MusicChannel channels[16] = {};
    uint64_t next_event = 0;
    double countdown = 0; // output frames until the next event is due
    uint32_t tempo = 0;   // microseconds per quarter note
    float volume[2] = {1.0f, 1.0f};
    bool playing = false;
};

inline constexpr int reverb_comb_count = 4;
inline constexpr int reverb_allpass_count = 2;
inline constexpr uint32_t reverb_comb_capacity = 2048;
inline constexpr uint32_t reverb_allpass_capacity = 600;

struct CombFilter {
    float buffer[reverb_comb_capacity];
    uint32_t index;
    uint32_t length;
    float state; // one-pole low-pass
};

struct AllPassFilter {
    float buffer[reverb_allpass_capacity];
    uint32_t index;
    uint32_t length;
};

struct ReverbChannel {
    CombFilter combs[reverb_comb_count];
    AllPassFilter allpasses[reverb_allpass_count];
};

struct SoundEngine {
    Voice voices[sound_voice_count];
    uint32_t last_voice_id;
    uint64_t voice_order;
    ReverbChannel reverb[2];
    float feedback;
    float damping;
    float reverb_depth[2];
    float master_volume[2];
    SDL_AudioStream* stream;
    bool capture;   // the stream is not bound to a device (tests and tools read it back)
    uint64_t cursor; // timeline position of the next frame to generate
    bool failed;
    bool device_paused;
    bool soft_paused;
    uint64_t pause_started; // platform ns
    uint64_t clock_offset;  // frames added to the timeline by soft pauses
    SoundBank* banks;
    MusicSequence* sequences;
};

extern SoundEngine sound;

// Clocks the timeline reads: the game clock (stands still while paused) and the platform
// clock (soft pauses). Null restores the defaults, `host_clock_ns` and the platform's ticks.
void sound_set_clocks(uint64_t (*game_ns)(), uint64_t (*platform_ns)());
// Starts the engine with a stream bound to no device, for tests and tools: mixed frames stay
// queued until `sound_capture_read` takes them, and device pauses only set the flag.
bool sound_start_capture();
// Takes up to `frames` queued stereo frames; returns how many.
uint32_t sound_capture_read(float* out, uint32_t frames);

// Mixes `frames` stereo frames from the engine's state (sequences stepped, voices, reverb).
void sound_render(float* out, uint32_t frames);
// The same mix worked one frame at a time, voice by voice: the plain statement of the rules,
// which `sound_render` must equal bit for bit (tests compare the two).
void sound_render_reference(float* out, uint32_t frames);

// Mixer internals shared by the mixing paths.
// One frame of the envelope: the counter advances and, when it passes 32,767, the level moves.
void sound_envelope_step(Voice& voice);
// True when the envelope's level cannot move in its current phase (held attack or sustain, or a
// release that never falls): only a new phase, set from outside, changes it.
bool sound_envelope_held(const Voice& voice);
// Steps the envelope over up to `frames` frames, writing each frame's level / 32,768; returns the
// frames stepped, fewer when the release reaches zero (that frame included).
uint32_t sound_envelope_levels(Voice& voice, uint32_t frames, float* levels);
// Mixes `count` voices (in voice order, all sounding) over a run of `frames` frames (at most
// `sound_chunk_frames`) into dry and reverb sums that are zero at the start of the run.
void sound_mix_voices(Voice* const* voices, int count, uint32_t frames, float* dry_left, float* dry_right,
                      float* wet_left, float* wet_right);
// Counts the calls that mix frames (`sound_render`). Nothing changes a bank's bytes during one,
// so a sample's track is checked against them once a call.
extern uint64_t sound_mix_call;
// Whether the voice mixing may use 256-bit kernels (AVX2, when the processor has it); tests turn
// it off to check the 128-bit kernels as well. Both give the same results.
extern bool sound_mix_wide;
// Whether the wide kernels may use 512-bit vectors (AVX-512, when the processor has it) where
// they help; tests turn it off to check the 256-bit kernels as well. All give the same results.
extern bool sound_mix_512;
// Runs the reverb over `frames` frames of reverb input and writes the clamped stereo output.
// A voice's output weights: its pan gains with the music's velocity and channel volume, squared
// and scaled to the mix level. The frame-by-frame and the block mixer share them.
struct VoiceWeights {
    float left, right;
};
VoiceWeights sound_voice_weights(const Voice& v);

// True when every comb delay is at least one chunk long and every all-pass delay is set, as
// the block reverb needs; otherwise (reverb never configured) chunks mix frame by frame.
bool sound_reverb_block_ready();
void sound_reverb_mix(const float* wet_left, const float* wet_right, const float* dry_left, const float* dry_right,
                      uint32_t frames, float* out);

// The first occurrence of a place in a track (later places of a repeating stretch come back).
inline uint32_t sound_track_place(const SampleTrack& track, uint32_t at)
{
    if (track.cycle_end == 0 || at < track.cycle_end)
        return at;
    return track.cycle_end - track.period + (at - track.cycle_end) % track.period;
}
// The sample's track, made on first use; null when the sample cannot have one.
const SampleTrack* sound_sample_track_make(SoundBank& bank, uint32_t sample);
inline const SampleTrack* sound_sample_track(SoundBank& bank, uint32_t sample)
{
    if (sample >= kGvVabSamples)
        return nullptr;
    const SampleTrack* track = bank.tracks[sample].get();
    if (track)
        return track->usable ? track : nullptr;
    return sound_sample_track_make(bank, sample);
}
// Samples a run may read past a voice's place in a track: two held, four per frame over a chunk
// and one for rounding, and the rest of a block.
inline constexpr uint32_t sound_track_reach = 2 + 4 * sound_chunk_frames + 1 + kGvAdpcmBlockSamples;
// Floats that may be loaded (not used) past the last sample a run reads: a vector's width.
inline constexpr uint32_t sound_source_slack = 32;
// The place in the track whose state (block, predictor, held samples) equals the voice's, or 0:
// the block the voice is in, on each pass. Places of a repeating stretch are given as their first
// occurrence. A voice's own `track_at` is taken after a check of its block and predictor alone.
uint32_t sound_track_find(const SampleTrack& track, const Voice& voice);
// Stops the sample's track being used, after its bytes were seen to change; it stays allocated
// with the bank.
void sound_sample_track_drop(SoundBank& bank, uint32_t sample);

// Mixer internals shared with the sequencer.
uint32_t sound_play_tone(SoundBank* bank, int program, int tone, int note, float gain_left, float gain_right,
                         MusicSequence* sequence, uint8_t velocity);
void sound_voice_begin_release(Voice& voice);
void sound_voice_clear(Voice& voice);
double sound_pitch_step(double semitones);
// Steps every playing sequence by one output frame; events may start and release voices.
void sound_sequences_step_frame();
// Steps up to `frames` frames in which no playing sequence processes events (they only count
// down), stopping before the next frame that would; returns the frames stepped.
uint32_t sound_sequences_skip(uint32_t frames);
// Releases every sequence (as `sound_sequence_release`) without polling.
void sound_sequences_release_all();
void sound_bank_unref(SoundBank* bank);

} // namespace gv
