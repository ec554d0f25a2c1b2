// The game's audio layer over the sound engine: one instrument bank and one music sequence at
// a time, a ring of ten sound-effect voices, sounds placed in 3D relative to a listener, music
// fades and the player's sound options. Two instances share the layout: `audio_state` for the
// game session and `cutscene_audio_state` for the opening and ending, each with its own
// functions. A bank or music file that is present but does not decode ends the program.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "game/resource_chunks.h"

namespace gv {
struct SoundBank;
struct MusicSequence;

// Setting: flagged sounds made at the player's own position keep some stereo panning.
extern bool fix_spatial_panning;
} // namespace gv

inline constexpr int kAudioVoiceSlots = 10;
inline constexpr uint64_t kAudioSequenceBufferSize = 12288;
inline constexpr uint64_t kCutsceneAudioSequenceBufferSize = 18432;

// How the game names a sound: program, tone (bits 0-3 the tone index; bit 7 marks a sound made
// at the player's own position) and note. Three zero bytes are no sound.
struct SoundRef {
    uint8_t program; // 0x00
    uint8_t tone;    // 0x01
    uint8_t note;    // 0x02
};
static_assert(sizeof(SoundRef) == 3);

inline constexpr uint8_t kSoundRefAtPlayer = 0x80;

struct GvAudioState {
    gv::SoundBank* bank;                     // the loaded bank, or null
    uint8_t* sequence_buffer;                // the music file's buffer in the arena
    gv::MusicSequence* sequence;             // the loaded music, or null
    int32_t playing;                         // 1 while music is loaded and playing
    VECTOR listener_position;                // where sounds are heard from
    SVECTOR listener_rotation;               // its yaw (y) is used
    uint32_t voice_slots[kAudioVoiceSlots];  // engine voice ids of the last ten sound effects
};

// What the play functions receive: the state, its slot index and whether sounds are on.
struct GvAudioPlayback {
    GvAudioState* state;
    int32_t* slot_index;
    bool enabled;
};

enum GvAudioStopMode : int32_t {
    audio_stop_cut = 0,
    audio_stop_fade = 1, // master volume down over 32 frames first
};

extern GvAudioState audio_state;
extern int32_t audio_voice_slot_index;
extern GvAudioState cutscene_audio_state;
extern int32_t cutscene_audio_voice_slot_index;

// Game instance.
void audio_initialize();
// Fades out and releases the music, closes the current bank and loads the floor's bank.
void audio_load_vab(const GvAudioBankResource& resource);
// Fades out the current music and starts "B<floor>/SND<n>.SEQ" when the music option is on.
void audio_play_map_sequence(uint8_t n);
// 76 frames of falling sequence volume, then the music is released.
void audio_stop_sequence_fade();
// Master volume from 75 down by step/256 per frame, then the music is released; the master
// volume stays at 0.
void audio_stop_sequence_master_fade(int step);
GvAudioPlayback audio_playback();
// Plays a sound heard from `position`: 1 when played, 0 when at `range` or farther.
int audio_play_spatial(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff);
int audio_play_spatial_default_range(const SoundRef* ref, const VECTOR* position, int16_t volume);
int audio_play_spatial_range(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff);
// Starts the sound in the next of the ten slots, releasing the one it held.
void sound_ref_play(GvAudioPlayback playback, const SoundRef* ref, int16_t volume);
void audio_play_voice(GvAudioPlayback playback, gv::SoundBank* bank, int program, int tone, int note, int left,
                      int right);
// Releases a held sound of the state's bank.
void sound_ref_key_off_bank0(GvAudioState& state, const SoundRef* ref);
// Sets whichever of position and rotation is given.
void audio_set_listener_transform(GvAudioState& state, const VECTOR* position, const SVECTOR* rotation);
void audio_close_vab(GvAudioState& state);
void audio_release_sequence(GvAudioState& state);
void audio_reset_voice_slots(GvAudioState& state);
void audio_reset_module_state();

// Cutscene instance (opening and ending).
void cutscene_audio_initialize();
void cutscene_audio_load_vab(const GvAudioBankResource& resource);
void audio_stop_sequence(GvAudioStopMode mode);
// Swaps in the music file `path` with a short master fade-in.
void audio_play_sequence_file(const char* path);
GvAudioPlayback cutscene_audio_playback();
int cutscene_audio_play_spatial(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff);
void cutscene_audio_reset_module_state();
