// The built program on the demo dungeon: written into the user folder on first use, reused
// untouched on the next start, written again when damaged or stamped by another kit, played
// with its own saves folder; and the first-run box, whose buttons GV_TEST_FIRST_RUN presses,
// offering the demo and reporting a file chooser or a dialog that cannot open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    test_support::RunResult result;
    std::string log;
};

// Runs `binary` with its user folder in `home` (kept between runs), headless and unpaused.
Outcome run_in(const fs::path& home, const std::vector<std::string>& args, std::map<std::string, std::string> env,
           const fs::path& binary = GV_BINARY_DIR "/gorvane")
{
    env["XDG_DATA_HOME"] = home.string();
    env["SDL_VIDEO_DRIVER"] = "offscreen";
    env["SDL_AUDIO_DRIVER"] = "dummy";
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    env["GV_LANGUAGE"] = "";
    Outcome run;
    run.result = test_support::run_program(binary.string(), args, env, home.parent_path() / "run", 300);
    run.log = test_support::read_file(home / "Gorvane" / "GRVN00511" / "gv.log");
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file of a tree with its modification time in nanoseconds.
std::map<std::string, int64_t> file_times(const fs::path& tree)
{
    std::map<std::string, int64_t> times;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        struct stat status {};
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &status) == 0)
            times[fs::relative(entry.path(), tree).string()] =
                int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return times;
}

TEST(Demo, PlaysWithoutADiscAndKeepsItsTreesUntilTheyAreDamaged)
{
    fs::path home = test_support::scratch_folder("demo-home") / "user";
    fs::path user = home / "Gorvane" / "GRVN00511";
    fs::path demo = user / "demo";
    const std::map<std::string, std::string> env = {{"GV_TEST_TRACE", "8"}};

    // First start: both trees are written, floor 1 plays, with the demo's own saves folder.
    Outcome first = run_in(home, {"--demo", "--skip-intro"}, env);
    ASSERT_EQ(first.result.status, 0) << first.log << first.result.err;
    EXPECT_TRUE(contains(first.log, "Wrote the demo dungeon to " + demo.string() + "\n")) << first.log;
    EXPECT_TRUE(contains(first.log, "Starting Gorvane (English v1.0).\n")) << first.log;
    EXPECT_TRUE(contains(first.log, "[test] tick 7 floor 1 ")) << first.log;
    for (const char* language : {"ja", "en"}) {
        EXPECT_TRUE(fs::is_regular_file(demo / language / "GAME.EXE")) << language;
        EXPECT_TRUE(fs::is_regular_file(demo / language / "demo-stamp.txt")) << language;
        EXPECT_FALSE(fs::exists(demo / (std::string(language) + ".partial"))) << language;
    }
    EXPECT_TRUE(contains(first.log, "The demo's saves are kept in " + (demo / "saves").string() + "\n")) << first.log;
    EXPECT_TRUE(fs::is_directory(demo / "saves"));

    // Second start: the trees are reused as they are, in either language.
    const auto ja_times = file_times(demo / "ja");
    const auto en_times = file_times(demo / "en");
    Outcome second = run_in(home, {"--demo", "--skip-intro", "--language", "ja"}, env);
    ASSERT_EQ(second.result.status, 0) << second.log;
    EXPECT_TRUE(contains(second.log, "Playing the demo dungeon in " + demo.string() + "\n")) << second.log;
    EXPECT_TRUE(contains(second.log, "Starting Gorvane (Japanese).\n")) << second.log;
    EXPECT_EQ(file_times(demo / "ja"), ja_times);
    EXPECT_EQ(file_times(demo / "en"), en_times);

    // A tree with a file missing, and one stamped by another kit, are written again; neither is
    // an error.
    fs::remove(demo / "ja" / "GV" / "COM" / "MIX.TIM");
    {
        std::ifstream in(demo / "en" / "demo-stamp.txt");
        std::string header, rest;
        std::getline(in, header);
        std::getline(in, rest, '\0');
        std::ofstream(demo / "en" / "demo-stamp.txt") << "Gorvane demo dungeon, kit 0\n" << rest;
    }
    Outcome repaired = run_in(home, {"--demo", "--skip-intro"}, env);
    ASSERT_EQ(repaired.result.status, 0) << repaired.log;
    EXPECT_TRUE(contains(repaired.log, "Wrote the demo dungeon to " + demo.string() + "\n")) << repaired.log;
    EXPECT_TRUE(contains(repaired.log, "[test] tick 7 floor 1 ")) << repaired.log;
    EXPECT_TRUE(fs::is_regular_file(demo / "ja" / "GV" / "COM" / "MIX.TIM"));
    EXPECT_EQ(file_times(demo / "ja").size(), ja_times.size());
    EXPECT_NE(file_times(demo / "en"), en_times);

    // The save storage is the demo's: where its folder cannot be, the storage cannot start,
    // although the game's own user folder is there.
    fs::remove_all(demo / "saves");
    std::ofstream(demo / "saves") << "not a folder";
    Outcome no_saves = run_in(home, {"--demo", "--skip-intro"}, env);
    EXPECT_EQ(no_saves.result.status, 1);
    EXPECT_TRUE(contains(no_saves.log, "Cannot initialize save storage.")) << no_saves.log;
    EXPECT_TRUE(fs::is_directory(user));
}

