// TIM decoding: header fields, the four pixel depths, the exact failure messages, and the
// composition into video memory with its wrap-around and all-or-nothing validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/tim.h"
#include "codecs_tim/tim_fixture.h"

namespace {

using tim_fixture::Block;
using Bytes = std::vector<uint8_t>;

// A 4-bit TIM with a 16-colour CLUT at (0, 496) and a 2 x 1-word image (8 pixels) at (64, 0),
// written out byte by byte.
const Bytes kTim4 = {
    0x10, 0x00, 0x00, 0x00, // magic
    0x08, 0x00, 0x00, 0x00, // mode 0, CLUT follows
    0x2C, 0x00, 0x00, 0x00, // CLUT block length 44
    0x00, 0x00, 0xF0, 0x01, // x 0, y 496
    0x10, 0x00, 0x01, 0x00, // w 16, h 1
    0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F, 0x1F, 0x00, // 0x0000 0x8000 0x7FFF 0x001F
    0xE0, 0x03, 0xE0, 0x03, 0xE0, 0x03, 0xE0, 0x03, // 0x03E0 x 8
    0xE0, 0x03, 0xE0, 0x03, 0xE0, 0x03, 0xE0, 0x03,
    0x00, 0x7C, 0x21, 0x04, 0x10, 0x42, 0x01, 0x80, // 0x7C00 0x0421 0x4210 0x8001
    0x10, 0x00, 0x00, 0x00, // image block length 16
    0x40, 0x00, 0x00, 0x00, // x 64, y 0
    0x02, 0x00, 0x01, 0x00, // w 2, h 1
    0x10, 0x32, 0xDC, 0xFE, // indices 0 1 2 3 C D E F, low nibble first
};

// Pairs a call's return code with everything it printed to stderr.
struct Outcome {
    int code;
    std::string stderr_text;
};

// Capture has to begin before `call` runs and be collected right after, so that nothing else the
// test prints is mixed in.
template <typename F>
Outcome capture(F&& call)
{
    testing::internal::CaptureStderr();
    int code = call();
    return {code, testing::internal::GetCapturedStderr()};
}

// The one line a failing decoder prints: "gv-codec: tim.cpp:LINE:COLUMN: MESSAGE".
void expect_error_line(const Outcome& o, const std::string& message)
{
    // rfind with position 0 matches only at the start, which makes this a prefix check. The line
    // and column that follow are not checked.
    EXPECT_EQ(o.stderr_text.rfind("gv-codec: tim.cpp:", 0), 0u) << o.stderr_text;
    // The line must end in the message and a newline, and there must be exactly one newline, so a
    // second line of output fails.
    std::string tail = ": " + message + "\n";
    ASSERT_GE(o.stderr_text.size(), tail.size()) << o.stderr_text;
    EXPECT_EQ(o.stderr_text.substr(o.stderr_text.size() - tail.size()), tail) << o.stderr_text;
    EXPECT_EQ(std::count(o.stderr_text.begin(), o.stderr_text.end(), '\n'), 1);
}

// The output is prefilled with 0xEE so that unwritten bytes stand out. A failed decode still
// returns the buffer and is flagged only by the EXPECT.
std::vector<uint8_t> rgba_of(const Bytes& file, uint32_t palette, size_t size)
{
    std::vector<uint8_t> out(size, 0xEE);
    EXPECT_EQ(gv_tim_rgba(file, 0, palette, out), 0);
    return out;
}

// Flattens the per-pixel lists into one RGBA byte vector.
std::vector<uint8_t> px(std::initializer_list<std::initializer_list<uint8_t>> pixels)
{
    std::vector<uint8_t> out;
    for (auto p : pixels)
        out.insert(out.end(), p);
    return out;
}

TEST(TimInfo, ReadsHeaderOfHandWrittenFile)
{
    GvTimInfo info;
    ASSERT_EQ(gv_tim_info(kTim4, 0, &info), 0);
    EXPECT_EQ(info.flags, 8u);
    // Two 4-bit words hold 8 pixels. The size 68 is the 8-byte file header plus the 44-byte CLUT
    // block plus the 16-byte image block.
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.height, 1u);
    EXPECT_EQ(info.size, 68u);
    EXPECT_EQ(info.x, 64);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.clut_x, 0);
    EXPECT_EQ(info.clut_y, 496);

    // The same TIM behind four bytes of something else, read at its offset.
    Bytes shifted = tim_fixture::concat({{1, 2, 3, 4}, kTim4});
    GvTimInfo at4;
    // Offsets are relative to the start of the file bytes: the prefix is skipped and every field
    // reads the same.
    ASSERT_EQ(gv_tim_info(shifted, 4, &at4), 0);
    EXPECT_EQ(at4.size, 68u);
    EXPECT_EQ(at4.clut_y, 496);
}

