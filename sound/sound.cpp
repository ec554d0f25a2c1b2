// The engine's state, its audio stream and timeline, and the bank and voice operations.
#include "sound/sound.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "host/host.h"
#include "sound/sound_engine.h"

namespace gv {

SoundEngine sound;

namespace {

// Comb delays in samples, row 0 for the normal room and row 1 for the large one, as with the
// feedback below. With the right side's 23 extra, the longest comb (1,580) stays within its 2,048
// buffer and the longest all-pass (579) within 600.
constexpr uint32_t kCombLengths[2][reverb_comb_count] = {{970, 1116, 1277, 1356}, {1557, 1617, 1491, 1422}};
constexpr float kFeedback[2] = {0.70f, 0.82f};
constexpr uint32_t kAllPassLengths[reverb_allpass_count] = {225, 556};
constexpr uint32_t kRightExtra = 23; // right lengths are the left ones plus 23

uint64_t platform_ns_default() { return SDL_GetTicksNS(); }

uint64_t (*clock_game_ns)() = host_clock_ns;
uint64_t (*clock_platform_ns)() = platform_ns_default;

// Whole seconds and the remainder are scaled apart, so ns × 44,100 never has to fit in 64 bits; it
// would overflow after about 4.8 days. 1,500,000,000 ns gives 44,100 + 22,050 = 66,150 frames.
uint64_t ns_to_frames(uint64_t ns)
{
    return ns / 1000000000ull * sound_rate + ns % 1000000000ull * sound_rate / 1000000000ull;
}

// The timeline position of the present: the game clock, plus the music time of soft pauses.
uint64_t present_frames()
{
    // The platform time since the pause began is added, so the timeline keeps moving while game
    // time does not. `sound_set_pause` folds it into `clock_offset` when the pause ends.
    uint64_t frames = ns_to_frames(clock_game_ns()) + sound.clock_offset;
    if (sound.soft_paused)
        frames += ns_to_frames(clock_platform_ns() - sound.pause_started);
    return frames;
}

void reverb_setup(ReverbPreset preset, float depth_left, float depth_right)
{
    int room = preset == reverb_large ? 1 : 0;
    for (int side = 0; side < 2; ++side) {
        ReverbChannel& ch = sound.reverb[side];
        // Resetting the channel empties every delay buffer, so no tail of the previous room sounds
        // in the new one.
        ch = ReverbChannel{};
        for (int c = 0; c < reverb_comb_count; ++c)
            ch.combs[c].length = kCombLengths[room][c] + (side ? kRightExtra : 0);
        for (int a = 0; a < reverb_allpass_count; ++a)
            ch.allpasses[a].length = kAllPassLengths[a] + (side ? kRightExtra : 0);
    }
    sound.feedback = kFeedback[room];
    sound.damping = 0.3f;
    sound.reverb_depth[0] = depth_left;
    sound.reverb_depth[1] = depth_right;
    sound.master_volume[0] = sound.master_volume[1] = 1.0f;
}

float volume_of(int v) { return float(std::clamp(v, 0, 127)) / 127.0f; }

// Queues 4,096 frames of silence: the latency the device plays ahead of the timeline.
bool prime_stream()
{
    static const uint8_t silence[sound_prime_frames * 8] = {};
    return SDL_PutAudioStreamData(sound.stream, silence, int(sizeof(silence)));
}

void bank_unlink(SoundBank* bank)
{
    for (SoundBank** p = &sound.banks; *p; p = &(*p)->next) {
        if (*p == bank) {
            *p = bank->next;
            return;
        }
    }
}

// Voices, sequences, banks and queued audio all go.
void clear()
{
    for (Voice& v : sound.voices)
        sound_voice_clear(v);
    sound_sequences_release_all();
    // Banks go outright, whatever their reference counts: voices were cleared first, and
    // sequences, the only other holders, were freed just above.
    while (sound.banks) {
        SoundBank* bank = sound.banks;
        sound.banks = bank->next;
        delete bank;
    }
    if (sound.stream)
        SDL_ClearAudioStream(sound.stream);
}

bool stream_open(bool capture)
{
    if (sound.stream)
        return true;
    reverb_setup(reverb_normal, 0.0f, 0.0f);
    // F32 stereo at 44,100: eight bytes a frame, the factor behind every byte count here.
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, int(sound_rate)};
    sound.capture = capture;
    sound.stream = capture ? SDL_CreateAudioStream(&spec, &spec)
                           : SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (sound.stream) {
        sound.failed = false;
        sound.device_paused = false;
        sound.soft_paused = false;
        sound.clock_offset = 0;
        sound.cursor = present_frames();
        // A capture stream has no device to resume. Any failure here destroys the stream and
        // leaves the engine silent.
        if (prime_stream() && (capture || SDL_ResumeAudioStreamDevice(sound.stream)))
            return true;
    }
    std::fprintf(stderr, "Audio: %s\n", SDL_GetError());
    if (sound.stream)
        SDL_DestroyAudioStream(sound.stream);
    sound.stream = nullptr;
    return false;
}

[[noreturn]] void playback_failed()
{
    // Set before reporting, so any `sound_poll` reached while the failure is handled returns at
    // once.
    sound.failed = true;
    host_fail("Audio playback failed");
}

} // namespace

