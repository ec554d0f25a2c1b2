// The resource arena: a 16 MiB bump allocator with a stack of at most 16 live allocations,
// holding the per-session and per-floor game data the way the console held it in one fixed
// region. Blocks start at multiples of 16 and are never zeroed. In heap mode (`top` null)
// each allocation is a separate heap block, still recorded on the stack.
// `memory_arena` serves the game session, `cutscene_memory_arena` the opening and ending.
#pragma once

#include <cstdint>

inline constexpr uint64_t kMemoryArenaBytes = 0x1000000;
inline constexpr uint64_t kMemoryArenaMaxAllocations = 16;
inline constexpr uint64_t kMemoryArenaAlignment = 16;

struct GvMemoryAllocation {
    uint8_t* heap_block;   // owned; set only for a block taken from the heap in heap mode
    uint8_t* previous_top; // the arena's top before this allocation (before padding)
};

struct GvMemoryArena {
    uint8_t* buffer; // owned, kMemoryArenaBytes, or null
    uint8_t* floor;  // where a reset returns the top to
    uint8_t* end;    // buffer + kMemoryArenaBytes
    uint8_t* top;    // next free byte; null in heap mode
    uint64_t count;  // live records, 0 to 16
    GvMemoryAllocation allocations[kMemoryArenaMaxAllocations];
};

enum class GvMemoryAllocationMode : int32_t {
    fresh = 0, // new buffer, everything dropped
    keep = 1,  // everything allocated so far becomes permanent
    heap = 2,  // later allocations come from the general heap
};

extern GvMemoryArena memory_arena;
extern GvMemoryArena cutscene_memory_arena;

// Fails the program with "Cannot allocate the resource arena." if a fresh buffer cannot be had.
void memory_set_allocation_mode(GvMemoryArena& arena, GvMemoryAllocationMode mode);
// Null for size 0, with 16 live records, or when the block does not fit.
uint8_t* memory_allocate(GvMemoryArena& arena, uint64_t size);
// Pops the newest allocation: frees its heap block or moves the top back.
void memory_release_last(GvMemoryArena& arena);
// Frees every heap block, drops all records and returns the top to the floor (leaves heap mode).
void memory_allocation_reset(GvMemoryArena& arena);
// Frees everything and clears the record.
void memory_destroy_arena(GvMemoryArena& arena);
