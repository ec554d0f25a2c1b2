// The game's resource files: the "GV/" prefix, loads into the arena, fatal failures and the
// item model index.
#include "game/resource_files.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <cstring>

using gv::FileResult;

namespace {

// Fixture that sets the tree as data root and puts a local arena into fresh allocation mode.
// TearDown also destroys the global `memory_arena`, which item model loads allocate from, and
// resets the module state that holds the item model index.
class ResourceFiles : public ::testing::Test {
protected:
    TempTree tree;
    GvMemoryArena arena{};

    void SetUp() override
    {
        ASSERT_TRUE(gv::data_files_set_root(tree.root.c_str()));
        memory_set_allocation_mode(arena, GvMemoryAllocationMode::fresh);
    }
    void TearDown() override
    {
        memory_destroy_arena(arena);
        memory_destroy_arena(memory_arena);
        resource_file_reset_module_state();
        gv::data_root.clear();
    }
};

// Names are opened under "GV/", and the prefixed name may be at most 127 characters. At 127 the
// open reaches the file system and reports not_found; at 128 it is refused as invalid_path. A name
// given without the prefix opens GV/COM/MIX.TIM.
TEST_F(ResourceFiles, PrefixedNameLongerThan127IsRefused)
{
    std::string fits(124, 'A'); // "GV/" + 124 = 127 characters
    std::string over(125, 'A');
    gv::DataFile file;
    EXPECT_EQ(resource_file_open(file, fits.c_str()), FileResult::not_found);
    EXPECT_EQ(resource_file_open(file, over.c_str()), FileResult::invalid_path);
    tree.put("GV/COM/MIX.TIM", {1, 2});
    EXPECT_EQ(resource_file_open(file, "COM/MIX.TIM"), FileResult::ok);
    EXPECT_EQ(file.size, 2u);
}

// A successful load returns 0 and takes exactly one arena block, placed at the start of the
// arena's buffer and holding the file's bytes.
TEST_F(ResourceFiles, TryLoadAllocatedTakesOneArenaBlock)
{
    tree.put("GV/COM/COM.DAT", pattern_bytes(100));
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(resource_file_try_load_allocated(arena, &data, "COM/COM.DAT", &size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(arena.count, 1u);
    EXPECT_EQ(data, arena.buffer);
    EXPECT_EQ(std::memcmp(data, pattern_bytes(100).data(), 100), 0);
}

// Every failure returns 1, prints the report and sets data to null and size to 0. The arena's top
// and count stay as they were before the call. An empty file and a directory both give io_failed;
// with 16 earlier allocations, the 32-byte load gives out of memory.
TEST_F(ResourceFiles, TryLoadAllocatedFailuresLeaveTheArenaAndReport)
{
    tree.put("GV/EMPTY", {});
    tree.put("GV/SOME", pattern_bytes(32));
    std::filesystem::create_directories(tree.root / "GV" / "DIR");

    struct Case {
        const char* name;
        int fill; // allocations made before the load
        const char* printed;
    };
    for (Case c : {Case{"NONE", 0, "Resource NONE: not found\n"}, Case{"EMPTY", 0, "Resource EMPTY: file I/O failed\n"},
                   Case{"DIR", 0, "Resource DIR: file I/O failed\n"},
                   Case{"SOME", 16, "Resource SOME: out of memory\n"}}) {
        // The arena is reset before each case, so `fill` alone sets the allocation count the case
        // compares against.
        memory_allocation_reset(arena);
        for (int i = 0; i < c.fill; ++i)
            ASSERT_NE(memory_allocate(arena, 1), nullptr);
        uint8_t* top = arena.top;
        // Data and size start non-null and non-zero so the checks prove that a failure writes
        // both.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        uint64_t size = 7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(resource_file_try_load_allocated(arena, &data, c.name, &size), 1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(arena.top, top) << c.name;
        EXPECT_EQ(arena.count, uint64_t(c.fill)) << c.name;
    }
}

// The required form prints the usual report, then "Cannot load required resource" with the
// GV-prefixed name, and exits with status 1. `resource_file_fail` performs that last step on its
// own.
TEST_F(ResourceFiles, RequiredLoadFailureEndsTheProgram)
{
    uint8_t* data = nullptr;
    EXPECT_EXIT(resource_file_load_allocated(arena, &data, "B1/MIXA.DAT", nullptr), testing::ExitedWithCode(1),
                "Resource B1/MIXA.DAT: not found\n(.|\n)*Cannot load required resource GV/B1/MIXA.DAT\\.");
    EXPECT_EXIT(resource_file_fail("COM/STAT.DAT"), testing::ExitedWithCode(1),
                "Cannot load required resource GV/COM/STAT\\.DAT\\.");
}

// Loading into a caller's buffer returns 0 and the byte count when it fits. One byte too little
// capacity returns 1, sets size to 0 and prints too_large.
TEST_F(ResourceFiles, LoadIntoACallersBuffer)
{
    tree.put("GV/B1/CHR1.MIM", pattern_bytes(64));
    std::vector<uint8_t> buffer(64);
    uint64_t size = 0;
    EXPECT_EQ(resource_file_load_into(buffer.data(), 64, "B1/CHR1.MIM", &size), 0);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(buffer, pattern_bytes(64));
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_file_load_into(buffer.data(), 63, "B1/CHR1.MIM", &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resource B1/CHR1.MIM: file exceeds destination capacity\n");
}

// The index has 80 entries in three folders: indexes 0–29 are ITEM1/I001–I030, 30–59 are
// ITEM2/I031–I060 and 60–79 are ITEM3/I061–I080. For example, index 30 is ITEM2/I031.TMD. Each
// path is filled in even when the file is missing, with size 0.
TEST_F(ResourceFiles, ItemModelIndex)
{
    tree.put("GV/ITEM1/I001.TMD", pattern_bytes(5));
    tree.put("GV/ITEM2/I031.TMD", pattern_bytes(6));
    tree.put("GV/ITEM3/I080.TMD", pattern_bytes(7));
    // A directory under a model's name fails the open with io_failed, the one report expected
    // below.
    std::filesystem::create_directories(tree.root / "GV" / "ITEM1" / "I002.TMD");

    testing::internal::CaptureStderr();
    resource_file_index_item_models();
    // Missing models are silent; a broken one is reported and left at size 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resource ITEM1/I002.TMD: file I/O failed\n");

    struct Case {
        int index;
        const char* path;
        uint64_t size;
    };
    for (Case c : {Case{0, "ITEM1/I001.TMD", 5}, Case{1, "ITEM1/I002.TMD", 0}, Case{29, "ITEM1/I030.TMD", 0},
                   Case{30, "ITEM2/I031.TMD", 6}, Case{59, "ITEM2/I060.TMD", 0}, Case{60, "ITEM3/I061.TMD", 0},
                   Case{79, "ITEM3/I080.TMD", 7}}) {
        EXPECT_STREQ(item_model_files[c.index].path, c.path);
        EXPECT_EQ(item_model_files[c.index].size, c.size) << c.index;
    }

    // Item model loads allocate from the global `memory_arena`, so it is put into fresh mode
    // first.
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
    uint8_t* data = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(resource_file_load_item_model(&data, 79, &size), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(std::memcmp(data, pattern_bytes(7).data(), 7), 0);
    testing::internal::CaptureStderr();
    // A broken entry (1), a missing one (2) and indexes outside 0–79 (-1, 80) each return 1 with
    // null data and size 0, and print nothing.
    for (int index : {1, 2, -1, 80}) {
        EXPECT_EQ(resource_file_load_item_model(&data, index, &size), 1) << index;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The reset empties every entry's path and size.
    resource_file_reset_module_state();
    for (const GvItemModelFile& entry : item_model_files) {
        EXPECT_EQ(entry.path[0], '\0');
        EXPECT_EQ(entry.size, 0u);
    }
}

} // namespace
