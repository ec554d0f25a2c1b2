// The decoders' bounds-checked slice and cursor: the failure code, message and location.
#include "codecs/codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using gv::codec::Bytes;

// slice returns a view of count bytes at offset, or throws an Error with code 2 whose message
// gives the offset, the bytes needed and the bytes left after the offset (0 once the offset is
// past the end). Offset 11 fails even with count 0. The UINT64_MAX cases fail rather than
// wrapping: 2 plus UINT64_MAX would overflow yet is still refused.
TEST(CodecSlice, BoundsAndMessages)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes span(data, sizeof data);
    struct Case {
        uint64_t offset, count;
        const char* message; // null: the slice is taken
    };
    const Case cases[] = {
        {0, 10, nullptr},
        {10, 0, nullptr},
        {4, 6, nullptr},
        {4, 7, "truncated input at 4: need 7 bytes, have 6"},
        {10, 1, "truncated input at 10: need 1 bytes, have 0"},
        {11, 0, "truncated input at 11: need 0 bytes, have 0"},
        {2, UINT64_MAX, "truncated input at 2: need 18446744073709551615 bytes, have 8"},
        {UINT64_MAX, 2, "truncated input at 18446744073709551615: need 2 bytes, have 0"},
    };
    for (const Case& c : cases) {
        if (c.message == nullptr) {
            Bytes s = gv::codec::slice(span, c.offset, c.count);
            EXPECT_EQ(s.data(), data + c.offset);
            EXPECT_EQ(s.size(), c.count);
            continue;
        }
        // Captured right before the call, so the error's location matching this line shows that
        // slice records the location it is given.
        const auto here = std::source_location::current();
        try {
            gv::codec::slice(span, c.offset, c.count, here);
            ADD_FAILURE() << "no error at " << c.offset << "+" << c.count;
        } catch (const gv::codec::Error& e) {
            EXPECT_EQ(e.code, 2);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.location.line(), here.line());
        }
    }
}

// Reads are little-endian: 34 12 gives 0x1234 and FE FF gives -2. After eight bytes one is left,
// 0x80 reads as -128, and the next read throws while the offset stays at 9.
TEST(CodecReader, LittleEndianReadsAdvanceAndStopAtTheEnd)
{
    const uint8_t data[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x80};
    gv::codec::Reader reader(Bytes(data, sizeof data));
    EXPECT_EQ(reader.u16(), 0x1234);
    EXPECT_EQ(reader.s16(), -2);
    EXPECT_EQ(reader.u32(), 0x12345678u);
    EXPECT_EQ(reader.remaining(), 1u);
    EXPECT_EQ(reader.s8(), -128);
    EXPECT_THROW(reader.u8(), gv::codec::Error);
    EXPECT_EQ(reader.offset, sizeof data); // a failed read does not move the cursor
}

// guard runs a callable and returns 0 on success or the thrown Error's code. A failed check gives
// code 2 and prints one stderr line that starts with this file, the line of the check and the
// message. fail(1, ...) returns 1 without printing, so only one newline appears.
TEST(CodecGuard, ReportsAllButNotThisFormat)
{
    int line = 0;
    auto failing = [&] {
        line = __LINE__ + 1;
        gv::codec::check(false, "bad header");
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv::codec::guard(failing), 2);
    EXPECT_EQ(gv::codec::guard([] { gv::codec::fail(1, "not mine"); }), 1);
    EXPECT_EQ(gv::codec::guard([] {}), 0);
    std::string printed = testing::internal::GetCapturedStderr();
    std::string prefix = "gv-codec: codec_slice_test.cpp:" + std::to_string(line) + ":";
    EXPECT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    EXPECT_TRUE(printed.ends_with(": bad header\n")) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

} // namespace