TEST(TimInfo, PictureSizePerDepth)
{
    struct Case {
        uint32_t mode;
        int16_t w, h;
        uint32_t width;
    } cases[] = {{0, 3, 2, 12}, {1, 3, 2, 6}, {2, 3, 2, 3}, {3, 6, 2, 4}};
    for (const Case& c : cases) {
        Block image{-5, 700, c.w, c.h, tim_fixture::fill(c.w, c.h, 1)};
        Bytes file = tim_fixture::tim(c.mode, image);
        GvTimInfo info;
        ASSERT_EQ(gv_tim_info(file, 0, &info), 0) << "mode " << c.mode;
        EXPECT_EQ(info.flags, c.mode);
        EXPECT_EQ(info.width, c.width) << "mode " << c.mode;
        EXPECT_EQ(info.height, uint32_t(c.h));
        // No bytes follow the image block, so the TIM's size equals the whole file.
        EXPECT_EQ(info.size, file.size());
        EXPECT_EQ(info.x, -5);
        EXPECT_EQ(info.y, 700);
        // Without a CLUT the CLUT position reads as zero.
        EXPECT_EQ(info.clut_x, 0);
        EXPECT_EQ(info.clut_y, 0);
    }
}

TEST(TimInfo, NotATimIsCodeOneWithoutOutput)
{
    GvTimInfo info;
    // Input that is empty, too short, or starts with another word counts as "not a TIM": code 1
    // and no output, unlike the malformed cases below.
    const Bytes cases[] = {{}, {0x10, 0x00, 0x00}, {0x11, 0x00, 0x00, 0x00, 0x02, 0, 0, 0}};
    for (const Bytes& bytes : cases) {
        Outcome o = capture([&] { return gv_tim_info(bytes, 0, &info); });
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.stderr_text, "");
    }
    // An offset past the end behaves the same way and prints nothing.
    Outcome past_end = capture([&] { return gv_tim_info(kTim4, 1000, &info); });
    EXPECT_EQ(past_end.code, 1);
    EXPECT_EQ(past_end.stderr_text, "");
}