void sound_set_clocks(uint64_t (*game_ns)(), uint64_t (*platform_ns)())
{
    clock_game_ns = game_ns ? game_ns : host_clock_ns;
    clock_platform_ns = platform_ns ? platform_ns : platform_ns_default;
}

bool sound_start() { return stream_open(false); }

bool sound_start_capture() { return stream_open(true); }

uint32_t sound_capture_read(float* out, uint32_t frames)
{
    if (!sound.stream || !sound.capture)
        return 0;
    int got = SDL_GetAudioStreamData(sound.stream, out, int(frames * 8));
    return got > 0 ? uint32_t(got) / 8 : 0;
}

void sound_shutdown()
{
    clear();
    if (sound.stream)
        SDL_DestroyAudioStream(sound.stream);
    sound.stream = nullptr;
    sound.capture = false;
}

void sound_poll()
{
    // Nothing is mixed without a stream, after a failure or during a device pause; the cursor
    // waits where it was.
    if (!sound.stream || sound.failed || sound.device_paused)
        return;
    const uint64_t present = present_frames();
    const uint64_t oldest = present > sound_prime_frames ? present - sound_prime_frames : 0;

    int queued = SDL_GetAudioStreamQueued(sound.stream);
    if (queued < 0)
        playback_failed();
    // After a stall, drop what is queued instead of playing seconds of late audio.
    if (queued > sound_max_queued_bytes || sound.cursor < oldest) {
        // 65,536 bytes is 8,192 frames, twice the priming. Clearing leaves the cursor where it is,
        // so the loop below refills from it.
        if (!SDL_ClearAudioStream(sound.stream))
            playback_failed();
    }

    float frames[sound_chunk_frames * 2];
    while (sound.cursor < present) {
        // Chunks hold at most 256 frames, the size of `frames`. With present 10,000 and cursor
        // 5,000, oldest is 5,904. The chunks from 5,000, 5,256 and 5,512 are mixed but not queued.
        // The one from 5,768 skips 136 frames and queues 120, and later chunks queue whole.
        uint32_t n = uint32_t(std::min<uint64_t>(sound_chunk_frames, present - sound.cursor));
        sound_render(frames, n);
        // Frames older than the queue's reach are computed, so voices and music stay in time,
        // but not queued.
        uint32_t skip = sound.cursor < oldest ? uint32_t(std::min<uint64_t>(n, oldest - sound.cursor)) : 0;
        if (skip < n && !SDL_PutAudioStreamData(sound.stream, frames + 2 * skip, int((n - skip) * 8)))
            sound.failed = true;
        sound.cursor += n;
        if (sound.failed)
            break;
    }
    if (sound.failed)
        playback_failed();
}

void sound_set_pause(SoundPause level)
{
    if (!sound.stream)
        return;
    sound_poll();
    // Leaving a soft pause folds its platform time into `clock_offset`, so the timeline goes on
    // from where the music had got to rather than jumping back.
    if (sound.soft_paused) {
        sound.clock_offset += ns_to_frames(clock_platform_ns() - sound.pause_started);
        sound.soft_paused = false;
    }
    if (level == 1) {
        sound.soft_paused = true;
        sound.pause_started = clock_platform_ns();
    }
    // Level 2 pauses the device, and any level but 1 or 2 leaves nothing paused. Asking for level
    // 1 again restarts the soft pause after the fold. A capture stream has no device, so only the
    // flag changes.
    bool pause_device = level == 2;
    if (pause_device != sound.device_paused) {
        // The flag goes first: a failure report pauses sound again and must find nothing to do.
        sound.device_paused = pause_device;
        if (!sound.capture) {
            bool ok = pause_device ? SDL_PauseAudioStreamDevice(sound.stream)
                                   : SDL_ResumeAudioStreamDevice(sound.stream);
            if (!ok)
                host_fail("Cannot pause or resume audio playback");
        }
    }
}

