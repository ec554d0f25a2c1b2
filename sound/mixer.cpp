// The mixing core: starting tones, the console's ADSR envelope, rendering frames from the engine's
// state by runs between sequencer events (voice_mix.cpp, reverb.cpp), and the same mix worked
// frame by frame (fetching and interpolating samples, the reverb) that the fast paths must equal.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define GV_MIXER_SSE 1
#endif

#include "sound/sound_engine.h"

namespace gv {

namespace {

constexpr float kOutputScale = 16383.0f / 32768.0f;
constexpr float kLevelScale = 1.0f / 32768.0f;

// Attack or sustain with step 3 and shift 31, or release with shift 31: the level never moves.
inline bool envelope_frozen(const Voice& v)
{
    const GvAudioTone& t = *v.tone;
    switch (v.phase) {
    case envelope_attack:
        return t.attack_step == 3 && t.attack_shift == 31;
    case envelope_sustain:
        return t.sustain_step == 3 && t.sustain_shift == 31;
    case envelope_release:
        return t.release_shift == 31;
    default:
        return false;
    }
}

// The rate of the current phase (the console's ADSR rules): what the counter gains per frame
// and what the level gains when the counter passes 32,767. False for a frozen or off envelope.
bool envelope_rate(const Voice& v, uint32_t& increment, int32_t& value)
{
    const GvAudioTone& t = *v.tone;
    int32_t shift;
    bool exponential;
    bool up;
    if (envelope_frozen(v))
        return false;
    switch (v.phase) {
    case envelope_attack:
        shift = t.attack_shift;
        value = 7 - t.attack_step;
        exponential = t.attack_exponential != 0;
        up = true;
        break;
    case envelope_decay:
        shift = t.decay_shift;
        value = -8;
        exponential = true;
        up = false;
        break;
    case envelope_sustain:
        shift = t.sustain_shift;
        value = t.sustain_decreasing ? t.sustain_step - 8 : 7 - t.sustain_step;
        exponential = t.sustain_exponential != 0;
        up = !t.sustain_decreasing;
        break;
    case envelope_release:
        shift = t.release_shift;
        value = -8;
        exponential = t.release_exponential != 0;
        up = false;
        break;
    default:
        return false;
    }
    int32_t step = shift < 12 ? 32768 : 32768 >> (shift - 11);
    if (shift < 11)
        value *= 1 << (11 - shift);
    if (exponential) {
        if (up) {
            // Exponential attack slows to a quarter above three quarters of full level.
            if (v.level > 24576) {
                if (shift <= 9) {
                    value >>= 2;
                } else if (shift == 10) {
                    step = 16384;
                    value >>= 1;
                } else {
                    step >>= 2;
                }
            }
        } else {
            value = (value * v.level) >> 15;
        }
    }
    increment = step == 0 ? 1 : uint32_t(step);
    return true;
}

} // namespace

bool sound_envelope_held(const Voice& v) { return v.phase != envelope_off && envelope_frozen(v); }

void sound_envelope_step(Voice& v)
{
    uint32_t increment;
    int32_t value;
    if (!envelope_rate(v, increment, value))
        return;
    v.counter += increment;
    if (v.counter <= 32767)
        return;
    const GvAudioTone& t = *v.tone;
    v.counter &= 0x7FFF;
    int32_t e = v.level + value;
    v.level = std::clamp(e, 0, 32767);
    if (v.phase == envelope_attack) {
        if (e > 32766) {
            v.phase = envelope_decay;
            v.counter = 0;
        }
    } else if (v.phase == envelope_decay) {
        if (t.sustain_level >= v.level) {
            v.phase = envelope_sustain;
            v.counter = 0;
        }
    } else if (v.phase == envelope_release) {
        if (e < 1)
            v.phase = envelope_off;
    }
}

namespace {

// levels[from, to) = level, sixteen at a time where it can.
inline void levels_fill(float* levels, uint32_t from, uint32_t to, float level)
{
    uint32_t i = from;
#ifdef GV_MIXER_SSE
    const __m128 v = _mm_set1_ps(level);
    for (; i + 16 <= to; i += 16) {
        _mm_storeu_ps(levels + i, v);
        _mm_storeu_ps(levels + i + 4, v);
        _mm_storeu_ps(levels + i + 8, v);
        _mm_storeu_ps(levels + i + 12, v);
    }
#endif
    for (; i < to; ++i)
        levels[i] = level;
}

} // namespace

uint32_t sound_envelope_levels(Voice& v, uint32_t frames, float* levels)
{
    uint32_t i = 0;
    while (i < frames) {
        uint32_t increment;
        int32_t value;
        if (!envelope_rate(v, increment, value)) {
            // Frozen: the level stays for the rest of the run.
            levels_fill(levels, i, frames, float(v.level) * kLevelScale);
            return frames;
        }
        sound_envelope_step(v);
        float level = float(v.level) * kLevelScale;
        levels[i++] = level;
        if (v.phase == envelope_off)
            return i;
        if (!envelope_rate(v, increment, value))
            continue;
        // The frames before the counter next passes 32,767 only count.
        uint32_t quiet = std::min((32767 - v.counter) / increment, frames - i);
        levels_fill(levels, i, i + quiet, level);
        v.counter += quiet * increment;
        i += quiet;
    }
    return i;
}

VoiceWeights sound_voice_weights(const Voice& v)
{
    float gl = v.gains[0];
    float gr = v.gains[1];
    if (v.sequence) {
        float velocity = float(v.velocity) / 127.0f;
        gl *= velocity * v.sequence->volume[0];
        gr *= velocity * v.sequence->volume[1];
    }
    return {gl * gl * kOutputScale, gr * gr * kOutputScale};
}

namespace {

// Decodes the voice's next block, looping or ending at the end of the sample; false when the
// sample is over or the block cannot be decoded.
bool voice_next_block(Voice& v)
{
    const GvAudioSampleInfo& info = v.bank->sample_info[v.tone->sample];
    const GvAudioSampleRange& range = v.bank->data.samples[v.tone->sample];
    int32_t end = int32_t(info.sample_count / kGvAdpcmBlockSamples * kGvAdpcmBlockSize);
    if (v.sample_offset >= end) {
        if (info.loop_end == 0)
            return false;
        v.sample_offset = int32_t(info.loop_start / kGvAdpcmBlockSamples * kGvAdpcmBlockSize);
    }
    gv::codec::Bytes block(v.bank->body.data() + range.offset + uint32_t(v.sample_offset), kGvAdpcmBlockSize);
    int16_t samples[kGvAdpcmBlockSamples];
    if (gv_audio_decode_block(block, &v.predictor, samples) != 0) {
        sound.failed = true;
        return false;
    }
    for (uint32_t i = 0; i < kGvAdpcmBlockSamples; ++i)
        v.block[i] = float(samples[i]) * kLevelScale;
    v.sample_offset += kGvAdpcmBlockSize;
    v.block_index = 0;
    return true;
}

// The next source sample into `value`; false when the sample is over.
inline bool voice_fetch(Voice& v, float& value)
{
    if (v.block_index >= kGvAdpcmBlockSamples && !voice_next_block(v))
        return false;
    value = v.block[v.block_index];
    v.block_index += 1;
    return true;
}

void pan_apply(float gains[2], int pan)
{
    if (pan < 64)
        gains[1] *= float(pan) / 64.0f;
    else
        gains[0] *= float(127 - pan) / 64.0f;
}

// Mixes one voice into frames [0, count) of the dry and reverb sums.
void voice_render(Voice& v, uint32_t count, float* dry_l, float* dry_r, float* wet_l, float* wet_r)
{
    const VoiceWeights weights = sound_voice_weights(v);
    const float kl = weights.left;
    const float kr = weights.right;
    const bool reverb = v.tone->reverb != 0;
    // Kept in locals: the output stores would otherwise force reloads of the voice's floats.
    float previous = v.previous;
    float current = v.current;
    double position = v.position;
    const double step = v.step;
    v.track_at = 0; // moved on here, not in its sample's track
    // Only the envelope itself changes the phase inside a span, so a frozen level stays frozen.
    const bool frozen = v.phase != envelope_off && envelope_frozen(v);
    for (uint32_t i = 0; i < count; ++i) {
        if (v.phase == envelope_off)
            break;
        if (!v.playing) {
            v.phase = envelope_off;
            break;
        }
        if (!frozen)
            sound_envelope_step(v);
        float s = previous + (current - previous) * float(position);
        float a = float(v.level) * kLevelScale * s;
        float l = a * kl;
        float r = a * kr;
        dry_l[i] += l;
        dry_r[i] += r;
        if (reverb) {
            wet_l[i] += l;
            wet_r[i] += r;
        }
        position += step;
        // Each whole unit moves on by one source sample.
        while (position >= 1.0) {
            position -= 1.0;
            v.playing = v.next_valid;
            previous = current;
            current = 0.0f;
            v.next_valid = voice_fetch(v, current);
        }
    }
    v.previous = previous;
    v.current = current;
    v.position = position;
}

float reverb_process(ReverbChannel& ch, float x)
{
    const float feedback = sound.feedback;
    const float damping = sound.damping;
    float sum = 0.0f;
    for (CombFilter& c : ch.combs) {
        float y = c.buffer[c.index];
        c.state = (1.0f - damping) * y + damping * c.state;
        c.buffer[c.index] = c.state * feedback + x;
        if (++c.index >= c.length)
            c.index = 0;
        sum += 0.25f * y;
    }
    float in = sum;
    for (AllPassFilter& a : ch.allpasses) {
        float y = a.buffer[a.index];
        a.buffer[a.index] = in + 0.5f * y;
        if (++a.index >= a.length)
            a.index = 0;
        in = y - in;
    }
    return in;
}

// Mixes at most `sound_chunk_frames` frames, by runs of frames between sequencer events.
template <bool Reference>
void render_chunk(float* out, uint32_t frames)
{
    alignas(16) float dry[2][sound_chunk_frames] = {};
    alignas(16) float wet[2][sound_chunk_frames] = {};
    uint32_t f = 0;
    while (f < frames) {
        // Sequencer steps that only count down leave the voices alone, so the voices can be
        // mixed over the whole run up to the next frame that processes events.
        uint32_t start = f;
        sound_sequences_step_frame();
        ++f;
        f += sound_sequences_skip(frames - f);
        Voice* active[sound_voice_count];
        int count = 0;
        for (Voice& v : sound.voices) {
            if (v.phase != envelope_off && (!sound.soft_paused || v.sequence))
                active[count++] = &v;
        }
        if constexpr (Reference) {
            for (int n = 0; n < count; ++n)
                voice_render(*active[n], f - start, dry[0] + start, dry[1] + start, wet[0] + start, wet[1] + start);
        } else if (count > 0) {
            sound_mix_voices(active, count, f - start, dry[0] + start, dry[1] + start, wet[0] + start,
                             wet[1] + start);
        }
    }
    if (Reference || !sound_reverb_block_ready()) {
        for (uint32_t i = 0; i < frames; ++i) {
            for (int side = 0; side < 2; ++side) {
                float wet_out = reverb_process(sound.reverb[side], wet[side][i]);
                float o = sound.master_volume[side] * (sound.reverb_depth[side] * wet_out + dry[side][i]);
                out[2 * i + side] = std::clamp(o, -1.0f, 1.0f);
            }
        }
    } else {
        sound_reverb_mix(wet[0], wet[1], dry[0], dry[1], frames, out);
    }
}

template <bool Reference>
void render(float* out, uint32_t frames)
{
    ++sound_mix_call;
#ifdef GV_MIXER_SSE
    // The reverb's tails decay into denormals, which are very slow; flush them to zero.
    unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040);
#endif
    while (frames > 0) {
        uint32_t n = std::min(frames, sound_chunk_frames);
        render_chunk<Reference>(out, n);
        out += 2 * n;
        frames -= n;
    }
#ifdef GV_MIXER_SSE
    _mm_setcsr(csr);
#endif
}

} // namespace

