// Floor items as a floor loads them: world positions from cells, offsets and the floor height
// grid, starting frames from the game's random numbers, and the list's fatal rules.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/fixed_math.h"
#include "game/floor_items.h"

using fixtures::Writer;

namespace {

// Writes one 12-byte placement record: 16-bit sprite, frame byte, a zero pad byte, row, column,
// then signed 16-bit z offset, x offset and height.
void put_item(Writer& w, uint16_t sprite, uint8_t frame_byte, uint8_t row, uint8_t column, int z, int x, int height)
{
    w.u16(sprite), w.u8(frame_byte), w.u8(0), w.u8(row), w.u8(column);
    w.s16(z), w.s16(x), w.s16(height);
}

// The game's generator, stepped on a copy of its state.
int next_random(uint32_t& state)
{
    // Linear congruential step; the result keeps 15 bits of the upper half, giving values from 0
    // to 32767.
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
}

// Both globals are shared by the tests in this file; every load rewrites storage from the start of
// the list.
GvMapGrid heights{};
GvFloorItemStorage storage{};

TEST(FloorItemLoad, PositionsAndStartingFrames)
{
    // The height grid is indexed [row][column], which matches the row and column bytes of the
    // placement record.
    heights[7][9] = 12;
    heights[0][0] = 255;
    Writer w;
    // Frame byte 0x35 splits into flags 0x30 (high nibble) and 5 frames (low nibble).
    put_item(w, 2, 0x35, 7, 9, -500, 1999, -30);
    put_item(w, 6, 0x01, 0, 0, 0, 0, 0);
    put_item(w, 0, 0x07, 99, 99, 100, -100, 5);
    w.u16(0xFFFF);
    // Copies the generator state before the load so the test can replay the same draws in order.
    uint32_t state = gv::random_state;
    item_load_floor_placements(storage, heights, w.bytes.data(), w.size());
    ASSERT_EQ(storage.count, 3);

    const GvFloorItem& a = storage.items[0];
    EXPECT_EQ(a.sprite, 2);
    EXPECT_EQ(a.flags, 0x30);
    EXPECT_EQ(a.frames, 5);
    // A cell is 2000 units: x = column × 2000 + x offset = 19999 and z = row × 2000 + z offset =
    // 13500, while y = height − 100 × grid height = −30 − 1200 = −1230.
    EXPECT_EQ(a.x, 9 * 2000 + 1999);
    EXPECT_EQ(a.y, -30 - 100 * 12);
    EXPECT_EQ(a.z, 7 * 2000 - 500);
    // The start frame scales a draw into [0, frames), for example 5 × r / 32768.
    EXPECT_EQ(a.start_frame, 5 * next_random(state) / 32768);
    EXPECT_EQ(storage.items[1].y, -100 * 255);
    EXPECT_EQ(storage.items[1].start_frame, 1 * next_random(state) / 32768);
    EXPECT_EQ(storage.items[2].x, 99 * 2000 - 100);
    EXPECT_EQ(storage.items[2].z, 99 * 2000 + 100);
    EXPECT_EQ(storage.items[2].start_frame, 7 * next_random(state) / 32768);
    EXPECT_EQ(gv::random_state, state) << "one random draw per item";
}

TEST(FloorItemLoad, FullListAndFatalRules)
{
    Writer full;
    // Sixty-four records exactly fill the list; each record's row is its index, so the last z is
    // 63 × 2000.
    for (int i = 0; i < 64; ++i)
        put_item(full, 1, 0x02, uint8_t(i), 3, 0, 0, 0);
    Writer terminated = full;
    terminated.u16(0xFFFF);
    item_load_floor_placements(storage, heights, terminated.bytes.data(), terminated.size());
    EXPECT_EQ(storage.count, 64);
    EXPECT_EQ(storage.items[63].z, 63 * 2000);

    Writer overfull = full;
    // A 65th record before the terminator is fatal.
    put_item(overfull, 1, 0x02, 0, 0, 0, 0, 0);
    overfull.u16(0xFFFF);
    EXPECT_EXIT(item_load_floor_placements(storage, heights, overfull.bytes.data(), overfull.size()),
                testing::ExitedWithCode(1), "Truncated or oversized floor-item placement list");

    Writer one_extra;
    put_item(one_extra, 1, 0x02, 0, 0, 0, 0, 0);
    // A single 0xFF byte cannot form the two-byte 0xFFFF terminator.
    one_extra.u8(0xFF);
    EXPECT_EXIT(item_load_floor_placements(storage, heights, one_extra.bytes.data(), one_extra.size()),
                testing::ExitedWithCode(1), "Floor-item placement list has no terminator");

    Writer bad;
    // Sprite 6 with one frame loads in the test above, but with two frames it is refused, so the
    // check covers the sprite together with its frame count.
    put_item(bad, 6, 0x02, 0, 0, 0, 0, 0);
    bad.u16(0xFFFF);
    EXPECT_EXIT(item_load_floor_placements(storage, heights, bad.bytes.data(), bad.size()),
                testing::ExitedWithCode(1), "Invalid floor-item sprite range or position");
}

} // namespace
