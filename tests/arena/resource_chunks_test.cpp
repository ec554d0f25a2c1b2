// The chunk container: the walk, its fatal messages, table checks, the resident leading
// chunk, the sound-bank pair and the map grids. Fixtures are built byte by byte.
#include "game/map_grids.h"
#include "game/resource_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// A file image at a 16-byte-aligned address, as the arena places files.
struct File {
    // The 16-byte alignment makes a payload's address parity equal its offset parity, which the
    // 2-byte alignment checks in TableChecks rely on.
    alignas(16) uint8_t bytes[4096];
    // Serves as both the builders' write position and the file length handed to the cursor; tests
    // set it directly to cut a file short.
    uint64_t size = 0;

    File(std::initializer_list<uint8_t> list)
    {
        for (uint8_t b : list)
            bytes[size++] = b;
    }
    // Appends a 32-bit little-endian length word; for example, 703 gives the bytes BF 02 00 00.
    void length(uint32_t l)
    {
        for (int i = 0; i < 4; ++i)
            bytes[size++] = uint8_t(l >> (8 * i));
    }
    void fill(uint64_t n, uint8_t value)
    {
        std::memset(bytes + size, value, n);
        size += n;
    }
    // The cursor spans only the first size bytes, so anything at or past size counts as beyond the
    // end of the file.
    GvResourceChunkCursor cursor() const { return resource_chunks_begin(bytes, size); }
};

// Every fatal path checked here must exit with status 1 after printing the quoted message.
const testing::ExitedWithCode kFatal(1);

TEST(ResourceChunks, WalkFollowsTheLengthWords)
{
    // Three chunks: "abc", an empty one, then 2 bytes; then trailing bytes that are ignored.
    File file{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB};
    GvResourceChunkCursor cursor = file.cursor();
    GvResourceChunk first = resource_chunk_next(cursor);
    GvResourceChunk second = resource_chunk_next(cursor);
    GvResourceChunk third = resource_chunk_next(cursor);
    // Each payload starts 4 bytes after its length word: length words at 0, 7 and 11 put the data
    // at 4, 11 and 15, and the cursor stops at 17, the full file size.
    EXPECT_EQ(first.data, file.bytes + 4);
    EXPECT_EQ(first.size, 3u);
    EXPECT_EQ(second.data, file.bytes + 11);
    EXPECT_EQ(second.size, 0u);
    EXPECT_EQ(third.data, file.bytes + 15);
    EXPECT_EQ(third.size, 2u);
    EXPECT_EQ(cursor.offset, file.size);

    // Length words are little-endian.
    File wide{0x01, 0x01, 0, 0};
    // The word 01 01 00 00 gives 0x101 = 257 payload bytes; read big-endian, the same word would
    // ask for 0x01010000 bytes and fail.
    wide.fill(0x101, 7);
    GvResourceChunkCursor wide_cursor = wide.cursor();
    EXPECT_EQ(resource_chunk_next(wide_cursor).size, 0x101u);
}

TEST(ResourceChunks, TruncatedHeader)
{
    // The file ends 0 to 3 bytes into the second chunk's length word.
    for (uint64_t extra = 0; extra < 4; ++extra) {
        File file{1, 0, 0, 0, 'x', 5, 0, 0};
        // The first chunk takes 4 + 1 = 5 bytes, so sizes 5 to 8 leave 0 to 3 bytes of the second
        // length word.
        file.size = 5 + extra;
        GvResourceChunkCursor cursor = file.cursor();
        resource_chunk_next(cursor);
        EXPECT_EXIT(resource_chunk_next(cursor), kFatal, "^Truncated resource chunk header\n") << extra;
    }
    File empty{};
    GvResourceChunkCursor cursor = empty.cursor();
    EXPECT_EXIT(resource_chunk_next(cursor), kFatal, "^Truncated resource chunk header\n");
    // An offset past the end reports the same header truncation instead of reading outside the
    // file.
    cursor.offset = 100; // beyond the end
    EXPECT_EXIT(resource_chunk_next(cursor), kFatal, "^Truncated resource chunk header\n");
}

