// Placement lists laid out from the record tables: field decoding, terminators, capacity and
// every check with its code and printed message; the floor-item list scan.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "codecs/placements.h"
#include "codecs_models/model_fixtures.h"

using fixtures::Writer;

namespace {

// Row 100 and column 100 are refused under each set of limits; definitions of 12, 160 and event
// model 10 are refused under the actor, object and event limits respectively.
constexpr GvPlacementLimits kActorLimits{100, 12, 2000};
constexpr GvPlacementLimits kObjectLimits{100, 160, 2000};
constexpr GvPlacementLimits kEventLimits{100, 10, 2000};

// The defaults make a valid record, and each field is listed in file order.
struct ActorRecord {
    uint8_t kind = 0, definition = 0, facing = 0, row = 0, column = 0, chance = 0, drop = 99;
    int z = 0, x = 0;
};

// Writes one 16-byte record: seven field bytes, three reserved bytes, the z and x offsets, and two
// more reserved bytes.
void put_actor(Writer& w, const ActorRecord& a)
{
    w.u8(a.kind), w.u8(a.definition), w.u8(a.facing), w.u8(a.row), w.u8(a.column), w.u8(a.chance), w.u8(a.drop);
    w.u8(0xAA), w.u8(0xBB), w.u8(0xCC); // reserved
    w.s16(a.z), w.s16(a.x);
    w.u16(0xDDDD); // reserved
}

struct Result {
    int code;
    uint32_t count;
    std::string err;
};

// count starts at 777 so a test can tell whether the decoder wrote it; the array becomes a
// std::span of its full length.
template <typename T, size_t N>
Result decode(int (*decoder)(gv::codec::Bytes, GvPlacementLimits, std::span<T>, uint32_t&), const Writer& w,
              GvPlacementLimits limits, std::array<T, N>& out)
{
    uint32_t count = 777;
    testing::internal::CaptureStderr();
    int code = decoder(w.bytes, limits, out, count);
    return {code, count, testing::internal::GetCapturedStderr()};
}

TEST(ActorPlacements, FieldsDecoded)
{
    Writer w;
    // Definition byte 0x2B decodes to definition 11 and flag 1, that is, the low five bits and
    // then bit 5.
    put_actor(w, {3, 0x2B, 2, 7, 99, 200, 42, -1999, 1999});
    w.u8(0xFF);
    std::array<GvActorPlacementData, 4> out{};
    Result r = decode(gv_actor_placements_decode, w, kActorLimits, out);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.count, 1u);
    const GvActorPlacementData& a = out[0];
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.definition, 11);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.facing, 2);
    EXPECT_EQ(a.row, 7);
    EXPECT_EQ(a.column, 99);
    EXPECT_EQ(a.spawn_chance, 200);
    EXPECT_EQ(a.drop_item, 42);
    EXPECT_EQ(a.z_offset, -1999);
    EXPECT_EQ(a.x_offset, 1999);
    EXPECT_TRUE(r.err.empty());
}

// A lone 0xFF terminator yields a count of zero.
TEST(ActorPlacements, TerminatorAndCapacity)
{
    std::array<GvActorPlacementData, 128> out{};
    Writer empty;
    empty.u8(0xFF);
    Result r = decode(gv_actor_placements_decode, empty, kActorLimits, out);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.count, 0u);

    // 129 records and no terminator: the first 128 fill the output and the rest is not read.
    Writer full;
    // With 129 records and no terminator, the decoder stops at the output's 128 slots and
    // succeeds; out[127].row is 127 % 100 = 27.
    for (int i = 0; i < 129; ++i)
        put_actor(full, {uint8_t(i % 4), uint8_t(i % 12), 0, uint8_t(i % 100), 1, 0, 99, 0, 0});
    r = decode(gv_actor_placements_decode, full, kActorLimits, out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.count, 128u);
    EXPECT_EQ(out[127].row, 27);

    // An empty output reads nothing, not even the terminator.
    std::array<GvActorPlacementData, 0> none{};
    // The input is empty and has no terminator, yet a zero-length output succeeds without reading.
    r = decode(gv_actor_placements_decode, Writer{}, kActorLimits, none);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.count, 0u);
}