double sound_pitch_step(double semitones) { return std::clamp(std::exp2(semitones / 12.0), 0.0, sound_max_step); }

void sound_voice_clear(Voice& voice) { voice = Voice{}; }

void sound_voice_begin_release(Voice& voice)
{
    if (voice.phase != envelope_off && voice.phase != envelope_release) {
        voice.phase = envelope_release;
        voice.counter = 0;
    }
}

uint32_t sound_play_tone(SoundBank* bank, int program, int tone, int note, float gain_left, float gain_right,
                         MusicSequence* sequence, uint8_t velocity)
{
    if (!bank || program < 0 || program >= 128 || note < 0 || note >= 128 || tone < 0)
        return 0;
    const GvAudioProgram& prog = bank->data.programs[program];
    if (tone >= prog.tone_count)
        return 0;
    const GvAudioTone& t = prog.tones[tone];

    Voice* chosen = nullptr;
    for (Voice& v : sound.voices) {
        if (v.phase == envelope_off) {
            chosen = &v;
            break;
        }
    }
    if (!chosen) {
        // Steal the lowest priority; between equals, the oldest.
        chosen = &sound.voices[0];
        for (Voice& v : sound.voices) {
            if (v.priority < chosen->priority || (v.priority == chosen->priority && v.order < chosen->order))
                chosen = &v;
        }
    }
    Voice& v = *chosen;
    sound_voice_clear(v);
    sound.last_voice_id = sound.last_voice_id == UINT32_MAX ? 1 : sound.last_voice_id + 1;
    v.id = sound.last_voice_id;
    v.bank = bank;
    v.sequence = sequence;
    v.tone = &t;
    v.program = uint8_t(program);
    v.note = uint8_t(note);
    v.velocity = velocity;
    v.priority = std::max(t.priority, prog.priority);
    v.order = ++sound.voice_order;
    v.phase = envelope_attack;

    v.block_index = kGvAdpcmBlockSamples;
    v.next_valid = voice_fetch(v, v.previous) && voice_fetch(v, v.current);
    v.playing = v.next_valid;
    v.position = 0.0;
    v.step = sound_pitch_step(double(note) - double(t.center_note) + double(t.fine_tune) / 128.0);

    float base = float(t.volume) * (float(prog.volume) * (float(bank->data.master_volume) / 127.0f) / 127.0f) / 127.0f;
    v.gains[0] = base * gain_left;
    v.gains[1] = base * gain_right;
    pan_apply(v.gains, t.pan);
    pan_apply(v.gains, prog.pan);
    if (sequence)
        v.gains[0] *= 63.0f / 64.0f; // a centred channel pan of 64
    return v.id;
}

void sound_render(float* out, uint32_t frames) { render<false>(out, frames); }

void sound_render_reference(float* out, uint32_t frames) { render<true>(out, frames); }

} // namespace gv
