/*
 * Checks gv_audio_bank_decode against VAB banks written byte by byte by the fixture's vab_build. A
 * successful decode of two_program_spec is compared field by field. Its programs sit in slots 3
 * and 10, so tone tables, numbered in spec order, and program slots differ. The parameterised
 * refusal suite applies one edit per case to that bank and expects code 2, a matching stderr
 * message and an output left as preset. Further tests cover the empty bank, the first sample-table
 * entry and tones beyond a program's count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "codecs/audio.h"
#include "codecs_audio/audio_fixture.h"

using namespace fixture;

namespace {

// Two programs in slots 3 and 10 (so tone table 1 belongs to slot 10) over two samples.
VabSpec two_program_spec()
{
    VabSpec spec;
    spec.master_volume = 100;
    spec.master_pan = 20;
    // Tone a moves nearly every field off the fixture defaults, so a decoder that mixed up two
    // bytes would fail a check.
    VabTone a;
    a.priority = 5;
    a.mode = 4;
    a.volume = 90;
    a.pan = 10;
    a.center = 48;
    a.fine = 64;
    a.min = 30;
    a.max = 70;
    a.bend_down = 2;
    a.bend_up = 12;
    // word 1: exponential attack, attack shift 21, step 2, decay shift 9, sustain bits 0
    a.adsr1 = uint16_t(0x8000 | (21 << 10) | (2 << 8) | (9 << 4) | 0);
    // word 2: exponential, decreasing sustain, sustain shift 17, step 1, exponential release shift 30
    a.adsr2 = uint16_t(0x8000 | 0x4000 | (17 << 8) | (1 << 6) | 0x20 | 30);
    // The 1-based sample 2 decodes as index 1.
    a.sample = 2;
    VabTone b;
    b.adsr1 = 0x000F;
    // adsr1 = 0x000F sets the sustain bits to 15, which decodes to 32767.
    b.adsr2 = 0;
    b.sample = 1;
    // The fields are slot, volume, pan, priority and tones: slot 3 gets volume 110, pan 40,
    // priority 7, and tones a and b in table 0.
    spec.programs.push_back({3, 110, 40, 7, {a, b}});
    spec.programs.push_back({10, 127, 64, 0, {b}});
    // vab_build writes size / 8 into the sample table, so these sizes become 4 and 6 units.
    spec.samples.push_back(ByteVec(32, 0));
    spec.samples.push_back(ByteVec(48, 0));
    return spec;
}

std::unique_ptr<GvAudioBankData> decode_ok(const Vab& vab)
{
    auto out = std::make_unique<GvAudioBankData>();
    EXPECT_EQ(gv_audio_bank_decode(vab.header, vab.body, out.get()), 0);
    return out;
}

} // namespace

TEST(AudioBank, DecodesProgramsTonesAndSamples)
{
    Vab vab = vab_build(two_program_spec());
    auto bank = decode_ok(vab);
    EXPECT_EQ(bank->master_volume, 100);
    EXPECT_EQ(bank->master_pan, 20);
    EXPECT_EQ(bank->sample_count, 2);

    const GvAudioProgram& p3 = bank->programs[3];
    EXPECT_EQ(p3.tone_count, 2);
    EXPECT_EQ(p3.volume, 110);
    EXPECT_EQ(p3.pan, 40);
    EXPECT_EQ(p3.priority, 7);
    const GvAudioTone& t = p3.tones[0];
    EXPECT_EQ(t.priority, 5);
    // Mode 4 decodes as reverb on; tone b's mode 0 gives 0, as checked below.
    EXPECT_EQ(t.reverb, 1);
    EXPECT_EQ(t.volume, 90);
    EXPECT_EQ(t.pan, 10);
    EXPECT_EQ(t.center_note, 48);
    EXPECT_EQ(t.fine_tune, 64);
    EXPECT_EQ(t.min_note, 30);
    EXPECT_EQ(t.max_note, 70);
    EXPECT_EQ(t.bend_down, 2);
    EXPECT_EQ(t.bend_up, 12);
    EXPECT_EQ(t.sample, 1);
    EXPECT_EQ(t.attack_exponential, 1);
    EXPECT_EQ(t.attack_shift, 21);
    EXPECT_EQ(t.attack_step, 2);
    EXPECT_EQ(t.decay_shift, 9);
    // Sustain bits 0 decode as (0 + 1) × 2048.
    EXPECT_EQ(t.sustain_level, 2048);
    EXPECT_EQ(t.sustain_exponential, 1);
    EXPECT_EQ(t.sustain_decreasing, 1);
    EXPECT_EQ(t.sustain_shift, 17);
    EXPECT_EQ(t.sustain_step, 1);
    EXPECT_EQ(t.release_exponential, 1);
    EXPECT_EQ(t.release_shift, 30);
    EXPECT_EQ(p3.tones[1].reverb, 0);
    EXPECT_EQ(p3.tones[1].sustain_level, 32767);
    // Sample numbers decode 0-based, so tone b's sample 1 becomes 0.
    EXPECT_EQ(p3.tones[1].sample, 0);

    EXPECT_EQ(bank->programs[10].tone_count, 1);
    EXPECT_EQ(bank->programs[10].tones[0].sustain_level, 32767);
    // Slots with no program entry come back zeroed.
    EXPECT_EQ(bank->programs[0].tone_count, 0);
    EXPECT_EQ(bank->programs[4].volume, 0);

    // Offsets accumulate in body order: sample 0 is at 0 and sample 1 at 32, after sample 0's 32
    // bytes. Entries past sample_count have size 0.
    EXPECT_EQ(bank->samples[0].offset, 0u);
    EXPECT_EQ(bank->samples[0].size, 32u);
    EXPECT_EQ(bank->samples[1].offset, 32u);
    EXPECT_EQ(bank->samples[1].size, 48u);
    EXPECT_EQ(bank->samples[2].size, 0u);
}

TEST(AudioBank, SustainLevelBits)
{
    VabSpec spec = two_program_spec();
    for (int bits = 0; bits < 16; ++bits) {
        spec.programs[1].tones[0].adsr1 = uint16_t(bits);
        auto bank = decode_ok(vab_build(spec));
        // For example, bits 3 gives 4 × 2048 = 8192, and bits 15 gives 32767 instead of 16 × 2048
        // = 32768.
        EXPECT_EQ(bank->programs[10].tones[0].sustain_level, bits == 15 ? 32767 : (bits + 1) * 2048) << bits;
    }
}

TEST(AudioBank, EmptyBankHasTheBareHeader)
{
    Vab vab = vab_build(VabSpec{});
    // With no programs, the header is the 2080 bytes before the tone tables plus the 512-byte
    // sample table that vab_build places after them.
    EXPECT_EQ(vab.header.size(), 2592u);
    decode_ok(vab);
}

// One refusal case: edit changes a freshly built bank, message must appear on stderr, and name
// becomes the test's name.
struct BankCase {
    const char* name;
    std::function<void(Vab&)> edit;
    const char* message;
};

class AudioBankRefusal : public testing::TestWithParam<BankCase> {};

TEST_P(AudioBankRefusal, RefusesWithMessage)
{
    const BankCase& c = GetParam();
    Vab vab = vab_build(two_program_spec());
    c.edit(vab);
    auto out = std::make_unique<GvAudioBankData>();
    // Preset to 77 rather than the bank's 100, so any write made before the refusal is caught by
    // the last check.
    out->master_volume = 77;
    testing::internal::CaptureStderr();
    int code = gv_audio_bank_decode(vab.header, vab.body, out.get());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(out->master_volume, 77) << "a refused bank leaves the output alone";
}

// Offsets inside the fixture: program slot 3's entry and the first tone of table 0.
constexpr size_t kSlot3 = kVabPrograms + 16 * 3;
// Tone table 0 belongs to the first spec program, slot 3, so each of its tones must carry program
// 3.
constexpr size_t kTone0 = kVabTones;
// With two programs, the sample table follows two 512-byte tone tables: 2080 + 1024 = 3104.
constexpr size_t kSampleTable = kVabTones + 512 * 2;

// Each case breaks one field. The refused values include program count 129, tone count 33, sample
// count 256, a volume or pan of 128, a tone whose program field (4) is not its slot (3), sample
// numbers 0, 3 and 0xFFFF when there are only two samples, a max note (29) below the min note
// (30), and a sample table whose sum no longer matches the body.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioBankRefusal,
    testing::Values(
        BankCase{"magic", [](Vab& v) { v.header[0] = 'X'; }, "invalid VAB magic"},
        BankCase{"programs", [](Vab& v) { put16(v.header, kVabProgramCount, 129); }, "invalid VAB counts"},
        BankCase{"tones", [](Vab& v) { put16(v.header, kVabToneCount, 33); }, "invalid VAB counts"},
        BankCase{"samples", [](Vab& v) { put16(v.header, kVabSampleCount, 256); }, "invalid VAB counts"},
        BankCase{"header_long", [](Vab& v) { v.header.push_back(0); }, "VAB header size mismatch"},
        BankCase{"header_short",
                 [](Vab& v) {
                     // Two programs need 2592 + 1024 = 3616 header bytes, and cutting 512 leaves
                     // 3104.
                     v.header.resize(v.header.size() - 512);
                 },
                 "VAB header size mismatch"},
        BankCase{"total_small", [](Vab& v) { put32(v.header, kVabTotalSize, 100); }, "VAB file size mismatch"},
        BankCase{"body_long", [](Vab& v) { v.body.push_back(0); }, "VAB file size mismatch"},
        BankCase{"master_volume", [](Vab& v) { v.header[kVabMasterVolume] = 128; }, "invalid VAB volume or pan"},
        BankCase{"master_pan", [](Vab& v) { v.header[kVabMasterVolume + 1] = 200; }, "invalid VAB volume or pan"},
        BankCase{"program_tones", [](Vab& v) { v.header[kSlot3] = 17; }, "invalid VAB program"},
        BankCase{"program_volume", [](Vab& v) { v.header[kSlot3 + 1] = 128; }, "invalid VAB program"},
        BankCase{"program_pan", [](Vab& v) { v.header[kSlot3 + 4] = 128; }, "invalid VAB program"},
        BankCase{"extra_program", [](Vab& v) { v.header[kVabPrograms + 16 * 20] = 1; }, "invalid VAB program"},
        BankCase{"missing_program", [](Vab& v) { v.header[kVabPrograms + 16 * 10] = 0; },
                 "VAB program count mismatch"},
        BankCase{"tone_mode", [](Vab& v) { v.header[kTone0 + 1] = 2; }, "unknown VAB tone flags"},
        BankCase{"tone_program", [](Vab& v) { put16(v.header, kTone0 + 20, 4); }, "invalid VAB tone"},
        BankCase{"tone_sample_zero", [](Vab& v) { put16(v.header, kTone0 + 22, 0); }, "invalid VAB tone"},
        BankCase{"tone_sample_high", [](Vab& v) { put16(v.header, kTone0 + 22, 3); }, "invalid VAB tone"},
        BankCase{"tone_sample_negative", [](Vab& v) { put16(v.header, kTone0 + 22, 0xFFFF); }, "invalid VAB tone"},
        BankCase{"tone_volume", [](Vab& v) { v.header[kTone0 + 2] = 128; }, "invalid VAB tone"},
        BankCase{"tone_pan", [](Vab& v) { v.header[kTone0 + 3] = 128; }, "invalid VAB tone"},
        BankCase{"tone_fine", [](Vab& v) { v.header[kTone0 + 5] = 128; }, "invalid VAB tone"},
        BankCase{"tone_max", [](Vab& v) { v.header[kTone0 + 7] = 128; }, "invalid VAB tone"},
        BankCase{"tone_range", [](Vab& v) { v.header[kTone0 + 7] = 29; }, "invalid VAB tone"},
        BankCase{"first_sample", [](Vab& v) { put16(v.header, kSampleTable, 1); }, "invalid VAB first sample offset"},
        BankCase{"body_sum", [](Vab& v) { put16(v.header, kSampleTable + 2, 5); }, "VAB body size mismatch"},
        BankCase{"truncated", [](Vab& v) { v.header.resize(20); }, "truncated input"}),
    [](const testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });

TEST(AudioBank, EmptyBankRefusesANonEmptyProgram)
{
    Vab vab = vab_build(VabSpec{});
    // Slot 0's tone count becomes 1 while the bank declares no programs.
    vab.header[kVabPrograms] = 1;
    GvAudioBankData out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv_audio_bank_decode(vab.header, vab.body, &out), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid VAB program"), std::string::npos);
}

TEST(AudioBank, FirstSampleEntryOfOneIsRefusedEvenWhenSizesAddUp)
{
    VabSpec spec = two_program_spec();
    Vab vab = vab_build(spec);
    // Entry 0 = 1 and one fewer unit in the last sample keep the sum equal to the body.
    put16(vab.header, kSampleTable, 1);
    // In 8-byte units the entries now read 1, 4 and 5. Their sum, 10 × 8 = 80 bytes, still equals
    // the 32 + 48 body bytes, so only the first-entry rule can refuse this bank.
    put16(vab.header, kSampleTable + 4, 5);
    GvAudioBankData out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv_audio_bank_decode(vab.header, vab.body, &out), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid VAB first sample offset"), std::string::npos);
}

TEST(AudioBank, TonesBeyondTheProgramCountAreNotRead)
{
    // Slot 10 uses one tone; garbage in its table's second tone must not matter.
    Vab vab = vab_build(two_program_spec());
    // Table 1 (slot 10) starts 512 bytes after kVabTones, +32 is its second tone, and +1 is that
    // tone's mode byte, which the tone_mode case shows is checked whenever a tone is read.
    vab.header[kVabTones + 512 + 32 + 1] = 9;
    decode_ok(vab);
}