TEST(ResourceChunks, TruncatedPayload)
{
    struct Case {
        uint32_t length;
        uint64_t payload;
    };
    // In the last case, a length near 2^32 is also reported as a truncated payload.
    for (Case c : {Case{4, 3}, Case{1, 0}, Case{0xFFFFFFFFu, 8}}) {
        File file{};
        file.length(c.length);
        file.fill(c.payload, 1);
        GvResourceChunkCursor cursor = file.cursor();
        EXPECT_EXIT(resource_chunk_next(cursor), kFatal, "^Truncated resource chunk payload\n") << c.length;
    }
    // A payload that ends exactly at the file end is accepted.
    File exact{};
    exact.length(4);
    exact.fill(4, 1);
    GvResourceChunkCursor cursor = exact.cursor();
    EXPECT_EQ(resource_chunk_next(cursor).size, 4u);
}

TEST(ResourceChunks, TableChecks)
{
    File file{};
    file.length(703);
    file.fill(703, 0);
    file.length(704); // at offset 707: odd
    file.fill(704, 0);
    GvResourceChunkCursor cursor = file.cursor();
    // The shorter chunk sits at offset 4, and the odd chunk at 711, which is its length word at
    // 707 plus 4.
    GvResourceChunk shorter = resource_chunk_next(cursor);
    GvResourceChunk odd = resource_chunk_next(cursor);

    EXPECT_EXIT(resource_chunk_require_table(shorter, 704, 2, "resource record"), kFatal,
                "^Truncated resource record: need 704 bytes, have 703\\.\n");
    // The odd chunk has enough bytes, so only its odd address fails the 2-byte requirement.
    EXPECT_EXIT(resource_chunk_require_table(odd, 704, 2, "resource record"), kFatal,
                "^Unaligned resource record: requires 2-byte alignment\\.\n");
    resource_chunk_require_table(odd, 704, 1, "actor definitions"); // byte tables pass anywhere
    // This chunk has the same even address with size 703. Alignment is judged by the address, not
    // the size, and a size equal to the need passes.
    GvResourceChunk even{shorter.data, 703};
    resource_chunk_require_table(even, 703, 2, "resource record");

    // Unlike the table check, this form prints the given message as it stands, with no byte
    // counts.
    EXPECT_EXIT(resource_chunk_require(shorter, 3264, "Truncated cell windows"), kFatal, "^Truncated cell windows\n");
    resource_chunk_require(shorter, 703, "Truncated cell windows");
}

TEST(ResourceChunks, SomeTablesCountTheBytesToTheFileEnd)
{
    // An armor table whose own length is short but whose bytes run on to the end of the file.
    File file{};
    file.length(2);
    file.fill(2, 0);
    // The armor chunk claims 100 bytes, but 1174 bytes follow its length word and run to the end
    // of the file.
    file.length(100);
    file.fill(1174, 0);
    GvResourceChunkCursor cursor = file.cursor();
    resource_chunk_next(cursor);
    GvResourceChunk armor = resource_chunk_next(cursor);
    // The result keeps the chunk's start and measures to the file end: size 1184 minus data offset
    // 10 gives 1174.
    GvResourceChunk to_end = resource_chunk_to_file_end(cursor, armor);
    EXPECT_EQ(to_end.data, armor.data);
    EXPECT_EQ(to_end.size, 1174u);
    EXPECT_EXIT(resource_chunk_require_table(to_end, 1176, 2, "COM/COM.DAT armor table"), kFatal,
                "^Truncated COM/COM.DAT armor table: need 1176 bytes, have 1174\\.\n");
}

TEST(ResourceChunks, KeepResidentStartsTheNextBlockAfterTheFirstChunk)
{
    GvMemoryArena arena{};
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::fresh);
    memory_allocate(arena, 48); // something allocated before the file
    uint8_t* file = memory_allocate(arena, 64);
    const uint8_t image[] = {21, 0, 0, 0}; // first chunk: 21 bytes, more chunks follow
    std::memcpy(file, image, sizeof image);
    GvResourceChunkCursor cursor = resource_chunks_begin(file, 64);
    GvResourceChunk first = resource_chunk_next(cursor);
    // The file block is released before keep_resident runs; the test expects keep_resident to move
    // top back inside that block, just past the first chunk.
    memory_release_last(arena);

    resource_chunk_keep_resident(arena, first);
    // The 4-byte length word plus 21 payload bytes end at file + 25, and top lands 16 bytes beyond
    // that, at file + 41.
    EXPECT_EQ(arena.top, file + 4 + 21 + 16);
    EXPECT_EQ(memory_allocate(arena, 1), file + 48); // 41 rounded up to 16
    memory_destroy_arena(arena);
}

