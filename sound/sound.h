// The sound engine: a software stand-in for the console's sound processor. 24 voices play tones
// of VAB banks (ADPCM decoded block by block, pitched with linear interpolation, shaped by the
// ADSR envelope), mixed to stereo with a reverb send and written to one audio stream at 44,100
// stereo float frames per second. SEQ music runs inside the same mixing loop (sequencer.cpp).
// Mixing happens on the main thread inside `sound_poll`, which every other operation calls
// first, so the mix is brought up to the present before state changes. Without a stream the
// engine is silent: loads and releases still manage banks and sequences, and every playing,
// volume or pause operation does nothing.
#pragma once

#include <cstdint>

namespace gv {

struct SoundBank;
struct MusicSequence;

// 0 nothing paused; 1 pause while music keeps playing; 2 pause everything.
using SoundPause = uint8_t;

// 1 the large room (opening and ending); any other value the normal room.
enum ReverbPreset : int32_t {
    reverb_normal = 0,
    reverb_large = 1,
};

// Opens the default playback stream; false (after printing "Audio: ...") when it cannot.
bool sound_start();
// Clears every voice, sequence and bank and closes the stream.
void sound_shutdown();
// Mixes the timeline up to the present and hands it to the stream.
void sound_poll();
void sound_set_pause(SoundPause level);
// Level 2 for true, 0 for false.
void sound_set_paused(bool paused);
// The user's volume: the stream's gain.
void sound_set_output_gain(float gain);

// Starts from silence with a reverb room; depths 0-127.
void sound_reset(ReverbPreset preset, int depth_left, int depth_right);
// Master volume per side, 0-127.
void sound_master_volume(int left, int right);

// Decodes and keeps a bank (the body stays ADPCM-compressed); null when it does not decode.
SoundBank* sound_bank_load(const uint8_t* header, uint64_t header_size, const uint8_t* body, uint64_t body_size);
// Silences the bank's voices, stops its sequences and drops the loader's reference.
void sound_bank_release(SoundBank* bank);

// Starts one tone of a program; returns the voice id (never 0) or 0.
uint32_t sound_voice_play(SoundBank* bank, int program, int tone, int note, int volume_left, int volume_right);
// Moves the voice into its envelope's release.
void sound_voice_release(uint32_t id);
// Starts every tone of the program whose note range holds the note.
void sound_note_play(SoundBank* bank, int program, int note, int volume_left, int volume_right);
// Releases every sound-effect voice of that bank, program and note.
void sound_note_release(SoundBank* bank, int program, int note);

// Decodes a SEQ file to play on `bank` (taking one of its references); null when it does not
// decode or the bank is null.
MusicSequence* sound_sequence_load(const uint8_t* data, uint64_t size, SoundBank* bank);
// Starts (or restarts) the sequence from its first event; it loops until released.
void sound_sequence_play(MusicSequence* sequence);
// Sequence volume per side, 0-127; applies to sounding notes at once.
void sound_sequence_volume(MusicSequence* sequence, int left, int right);
// Cuts the sequence's voices, frees it and drops its bank reference.
void sound_sequence_release(MusicSequence* sequence);

} // namespace gv
