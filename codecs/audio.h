// The console's sound formats: VAB instrument banks (a header of programs and tones plus a body
// of ADPCM samples), the sound processor's 16-byte ADPCM blocks, and SEQ music (a MIDI-like
// event stream). The decoders check every read against the input and return 0 or a
// `gv::codec::Error` code (2 malformed or truncated, 3 output too small), printing the failure.
// Samples stay compressed: the mixer decodes them a few blocks ahead as they play, all voices'
// samples side by side with `gv_audio_decode_streams`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/codec.h"

inline constexpr uint32_t kGvVabMagic = 0x56414270; // "pBAV"
inline constexpr uint32_t kGvSeqMagic = 0x53455170; // "pQES"
inline constexpr uint32_t kGvVabPrograms = 128;
inline constexpr uint32_t kGvVabTonesPerProgram = 16;
inline constexpr uint32_t kGvVabSamples = 256;
inline constexpr uint32_t kGvVabFixedHeaderSize = 2592; // header without the tone tables
inline constexpr uint32_t kGvVabToneTableSize = 512;     // 16 tones of 32 bytes
inline constexpr uint32_t kGvAdpcmBlockSize = 16;
inline constexpr uint32_t kGvAdpcmBlockSamples = 28;

// Flags of an ADPCM block's second byte.
enum : uint8_t {
    kGvAdpcmLoopEnd = 1,   // the last block of the sample
    kGvAdpcmRepeat = 2,    // at the end, jump back to the loop start
    kGvAdpcmLoopStart = 4, // the loop starts with this block
};

struct GvAudioTone {
    uint8_t priority = 0;
    uint8_t reverb = 0; // 1 when the tone's mode byte is 4
    uint8_t volume = 0;
    uint8_t pan = 0;
    uint8_t center_note = 0;
    uint8_t fine_tune = 0;
    uint8_t min_note = 0;
    uint8_t max_note = 0;
    uint8_t vibrato_width = 0;
    uint8_t vibrato_time = 0;
    uint8_t portamento_width = 0;
    uint8_t portamento_time = 0;
    uint8_t bend_down = 0;
    uint8_t bend_up = 0;
    int16_t sample = 0; // zero-based sample index
    uint8_t attack_shift = 0;
    uint8_t attack_step = 0;
    uint8_t decay_shift = 0;
    uint8_t sustain_shift = 0;
    uint8_t sustain_step = 0;
    uint8_t release_shift = 0;
    int16_t sustain_level = 0;
    uint8_t attack_exponential = 0;
    uint8_t sustain_exponential = 0;
    uint8_t sustain_decreasing = 0;
    uint8_t release_exponential = 0;
};

struct GvAudioProgram {
    uint8_t tone_count = 0; // 0 = empty slot
    uint8_t volume = 0;
    uint8_t pan = 0;
    uint8_t priority = 0;
    GvAudioTone tones[kGvVabTonesPerProgram] = {};
};

struct GvAudioSampleRange {
    uint32_t offset = 0; // byte position in the body
    uint32_t size = 0;   // byte length
};

struct GvAudioBankData {
    uint8_t master_volume = 0; // 0-127
    uint8_t master_pan = 0;    // 0-127, 64 = centre (not used by the mixer)
    uint16_t sample_count = 0;
    GvAudioProgram programs[kGvVabPrograms] = {};
    GvAudioSampleRange samples[kGvVabSamples] = {};
};

// Decoder state carried from block to block: the last output sample and the one before.
struct GvAudioPredictor {
    int32_t s1 = 0;
    int32_t s2 = 0;
};

struct GvAudioSampleInfo {
    uint32_t sample_count = 0; // samples up to and including the end block
    uint32_t loop_start = 0;   // sample index of the last loop-start block
    uint32_t loop_end = 0;     // sample_count when the end block repeats, else 0 (no loop)
};

enum : uint32_t {
    kGvMusicNoteOff = 0,
    kGvMusicNoteOn = 1,
    kGvMusicVolume = 2,
    kGvMusicProgram = 3,
    kGvMusicPitchBend = 4,
    kGvMusicTempo = 5,
    kGvMusicEnd = 6,
};

struct GvMusicEvent {
    uint32_t delta = 0; // ticks since the previous event
    uint32_t kind = 0;
    uint32_t value = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
};

struct GvMusicInfo {
    uint32_t resolution = 0; // ticks per quarter note
    uint32_t tempo = 0;      // microseconds per quarter note
};

// Decodes a bank header against its body; the body itself is not read beyond its length.
int gv_audio_bank_decode(gv::codec::Bytes header, gv::codec::Bytes body, GvAudioBankData* out);

// Walks one sample's blocks up to its end block, checking each block header.
int gv_audio_sample_info(gv::codec::Bytes sample, GvAudioSampleInfo* out);

// Decodes one 16-byte block into 28 samples, carrying `predictor` across blocks.
int gv_audio_decode_block(gv::codec::Bytes block, GvAudioPredictor* predictor, std::span<int16_t> out);

// A sample decoded ahead block after block, as a voice plays it: up to `end`, then from `loop`
// again, or no further when `loop` is -1. `offset` and `predictor` carry over from call to call.
struct GvAdpcmStream {
    gv::codec::Bytes sample;     // the sample's blocks
    uint32_t end = 0;            // byte offset just past the end block
    int32_t loop = -1;           // byte offset of the loop-start block, or -1
    uint32_t offset = 0;         // byte offset of the next block
    GvAudioPredictor predictor;
    std::span<float> out;        // room for the blocks wanted: 28 samples / 32,768 (-1 to 1) each
    uint32_t decoded = 0;        // set: blocks decoded; fewer than wanted at the end or a refused block
    int32_t result = 0;          // set: 0, or the code of the refused arguments or block
};

// Decodes out.size() / 28 blocks of every stream, exactly as `gv_audio_decode_block` one block
// after another would, but with the streams side by side: their prediction chains are serial
// and independent, so running many at once is several times faster. A refused block stops its
// stream there (offset at it); the others go on. Returns 0, or the first refused stream's code.
int gv_audio_decode_streams(std::span<GvAdpcmStream> streams);
// Whether `gv_audio_decode_streams` may use 256-bit kernels (AVX2, when the processor has it);
// tests turn it off to check the 128-bit kernels as well. Both give the same results.
extern bool gv_audio_decode_wide;

// Decodes a SEQ file. On failure `events` and `info` are left as they were.
int gv_music_decode(gv::codec::Bytes seq, std::vector<GvMusicEvent>* events, GvMusicInfo* info);