TEST(ResourceChunks, SoundBankResource)
{
    File file{};
    file.length(3);
    file.fill(3, 0x11);
    file.length(5);
    file.fill(5, 0x22);
    file.length(0); // the next chunk
    GvResourceChunkCursor cursor = file.cursor();
    GvAudioBankResource bank = audio_bank_resource(cursor);
    EXPECT_EQ(bank.header, file.bytes + 4);
    EXPECT_EQ(bank.header_size, 3u);
    EXPECT_EQ(bank.samples, file.bytes + 11);
    EXPECT_EQ(bank.samples_size, 5u);
    // Exactly two chunks are consumed, 4 + 3 + 4 + 5 = 16 bytes, which leaves the cursor on the
    // next length word.
    EXPECT_EQ(cursor.offset, 16u);
    EXPECT_EQ(resource_chunk_next(cursor).size, 0u);

    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Fewer than 4 bytes in all give the resource message. A cut inside the samples chunk's length
    // word, as in the fourth case, is reported as a header truncation.
    const Case cases[] = {
        {{}, "^Truncated sound-bank resource\n"},
        {{1, 0, 0}, "^Truncated sound-bank resource\n"},
        {{4, 0, 0, 0, 1, 2, 3}, "^Truncated sound-bank header\n"},          // header past the end
        {{1, 0, 0, 0, 9, 0, 0, 0}, "^Truncated sound-bank header\n"},       // 3 bytes after it
        {{1, 0, 0, 0, 9, 2, 0, 0, 0, 7}, "^Truncated sound-bank samples\n"}, // samples past the end
    };
    for (const Case& c : cases) {
        File f{};
        // Skipping memcpy for an empty vector avoids passing its data() pointer, which may be
        // null.
        if (!c.bytes.empty())
            std::memcpy(f.bytes, c.bytes.data(), c.bytes.size());
        f.size = c.bytes.size();
        GvResourceChunkCursor at = f.cursor();
        EXPECT_EXIT(audio_bank_resource(at), kFatal, c.message) << c.bytes.size();
    }
}

TEST(MapGrids, FiveGridsInFileOrder)
{
    std::vector<uint8_t> chunk_bytes(50000);
    for (size_t i = 0; i < chunk_bytes.size(); ++i)
        chunk_bytes[i] = uint8_t(i / 10000 * 40 + i % 37);
    static GvMapAttributeGrid attributes;
    static GvMapGrid heights;
    static GvMapOrientationGrid orientations;
    static GvMapGrid flags;
    static GvMapCollisionGrid collision;
    map_grids_load(GvResourceChunk{chunk_bytes.data(), 50000}, attributes, heights, orientations, flags, collision);

    // Each grid is viewed as rows of 100 bytes, so 100 rows make 10000 bytes and five grids fill
    // the 50000-byte chunk.
    const uint8_t (*grids[])[100] = {attributes, heights, orientations, flags, collision};
    for (int g = 0; g < 5; ++g) {
        // Row 99, column 3 of grid g sits at byte g * 10000 + 99 * 100 + 3.
        size_t at = size_t(g) * 10000 + 9903;
        EXPECT_EQ(grids[g][99][3], chunk_bytes[at]) << g;
        EXPECT_EQ(std::memcmp(grids[g], chunk_bytes.data() + g * 10000, 10000), 0) << g;
    }
    // A chunk one byte short of 5 × 10000 is fatal.
    EXPECT_EXIT(map_grids_load(GvResourceChunk{chunk_bytes.data(), 49999}, attributes, heights, orientations, flags,
                               collision),
                kFatal, "^Truncated map grids\n");
}

} // namespace
