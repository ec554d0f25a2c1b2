// The resource arena: the 16-record stack, alignment, pops, the three modes and heap blocks.
#include "game/memory_arena.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test starts from fresh mode, which gives the arena a buffer with floor and top at its
// start. TearDown destroys it, so no test sees another's blocks.
class Arena : public ::testing::Test {
protected:
    GvMemoryArena arena{};
    void SetUp() override { memory_set_allocation_mode(arena, GvMemoryAllocationMode::fresh); }
    void TearDown() override { memory_destroy_arena(arena); }

    // Half-open range over the whole buffer. Heap-mode blocks must fall outside it.
    bool inside_buffer(const uint8_t* p) const { return p >= arena.buffer && p < arena.buffer + kMemoryArenaBytes; }
};

TEST_F(Arena, FreshArena)
{
    ASSERT_NE(arena.buffer, nullptr);
    EXPECT_EQ(arena.floor, arena.buffer);
    EXPECT_EQ(arena.top, arena.buffer);
    // The arena spans exactly kMemoryArenaBytes. The capacity test depends on this, since it fills
    // the arena until top reaches end.
    EXPECT_EQ(arena.end, arena.buffer + 0x1000000);
    EXPECT_EQ(arena.count, 0u);
}

// Only 16 records exist. A refused allocation takes no record, so count stops at 16.
TEST_F(Arena, SeventeenthAllocationFailsUntilOneIsPopped)
{
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(memory_allocate(arena, 32));
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(blocks[i], nullptr) << i;
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(blocks[i], nullptr) << i;
    EXPECT_EQ(arena.count, 16u);

    memory_release_last(arena);
    EXPECT_EQ(arena.count, 15u);
    // Popping rewinds top to that record's previous_top. The next 32-byte request therefore lands
    // on the same address as blocks[15].
    EXPECT_EQ(memory_allocate(arena, 32), blocks[15]);
    EXPECT_EQ(memory_allocate(arena, 32), nullptr);
}

// Each block starts at the first 16-byte boundary at or after the previous block's end, so the gap
// is under 16. Top is then left at block + size with no trailing padding. For example, after the
// 1-byte block, top is buffer+1, so the 3-byte block starts at buffer+16.
TEST_F(Arena, BlocksAreAlignedAndDisjoint)
{
    const uint64_t sizes[] = {1, 3, 15, 16, 17, 100, 2, 4095};
    uint8_t* previous_end = arena.buffer;
    for (uint64_t size : sizes) {
        uint8_t* block = memory_allocate(arena, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        EXPECT_GE(block, previous_end);
        EXPECT_LT(block - previous_end, 16);
        EXPECT_EQ(arena.top, block + size);
        previous_end = block + size;
    }
    // A zero-byte request is refused rather than returning an empty block.
    EXPECT_EQ(memory_allocate(arena, 0), nullptr);
}

TEST_F(Arena, PopReturnsTheTopBeforeThePadding)
{
    uint8_t* a = memory_allocate(arena, 1);
    uint8_t* top_after_a = arena.top;
    uint8_t* b = memory_allocate(arena, 40);
    // The 1-byte block leaves top at a+1, which rounds up to a+16.
    EXPECT_EQ(b, a + 16);
    // The record keeps the top from before alignment padding. A pop therefore returns to a+1, not
    // to a+16.
    EXPECT_EQ(arena.allocations[1].previous_top, top_after_a);
    memory_release_last(arena);
    EXPECT_EQ(arena.top, top_after_a);
    memory_release_last(arena);
    EXPECT_EQ(arena.top, arena.buffer);
    memory_release_last(arena); // nothing left: no effect
    EXPECT_EQ(arena.count, 0u);
    EXPECT_EQ(arena.top, arena.buffer);
}

TEST_F(Arena, CapacityIncludesThePadding)
{
    // Requests larger than the arena are refused. This includes UINT64_MAX, where size plus
    // padding could wrap around.
    EXPECT_EQ(memory_allocate(arena, kMemoryArenaBytes + 1), nullptr);
    EXPECT_EQ(memory_allocate(arena, UINT64_MAX), nullptr);
    ASSERT_NE(memory_allocate(arena, kMemoryArenaBytes), nullptr);
    EXPECT_EQ(memory_allocate(arena, 1), nullptr);
    memory_allocation_reset(arena);

    // With top at buffer+1, the next block starts at buffer+16, leaving kMemoryArenaBytes-16
    // bytes.
    ASSERT_NE(memory_allocate(arena, 1), nullptr);
    // 15 bytes of padding, then exactly what is left.
    EXPECT_EQ(memory_allocate(arena, kMemoryArenaBytes - 15), nullptr);
    EXPECT_NE(memory_allocate(arena, kMemoryArenaBytes - 16), nullptr);
    EXPECT_EQ(arena.top, arena.end);
}

// Keep moves the floor up to buffer+64 and drops the records. A top below the floor is treated as
// invalid, and the allocation fails without adding a record.
TEST_F(Arena, TopOutsideTheArenaRefusesAllocations)
{
    memory_allocate(arena, 64);
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::keep);
    arena.top = arena.buffer; // below the floor
    EXPECT_EQ(memory_allocate(arena, 1), nullptr);
    EXPECT_EQ(arena.count, 0u);
}

