/*
 * Keeps an owned buffer with a bump pointer `top` between `floor` and `end`, plus a stack of
 * records so memory_release_last can undo the newest allocation. Fresh mode replaces the buffer,
 * keep mode raises the floor to the current top so later resets keep earlier data, and heap mode
 * nulls `top` so allocations come from new[]. memory_allocation_reset returns to bump mode at the
 * floor.
 */
#include "game/memory_arena.h"

#include "host/host.h"

#include <new>

GvMemoryArena memory_arena;
GvMemoryArena cutscene_memory_arena;

static void memory_drop_records(GvMemoryArena& arena)
{
    // Every slot is visited: a stale record beyond `count` may still hold a heap block.
    for (GvMemoryAllocation& record : arena.allocations) {
        delete[] record.heap_block;
        record.heap_block = nullptr;
        record.previous_top = nullptr;
    }
    arena.count = 0;
}

void memory_set_allocation_mode(GvMemoryArena& arena, GvMemoryAllocationMode mode)
{
    switch (mode) {
    case GvMemoryAllocationMode::fresh: {
        memory_destroy_arena(arena);
        uint8_t* buffer = new (std::nothrow) uint8_t[kMemoryArenaBytes];
        if (buffer == nullptr)
            gv::host_fail("Cannot allocate the resource arena.");
        arena.buffer = buffer;
        arena.floor = buffer;
        arena.end = buffer + kMemoryArenaBytes;
        arena.top = arena.floor;
        break;
    }
    case GvMemoryAllocationMode::keep:
        // Keep mode raises the floor to the current top and drops the records, so
        // memory_release_last can no longer pop below it.
        arena.floor = arena.top;
        memory_drop_records(arena);
        arena.top = arena.floor;
        break;
    case GvMemoryAllocationMode::heap:
        arena.top = nullptr;
        break;
    }
}

uint8_t* memory_allocate(GvMemoryArena& arena, uint64_t size)
{
    if (size == 0 || arena.count >= kMemoryArenaMaxAllocations)
        return nullptr;
    uint8_t* previous_top = arena.top;
    uint8_t* heap_block = nullptr;
    uint8_t* block = nullptr;
    if (arena.top != nullptr) {
        if (arena.top < arena.floor || arena.top > arena.end)
            return nullptr;
        uint64_t available = uint64_t(arena.end - arena.top);
        // Bytes needed to round top up to a multiple of 16: a top ending in 0x38 gives (0 - 0x38)
        // & 15 = 8, so the block starts at the next 0x40. The test is written as padding >
        // available - size so the sum cannot overflow.
        uint64_t padding = (0 - reinterpret_cast<uintptr_t>(arena.top)) & (kMemoryArenaAlignment - 1);
        if (size > available || padding > available - size)
            return nullptr;
        block = arena.top + padding;
        arena.top = block + size;
    } else {
        heap_block = new (std::nothrow) uint8_t[size];
        if (heap_block == nullptr)
            return nullptr;
        block = heap_block;
    }
    GvMemoryAllocation& record = arena.allocations[arena.count];
    // Frees whatever block this record slot still holds before the slot is overwritten.
    delete[] record.heap_block;
    record.heap_block = heap_block;
    record.previous_top = previous_top;
    ++arena.count;
    return block;
}

void memory_release_last(GvMemoryArena& arena)
{
    if (arena.count == 0)
        return;
    GvMemoryAllocation& record = arena.allocations[--arena.count];
    if (record.heap_block != nullptr)
        delete[] record.heap_block;
    else
        arena.top = record.previous_top;
    record.heap_block = nullptr;
    record.previous_top = nullptr;
}

void memory_allocation_reset(GvMemoryArena& arena)
{
    memory_drop_records(arena);
    arena.top = arena.floor;
}

void memory_destroy_arena(GvMemoryArena& arena)
{
    memory_drop_records(arena);
    delete[] arena.buffer;
    arena.buffer = nullptr;
    arena.floor = nullptr;
    arena.end = nullptr;
    arena.top = nullptr;
}