void sound_set_paused(bool paused) { sound_set_pause(paused ? 2 : 0); }

void sound_set_output_gain(float gain)
{
    if (sound.stream)
        SDL_SetAudioStreamGain(sound.stream, gain);
}

void sound_reset(ReverbPreset preset, int depth_left, int depth_right)
{
    sound_poll();
    clear();
    reverb_setup(preset, volume_of(depth_left), volume_of(depth_right));
    // Without a stream this still clears state and sets the room. With one, clearing emptied the
    // queue, so the cursor restarts at the present and fresh silence restores the latency.
    if (sound.stream) {
        sound.cursor = present_frames();
        if (!prime_stream())
            host_fail("Cannot initialize audio playback");
    }
}

void sound_master_volume(int left, int right)
{
    if (!sound.stream)
        return;
    sound_poll();
    sound.master_volume[0] = volume_of(left);
    sound.master_volume[1] = volume_of(right);
}

SoundBank* sound_bank_load(const uint8_t* header, uint64_t header_size, const uint8_t* body, uint64_t body_size)
{
    // The unique pointer owns the bank until it is linked, so every early return frees it.
    std::unique_ptr<SoundBank> bank(new (std::nothrow) SoundBank);
    if (!bank)
        return nullptr;
    gv::codec::Bytes head = header ? gv::codec::Bytes(header, size_t(header_size)) : gv::codec::Bytes();
    gv::codec::Bytes samples = body ? gv::codec::Bytes(body, size_t(body_size)) : gv::codec::Bytes();
    if (gv_audio_bank_decode(head, samples, &bank->data) != 0)
        return nullptr;
    for (uint32_t n = 0; n < bank->data.sample_count; ++n) {
        const GvAudioSampleRange& range = bank->data.samples[n];
        if (gv_audio_sample_info(samples.subspan(range.offset, range.size), &bank->sample_info[n]) != 0)
            return nullptr;
    }
    try {
        // The body is copied, still compressed, so the caller's buffer need not outlive the call.
        // Running out of memory refuses the bank.
        bank->body.assign(samples.begin(), samples.end());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    bank->references = 1;
    sound_poll();
    bank->next = sound.banks;
    sound.banks = bank.get();
    return bank.release();
}

void sound_bank_unref(SoundBank* bank)
{
    if (!bank || --bank->references > 0)
        return;
    bank_unlink(bank);
    delete bank;
}

void sound_bank_release(SoundBank* bank)
{
    if (!bank)
        return;
    sound_poll();
    // Voices are cut at once, not released. Sequences on the bank stop but keep their references,
    // so the bank lives until they are released too.
    for (Voice& v : sound.voices) {
        if (v.bank == bank)
            sound_voice_clear(v);
    }
    for (MusicSequence* s = sound.sequences; s; s = s->next) {
        if (s->bank == bank)
            s->playing = false;
    }
    sound_bank_unref(bank);
}

uint32_t sound_voice_play(SoundBank* bank, int program, int tone, int note, int volume_left, int volume_right)
{
    if (!sound.stream)
        return 0;
    sound_poll();
    return sound_play_tone(bank, program, tone, note, volume_of(volume_left), volume_of(volume_right), nullptr, 127);
}

void sound_voice_release(uint32_t id)
{
    // Id 0 is never given to a voice, so it stands for none. Only the first voice with the id is
    // released.
    if (id == 0 || !sound.stream)
        return;
    sound_poll();
    for (Voice& v : sound.voices) {
        if (v.id == id) {
            sound_voice_begin_release(v);
            return;
        }
    }
}

void sound_note_play(SoundBank* bank, int program, int note, int volume_left, int volume_right)
{
    if (!sound.stream)
        return;
    sound_poll();
    if (!bank || program < 0 || program > 127 || note < 0 || note > 127)
        return;
    const GvAudioProgram& prog = bank->data.programs[program];
    for (int t = 0; t < prog.tone_count; ++t) {
        if (note >= prog.tones[t].min_note && note <= prog.tones[t].max_note)
            sound_play_tone(bank, program, t, note, volume_of(volume_left), volume_of(volume_right), nullptr, 127);
    }
}

void sound_note_release(SoundBank* bank, int program, int note)
{
    if (!sound.stream)
        return;
    sound_poll();
    for (Voice& v : sound.voices) {
        // Only voices without a sequence are released, so music notes on the same program keep
        // sounding.
        if (!v.sequence && v.bank == bank && v.program == program && v.note == note)
            sound_voice_begin_release(v);
    }
}

} // namespace gv
