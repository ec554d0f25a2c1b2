// The music sequencer: SEQ events turned into voices, stepped once per output frame inside the
// mixing loop so that music timing follows the audio timeline. Sequences loop until released.
#include <algorithm>
#include <cmath>
#include <new>

#include "sound/sound_engine.h"

namespace gv {

namespace {

// Ticks to output frames: ticks × tempo (µs per quarter note) ÷ resolution (ticks per quarter
// note) is microseconds, and × 44,100 / 1,000,000 is frames. Delta 48 at tempo 500,000 and
// resolution 480 gives 2,205 frames (50 ms). The fraction is kept.
double delta_frames(const MusicSequence& s, uint32_t delta)
{
    return double(delta) * double(s.tempo) * double(sound_rate) / (double(s.info.resolution) * 1000000.0);
}

// Cuts the voices at once rather than releasing them, so no voice keeps pointing at a sequence
// that restarts or is freed.
void sequence_clear_voices(MusicSequence* s)
{
    for (Voice& v : sound.voices) {
        if (v.sequence == s)
            sound_voice_clear(v);
    }
}

void sequence_apply(MusicSequence& s, const GvMusicEvent& e)
{
    MusicChannel& ch = s.channels[e.channel & 15];
    switch (e.kind) {
    case kGvMusicNoteOff:
        for (Voice& v : sound.voices) {
            // Voices are matched by the channel's current program, so a note-off after a program
            // change releases only voices started under the new program.
            if (v.sequence == &s && v.program == ch.program && v.note == e.note)
                sound_voice_begin_release(v);
        }
        break;
    case kGvMusicNoteOn: {
        if (ch.program >= 128 || e.note >= 128)
            break;
        const GvAudioProgram& prog = s.bank->data.programs[ch.program];
        // The event's velocity is scaled by the channel volume: volume 64 and velocity 100 give 64
        // × 100 / 127 = 50.
        uint8_t velocity = uint8_t(uint32_t(ch.volume) * e.velocity / 127);
        for (int t = 0; t < prog.tone_count; ++t) {
            if (e.note >= prog.tones[t].min_note && e.note <= prog.tones[t].max_note)
                sound_play_tone(s.bank, ch.program, t, e.note, 1.0f, 1.0f, &s, velocity);
        }
        break;
    }
    case kGvMusicVolume:
        ch.volume = uint8_t(e.value);
        break;
    case kGvMusicProgram:
        ch.program = uint8_t(e.value);
        break;
    case kGvMusicPitchBend:
        for (Voice& v : sound.voices) {
            if (v.sequence != &s || v.program != ch.program || !v.tone)
                continue;
            const GvAudioTone& t = *v.tone;
            // Above 8,191 the tone's upward range applies, otherwise its downward one. 16,383
            // gives (127 − 64) × range / 64 and 8,192 gives no bend. Fine tune (in 1/128 semitone)
            // and the note's distance from the centre note are added.
            double range = e.value > 8191 ? t.bend_up : t.bend_down;
            // Only the top seven bits of the bend are used.
            double semitones = (double(int32_t(e.value >> 7) - 64) * range) / 64.0 + double(t.fine_tune) / 128.0
                               + (double(v.note) - double(t.center_note));
            v.step = sound_pitch_step(semitones);
        }
        break;
    case kGvMusicTempo:
        s.tempo = e.value;
        break;
    case kGvMusicEnd:
        // The end event jumps back to the first event, so the sequence loops, and the first
        // event's delta then sets the wait.
        s.next_event = 0;
        break;
    default:
        break;
    }
}

// Called once per output frame. While `countdown` is above zero it only counts down. Otherwise it
// applies every event now due, adding each following delta until the wait is positive again. The
// fraction carries over: from 2.5 the frames leave 1.5, 0.5 and −0.5, and the fourth frame runs
// events with −0.5 already spent.
void sequence_step(MusicSequence& s)
{
    if (s.countdown > 0) {
        s.countdown -= 1;
        return;
    }
    uint64_t processed = 0;
    for (;;) {
        // A valid file lasts longer than zero ticks, so this bound is never reached by one.
        if (++processed > s.events.size() + 1 || s.next_event >= s.events.size()) {
            // Going round more times than there are events means every delta was zero. That, or
            // running off the list, stops the sequence and sets `sound.failed`, which `sound_poll`
            // turns into a host failure after the chunk.
            sound.failed = true;
            s.playing = false;
            return;
        }
        const GvMusicEvent& e = s.events[s.next_event];
        s.next_event += 1;
        sequence_apply(s, e);
        if (s.next_event >= s.events.size()) {
            sound.failed = true;
            s.playing = false;
            return;
        }
        s.countdown += delta_frames(s, s.events[s.next_event].delta);
        if (s.countdown > 0) {
            s.countdown -= 1;
            return;
        }
    }
}

void sequence_unlink(MusicSequence* s)
{
    for (MusicSequence** p = &sound.sequences; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            return;
        }
    }
}

void sequence_free(MusicSequence* s)
{
    sequence_clear_voices(s);
    sequence_unlink(s);
    // The bank is read before the delete and its reference dropped last. That may free the bank
    // when no loader or other sequence still holds it.
    SoundBank* bank = s->bank;
    delete s;
    sound_bank_unref(bank);
}

} // namespace

