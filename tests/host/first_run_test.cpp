// First-run housekeeping on scratch folders: finding a disc image beside the program, moving
// the older one-language layout into its language folder, and clearing interrupted work.
#include <gtest/gtest.h>

#include <fstream>

#include "host/command_line.h"
#include "host/first_run.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;

// Parent folders are made first, so one call can place a file several levels deep; the default
// content "x" keeps every touched file non-empty.
void touch(const fs::path& path, const std::string& content = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Each layout holds exactly one cue sheet beside a .bin and an .iso, and it sits first, middle or
// last in name order.
TEST(FirstRun, ACueSheetWinsWhereverItIsListed)
{
    // Several name orders, so the directory's own listing order cannot decide the result.
    const char* const layouts[][3] = {
        {"a.bin", "b.iso", "c.cue"},
        {"c.bin", "b.cue", "a.iso"},
        {"z.CUE", "a.bin", "m.iso"},
    };
    // Each layout gets its own scratch folder, removed at the end of the pass, so files from one
    // layout never count in the next.
    for (const auto& names : layouts) {
        fs::path folder = test_support::scratch_folder("find-cue");
        for (const char* name : names)
            touch(folder / name);
        // A file with no image extension is passed over, even though it sorts among the images.
        touch(folder / "readme.txt");
        auto found = gv::first_run_find_disc(folder);
        ASSERT_TRUE(found.has_value());
        // The extension is lowered before comparing, so the third layout's "z.CUE" passes as
        // ".cue".
        EXPECT_EQ(gv::lower_extension(found->string()), ".cue") << found->string();
        fs::remove_all(folder);
    }
}

TEST(FirstRun, OtherImagesOnlyRegularFilesAndLinksToThem)
{
    fs::path folder = test_support::scratch_folder("find-other");
    // An empty folder and a folder that does not exist both give no result, not an error.
    EXPECT_FALSE(gv::first_run_find_disc(folder).has_value());
    EXPECT_FALSE(gv::first_run_find_disc(folder / "missing").has_value());

    fs::create_directories(folder / "folder.cue");     // a directory is not an image
    // The link's target is never created, so this name ends in .cue but leads to no file.
    fs::create_symlink(folder / "gone.cue", folder / "dangling.cue");
    touch(folder / "sub" / "deep.cue");                 // no recursion
    touch(folder / "notes.txt");
    // Not one of these four entries is taken as an image.
    EXPECT_FALSE(gv::first_run_find_disc(folder).has_value());

    touch(folder / "real" / "target.bin");
    // The target sits in a subfolder, where the search does not look, so the only way to find it
    // is through the link at the top.
    fs::create_symlink(folder / "real" / "target.bin", folder / "link.iso");
    auto found = gv::first_run_find_disc(folder);
    ASSERT_TRUE(found.has_value());
    // The result is the path of the link, not of the file it points to.
    EXPECT_EQ(found->filename(), "link.iso");
    fs::remove_all(folder);
}

TEST(FirstRun, OlderLayoutMovesIntoItsLanguageFolder)
{
    fs::path base = test_support::scratch_folder("older-layout");
    touch(base / "data" / "GAME.EXE", "exe");
    touch(base / "data" / "GV" / "COM" / "COM.DAT", "com");
    // On success every entry of data, nested ones included, ends up under data/ja.
    ASSERT_TRUE(gv::first_run_move_older_layout(base / "data", "ja"));
    EXPECT_EQ(test_support::read_file(base / "data" / "ja" / "GAME.EXE"), "exe");
    EXPECT_EQ(test_support::read_file(base / "data" / "ja" / "GV" / "COM" / "COM.DAT"), "com");
    EXPECT_FALSE(fs::exists(base / "data" / "GAME.EXE"));
    // data.moving is the intermediate name the move uses; it must be gone once the move succeeds.
    EXPECT_FALSE(fs::exists(base / "data.moving"));
    fs::remove_all(base);
}

TEST(FirstRun, AFailedMoveStopsAtTheFirstStepAndKeepsTheFiles)
{
    // data.moving already exists as a non-empty folder, so the first rename fails.
    fs::path base = test_support::scratch_folder("older-layout-blocked");
    touch(base / "data" / "GAME.EXE", "exe");
    touch(base / "data.moving" / "keep", "k");
    // The move reports false and leaves both folders as they were.
    EXPECT_FALSE(gv::first_run_move_older_layout(base / "data", "en"));
    EXPECT_EQ(test_support::read_file(base / "data" / "GAME.EXE"), "exe");
    EXPECT_EQ(test_support::read_file(base / "data.moving" / "keep"), "k");
    fs::remove_all(base);
}

TEST(FirstRun, WorkFoldersAreRemovedAndLanguageTreesKept)
{
    // data is one level below the scratch folder, so removing its parent at the end also removes
    // the scratch folder.
    fs::path data = test_support::scratch_folder("work-folders") / "data";
    // Each work folder holds a nested file, so removing it takes the whole tree, not just an empty
    // directory.
    for (const char* name : {"ja.partial", "en.partial", "ja.moving", "en.moving"})
        touch(data / name / "GV" / "file", "w");
    touch(data / "ja" / "GAME.EXE", "j");
    // This name only contains ".partial" partway through, so it is not a work folder and must
    // survive.
    touch(data / "en.partial.keep" / "x", "k");
    gv::first_run_remove_work_folders(data);
    for (const char* name : {"ja.partial", "en.partial", "ja.moving", "en.moving"})
        EXPECT_FALSE(fs::exists(data / name)) << name;
    EXPECT_TRUE(fs::exists(data / "ja" / "GAME.EXE"));
    EXPECT_TRUE(fs::exists(data / "en.partial.keep" / "x"));
    gv::first_run_remove_work_folders(data / "missing"); // nothing to remove is not an error
    fs::remove_all(data.parent_path());
}

} // namespace