TEST(TimInfo, MalformedHeadersAndBlocks)
{
    Bytes magic_only = {0x10, 0, 0, 0};
    // Flag 8 announces a CLUT, but only 6 of its 12 header bytes follow offset 8.
    Bytes short_clut_header = {0x10, 0, 0, 0, 0x08, 0, 0, 0, 20, 0, 0, 0, 0, 0};
    Block good{0, 0, 2, 2, tim_fixture::fill(2, 2, 7)};
    auto with = [&](auto change) {
        Block b = good;
        change(b);
        // Mode 2 is used for every variant, so each case differs from `good` in one field only.
        return tim_fixture::tim(2, b);
    };
    // Image block at 8 claims 100 bytes; the file holds 20 after it.
    Bytes long_block = with([](Block& b) { b.length = 100; });
    // Block length 19 rounds down to 16: only 4 of the 8 data bytes lie inside the block.
    Bytes short_rounded = with([](Block& b) { b.length = 19; });
    Bytes short_image_header = tim_fixture::tim(2, good);
    // Cutting to 19 bytes leaves 11 of the image block's 12 header bytes.
    short_image_header.resize(19);
    // Block length 16 while w * h * 2 = 8 needs 20.
    Bytes short_block = with([](Block& b) { b.length = 16; });

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"magic only", magic_only, "truncated input at 4: need 4 bytes, have 0"},
        {"flags 16", tim_fixture::tim(16, good), "unsupported TIM mode"},
        {"flags 4", tim_fixture::tim(4, good), "unsupported TIM mode"},
        {"flags 15", tim_fixture::tim(7, good, &good), "unsupported TIM mode"},
        {"short CLUT header", short_clut_header, "truncated input at 8: need 12 bytes, have 6"},
        {"short image header", short_image_header, "truncated input at 8: need 12 bytes, have 11"},
        {"block length 11", with([](Block& b) { b.length = 11; }), "invalid TIM block size"},
        {"negative w", with([](Block& b) { b.w = -1; }), "invalid TIM rectangle"},
        {"negative h", with([](Block& b) { b.h = -2; }), "invalid TIM rectangle"},
        {"block past end", long_block, "truncated input at 8: need 100 bytes, have 20"},
        {"data past block", short_block, "truncated input at 12: need 8 bytes, have 4"},
        {"data past rounded block", short_rounded, "truncated input at 12: need 8 bytes, have 4"},
        {"zero width", with([](Block& b) { b.w = 0; b.words.clear(); }), "empty TIM image"},
        {"zero height", with([](Block& b) { b.h = 0; b.words.clear(); }), "empty TIM image"},
        {"24-bit width", tim_fixture::tim(3, Block{0, 0, 4, 1, tim_fixture::fill(4, 1, 0)}),
         "invalid TIM dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GvTimInfo info;
        Outcome o = capture([&] { return gv_tim_info(c.bytes, 0, &info); });
        // Code 2 is the "malformed" result: it is always paired with exactly one error line.
        EXPECT_EQ(o.code, 2);
        expect_error_line(o, c.message);
    }
}

TEST(TimInfo, BlockLengthIsRoundedDownToWords)
{
    // 12 + 8 data bytes + 2 spare: the length 22 rounds to 20, so the TIM ends 28 bytes in.
    Block image{0, 0, 2, 2, tim_fixture::fill(2, 2, 7), 22};
    Bytes file = tim_fixture::tim(2, image);
    GvTimInfo info;
    ASSERT_EQ(gv_tim_info(file, 0, &info), 0);
    // 8 header bytes plus the rounded 20-byte block give 28.
    EXPECT_EQ(info.size, 28u);
}

TEST(TimRgba, FourBitLowNibbleFirstWithColourRules)
{
    // The output is exactly 8 pixels of 4 bytes each.
    std::vector<uint8_t> out = rgba_of(kTim4, 0, 8 * 4);
    // 0x001F gives red and 0x7C00 gives blue, so the low 5 bits are red. The 5-bit to 8-bit values
    // expected here and below match c * 8 + c / 4: 1 gives 8, 16 gives 132, 31 gives 255.
    EXPECT_EQ(out, px({{0, 0, 0, 0},         // 0x0000: transparent
                       {0, 0, 0, 255},       // 0x8000: non-zero, opaque here
                       {255, 255, 255, 255}, // 0x7FFF
                       {255, 0, 0, 255},     // 0x001F
                       {0, 0, 255, 255},     // 0x7C00
                       {8, 8, 8, 255},       // channel 1 -> 8
                       {132, 132, 132, 255}, // channel 16 -> 132
                       {8, 0, 0, 255}}));    // 0x8001
}