void sound_sequences_step_frame()
{
    for (MusicSequence* s = sound.sequences; s; s = s->next) {
        if (s->playing)
            sequence_step(*s);
    }
}

// Finds the longest stretch in which every playing sequence only counts down; a countdown c allows
// ceil(c) such frames. With countdowns 10.3 and 5.0 and 256 frames, n = 5, leaving 5.3 and 0.0.
// The next step then processes events, just as after five single steps. A playing sequence already
// due gives 0.
uint32_t sound_sequences_skip(uint32_t frames)
{
    double quiet = double(frames);
    for (const MusicSequence* s = sound.sequences; s; s = s->next) {
        if (!s->playing)
            continue;
        if (!(s->countdown > 0))
            return 0;
        quiet = std::min(quiet, std::ceil(s->countdown));
    }
    uint32_t n = uint32_t(quiet);
    // Whole frames subtracted at once give the same countdown as one at a time: every
    // intermediate value is exact.
    for (MusicSequence* s = sound.sequences; s && n > 0; s = s->next) {
        if (s->playing)
            s->countdown -= double(n);
    }
    return n;
}

void sound_sequences_release_all()
{
    while (sound.sequences)
        sequence_free(sound.sequences);
}

MusicSequence* sound_sequence_load(const uint8_t* data, uint64_t size, SoundBank* bank)
{
    if (!bank)
        return nullptr;
    MusicSequence* s = new (std::nothrow) MusicSequence;
    if (!s)
        return nullptr;
    gv::codec::Bytes bytes = data ? gv::codec::Bytes(data, size_t(size)) : gv::codec::Bytes();
    if (gv_music_decode(bytes, &s->events, &s->info) != 0) {
        delete s;
        return nullptr;
    }
    s->bank = bank;
    s->volume[0] = s->volume[1] = 1.0f;
    s->playing = false;
    sound_poll();
    bank->references += 1;
    s->next = sound.sequences;
    sound.sequences = s;
    return s;
}

void sound_sequence_play(MusicSequence* s)
{
    if (!s || !sound.stream)
        return;
    sound_poll();
    sequence_clear_voices(s);
    for (int c = 0; c < 16; ++c)
        s->channels[c] = {uint8_t(c), 127};
    s->next_event = 0;
    s->tempo = s->info.tempo;
    s->countdown = delta_frames(*s, s->events.front().delta);
    s->playing = true;
}

void sound_sequence_volume(MusicSequence* s, int left, int right)
{
    if (!s || !sound.stream)
        return;
    sound_poll();
    s->volume[0] = float(std::clamp(left, 0, 127)) / 127.0f;
    s->volume[1] = float(std::clamp(right, 0, 127)) / 127.0f;
}

void sound_sequence_release(MusicSequence* s)
{
    if (!s)
        return;
    sound_poll();
    sequence_free(s);
}

} // namespace gv
