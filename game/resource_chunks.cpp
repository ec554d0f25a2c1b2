/*
 * Walks the chunk container of a file held in memory: the cursor's offset moves past each u32
 * length word and its payload, and every bound is checked by subtracting from the file size, so no
 * sum can wrap. Any shortfall ends the program through gv::host_fail. Chunk views point straight
 * into the file's bytes. The sound bank reader takes two chunks in one step, and the require
 * helpers check a view's size and alignment before a caller casts it to a table.
 */
#include "game/resource_chunks.h"

#include "host/host.h"

#include <cstdio>

static uint32_t resource_chunk_length_at(const uint8_t* p)
{
    // Little-endian on any host: the bytes 10 00 00 00 give 16.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

static uint64_t resource_chunks_remaining(const GvResourceChunkCursor& cursor)
{
    return cursor.offset <= cursor.file_size ? cursor.file_size - cursor.offset : 0;
}

GvResourceChunkCursor resource_chunks_begin(const uint8_t* file, uint64_t file_size)
{
    return GvResourceChunkCursor{file, file_size, 0};
}

GvResourceChunk resource_chunk_next(GvResourceChunkCursor& cursor)
{
    if (cursor.offset > cursor.file_size || cursor.file_size - cursor.offset < 4)
        gv::host_fail("Truncated resource chunk header");
    uint64_t length = resource_chunk_length_at(cursor.file + cursor.offset);
    // The offset check above runs first, so this subtraction cannot wrap. For example, with
    // file_size 10, offset 0 and length 6, the check 6 > 10 - 0 - 4 passes and offset becomes 10;
    // the next call then fails on the header check.
    if (length > cursor.file_size - cursor.offset - 4)
        gv::host_fail("Truncated resource chunk payload");
    GvResourceChunk chunk{cursor.file + cursor.offset + 4, length};
    cursor.offset += 4 + length;
    return chunk;
}

GvResourceChunk resource_chunk_to_file_end(const GvResourceChunkCursor& cursor, GvResourceChunk chunk)
{
    uint64_t start = uint64_t(chunk.data - cursor.file);
    return GvResourceChunk{chunk.data, start <= cursor.file_size ? cursor.file_size - start : 0};
}

void resource_chunk_require(GvResourceChunk chunk, uint64_t need, const char* message)
{
    if (chunk.size < need)
        gv::host_fail(message);
}

void resource_chunk_require_table(GvResourceChunk chunk, uint64_t need, size_t alignment, const char* label)
{
    char message[256];
    if (chunk.size < need) {
        std::snprintf(message, sizeof message, "Truncated %s: need %zu bytes, have %zu.", label, size_t(need),
                      size_t(chunk.size));
        gv::host_fail(message);
    }
    if (alignment > 1 && reinterpret_cast<uintptr_t>(chunk.data) % alignment != 0) {
        std::snprintf(message, sizeof message, "Unaligned %s: requires %zu-byte alignment.", label, alignment);
        gv::host_fail(message);
    }
}

void resource_chunk_keep_resident(GvMemoryArena& arena, GvResourceChunk first)
{
    arena.top = const_cast<uint8_t*>(first.data) + first.size + 16;
}

GvAudioBankResource audio_bank_resource(GvResourceChunkCursor& cursor)
{
    uint64_t remaining = resource_chunks_remaining(cursor);
    if (remaining < 4)
        gv::host_fail("Truncated sound-bank resource");
    const uint8_t* at = cursor.file + cursor.offset;
    uint64_t header_size = resource_chunk_length_at(at);
    // Both lengths are checked before they are used. For example, with remaining 20 and
    // header_size 8, after_header is 8, so samples_size may be at most 4, and the cursor then
    // moves 8 + 8 + 4 = 20.
    if (header_size > remaining - 4 || remaining - 4 - header_size < 4)
        gv::host_fail("Truncated sound-bank header");
    const uint8_t* header = at + 4;
    uint64_t after_header = remaining - 4 - header_size;
    uint64_t samples_size = resource_chunk_length_at(header + header_size);
    if (samples_size > after_header - 4)
        gv::host_fail("Truncated sound-bank samples");
    cursor.offset += 8 + header_size + samples_size;
    return GvAudioBankResource{header, header_size, header + header_size + 4, samples_size};
}