TEST(TimRgba, EightBitPicksPaletteRow)
{
    // Two 256-colour palettes: palette 0 maps k to red k & 31, palette 1 to green k & 31.
    std::vector<uint16_t> clut_words(512);
    // Entry k of each palette holds k & 31, so the channel value traces straight back to the
    // index.
    for (int k = 0; k < 256; ++k) {
        clut_words[k] = uint16_t(k & 31);
        clut_words[256 + k] = uint16_t((k & 31) << 5);
    }
    // Height 2 stacks the two 256-colour palettes. The palette argument picks one of them.
    Block clut{0, 480, 256, 2, clut_words};
    // 4 x 2 pixels, one byte each: 1 2 3 4 / 5 6 31 0.
    Block image{320, 0, 2, 2, {0x0201, 0x0403, 0x0605, 0x001F}};
    Bytes file = tim_fixture::tim(1, image, &clut);

    // Index 4 gives 33 and index 31 gives 255. Index 0 maps to the zero word, which is
    // transparent.
    EXPECT_EQ(rgba_of(file, 0, 32), px({{8, 0, 0, 255}, {16, 0, 0, 255}, {24, 0, 0, 255}, {33, 0, 0, 255},
                                        {41, 0, 0, 255}, {49, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}}));
    EXPECT_EQ(rgba_of(file, 1, 32), px({{0, 8, 0, 255}, {0, 16, 0, 255}, {0, 24, 0, 255}, {0, 33, 0, 255},
                                        {0, 41, 0, 255}, {0, 49, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}}));
}

TEST(TimRgba, SixteenBitDirectColour)
{
    Block image{0, 0, 2, 2, {0x0000, 0x8000, 0x7FFF, 0x801F}};
    Bytes file = tim_fixture::tim(2, image);
    // The palette index is ignored for direct colour.
    EXPECT_EQ(rgba_of(file, 9, 16), px({{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}}));
}