// A valid record comes first, so a success counts 2. The cases show that the cell is checked
// before the position and the position before the kind. Row 99 with z 1999 passes, but z 2000 or
// row 0 with z -1 fails. Definition 0x2C is 12 in its low bits and fails; 0xC5 is 5 with bits 6
// and 7 ignored.
TEST(ActorPlacements, ChecksInOrder)
{
    struct Case {
        const char* name;
        ActorRecord record;
        const char* message; // null: accepted
    } cases[] = {
        {"row 99, z offset 1999", {0, 0, 0, 99, 0, 0, 99, 1999, 0}, nullptr},
        {"row 99, z offset 2000", {0, 0, 0, 99, 0, 0, 99, 2000, 0}, "actor position exceeds map bounds"},
        {"row 0, z offset -1", {0, 0, 0, 0, 0, 0, 99, -1, 0}, "actor position exceeds map bounds"},
        {"column 99, x offset 2000", {0, 0, 0, 0, 99, 0, 99, 0, 2000}, "actor position exceeds map bounds"},
        {"row 100", {0, 0, 0, 100, 0, 0, 99, 0, 0}, "placement cell exceeds map bounds"},
        {"column 100 before a bad kind", {9, 0, 0, 0, 100, 0, 99, 0, 0}, "placement cell exceeds map bounds"},
        {"position before a bad kind", {9, 0, 0, 0, 0, 0, 99, -1, 0}, "actor position exceeds map bounds"},
        {"kind 4", {4, 0, 0, 0, 0, 0, 99, 0, 0}, "invalid actor placement"},
        {"definition 12 of 12", {0, 0x2C, 0, 0, 0, 0, 99, 0, 0}, "invalid actor placement"},
        {"bits 6 and 7 ignored", {0, 0xC5, 0, 0, 0, 0, 99, 0, 0}, nullptr},
        {"facing 4", {0, 0, 4, 0, 0, 0, 99, 0, 0}, "invalid actor placement"},
    };
    for (const Case& c : cases) {
        Writer w;
        put_actor(w, {});
        put_actor(w, c.record);
        w.u8(0xFF);
        std::array<GvActorPlacementData, 8> out{};
        Result r = decode(gv_actor_placements_decode, w, kActorLimits, out);
        if (!c.message) {
            EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
            EXPECT_EQ(r.count, 2u) << c.name;
            continue;
        }
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_EQ(r.count, 777u) << c.name << ": count written on failure";
        EXPECT_EQ(r.err.rfind("gv-codec: placements.cpp:", 0), 0u) << c.name << ": " << r.err;
        // The reason follows ": " after the source location and ends the line.
        EXPECT_NE(r.err.find(std::string(": ") + c.message + "\n"), std::string::npos) << c.name << ": " << r.err;
    }
}

