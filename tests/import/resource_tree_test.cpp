// Resource trees on disk: staged writes that never leave a half-written destination, reads
// against the table's sizes, and the disc layout record that stands in for unknown facts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "import/disc_layout.h"
#include "import/import_support.h"
#include "import/resource_tree.h"

using namespace import_test;

namespace {

TEST(ResourceTree, WritesEveryFileAndReadsTheTableBack)
{
    fs::path folder = scratch("tree-roundtrip") / "ja";
    ASSERT_TRUE(gv::resource_tree_write(synthetic().japanese, folder.string()));
    // Writing goes through a sibling ".partial" staging folder, which must be gone once the tree
    // is in place.
    EXPECT_FALSE(fs::exists(folder.string() + ".partial"));
    // Names that end in a dot are stored without it.
    EXPECT_TRUE(fs::is_regular_file(folder / "GV" / "B0" / "END"));
    EXPECT_TRUE(fs::is_regular_file(folder / "GV" / "MAP" / "M11"));
    EXPECT_FALSE(fs::exists(folder / "GV" / "MAP" / "M11."));
    // The tree holds one file per table row, 428 in the synthetic set.
    EXPECT_EQ(read_tree(folder).size(), 428u);
    // Files the table does not name are ignored.
    write_bytes(folder / "EXTRA.BIN", {1, 2});

    std::vector<gv::Asset> list;
    // Reading is driven by the table in the facts, not by the folder's listing, so EXTRA.BIN is
    // never read.
    ASSERT_TRUE(gv::resource_tree_read(folder.string(), list, synthetic().facts));
    ASSERT_EQ(list.size(), 428u);
    // The list comes back in table order, which is the order of the synthetic Japanese files.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_STREQ(list[i].name, synthetic().japanese[i].name);
        EXPECT_EQ(list[i].data, synthetic().japanese[i].data) << list[i].name;
    }
}

TEST(ResourceTree, ReadingStopsAtAMissingOrMisSizedFile)
{
    fs::path folder = scratch("tree-read") / "ja";
    ASSERT_TRUE(gv::resource_tree_write(synthetic().japanese, folder.string()));
    std::vector<gv::Asset> list;
    {
        // Grows the file by one byte, so its size no longer matches the table.
        std::ofstream grow(folder / "GV" / "COM" / "STAT.DAT", std::ios::binary | std::ios::app);
        grow.put('x');
    }
    EXPECT_FALSE(gv::resource_tree_read(folder.string(), list, synthetic().facts));
    EXPECT_FALSE(list.empty());  // files before the bad one stay
    // The mis-sized file itself is not appended.
    EXPECT_EQ(gv::assets_find(list, "GV/COM/STAT.DAT"), nullptr);

    // A missing file and a directory in the file's place both fail the read.
    fs::remove(folder / "GV" / "COM" / "STAT.DAT");
    list.clear();
    EXPECT_FALSE(gv::resource_tree_read(folder.string(), list, synthetic().facts));
    fs::create_directory(folder / "GV" / "COM" / "STAT.DAT");
    EXPECT_FALSE(gv::resource_tree_read(folder.string(), list, synthetic().facts));
}

TEST(ResourceTree, AnExistingDestinationIsLeftUntouched)
{
    fs::path root = scratch("tree-exists");
    fs::path folder = root / "ja";
    fs::create_directories(folder);
    // err collects the error text, so the exact message can be compared.
    Capture err(2);
    EXPECT_FALSE(gv::resource_tree_write(synthetic().japanese, folder.string()));
    EXPECT_EQ(err.text(), "Cannot write " + folder.string() + ": it already exists.\n");
    // The existing folder is neither written into nor removed.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(root / "ja.partial"));
    // A file in the way counts too.
    write_bytes(root / "file", {1});
    Capture err2(2);
    EXPECT_FALSE(gv::resource_tree_write(synthetic().japanese, (root / "file").string()));
    EXPECT_EQ(err2.text(), "Cannot write " + (root / "file").string() + ": it already exists.\n");
}

TEST(ResourceTree, AFailedWriteLeavesNoStagingFolder)
{
    fs::path root = scratch("tree-fail");
    // A staging folder left by an earlier attempt is cleared first.
    write_bytes(root / "en.partial" / "OLD", {1});
    std::vector<gv::Asset> list;
    gv::assets_append(list, "A", {1});
    gv::assets_append(list, "A.", {2});  // stored at the same path as "A"
    Capture err(2);
    // Both names map to the same stored path, so the second write fails and the whole write is
    // refused.
    EXPECT_FALSE(gv::resource_tree_write(list, (root / "en").string()));
    EXPECT_EQ(err.text(), "Cannot write the game files to " + (root / "en").string() + ".\n");
    // Neither the destination nor the staging folder remains, including the stale one that held
    // OLD.
    EXPECT_FALSE(fs::exists(root / "en"));
    EXPECT_FALSE(fs::exists(root / "en.partial"));

    // A name whose stored form would climb out of the tree is refused.
    std::vector<gv::Asset> climbing;
    // Dropping the trailing dot would store this as "GV/..", a path that climbs out of its folder.
    gv::assets_append(climbing, "GV/...", {1});
    Capture err2(2);
    EXPECT_FALSE(gv::resource_tree_write(climbing, (root / "ja").string()));
    // Nothing is created, neither the tree nor anything beside it.
    EXPECT_FALSE(fs::exists(root / "ja"));
    EXPECT_FALSE(fs::exists(root / "GV"));
    EXPECT_TRUE(gv::resource_stored_path("GV/...").empty());
    // Only one trailing dot is dropped.
    EXPECT_EQ(gv::resource_stored_path("GV/A.."), "GV/A.");
}

