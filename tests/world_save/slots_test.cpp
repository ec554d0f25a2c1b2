// Save slots, the catalog and the quick save over a scratch save folder: what is written reads
// back into the live records, a slot changed after the catalog listed it is refused, and bad
// slot files are marked and named. No game files: the message pictures only report.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "game/item_stock.h"
#include "game/player.h"
#include "game/save_system.h"
#include "support/processes.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch save folder named after the test, starts save storage on it,
// clears the module state and applies a small live state that the save system accepts, so every
// test starts from the same records.
class SaveSlots : public testing::Test {
protected:
    void SetUp() override
    {
        // Using the test's own name keeps one test's slot files out of another test's folder.
        folder = test_support::scratch_folder("save-slots-" +
                                              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(gv::save_storage_start(folder.string().c_str()));
        // Clearing the module state empties the catalog, which the refused-slot test shows
        // `save_system_read_slot` consults before loading.
        save_system_reset_module_state();
        SavedGameState s;
        // Zeroing the whole record first leaves every field not set below at 0; weapon, magic and
        // all equipment slots get 255, and the invalid-state test shows that another equipment
        // value such as 55 makes the state unwritable.
        std::memset(&s, 0, sizeof s);
        s.player.max_hp = s.player.hp = 100;
        s.player.max_mp = s.player.mp = 20;
        s.player.floor = s.player.deepest_floor = 1;
        s.player.position = {31000, -5000, 5000, 0};
        s.player.cell_column = 15;
        s.player.cell_row = 2;
        s.player.selected_magic = 255;
        s.player.weapon_id = 255;
        std::memset(s.player.equipment, 255, sizeof s.player.equipment);
        save_state_apply(s);
    }
    void TearDown() override { gv::save_storage_shutdown(); }

    // Opens the file truncated in binary mode, so an empty string leaves an empty file rather than
    // no file.
    static void write_file(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder;
};

TEST_F(SaveSlots, AWrittenSlotLoadsBackOnceListed)
{
    player_state.gold = 150;
    player_state.experience = 1234;
    item_stock.counts[0][43] = 1;
    // Writing produces a file of exactly `kSaveFileBytes` bytes and a ".map" file beside it.
    ASSERT_EQ(save_system_write_slot(2), 1);
    EXPECT_TRUE(fs::exists(folder / "slot2.gvs"));
    EXPECT_EQ(fs::file_size(folder / "slot2.gvs"), kSaveFileBytes);
    EXPECT_TRUE(fs::exists(folder / "slot2.gvs.map"));

    // The three summaries stand for slots 1 to 3, so index 1 is slot 2 and index 0, never written
    // here, reads as empty.
    GvSaveSlotSummary slots[3];
    EXPECT_EQ(save_system_read_catalog(slots), 1);
    EXPECT_EQ(slots[0].status, save_slot_empty);
    EXPECT_EQ(slots[1].status, save_slot_valid);
    EXPECT_EQ(slots[1].experience, 1234);
    EXPECT_EQ(slots[1].floor, 1);
    EXPECT_EQ(slots[1].hp, 100);
    EXPECT_EQ(slots[1].max_mp, 20);

    // Gold and the item count are changed after the write, so the read is shown to replace them
    // with the saved 150 and 1.
    player_state.gold = 7;
    item_stock.counts[0][43] = 5;
    EXPECT_EQ(save_system_read_slot(2), 1);
    EXPECT_EQ(player_state.gold, 150u);
    EXPECT_EQ(item_stock.counts[0][43], 1);
}

TEST_F(SaveSlots, ASlotChangedAfterTheListingIsRefusedWithPicture103)
{
    player_state.gold = 150;
    ASSERT_EQ(save_system_write_slot(1), 1);
    GvSaveSlotSummary slots[3];
    // The listing records slot 1 as it was first written with 150 gold.
    save_system_read_catalog(slots);
    // Another game's save lands in slot 1 meanwhile.
    player_state.gold = 999;
    ASSERT_EQ(save_system_write_slot(3), 1);
    // The copy needs `overwrite_existing` because slot1.gvs already exists; afterwards slot 1
    // holds slot 3's content with 999 gold.
    fs::copy_file(folder / "slot3.gvs", folder / "slot1.gvs", fs::copy_options::overwrite_existing);
    player_state.gold = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_system_read_slot(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("TIM/M103."), std::string::npos);
    // A refused read leaves the live records alone, so gold stays 5.
    EXPECT_EQ(player_state.gold, 5u);
    // Never listed in this session: refused the same way.
    save_system_reset_module_state();
    // After the reset nothing is listed, so slot 3's intact file is refused in the same way.
    EXPECT_EQ(save_system_read_slot(3), 0);
    EXPECT_EQ(player_state.gold, 5u);
}

TEST_F(SaveSlots, SlotNumbersOutsideOneToThreeFail)
{
    // 0, 4 and 9 lie outside 1 to 3; both write and read fail with code 2 and report pictures M107
    // and M112.
    for (gv::SaveSlot slot : {0, 4, 9}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(save_system_write_slot(slot), 0);
        EXPECT_EQ(save_system_read_slot(slot), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Write save failed (2)"), std::string::npos) << err;
        EXPECT_NE(err.find("Read save failed (2)"), std::string::npos) << err;
        EXPECT_NE(err.find("TIM/M107."), std::string::npos) << err;
        EXPECT_NE(err.find("TIM/M112."), std::string::npos) << err;
    }
    // Slot 1 is in range, but nothing was written to it in this folder, so the read fails with
    // code 1 and picture M111 instead.
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_system_read_slot(1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Read save failed (1)"), std::string::npos) << err;
    EXPECT_NE(err.find("TIM/M111."), std::string::npos) << err;
}

TEST_F(SaveSlots, AnInvalidLiveStateIsNotWritten)
{
    ASSERT_EQ(save_system_write_slot(1), 1);
    // The snapshot shows that a refused write neither replaces nor truncates the earlier file.
    const std::string before = test_support::read_file(folder / "slot1.gvs");
    player_state.equipment[0] = 55;
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_system_write_slot(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Write save failed (2)"), std::string::npos);
    EXPECT_EQ(test_support::read_file(folder / "slot1.gvs"), before);
}

TEST_F(SaveSlots, TheCatalogMarksAndNamesBadSlotFiles)
{
    ASSERT_EQ(save_system_write_slot(1), 1);
    std::string good = test_support::read_file(folder / "slot1.gvs");
    struct Case {
        const char* name;
        std::function<void()> make;
        int32_t status;
        const char* log;
    };
    std::string flipped = good;
    // XOR with 4 flips one bit at offset 1000 and keeps the file size unchanged.
    flipped[1000] = char(flipped[1000] ^ 4);
    const Case cases[] = {
        {"flipped byte", [&] { write_file(folder / "slot2.gvs", flipped); }, save_slot_invalid,
         "Save slot 2 cannot be read (2)"},
        {"8963 bytes", [&] { write_file(folder / "slot2.gvs", good.substr(0, 8963)); }, save_slot_invalid,
         "Save slot 2 cannot be read (2)"},
        {"8965 bytes", [&] { write_file(folder / "slot2.gvs", good + "x"); }, save_slot_invalid,
         "Save slot 2 cannot be read (2)"},
        {"a directory", [&] { fs::create_directory(folder / "slot2.gvs"); }, save_slot_invalid,
         "Save slot 2 cannot be read (2)"},
        {"empty file", [&] { write_file(folder / "slot2.gvs", ""); }, save_slot_invalid,
         "Save slot 2 cannot be read (2)"},
    };
    for (const Case& c : cases) {
        // `remove_all` clears whatever the previous case left, whether a file or a directory, and
        // does nothing when the path is absent.
        fs::remove_all(folder / "slot2.gvs");
        c.make();
        GvSaveSlotSummary slots[3];
        testing::internal::CaptureStderr();
        save_system_read_catalog(slots);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(slots[1].status, c.status) << c.name;
        EXPECT_NE(err.find(c.log), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(slots[0].status, save_slot_valid) << c.name;
        EXPECT_EQ(slots[2].status, save_slot_empty) << c.name;
        // `save_catalog[1]` is slot 2; a bad file is never marked known, which is why the read
        // that follows is refused.
        EXPECT_EQ(save_catalog[1].known, 0) << c.name;
        EXPECT_EQ(save_system_read_slot(2), 0) << c.name;
    }
}

TEST_F(SaveSlots, QuickSaveAndLoad)
{
    // The quick save reports on stdout, while the slot functions report on stderr.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_system_quick_read());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[quicksave] no quick save yet (press F2)"),
              std::string::npos);

    player_state.gold = 40;
    ASSERT_TRUE(save_system_quick_write());
    // The first quick write keeps no backup; the second keeps the previous quick save as ".bak".
    EXPECT_FALSE(fs::exists(folder / "quicksave.gvs.bak"));
    player_state.gold = 41;
    ASSERT_TRUE(save_system_quick_write());
    EXPECT_TRUE(fs::exists(folder / "quicksave.gvs.bak"));
    player_state.gold = 1;
    ASSERT_TRUE(save_system_quick_read());
    EXPECT_EQ(player_state.gold, 41u);
    // The quick save keeps the catalog as it was.
    EXPECT_EQ(save_catalog[0].known, 0);

    std::string bytes = test_support::read_file(folder / "quicksave.gvs");
    // Flipping one bit at offset 300 is enough for the load to fail with code 2, leaving gold at
    // 2.
    bytes[300] = char(bytes[300] ^ 1);
    write_file(folder / "quicksave.gvs", bytes);
    player_state.gold = 2;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_system_quick_read());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[quicksave] load failed (2)"), std::string::npos);
    EXPECT_EQ(player_state.gold, 2u);

    // A maximum HP of 0 makes the live state invalid, so the quick write refuses it with code 2.
    player_state.max_hp = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_system_quick_write());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[quicksave] save failed (2)"), std::string::npos);
}

} // namespace