TEST(TimRgba, TwentyFourBitCopiesBytesInFileOrder)
{
    // w 3 words = 6 bytes = 2 pixels per row; bytes 1..12 in file order.
    Block image{0, 0, 3, 2, {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B}};
    Bytes file = tim_fixture::tim(3, image);
    // Each pixel takes the next three file bytes as R, G, B and gets alpha 255.
    EXPECT_EQ(rgba_of(file, 0, 16), px({{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}));
}

TEST(TimRgba, OutputAndPaletteFailures)
{
    // 8 pixels need 32 bytes. `short_out` has 31.
    std::vector<uint8_t> out(8 * 4);
    std::vector<uint8_t> short_out(8 * 4 - 1);
    Block image4{0, 0, 1, 2, {0x1111, 0x2222}};
    Block image8{0, 0, 1, 2, {0x0101, 0x0202}};
    Block clut16{0, 500, 16, 1, tim_fixture::fill(16, 1, 0x7FFF)};

    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t palette;
        std::vector<uint8_t>* output;
        int code;
        const char* message;
    } cases[] = {
        {"output one byte short", kTim4, 0, &short_out, 3, "codec output is full"},
        {"4-bit without CLUT", tim_fixture::tim(0, image4), 0, &out, 2, "indexed TIM has no palette"},
        {"8-bit without CLUT", tim_fixture::tim(1, image8), 0, &out, 2, "indexed TIM has no palette"},
        {"palette past CLUT", kTim4, 1, &out, 2, "truncated input at 32: need 32 bytes, have 0"},
        {"8-bit palette longer than CLUT", tim_fixture::tim(1, image8, &clut16), 0, &out, 2,
         "truncated input at 0: need 512 bytes, have 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = capture([&] { return gv_tim_rgba(c.bytes, 0, c.palette, *c.output); });
        EXPECT_EQ(o.code, c.code);
        expect_error_line(o, c.message);
    }
    EXPECT_EQ(gv_tim_rgba(kTim4, 0, 0, out), 0); // exactly large enough
}

// --- composition into video memory ---

constexpr uint16_t kFill = 0xA5A5;

// Filling with kFill lets count_changed spot every word a compose call writes.
std::vector<uint16_t> vram_filled() { return std::vector<uint16_t>(kGvVramWords, kFill); }

// Video memory is addressed in rows of 1024 words.
uint16_t& at(std::vector<uint16_t>& vram, int x, int y) { return vram[size_t(y) * 1024 + size_t(x)]; }

size_t count_changed(const std::vector<uint16_t>& vram)
{
    return size_t(std::count_if(vram.begin(), vram.end(), [](uint16_t w) { return w != kFill; }));
}

TEST(TimCompose, WritesClutAndImageAtTheirRectangles)
{
    std::vector<uint16_t> vram = vram_filled();
    // The CLUT words and the image words are stored unchanged, not expanded to RGBA.
    ASSERT_EQ(gv_tim_compose(kTim4, vram), 0);
    const uint16_t palette[16] = {0x0000, 0x8000, 0x7FFF, 0x001F, 0x03E0, 0x03E0, 0x03E0, 0x03E0,
                                  0x03E0, 0x03E0, 0x03E0, 0x03E0, 0x7C00, 0x0421, 0x4210, 0x8001};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(at(vram, i, 496), palette[i]) << i;
    EXPECT_EQ(at(vram, 64, 0), 0x3210);
    EXPECT_EQ(at(vram, 65, 0), 0xFEDC);
    // 16 CLUT words plus 2 image words are all that change.
    EXPECT_EQ(count_changed(vram), 18u);
}

TEST(TimCompose, BlocksWrapAroundTheRightAndBottomEdges)
{
    // 64 x 2 words at x 1000: columns 1000-1023, then the last 40 words in columns 0-39.
    std::vector<uint16_t> words(128);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(i + 1);
    Block right{1000, 10, 64, 2, words};
    // 2 x 4 words at (1023, 510): rows 510, 511, 0, 1 and columns 1023, 0.
    Block corner{1023, 510, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}};
    Bytes file = tim_fixture::concat({tim_fixture::tim(2, right), tim_fixture::tim(2, corner)});

    std::vector<uint16_t> vram = vram_filled();
    ASSERT_EQ(gv_tim_compose(file, vram), 0);
    // Row r, word c: the first 24 words go to columns 1000 to 1023, and the other 40 wrap to
    // columns 0 to 39.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 64; ++c) {
            int column = c < 24 ? 1000 + c : c - 24;
            EXPECT_EQ(at(vram, column, 10 + r), r * 64 + c + 1) << r << "," << c;
        }
        // Columns 40 and 999, next to the written span, stay untouched.
        EXPECT_EQ(at(vram, 40, 10 + r), kFill);
        EXPECT_EQ(at(vram, 999, 10 + r), kFill);
    }
    const int rows[4] = {510, 511, 0, 1};
    // The corner block wraps both ways, so its 8 words land in the four corners of video memory.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(at(vram, 1023, rows[r]), 2 * r + 1);
        EXPECT_EQ(at(vram, 0, rows[r]), 2 * r + 2);
    }
    EXPECT_EQ(count_changed(vram), 128u + 8u);
}

