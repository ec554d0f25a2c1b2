// The game's audio calls: bank and music loading with fades, the ring of ten effect voices and
// sounds placed relative to the listener, for the session and for the opening and ending.
#include "game/audio.h"

#include <algorithm>

#include "game/memory_arena.h"
#include "game/player.h"
#include "game/resource_files.h"
#include "host/host.h"
#include "sound/sound.h"

namespace gv {
// On by default: flagged sounds made at the player's position have their narrowing in
// audio_play_spatial adjusted.
bool fix_spatial_panning = true;
} // namespace gv

GvAudioState audio_state;
// Starting at 9 makes the first effect advance to slot 0.
int32_t audio_voice_slot_index = 9;
GvAudioState cutscene_audio_state;
int32_t cutscene_audio_voice_slot_index = 9;

namespace {

// Sounds at this distance or farther are not played; kDefaultFalloff is the distance at which
// loudness reaches 0.
constexpr int kDefaultRange = 16000;
constexpr int kDefaultFalloff = 28000;

void audio_state_begin(GvAudioState& state, int32_t& slot_index, GvMemoryArena& arena, uint64_t buffer_size)
{
    state.bank = nullptr;
    state.sequence = nullptr;
    slot_index = 9;
    // The buffer is taken from the given arena, and later sequence loads receive the same size as
    // their capacity.
    state.sequence_buffer = memory_allocate(arena, buffer_size);
    state.playing = 0;
    audio_reset_voice_slots(state);
}

void audio_load_bank(GvAudioState& state, const GvAudioBankResource& resource)
{
    state.bank = gv::sound_bank_load(resource.header, resource.header_size, resource.samples, resource.samples_size);
    if (!state.bank)
        gv::host_fail("Cannot decode sound bank");
}

// Loads the music file `name` from the state's buffer onto its bank; false when the file
// cannot be read (the resource layer has reported why).
bool audio_load_sequence(GvAudioState& state, uint64_t capacity, const char* name)
{
    uint64_t size = 0;
    // Any nonzero result means the file was not read. That returns false quietly, while a file
    // that reads but does not decode ends the program.
    if (resource_file_load_into(state.sequence_buffer, capacity, name, &size) != 0)
        return false;
    state.sequence = gv::sound_sequence_load(state.sequence_buffer, size, state.bank);
    if (!state.sequence)
        gv::host_fail("Cannot decode music sequence");
    return true;
}

// Silences and releases the cutscene music at once.
void cutscene_audio_cut_music()
{
    // Master volume goes to 0 first and stays there; audio_play_sequence_file raises it again.
    gv::sound_master_volume(0, 0);
    gv::sound_sequence_volume(cutscene_audio_state.sequence, 0, 0);
    audio_release_sequence(cutscene_audio_state);
}

// Distance, loudness and the relative direction u (0 to 1024, 512 straight ahead or behind)
// of a sound at `position` for the listener of `state`.
struct SpatialPlacement {
    int distance;
    int loudness;
    int u;
};

SpatialPlacement spatial_place(const GvAudioState& state, const VECTOR* position, int falloff)
{
    const VECTOR& listener = state.listener_position;
    SpatialPlacement p;
    p.distance = fixed_vector3_length(position->vx - listener.vx, position->vy - listener.vy,
                                      position->vz - listener.vz);
    // Loudness runs from 128 at distance 0 to 0 at the falloff distance and turns negative beyond
    // it. Example: distance 14000 with falloff 28000 gives (14000 << 7) / 28000 = 64.
    p.loudness = ((falloff - p.distance) << 7) / falloff;
    int a = vector_xz_to_angle(position->vx - listener.vx, listener.vz - position->vz);
    int u = (a - state.listener_rotation.vy + 1024) & 4095;
    // Angles are in 4096ths of a turn. Example: a direction 1024 to one side gives u = 2048, which
    // folds to 2048 and halves to 1024. The opposite side gives 0, and a direction equal to the
    // yaw gives 512.
    p.u = (u < 2048 ? u : 4096 - u) >> 1;
    return p;
}

} // namespace

void audio_reset_voice_slots(GvAudioState& state)
{
    std::fill(std::begin(state.voice_slots), std::end(state.voice_slots), 0u);
}

void audio_release_sequence(GvAudioState& state)
{
    gv::sound_sequence_release(state.sequence);
    state.sequence = nullptr;
    state.playing = 0;
}

void audio_close_vab(GvAudioState& state)
{
    audio_release_sequence(state);
    gv::sound_bank_release(state.bank);
    state.bank = nullptr;
}