// Keep raises the floor to the current top and clears the records, so later pops and resets cannot
// go below it. The next 8-byte block is padded from kept+100 up to kept+112.
TEST_F(Arena, KeepMakesEverythingSoFarPermanent)
{
    uint8_t* kept = memory_allocate(arena, 100);
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::keep);
    EXPECT_EQ(arena.floor, kept + 100);
    EXPECT_EQ(arena.count, 0u);

    uint8_t* floor_block = memory_allocate(arena, 8);
    EXPECT_EQ(floor_block, kept + 112);
    memory_allocation_reset(arena);
    EXPECT_EQ(arena.top, kept + 100);
    EXPECT_EQ(memory_allocate(arena, 8), floor_block);
}

// Switching to heap mode sets top to null but leaves the records as they are. Heap blocks are
// stored in heap_block, and their previous_top is null.
TEST_F(Arena, HeapModeBlocksAreRecordedAndFreed)
{
    uint8_t* arena_block = memory_allocate(arena, 64);
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::heap);
    EXPECT_EQ(arena.top, nullptr);
    EXPECT_EQ(arena.count, 1u);

    uint8_t* heap_a = memory_allocate(arena, 1000);
    uint8_t* heap_b = memory_allocate(arena, 3);
    ASSERT_NE(heap_a, nullptr);
    ASSERT_NE(heap_b, nullptr);
    EXPECT_FALSE(inside_buffer(heap_a));
    EXPECT_EQ(arena.allocations[1].heap_block, heap_a);
    EXPECT_EQ(arena.allocations[2].previous_top, nullptr);
    heap_a[999] = 1; // the whole block is usable (ASan checks)
    EXPECT_EQ(arena.count, 3u);

    // Popping a heap record frees its block and clears heap_block.
    memory_release_last(arena); // frees heap_b; still heap mode
    EXPECT_EQ(arena.top, nullptr);
    EXPECT_EQ(arena.allocations[2].heap_block, nullptr);

    // A reset frees the remaining heap block (the leak checker would notice) and leaves heap mode.
    memory_allocation_reset(arena);
    EXPECT_EQ(arena.count, 0u);
    EXPECT_EQ(arena.top, arena.floor);
    // Reset frees the remaining heap blocks, clears the records and moves top back to floor, which
    // here is still the buffer start.
    EXPECT_EQ(memory_allocate(arena, 64), arena_block);
}

// The 16-record limit also applies to heap blocks. Destroy frees them, nulls every pointer and
// clears each record's heap_block.
TEST_F(Arena, HeapModeHonoursTheRecordLimitAndDestroyFreesBlocks)
{
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::heap);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(memory_allocate(arena, 10), nullptr);
    EXPECT_EQ(memory_allocate(arena, 10), nullptr);
    memory_destroy_arena(arena);
    EXPECT_EQ(arena.buffer, nullptr);
    EXPECT_EQ(arena.floor, nullptr);
    EXPECT_EQ(arena.end, nullptr);
    EXPECT_EQ(arena.top, nullptr);
    EXPECT_EQ(arena.count, 0u);
    for (const GvMemoryAllocation& record : arena.allocations)
        EXPECT_EQ(record.heap_block, nullptr);
}

TEST_F(Arena, FreshReplacesTheBufferAndUnknownModesDoNothing)
{
    memory_allocate(arena, 64);
    // A mode value outside the enum leaves both count and top unchanged.
    memory_set_allocation_mode(arena, GvMemoryAllocationMode(7));
    EXPECT_EQ(arena.count, 1u);
    EXPECT_EQ(arena.top, arena.buffer + 64);

    memory_set_allocation_mode(arena, GvMemoryAllocationMode::heap);
    memory_allocate(arena, 64);
    // Fresh after heap mode drops the records and sets floor and top back to the buffer start.
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::fresh);
    EXPECT_EQ(arena.count, 0u);
    EXPECT_EQ(arena.top, arena.buffer);
    EXPECT_EQ(arena.floor, arena.buffer);
}

// The two global arenas start with no buffer and no records until a mode is set.
TEST(ArenaGlobals, StartEmpty)
{
    for (const GvMemoryArena* arena : {&memory_arena, &cutscene_memory_arena}) {
        EXPECT_EQ(arena->buffer, nullptr);
        EXPECT_EQ(arena->top, nullptr);
        EXPECT_EQ(arena->count, 0u);
    }
}

} // namespace