// The first byte is read on its own to test for the terminator: keeping 0 bytes asks for 1,
// keeping 15 asks for the full 16-byte record at offset 0, and keeping 16 asks for 1 byte at 16.
TEST(Placements, TruncationIsACodecError)
{
    struct Case {
        const char* name;
        size_t keep; // bytes kept of one full actor record plus terminator
        std::string message;
    } cases[] = {
        {"no terminator", 16, "truncated input at 16: need 1 bytes, have 0"},
        {"short record", 15, "truncated input at 0: need 16 bytes, have 15"},
        {"empty list", 0, "truncated input at 0: need 1 bytes, have 0"},
    };
    for (const Case& c : cases) {
        Writer w;
        put_actor(w, {});
        w.u8(0xFF);
        w.bytes.resize(c.keep);
        std::array<GvActorPlacementData, 8> out{};
        Result r = decode(gv_actor_placements_decode, w, kActorLimits, out);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

// Writes one 20-byte record. The second byte, 0x5A, decodes as zero, and the two words give
// parameters 1 to 8 in little-endian order.
void put_object(Writer& w, uint8_t definition, uint8_t row, uint8_t column)
{
    w.u8(definition), w.u8(0x5A), w.u8(row), w.u8(column);
    w.u16(0x1ABC);            // yaw
    w.s16(-300), w.s16(450);  // z, x offsets
    w.s16(-120);              // height
    w.u32(0x04030201), w.u32(0x08070605);
}

TEST(ObjectPlacements, FieldsAndChecks)
{
    Writer w;
    put_object(w, 159, 99, 3);
    w.u8(0xFF);
    std::array<GvObjectPlacementData, 190> out{};
    Result r = decode(gv_object_placements_decode, w, kObjectLimits, out);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.count, 1u);
    const GvObjectPlacementData& o = out[0];
    EXPECT_EQ(o.definition, 159);
    EXPECT_EQ(o.row, 99);
    EXPECT_EQ(o.column, 3);
    EXPECT_EQ(o.zero, 0);
    EXPECT_EQ(o.yaw, 0x1ABC);
    EXPECT_EQ(o.z_offset, -300);
    EXPECT_EQ(o.x_offset, 450);
    EXPECT_EQ(o.height, -120);
    EXPECT_EQ(o.parameters[0], 1);
    EXPECT_EQ(o.parameters[7], 8);

    // Definition 160 reaches the limit of 160 and fails. With definition 200 and row 100, the cell
    // message wins, so the cell is checked first.
    struct Case {
        uint8_t definition, row, column;
        const char* message;
    } cases[] = {
        {160, 0, 0, "object definition exceeds available definitions"},
        {200, 100, 0, "placement cell exceeds map bounds"},
        {0, 0, 100, "placement cell exceeds map bounds"},
    };
    for (const Case& c : cases) {
        Writer bad;
        put_object(bad, c.definition, c.row, c.column);
        bad.u8(0xFF);
        r = decode(gv_object_placements_decode, bad, kObjectLimits, out);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

struct EventRecord {
    uint8_t kind = 1, model = 0, row = 5, column = 6, stage = 5, motion = 2;
};

// Writes a 24-byte record; the memcmp below shows that its first 22 bytes are the decoded struct
// as it sits in memory.
void put_event(Writer& w, const EventRecord& e)
{
    w.u8(e.kind), w.u8(17), w.u8(e.model), w.u8(e.row), w.u8(e.column);
    for (int i = 1; i <= 5; ++i)
        w.u8(i * 10);
    w.u8(e.stage), w.u8(0x61), w.u8(0x62), w.u8(e.motion);
    w.s16(-7), w.s16(8), w.s16(1024), w.s16(-350);
    w.u16(0xEEEE); // reserved
}

TEST(EventPlacements, FieldsAndChecks)
{
    Writer w;
    put_event(w, {});
    w.u8(0xFF);
    std::array<GvEventPlacementData, 8> out{};
    Result r = decode(gv_event_placements_decode, w, kEventLimits, out);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.count, 1u);
    const GvEventPlacementData& e = out[0];
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.character, 17);
    EXPECT_EQ(e.row, 5);
    EXPECT_EQ(e.column, 6);
    EXPECT_EQ(e.page_counts[0], 10);
    EXPECT_EQ(e.page_counts[4], 50);
    EXPECT_EQ(e.highest_stage, 5);
    EXPECT_EQ(e.parameters[0], 0x61);
    EXPECT_EQ(e.parameters[1], 0x62);
    EXPECT_EQ(e.motion, 2);
    EXPECT_EQ(e.z_offset, -7);
    EXPECT_EQ(e.x_offset, 8);
    EXPECT_EQ(e.yaw, 1024);
    EXPECT_EQ(e.size, -350);
    // The decoded record is the file record's first 22 bytes.
    EXPECT_EQ(std::memcmp(&e, w.bytes.data(), sizeof e), 0);

    // Omitted members take their defaults, so {1, 10} is kind 1 with model 10. Kinds 0, 1 and 3
    // pass, and so do stage up to 5 and motion up to 2.
    struct Case {
        const char* name;
        EventRecord record;
        const char* message;
    } cases[] = {
        {"kind 0", {0}, nullptr},
        {"kind 3", {3}, nullptr},
        {"kind 2", {2}, "invalid event placement"},
        {"kind 4", {4}, "invalid event placement"},
        {"model 10 of 10", {1, 10}, "invalid event placement"},
        {"stage 6", {1, 0, 5, 6, 6}, "invalid event placement"},
        {"motion 3", {1, 0, 5, 6, 5, 3}, "invalid event placement"},
        {"row 100 before kind 2", {2, 0, 100}, "placement cell exceeds map bounds"},
    };
    for (const Case& c : cases) {
        Writer one;
        put_event(one, c.record);
        one.u8(0xFF);
        r = decode(gv_event_placements_decode, one, kEventLimits, out);
        if (!c.message) {
            EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

// Writes a 12-byte record. The frame byte splits into flags (high nibble) and frames (low nibble),
// so 0xA5 gives flags 0xA0 and frames 5.
void put_floor_item(Writer& w, uint16_t sprite, uint8_t frame_byte, uint8_t row, uint8_t column)
{
    w.u16(sprite), w.u8(frame_byte), w.u8(0x99), w.u8(row), w.u8(column);
    w.s16(-5), w.s16(6), w.s16(-70);
}

// The scan returns null on success and a message otherwise; null is mapped to "ok" so that results
// compare as strings.
std::string scan(const Writer& w, uint32_t* count_out = nullptr)
{
    std::array<GvFloorItemRecord, kGvFloorItemCapacity> items{};
    uint32_t count = 0;
    const char* failure = gv_floor_items_scan(w.bytes, items, count);
    if (count_out)
        *count_out = count;
    return failure ? failure : "ok";
}

TEST(FloorItems, RecordFields)
{
    Writer w;
    put_floor_item(w, 2, 0xA5, 99, 98);
    w.u16(0xFFFF);
    std::array<GvFloorItemRecord, kGvFloorItemCapacity> items{};
    uint32_t count = 0;
    ASSERT_EQ(gv_floor_items_scan(w.bytes, items, count), nullptr);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].sprite, 2);
    EXPECT_EQ(items[0].flags, 0xA0);
    EXPECT_EQ(items[0].frames, 5);
    EXPECT_EQ(items[0].row, 99);
    EXPECT_EQ(items[0].column, 98);
    EXPECT_EQ(items[0].z_offset, -5);
    EXPECT_EQ(items[0].x_offset, 6);
    EXPECT_EQ(items[0].height, -70);
}

// Sixty-four records plus the 0xFFFF terminator fit, and a sixty-fifth is refused. A single 0xFF
// is not a terminator, and bytes after a terminator are not read.
TEST(FloorItems, ListRules)
{
    Writer full;
    for (int i = 0; i < 64; ++i)
        put_floor_item(full, 0, 7, uint8_t(i), 0);
    Writer terminated = full;
    terminated.u16(0xFFFF);
    uint32_t count = 0;
    EXPECT_EQ(scan(terminated, &count), "ok");
    EXPECT_EQ(count, 64u);

    Writer overfull = full;
    put_floor_item(overfull, 0, 1, 0, 0);
    overfull.u16(0xFFFF);
    EXPECT_EQ(scan(overfull), "Truncated or oversized floor-item placement list");

    struct Case {
        const char* name;
        std::vector<uint8_t> tail; // after one valid record
        std::string expected;
    } tails[] = {
        {"terminator", {0xFF, 0xFF}, "ok"},
        {"terminator then junk", {0xFF, 0xFF, 1, 2, 3}, "ok"},
        {"one extra byte", {0xFF}, "Floor-item placement list has no terminator"},
        {"nothing after", {}, "Floor-item placement list has no terminator"},
        {"short record", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Truncated or oversized floor-item placement list"},
    };
    for (const Case& c : tails) {
        Writer w;
        put_floor_item(w, 1, 1, 0, 0);
        w.raw(c.tail);
        EXPECT_EQ(scan(w), c.expected) << c.name;
    }
    EXPECT_EQ(scan(Writer{}), "Floor-item placement list has no terminator");

    // Every frame byte has 0xF0 set, so flags play no part. Sprite 6 allows 1 frame and sprite 0
    // up to 7, while sprite 7 fails even with 0 frames; row or column 99 passes and 100 fails.
    struct Item {
        uint16_t sprite;
        uint8_t frames, row, column;
        bool valid;
    } items[] = {
        {6, 1, 0, 0, true},   {6, 2, 0, 0, false}, {0, 7, 0, 0, true},  {0, 8, 0, 0, false},
        {7, 0, 0, 0, false},  {0, 0, 99, 99, true}, {0, 0, 100, 0, false}, {0, 0, 0, 100, false},
    };
    for (const Item& it : items) {
        Writer w;
        put_floor_item(w, it.sprite, uint8_t(0xF0 | it.frames), it.row, it.column);
        w.u16(0xFFFF);
        EXPECT_EQ(scan(w), it.valid ? "ok" : "Invalid floor-item sprite range or position")
            << "sprite " << it.sprite << " frames " << int(it.frames) << " cell " << int(it.row) << ","
            << int(it.column);
    }
}

} // namespace
