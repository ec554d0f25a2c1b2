// VAB bank headers: programs, their tones and the sample size table.
#include "codecs/audio.h"

#include <memory>

namespace {

using gv::codec::Bytes;
using gv::codec::check;
using gv::codec::Reader;

// The program table holds 128 entries of 16 bytes from byte 32, so it ends at 2080.
constexpr uint32_t kProgramTableOffset = 32;
// Tone tables follow the program table, 512 bytes per used program; the sample size table after
// them makes up the rest of the 2592 fixed bytes.
constexpr uint32_t kToneTablesOffset = 2080;

// Extracts count bits starting at bit low; for example, adsr_bits(0x8000, 15, 1) is 1.
uint8_t adsr_bits(uint16_t word, int low, int count) { return uint8_t((word >> low) & ((1u << count) - 1)); }

GvAudioTone tone_decode(Bytes entry, uint32_t program, uint16_t sample_count)
{
    Reader r(entry);
    GvAudioTone t;
    t.priority = r.u8();
    uint8_t mode = r.u8();
    // Any mode byte other than 0 or 4 refuses the whole bank.
    check(mode == 0 || mode == 4, "unknown VAB tone flags");
    t.reverb = mode == 4 ? 1 : 0;
    t.volume = r.u8();
    t.pan = r.u8();
    t.center_note = r.u8();
    t.fine_tune = r.u8();
    t.min_note = r.u8();
    t.max_note = r.u8();
    t.vibrato_width = r.u8();
    t.vibrato_time = r.u8();
    t.portamento_width = r.u8();
    t.portamento_time = r.u8();
    t.bend_down = r.u8();
    t.bend_up = r.u8();
    r.skip(2);
    uint16_t adsr1 = r.u16();
    uint16_t adsr2 = r.u16();
    uint16_t program_number = r.u16();
    int16_t sample = r.s16();
    // The program number stored in a tone must equal the slot being decoded, and the sample number
    // is one-based, from 1 to sample_count.
    check(program_number == program && sample >= 1 && sample <= int(sample_count) && t.volume <= 127
              && t.pan <= 127 && t.fine_tune <= 127 && t.max_note <= 127 && t.max_note >= t.min_note,
          "invalid VAB tone");
    t.sample = int16_t(sample - 1);

    t.attack_exponential = adsr_bits(adsr1, 15, 1);
    t.attack_shift = adsr_bits(adsr1, 10, 5);
    t.attack_step = adsr_bits(adsr1, 8, 2);
    t.decay_shift = adsr_bits(adsr1, 4, 4);
    uint8_t sustain = adsr_bits(adsr1, 0, 4);
    // Sustain 0 gives 2048 and 14 gives 30720; 15 would give 32768, which does not fit int16_t, so
    // it is clamped to 32767.
    t.sustain_level = sustain == 15 ? int16_t(32767) : int16_t((sustain + 1) * 2048);
    t.sustain_exponential = adsr_bits(adsr2, 15, 1);
    t.sustain_decreasing = adsr_bits(adsr2, 14, 1);
    t.sustain_shift = adsr_bits(adsr2, 8, 5);
    t.sustain_step = adsr_bits(adsr2, 6, 2);
    t.release_exponential = adsr_bits(adsr2, 5, 1);
    t.release_shift = adsr_bits(adsr2, 0, 5);
    return t;
}

} // namespace

int gv_audio_bank_decode(Bytes header, Bytes body, GvAudioBankData* out)
{
    return gv::codec::guard([&] {
        // A missing output pointer is reported as malformed input (code 2) through guard.
        check(out != nullptr, "codec output is missing");
        Reader r(header);
        check(r.u32() == kGvVabMagic, "invalid VAB magic");
        r.skip(8);
        uint32_t total_size = r.u32();
        r.skip(2);
        uint16_t program_count = r.u16();
        uint16_t tone_count = r.u16();
        uint16_t sample_count = r.u16();
        uint8_t master_volume = r.u8();
        uint8_t master_pan = r.u8();
        // Although the bank has 256 sample slots, at most 255 samples are accepted.
        check(program_count <= kGvVabPrograms && tone_count <= kGvVabTonesPerProgram * program_count
                  && sample_count <= 255,
              "invalid VAB counts");

        // For three programs, this is 2592 + 3 × 512 = 4128 bytes.
        uint64_t header_size = kGvVabFixedHeaderSize + uint64_t(kGvVabToneTableSize) * program_count;
        check(header.size() == header_size, "VAB header size mismatch");
        // The body must be exactly the rest of the declared total size.
        check(total_size >= header_size && body.size() == total_size - header_size, "VAB file size mismatch");
        check(master_volume <= 127 && master_pan <= 127, "invalid VAB volume or pan");

        // Decoded into a scratch record so that a refused bank leaves the output as it was.
        auto bank = std::make_unique<GvAudioBankData>();
        bank->master_volume = master_volume;
        bank->master_pan = master_pan;
        bank->sample_count = sample_count;

        uint32_t used_programs = 0;
        for (uint32_t slot = 0; slot < kGvVabPrograms; ++slot) {
            // A header is at least 2592 bytes once its size has matched, so every slot's 16 bytes
            // can be sliced.
            Reader entry(gv::codec::slice(header, kProgramTableOffset + 16 * slot, 16));
            uint8_t count = entry.u8();
            if (count == 0)
                continue;
            GvAudioProgram& program = bank->programs[slot];
            program.tone_count = count;
            program.volume = entry.u8();
            program.priority = entry.u8();
            entry.skip(1);
            program.pan = entry.u8();
            // Checking used_programs against program_count keeps the tone table below inside the
            // header.
            check(count <= kGvVabTonesPerProgram && program.volume <= 127 && program.pan <= 127
                      && used_programs < program_count,
                  "invalid VAB program");
            // Tone tables are packed in order of non-empty programs rather than slot numbers, so
            // the third non-empty program's table starts at 2080 + 1024.
            uint64_t table = kToneTablesOffset + uint64_t(kGvVabToneTableSize) * used_programs;
            for (uint32_t t = 0; t < count; ++t)
                program.tones[t] = tone_decode(gv::codec::slice(header, table + 32 * t, 32), slot, sample_count);
            ++used_programs;
        }
        check(used_programs == program_count, "VAB program count mismatch");

        // The size table starts right after the last used program's tone table.
        Reader sizes(header, kToneTablesOffset + uint64_t(kGvVabToneTableSize) * program_count);
        // The leading entry must be zero. Sample n's size is entry n + 1 in 8-byte units, so a
        // value of 2 means one 16-byte ADPCM block. Offsets are running sums of the sizes.
        check(sizes.u16() == 0, "invalid VAB first sample offset");
        uint64_t offset = 0;
        for (uint32_t n = 0; n < sample_count; ++n) {
            uint64_t size = uint64_t(sizes.u16()) * 8;
            bank->samples[n] = {uint32_t(offset), uint32_t(size)};
            offset += size;
        }
        // The sizes must cover the body exactly. Only after this is the scratch bank copied to the
        // output.
        check(offset == body.size(), "VAB body size mismatch");
        *out = *bank;
    });
}