TEST(TimCompose, NegativePositionsWrapFromTheOtherEdge)
{
    // x and y are signed: word (r, c) lands at ((y + r) mod 512, (x + c) mod 1024), remainders
    // taken non-negative, so nothing is written outside video memory.
    struct Case {
        const char* name;
        Block block;
        std::vector<std::pair<int, int>> places; // (column, row) of each word in order
    } cases[] = {
        {"x -1", Block{-1, 0, 2, 1, {1, 2}}, {{1023, 0}, {0, 0}}},
        {"y -3", Block{5, -3, 1, 4, {1, 2, 3, 4}}, {{5, 509}, {5, 510}, {5, 511}, {5, 0}}},
        {"both at the int16 floor", Block{-32768, -32768, 1, 1, {1}}, {{0, 0}}},
        {"x -1025", Block{-1025, -513, 1, 1, {1}}, {{1023, 511}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> vram = vram_filled();
        ASSERT_EQ(gv_tim_compose(tim_fixture::tim(2, c.block), vram), 0);
        for (size_t i = 0; i < c.places.size(); ++i)
            EXPECT_EQ(at(vram, c.places[i].first, c.places[i].second), uint16_t(i + 1)) << i;
        // Only the listed places change, so nothing is written in a second place.
        EXPECT_EQ(count_changed(vram), c.places.size());
    }
    // A CLUT block is placed the same way.
    Block clut{-16, -1, 16, 1, tim_fixture::fill(16, 1, 0x7FFF)};
    std::vector<uint16_t> vram = vram_filled();
    ASSERT_EQ(gv_tim_compose(tim_fixture::tim(0, Block{0, 0, 1, 1, {0x1234}}, &clut), vram), 0);
    // A CLUT at x -16 becomes columns 1008 to 1023. At y -1 it becomes row 511.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(at(vram, 1008 + i, 511), 0x7FFF) << i;
}

TEST(TimCompose, WholeVideoMemoryInOneBlock)
{
    std::vector<uint16_t> words(kGvVramWords);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(i * 7);
    // 1024 * 512 words cover the whole of video memory in one block.
    Bytes file = tim_fixture::tim(2, Block{0, 0, 1024, 512, words});
    std::vector<uint16_t> vram = vram_filled();
    ASSERT_EQ(gv_tim_compose(file, vram), 0);
    EXPECT_EQ(vram, words);
}

TEST(TimCompose, BadFileChangesNothing)
{
    Block first{0, 0, 4, 4, tim_fixture::fill(4, 4, 0x1234)};
    Block clut{0, 500, 16, 1, tim_fixture::fill(16, 1, 0x7FFF)};
    Block image4{64, 0, 2, 2, tim_fixture::fill(2, 2, 0x1111)};
    // The first TIM is a 4 * 4 direct-colour image. The second is a 4-bit image with a CLUT.
    Bytes valid = tim_fixture::concat({tim_fixture::tim(2, first), tim_fixture::tim(0, image4, &clut)});
    auto after_valid = [&](const Block& image, const Block* second_clut = nullptr, uint32_t mode = 2) {
        return tim_fixture::concat({valid, tim_fixture::tim(mode, image, second_clut)});
    };
    Block ok{0, 0, 1, 1, {1}};
    // The valid file is 52 + 72 = 124 bytes. The third TIM's 8-byte header moves its image block
    // to 132.
    Bytes truncated_second = after_valid(ok); // its 16-byte image block starts at 132
    truncated_second.pop_back();
    Block clut_x{1024, 0, 16, 1, tim_fixture::fill(16, 1, 0)};
    Block clut_y{0, 512, 16, 1, tim_fixture::fill(16, 1, 0)};

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"x 1024", after_valid(Block{1024, 0, 1, 1, {1}}), "invalid texture rectangle"},
        {"y 512", after_valid(Block{0, 512, 1, 1, {1}}), "invalid texture rectangle"},
        {"w 1025", after_valid(Block{0, 0, 1025, 1, tim_fixture::fill(1025, 1, 1)}), "invalid texture rectangle"},
        {"h 513", after_valid(Block{0, 0, 1, 513, tim_fixture::fill(1, 513, 1)}), "invalid texture rectangle"},
        {"CLUT x 1024", after_valid(ok, &clut_x, 0),
         "invalid texture rectangle"},
        {"CLUT y 512", after_valid(ok, &clut_y, 0),
         "invalid texture rectangle"},
        {"24-bit", after_valid(Block{0, 0, 3, 1, {1, 2, 3}}, nullptr, 3), "unsupported texture format"},
        {"second TIM truncated", truncated_second, "truncated input at 132: need 16 bytes, have 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> vram = vram_filled();
        Outcome o = capture([&] { return gv_tim_compose(c.bytes, vram); });
        EXPECT_EQ(o.code, 2);
        expect_error_line(o, c.message);
        // Each failure comes after two valid TIMs, yet nothing is written, so every TIM is checked
        // before any is placed.
        EXPECT_EQ(count_changed(vram), 0u);
    }
    std::vector<uint16_t> vram = vram_filled();
    EXPECT_EQ(gv_tim_compose(valid, vram), 0);
    // 16 image words, 16 CLUT words and 4 image words.
    EXPECT_EQ(count_changed(vram), 16u + 16u + 4u);
}

TEST(TimCompose, TwentyFourBitReadByDecodersButNotComposed)
{
    Bytes file = tim_fixture::tim(3, Block{0, 0, 3, 1, {0x0201, 0x0403, 0x0605}});
    GvTimInfo info;
    EXPECT_EQ(gv_tim_info(file, 0, &info), 0);
    std::vector<uint8_t> rgba(8);
    // Two 24-bit pixels fill 8 RGBA bytes.
    EXPECT_EQ(gv_tim_rgba(file, 0, 0, rgba), 0);
    std::vector<uint16_t> vram = vram_filled();
    // Composition refuses 24-bit even though the decoders above accept the same file.
    Outcome o = capture([&] { return gv_tim_compose(file, vram); });
    EXPECT_EQ(o.code, 2);
    expect_error_line(o, "unsupported texture format");
}

TEST(TimCompose, FileLevelChecks)
{
    std::vector<uint16_t> vram = vram_filled();
    std::vector<uint16_t> small(kGvVramWords - 1, kFill);

    Outcome too_small = capture([&] { return gv_tim_compose(kTim4, small); });
    // A video memory one word short is code 3 and uses the output-full message.
    EXPECT_EQ(too_small.code, 3);
    expect_error_line(too_small, "codec output is full");

    // Here, unlike gv_tim_info, finding no TIM is an error with code 2.
    for (const Bytes& junk : {Bytes{}, Bytes{0x10, 0, 0}, Bytes{0x20, 0, 0, 0, 0, 0, 0, 0}}) {
        Outcome none = capture([&] { return gv_tim_compose(junk, vram); });
        EXPECT_EQ(none.code, 2);
        expect_error_line(none, "texture contains no TIM images");
    }
    EXPECT_EQ(count_changed(vram), 0u);
}

TEST(TimCompose, ReadingStopsAtTheFirstNonTim)
{
    // Length 19 rounds down to the 16 bytes written, so the next TIM follows at once.
    Block a{0, 0, 2, 1, {0x1111, 0x1111}, 12 + 4 + 3};
    Block b{2, 0, 1, 1, {0x2222}};
    Block c{3, 0, 1, 1, {0x3333}};
    // The word 0x11 is not the magic, so reading stops there and c is never composed.
    Bytes file = tim_fixture::concat({tim_fixture::tim(2, a), tim_fixture::tim(2, b), {0x11, 0, 0, 0},
                                      tim_fixture::tim(2, c)});
    std::vector<uint16_t> vram = vram_filled();
    ASSERT_EQ(gv_tim_compose(file, vram), 0);
    EXPECT_EQ(at(vram, 1, 0), 0x1111);
    EXPECT_EQ(at(vram, 2, 0), 0x2222);
    EXPECT_EQ(at(vram, 3, 0), kFill); // behind a word that is not the magic

    // Three trailing bytes are too short for a header, so reading ends without an error after c.
    Bytes trailing = tim_fixture::concat({tim_fixture::tim(2, c), {0x10, 0, 0}});
    EXPECT_EQ(gv_tim_compose(trailing, vram), 0);
    EXPECT_EQ(at(vram, 3, 0), 0x3333);
}

} // namespace