void audio_set_listener_transform(GvAudioState& state, const VECTOR* position, const SVECTOR* rotation)
{
    if (position)
        state.listener_position = *position;
    if (rotation)
        state.listener_rotation = *rotation;
}

void audio_play_voice(GvAudioPlayback playback, gv::SoundBank* bank, int program, int tone, int note, int left,
                      int right)
{
    if (!playback.enabled)
        return;
    int32_t& index = *playback.slot_index;
    // The index walks 0 to 9 and wraps, e.g. 9 becomes 0.
    index = index >= kAudioVoiceSlots - 1 ? 0 : index + 1;
    uint32_t& slot = playback.state->voice_slots[index];
    // The voice the slot held is released first, so the eleventh effect cuts off the first.
    gv::sound_voice_release(slot);
    slot = gv::sound_voice_play(bank, program, tone, note, left, right);
}

void sound_ref_play(GvAudioPlayback playback, const SoundRef* ref, int16_t volume)
{
    // A null ref or one with program, tone and note all zero plays nothing.
    if (!ref || (ref->program == 0 && ref->tone == 0 && ref->note == 0))
        return;
    audio_play_voice(playback, playback.state->bank, ref->program, ref->tone, ref->note, volume, volume);
}

void sound_ref_key_off_bank0(GvAudioState& state, const SoundRef* ref)
{
    gv::sound_note_release(state.bank, ref->program, ref->note);
}

// ---- Game instance ----

void audio_initialize()
{
    // The game instance uses normal reverb; the cutscene instance uses large reverb and starts
    // silent.
    gv::sound_reset(gv::reverb_normal, 16, 16);
    gv::sound_master_volume(127, 127);
    audio_state_begin(audio_state, audio_voice_slot_index, memory_arena, kAudioSequenceBufferSize);
}

void audio_stop_sequence_fade()
{
    if (!audio_state.playing)
        return;
    // Sequence volume steps from 75 to 0, one step per frame over 76 frames.
    for (int k = 75; k >= 0; --k) {
        gv::host_wait_frame();
        gv::sound_sequence_volume(audio_state.sequence, k, k);
    }
    audio_release_sequence(audio_state);
}

void audio_stop_sequence_master_fade(int step)
{
    if (!audio_state.playing)
        return;
    // Example: step 256 runs 75 frames from master volume 75 down to 1, then sets 0.
    for (int v = 19200; v > 0; v -= step) {
        gv::host_wait_frame();
        gv::sound_master_volume(v >> 8, v >> 8);
    }
    gv::sound_master_volume(0, 0);
    gv::sound_sequence_volume(audio_state.sequence, 0, 0);
    audio_release_sequence(audio_state);
}

void audio_load_vab(const GvAudioBankResource& resource)
{
    // The old music is faded out and released before its bank closes.
    audio_stop_sequence_fade();
    audio_close_vab(audio_state);
    audio_load_bank(audio_state, resource);
}

void audio_play_map_sequence(uint8_t n)
{
    audio_stop_sequence_fade();
    // The fade happens even with music off, so switching music off silences the current track.
    if (player_state.options[1] == 0)
        return;
    char name[] = "B0/SND0.SEQ";
    name[1] = char('0' + player_state.floor);
    // Example: floor 2 and n 3 give "B2/SND3.SEQ".
    name[6] = char('0' + n);
    if (!audio_load_sequence(audio_state, kAudioSequenceBufferSize, name))
        return;
    gv::sound_sequence_volume(audio_state.sequence, 75, 75);
    gv::sound_sequence_play(audio_state.sequence);
    audio_state.playing = 1;
}

GvAudioPlayback audio_playback()
{
    // options[0] switches sound effects on and off; options[1] switches music.
    return {&audio_state, &audio_voice_slot_index, player_state.options[0] != 0};
}

int audio_play_spatial(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff)
{
    SpatialPlacement p = spatial_place(audio_state, position, falloff);
    // At or beyond `range` nothing plays and 0 is returned.
    if (p.distance >= range)
        return 0;
    int u = p.u;
    int narrowing = p.loudness;
    if (gv::fix_spatial_panning && (ref->tone & kSoundRefAtPlayer))
        narrowing = std::min(p.loudness + 36, 127);
    // Console behaviour: near sounds move towards the centre; at full loudness they lose all
    // panning, which the fix softens for sounds flagged as made at the player's position.
    if (narrowing >= 64)
        u = (((256 - 2 * narrowing) * (u - 512)) >> 7) + 512;
    int scaled = p.loudness * volume;
    // Example: loudness 64 and volume 100 give 6400 >> 7 = 50. Products below 128 give silence.
    int v = std::min(scaled >= 128 ? scaled >> 7 : 0, 127);
    int left = std::min(v * gv::angle_sine(u) / 3000, 127);
    int right = std::min(v * gv::angle_cosine(u) / 3000, 127);
    // The tone is masked to its low 4 bits, so the at-player flag never reaches the engine here.
    audio_play_voice(audio_playback(), audio_state.bank, ref->program, ref->tone & 0x0F, ref->note, left, right);
    return 1;
}

