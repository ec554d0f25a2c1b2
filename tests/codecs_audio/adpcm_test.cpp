/*
 * Checks the ADPCM block decoder and the sample-info scan against blocks built by the fixture's
 * adpcm_block. gv_audio_decode_block turns one 16-byte block into 28 samples, reading and updating
 * the predictor's last two samples, so consecutive blocks must pass through the same predictor in
 * order. It returns 0 on success, 2 for bad input and 3 when the output span is too small, and
 * prints a message to stderr on refusal. gv_audio_sample_info walks the block flags to report the
 * sample count and loop points, and leaves the sample count untouched when it refuses.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "codecs/audio.h"
#include "codecs_audio/audio_fixture.h"

using namespace fixture;

namespace {

// Expects success and updates p in place, so a caller can chain blocks through one predictor.
std::array<int16_t, 28> decode(const ByteVec& block, GvAudioPredictor& p)
{
    std::array<int16_t, 28> out{};
    EXPECT_EQ(gv_audio_decode_block(block, &p, out), 0);
    return out;
}

// Takes the predictor by value and shortens the output span to out_size (at most 32) so the
// output-full check can be reached; the captured stderr must contain the given text.
int refused(const ByteVec& block, GvAudioPredictor p, size_t out_size, const char* message)
{
    std::array<int16_t, 32> out{};
    testing::internal::CaptureStderr();
    int code = gv_audio_decode_block(block, &p, std::span<int16_t>(out.data(), out_size));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(message), std::string::npos) << err;
    return code;
}

} // namespace

TEST(Adpcm, ZeroBlockGivesZeros)
{
    GvAudioPredictor p;
    auto out = decode(ByteVec(16, 0), p);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
}

TEST(Adpcm, NibblesAreReadLowFirst)
{
    ByteVec block(16, 0);
    // Nibbles land in the top 4 bits of a 16-bit sample, so at shift 0 nibble 1 gives 1 << 12 =
    // 4096 and nibble 7 gives 7 << 12 = 28672.
    block[2] = 0x71; // sample 0 from nibble 1, sample 1 from nibble 7
    // The low nibble 0 gives sample 26 = 0, and the sign-extended high nibble gives -1 << 12 =
    // -4096.
    block[15] = 0xF0; // sample 27 from nibble 0xF (-1)
    GvAudioPredictor p;
    auto out = decode(block, p);
    EXPECT_EQ(out[0], 4096);
    EXPECT_EQ(out[1], 28672);
    EXPECT_EQ(out[26], 0);
    EXPECT_EQ(out[27], -4096);
}

// Filter 0, each shift: nibble 7 (28,672) and nibble 0xF (-4,096) shifted right arithmetically;
// shifts 13 to 15 act as 9.
TEST(Adpcm, ShiftsScaleTheNibble)
{
    struct Case {
        uint8_t shift;
        int16_t seven;
        int16_t minus_one;
    };
    // For example, shift 4 gives 28672 >> 4 = 1792 and -4096 >> 4 = -256; at shift 12 the
    // arithmetic shift keeps -1 rather than 0.
    const Case cases[] = {{0, 28672, -4096}, {1, 14336, -2048}, {4, 1792, -256}, {9, 56, -8},  {11, 14, -2},
                          {12, 7, -1},       {13, 56, -8},      {14, 56, -8},    {15, 56, -8}};
    for (const Case& c : cases) {
        std::array<uint8_t, 28> n = nibbles_fill(0);
        n[0] = 7;
        n[1] = 0xF;
        GvAudioPredictor p;
        auto out = decode(adpcm_block(c.shift, 0, 0, n), p);
        EXPECT_EQ(out[0], c.seven) << int(c.shift);
        EXPECT_EQ(out[1], c.minus_one) << int(c.shift);
    }
}

// Each filter predicts from (s1, s2) = (1000, -500) with zero nibbles; values worked by hand:
// (f0 * s1 + f1 * s2 + 32) >> 6.
TEST(Adpcm, FiltersPredictFromTheLastTwoSamples)
{
    struct Case {
        uint8_t filter;
        int16_t first;
        int16_t second;
    };
    // Filter 1 worked through: (60 × 1000 + 32) >> 6 = 60032 / 64 = 938, and the second sample
    // predicts from (938, 1000): (60 × 938 + 32) >> 6 = 879.
    const Case cases[] = {{0, 0, 0}, {1, 938, 879}, {2, 2203, 3146}, {3, 1961, 2143}, {4, 2375, 3590}};
    for (const Case& c : cases) {
        GvAudioPredictor p{1000, -500};
        auto out = decode(adpcm_block(0, c.filter, 0, nibbles_fill(0)), p);
        EXPECT_EQ(out[0], c.first) << int(c.filter);
        EXPECT_EQ(out[1], c.second) << int(c.filter);
        // After a block, s1 holds its last sample and s2 the one before it.
        EXPECT_EQ(p.s1, out[27]);
        EXPECT_EQ(p.s2, out[26]);
    }
}

TEST(Adpcm, PredictionShiftIsArithmetic)
{
    // (60 * -1001 + 32) >> 6 = -60,028 / 64 rounded down = -938 (truncation would give -937).
    GvAudioPredictor p{-1001, 0};
    auto out = decode(adpcm_block(0, 1, 0, nibbles_fill(0)), p);
    EXPECT_EQ(out[0], -938);
}

TEST(Adpcm, PredictorCarriesAcrossBlocks)
{
    std::array<uint8_t, 28> n = nibbles_fill(0);
    n[27] = 1; // last sample 4096 >> 4 = 256
    GvAudioPredictor p;
    decode(adpcm_block(4, 0, 0, n), p);
    EXPECT_EQ(p.s1, 256);
    EXPECT_EQ(p.s2, 0);
    auto out = decode(adpcm_block(0, 1, 0, nibbles_fill(0)), p);
    // With s1 = 256 and s2 = 0 this is (15360 + 32) >> 6 = 240.
    EXPECT_EQ(out[0], (60 * 256 + 32) >> 6);
}

TEST(Adpcm, Saturates)
{
    std::array<uint8_t, 28> n = nibbles_fill(0);
    n[0] = 7;
    n[1] = 8;
    n[2] = 8;
    GvAudioPredictor up{32767, 32767};
    // Filter 4 on a full-scale history plus 28672 lands far above 32767 and clamps.
    auto high = decode(adpcm_block(0, 4, 0, n), up);
    EXPECT_EQ(high[0], 32767);
    GvAudioPredictor zero;
    // Nibble 8 at shift 0 is -8 << 12 = -32768, exactly the floor.
    auto low = decode(adpcm_block(0, 0, 0, n), zero);
    EXPECT_EQ(low[1], -32768);
    GvAudioPredictor down{-32768, 0};
    // Sample 0 is 28672 + ((60 × -32768 + 32) >> 6) = -2048. Sample 1 is -32768 plus a -1920
    // prediction, which clamps to -32768.
    auto sat = decode(adpcm_block(0, 1, 0, n), down);
    EXPECT_EQ(sat[1], -32768);
}

TEST(Adpcm, RefusesBadBlocks)
{
    ByteVec ok(16, 0);
    // A block must be exactly 16 bytes. An output span shorter than 28 gives code 3, and every
    // other refusal gives 2.
    EXPECT_EQ(refused(ByteVec(15, 0), {}, 28, "invalid ADPCM block size"), 2);
    EXPECT_EQ(refused(ByteVec(17, 0), {}, 28, "invalid ADPCM block size"), 2);
    EXPECT_EQ(refused(ok, {}, 27, "codec output is full"), 3);
    // Predictor values outside the int16_t range, such as 32768 or -32769, are refused.
    EXPECT_EQ(refused(ok, {32768, 0}, 28, "invalid ADPCM predictor"), 2);
    EXPECT_EQ(refused(ok, {0, -32769}, 28, "invalid ADPCM predictor"), 2);
    // Filters 5 and 15 are refused, while filters 0 to 4 decode in the tests above.
    EXPECT_EQ(refused(adpcm_block(0, 5, 0, nibbles_fill(0)), {}, 28, "invalid ADPCM filter"), 2);
    EXPECT_EQ(refused(adpcm_block(0, 15, 0, nibbles_fill(0)), {}, 28, "invalid ADPCM filter"), 2);
    EXPECT_EQ(refused(adpcm_block(0, 0, 8, nibbles_fill(0)), {}, 28, "unknown ADPCM flags"), 2);
}

TEST(AdpcmSampleInfo, LoopPointsFromBlockFlags)
{
    struct Case {
        const char* name;
        ByteVec data;
        GvAudioSampleInfo want;
    };
    ByteVec plain = adpcm_block(0, 0, 0, nibbles_fill(0));
    ByteVec start = adpcm_block(0, 0, kGvAdpcmLoopStart, nibbles_fill(0));
    ByteVec end = adpcm_block(0, 0, kGvAdpcmLoopEnd, nibbles_fill(0));
    ByteVec repeat = adpcm_block(0, 0, kGvAdpcmLoopEnd | kGvAdpcmRepeat, nibbles_fill(0));
    // Filter 9 and flags 0xFF would be refused if read, so this case shows the scan stops at the
    // first end block.
    ByteVec junk = adpcm_block(0, 9, 0xFF, nibbles_fill(0)); // never read: after the end block
    // The cases show sample_count is 28 per block up to and including the end block, or every
    // block when none ends. loop_start is 28 × the index of the last start block, and both loop
    // points stay 0 unless the end block also repeats, as in one_shot and no_end_block.
    const Case cases[] = {
        {"one_shot", concat({plain, plain, end}), {84, 0, 0}},
        {"loop", concat({plain, start, plain, repeat}), {112, 28, 112}},
        {"last_loop_start_wins", concat({start, start, repeat}), {84, 28, 84}},
        {"start_and_end_in_one", concat({plain, ByteVec(adpcm_block(0, 0, 7, nibbles_fill(0)))}), {56, 28, 56}},
        {"stops_at_end", concat({repeat, junk, junk}), {28, 0, 28}},
        {"no_end_block", concat({start, plain, start}), {84, 0, 0}},
    };
    for (const Case& c : cases) {
        GvAudioSampleInfo info;
        ASSERT_EQ(gv_audio_sample_info(c.data, &info), 0) << c.name;
        EXPECT_EQ(info.sample_count, c.want.sample_count) << c.name;
        EXPECT_EQ(info.loop_start, c.want.loop_start) << c.name;
        EXPECT_EQ(info.loop_end, c.want.loop_end) << c.name;
    }
}

TEST(AdpcmSampleInfo, RefusesBadSizesAndHeaders)
{
    struct Case {
        ByteVec data;
        const char* message;
    };
    ByteVec plain = adpcm_block(0, 0, 0, nibbles_fill(0));
    const Case cases[] = {
        {ByteVec{}, "invalid ADPCM size"},
        {ByteVec(15, 0), "invalid ADPCM size"},
        {ByteVec(40, 0), "invalid ADPCM size"},
        {concat({plain, adpcm_block(0, 5, 1, nibbles_fill(0))}), "invalid ADPCM filter"},
        {concat({plain, adpcm_block(0, 0, 9, nibbles_fill(0))}), "unknown ADPCM flags"},
    };
    for (const Case& c : cases) {
        // These preset values show that a refused scan leaves sample_count as it was.
        GvAudioSampleInfo info{1, 2, 3};
        testing::internal::CaptureStderr();
        EXPECT_EQ(gv_audio_sample_info(c.data, &info), 2) << c.message;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(info.sample_count, 1u);
    }
}