TEST(FirstRun, TheBoxOffersTheDemoAndSaysWhyNoDialogCouldOpen)
{
    // A copy of the program in an empty folder: no game files and no disc image beside it.
    fs::path root = test_support::scratch_folder("first-run-box");
    fs::create_directories(root / "app");
    fs::copy_file(GV_BINARY_DIR "/gorvane", root / "app" / "gorvane");
    const fs::path app = root / "app" / "gorvane";
    const std::string go_on = "Start Gorvane with --disc IMAGE to copy the game files from your disc image, or with "
                              "--demo to play the demo dungeon.\n";
    const struct {
        const char* button; // GV_TEST_FIRST_RUN; empty: show the box, which cannot open without a display
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"demo", 0, {"Wrote the demo dungeon to ", "Starting Gorvane (English v1.0).\n"}},
        // There is no file-dialog service here: SDL's reason and the way on, not a silent exit.
        {"disc", 1, {"The file chooser could not be opened: File dialog driver unsupported", go_on}},
        {"", 1, {"Cannot show the first-run dialog: ", go_on}},
        {"quit", 1, {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        fs::path home = root / ("user" + std::to_string(index++)) / "user";
        Outcome run = run_in(home, {"--skip-intro"}, {{"GV_TEST_FIRST_RUN", c.button}, {"GV_TEST_TRACE", "2"}}, app);
        EXPECT_EQ(run.result.status, c.status) << run.log << run.result.err;
        for (const std::string& text : c.said)
            EXPECT_TRUE(contains(run.log, text)) << run.log;
        if (c.said.empty())
            EXPECT_EQ(run.log, "");
        EXPECT_FALSE(fs::exists(root / "app" / "data" / "ja"));
    }
}

} // namespace

namespace {

TEST(FirstRun, MessagesNameTheUserFolderInUse)
{
    // The boxes cannot open here, so their texts go to gv.log, where the test reads them: they
    // name SDL's preference path of this run, not a Windows folder.
    fs::path root = test_support::scratch_folder("first-run-messages");
    const struct {
        const char* name;
        bool japanese_beside; // game files already beside the program
        std::string dropped;
        int status;
        std::string said;
    } cases[] = {
        {"a patch that cannot be applied", true, "missing.ppf", 0, "That patch could not be applied. "},
        {"a disc that cannot be read", false, "missing.iso", 1,
         "That disc image could not be read as Gorvane (Japan, GRVN-00511)."},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = root / std::to_string(index++);
        fs::create_directories(folder / "app");
        fs::copy_file(GV_BINARY_DIR "/gorvane", folder / "app" / "gorvane");
        if (c.japanese_beside)
            test_support::make_tree(folder / "app" / "data" / "ja", false);
        fs::path home = folder / "user";
        Outcome run = run_in(home, {(folder / c.dropped).string(), "--skip-intro"},
                             {{"GV_TEST_QUIT_AFTER_TICKS", "1"}}, folder / "app" / "gorvane");
        EXPECT_EQ(run.result.status, c.status) << run.log;
        EXPECT_TRUE(contains(run.log, c.said)) << run.log;
        std::string place = "Details are in gv.log in " + (home / "Gorvane" / "GRVN00511").string() + ".";
        EXPECT_TRUE(contains(run.log, place)) << run.log;
        EXPECT_FALSE(contains(run.log, "%APPDATA%")) << run.log;
    }
}

} // namespace