TEST(DiscLayoutRecord, FillsOnlyWhatTheFactsLack)
{
    gv::ReleaseFacts facts = synthetic().facts;
    // Unknown: COPY.TXT's sector and GAME.EXE's size. The record says otherwise for a known one.
    size_t copy = gv::release_layout_index("COPY.TXT");
    size_t exe = gv::release_layout_index("GAME.EXE");
    size_t stat = gv::release_layout_index("GV/COM/STAT.DAT");
    // A zero sector or size marks that value unknown in the facts.
    facts.files[copy].start_sector = 0;
    facts.files[exe].size = 0;
    // The record differs from the facts on values the facts already know: STAT.DAT at sector 999
    // and COPY.TXT with size 1. The checks below show the known facts win.
    gv::DiscLayout record = {
        {"COPY.TXT", 1234, 1}, {"GAME.EXE", 1, 100'000}, {"GV/COM/STAT.DAT", 999, 1}};
    gv::ReleaseRows rows;
    ASSERT_TRUE(gv::release_rows_resolve(facts, &record, rows));
    EXPECT_EQ(rows[copy].start_sector, 1234u);
    EXPECT_EQ(rows[copy].size, synthetic().facts.files[copy].size);
    EXPECT_EQ(rows[exe].size, 100'000u);
    EXPECT_EQ(rows[exe].start_sector, synthetic().facts.files[exe].start_sector);
    EXPECT_EQ(rows[stat].start_sector, synthetic().facts.files[stat].start_sector);
    // Without a record, the unknown values cannot be filled.
    EXPECT_FALSE(gv::release_rows_resolve(facts, nullptr, rows));
    // Removing COPY.TXT's entry leaves its sector unknown again.
    record.erase(record.begin());
    EXPECT_FALSE(gv::release_rows_resolve(facts, &record, rows));
}

TEST(DiscLayoutRecord, TextFormRoundTripsAndRefusesDamage)
{
    gv::DiscLayout layout = {{"GV/MAP/M11.", 4000, 12}, {"COPY.TXT", 37, 81}};
    // One header line, then one "sector size name" line per entry in list order, each ending in a
    // newline.
    std::string text = gv::disc_layout_text(layout);
    EXPECT_EQ(text, "gv-disc-layout 1\n4000 12 GV/MAP/M11.\n37 81 COPY.TXT\n");
    gv::DiscLayout parsed;
    ASSERT_TRUE(gv::disc_layout_parse(text, parsed));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].name, "GV/MAP/M11.");
    EXPECT_EQ(parsed[0].start_sector, 4000u);
    EXPECT_EQ(parsed[1].size, 81u);
    // Refused: empty text, another version, a last line without its newline, a missing field, a
    // lowercase name, an oversized size, a name given twice, a negative sector and a climbing
    // path.
    for (const char* bad : {"", "gv-disc-layout 2\n", "gv-disc-layout 1\n37 81 COPY.TXT", "gv-disc-layout 1\n37 COPY.TXT\n",
                            "gv-disc-layout 1\n37 81 copy.txt\n", "gv-disc-layout 1\n37 16777217 COPY.TXT\n",
                            "gv-disc-layout 1\n37 81 COPY.TXT\n38 81 COPY.TXT\n", "gv-disc-layout 1\n-1 81 COPY.TXT\n",
                            "gv-disc-layout 1\n37 81 ../X\n"})
        EXPECT_FALSE(gv::disc_layout_parse(bad, parsed)) << bad;
}

TEST(DiscLayoutRecord, TreesWithUnknownSizesUseTheirRecord)
{
    gv::ReleaseFacts facts = synthetic().facts;
    size_t copy = gv::release_layout_index("COPY.TXT");
    facts.files[copy].size = 0;
    // The record supplies COPY.TXT's true size, which the facts now lack.
    gv::DiscLayout record = {{"COPY.TXT", facts.files[copy].start_sector, synthetic().facts.files[copy].size}};
    fs::path root = scratch("tree-record");
    // Given a record, the write also stores it in the tree under disc_layout_file_name.
    ASSERT_TRUE(gv::resource_tree_write(synthetic().japanese, (root / "ja").string(), &record));
    EXPECT_TRUE(fs::is_regular_file(root / "ja" / gv::disc_layout_file_name));
    std::vector<gv::Asset> list;
    // The record inside the tree fills in the size the facts lack.
    EXPECT_TRUE(gv::resource_tree_read((root / "ja").string(), list, facts));

    // The record's size binds: one byte more fails. Without a record any size from 1 byte goes.
    std::ofstream(root / "ja" / "COPY.TXT", std::ios::binary | std::ios::app).put('x');
    list.clear();
    EXPECT_FALSE(gv::resource_tree_read((root / "ja").string(), list, facts));
    fs::remove(root / "ja" / gv::disc_layout_file_name);
    list.clear();
    EXPECT_TRUE(gv::resource_tree_read((root / "ja").string(), list, facts));
}

} // namespace