int audio_play_spatial_default_range(const SoundRef* ref, const VECTOR* position, int16_t volume)
{
    return audio_play_spatial(ref, position, volume, kDefaultRange, kDefaultFalloff);
}

int audio_play_spatial_range(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff)
{
    return audio_play_spatial(ref, position, volume, range, falloff);
}

void audio_reset_module_state()
{
    // Only the variables are reset; a loaded bank or sequence is not released.
    audio_state = GvAudioState{};
    audio_voice_slot_index = 9;
}

// ---- Cutscene instance ----

void cutscene_audio_initialize()
{
    gv::sound_reset(gv::reverb_large, 48, 48);
    gv::sound_master_volume(0, 0);
    audio_state_begin(cutscene_audio_state, cutscene_audio_voice_slot_index, cutscene_memory_arena,
                      kCutsceneAudioSequenceBufferSize);
}

void cutscene_audio_load_vab(const GvAudioBankResource& resource)
{
    if (cutscene_audio_state.playing)
        cutscene_audio_cut_music();
    gv::sound_master_volume(0, 0);
    audio_close_vab(cutscene_audio_state);
    audio_load_bank(cutscene_audio_state, resource);
    // After a bank load the function waits 100 frames before returning.
    for (int i = 0; i < 100; ++i)
        gv::host_wait_frame();
}

void audio_stop_sequence(GvAudioStopMode mode)
{
    if (!cutscene_audio_state.playing)
        return;
    if (mode == audio_stop_fade) {
        // Master volume steps down from 127 to 3 over 32 frames, and the cut then sets it to 0.
        for (int k = 0; k < 32; ++k) {
            gv::host_wait_frame();
            gv::sound_master_volume(127 - 4 * k, 127 - 4 * k);
        }
    }
    cutscene_audio_cut_music();
}

void audio_play_sequence_file(const char* path)
{
    if (cutscene_audio_state.playing)
        cutscene_audio_cut_music();
    if (!audio_load_sequence(cutscene_audio_state, kCutsceneAudioSequenceBufferSize, path))
        return;
    gv::sound_sequence_volume(cutscene_audio_state.sequence, 80, 80);
    gv::sound_master_volume(0, 0);
    gv::sound_sequence_play(cutscene_audio_state.sequence);
    // Master volume rises from 0 to 120 over 16 frames, then jumps to 127. Playing is set only
    // after that.
    for (int k = 0; k < 16; ++k) {
        gv::host_wait_frame();
        gv::sound_master_volume(8 * k, 8 * k);
    }
    gv::sound_master_volume(127, 127);
    cutscene_audio_state.playing = 1;
}

// Cutscene sounds ignore the player's sound option.
GvAudioPlayback cutscene_audio_playback() { return {&cutscene_audio_state, &cutscene_audio_voice_slot_index, true}; }

int cutscene_audio_play_spatial(const SoundRef* ref, const VECTOR* position, int16_t volume, int range, int falloff)
{
    SpatialPlacement p = spatial_place(cutscene_audio_state, position, falloff);
    if (p.distance >= range)
        return 0;
    int left = p.loudness;
    int right = p.loudness;
    // At loudness 96 and above, both channels equal the loudness with no volume scaling or
    // panning. Example: loudness 64 and volume 128 give v = 64.
    if (p.loudness < 96) {
        int v = (p.loudness * volume) >> 7;
        left = (v * gv::angle_sine(p.u)) >> 12;
        right = (v * gv::angle_cosine(p.u)) >> 12;
    }
    // Unlike the game instance, the tone is passed unmasked.
    audio_play_voice(cutscene_audio_playback(), cutscene_audio_state.bank, ref->program, ref->tone, ref->note, left,
                     right);
    return 1;
}

void cutscene_audio_reset_module_state()
{
    cutscene_audio_state = GvAudioState{};
    cutscene_audio_voice_slot_index = 9;
}
