// The resource chunk container of the game's .DAT files: a plain run of chunks, each a u32
// little-endian payload length followed by the payload, with no header, count or padding.
// A chunk's meaning is fixed by its position. Every malformed container ends the program
// through gv::host_fail with a fixed message; nothing is repaired or skipped.
#pragma once

#include "game/memory_arena.h"

#include <cstddef>
#include <cstdint>

// A view of one chunk payload; the bytes live in an arena.
struct GvResourceChunk {
    const uint8_t* data;
    uint64_t size;
};

// Walks the chunks of one file held in memory.
struct GvResourceChunkCursor {
    const uint8_t* file;
    uint64_t file_size;
    uint64_t offset; // of the next length word
};

GvResourceChunkCursor resource_chunks_begin(const uint8_t* file, uint64_t file_size);

// The next chunk. Fails with "Truncated resource chunk header" when fewer than 4 bytes remain
// and "Truncated resource chunk payload" when the length exceeds the bytes after it.
GvResourceChunk resource_chunk_next(GvResourceChunkCursor& cursor);

// The chunk stretched from its first payload byte to the end of the file (the size some
// tables are checked against instead of the chunk's own length).
GvResourceChunk resource_chunk_to_file_end(const GvResourceChunkCursor& cursor, GvResourceChunk chunk);

// Fails with `message` unless the chunk holds at least `need` bytes.
void resource_chunk_require(GvResourceChunk chunk, uint64_t need, const char* message);

// For a chunk cast to a fixed table: "Truncated LABEL: need N bytes, have M." unless it holds
// `need` bytes, then "Unaligned LABEL: requires A-byte alignment." unless its address is a
// multiple of `alignment` (1 for byte tables).
void resource_chunk_require_table(GvResourceChunk chunk, uint64_t need, size_t alignment, const char* label);

// After the file holding `first` (its leading chunk) was popped, keeps that chunk in use:
// the arena's top goes to the second chunk's length word plus 16.
void resource_chunk_keep_resident(GvMemoryArena& arena, GvResourceChunk first);

// The sound bank of a MIXA file: chunk 0 the bank header, chunk 1 the samples.
struct GvAudioBankResource {
    const uint8_t* header;
    uint64_t header_size;
    const uint8_t* samples;
    uint64_t samples_size;
};

// Takes the two sound bank chunks at the cursor and moves it past them. Fails with
// "Truncated sound-bank resource", "Truncated sound-bank header" or "Truncated sound-bank samples".
GvAudioBankResource audio_bank_resource(GvResourceChunkCursor& cursor);
