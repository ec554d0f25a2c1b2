// The built program end to end under the offscreen video driver: command-line refusals, a run
// that opens its window and is closed by the quit hook, and failures through host_fail. Output
// of both streams is captured from the start, so it arrives on the original standard output
// and in gv.log in the user folder (XDG_DATA_HOME points it into a scratch folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "host/command_line.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::make_tree;
using test_support::Program;
using test_support::run_gorvane;

TEST(Program, RefusedCommandLinesPrintTheirTextAndExit1)
{
    const std::string usage = gv::command_line_usage;
    const std::string combination = gv::command_line_combination;
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--bogus"}, usage},
        {{"--data"}, usage},
        {{"--language", "fr", "--skip-intro"}, usage},
        {{"a.cue", "b.ppf"}, usage},
        {{"--disc", "a.iso", "--data", "d"}, combination},
        {{"--extract-only"}, combination},
    };
    for (const auto& c : cases) {
        Program program = run_gorvane("refused", c.args);
        std::string line = c.args.front();
        EXPECT_EQ(program.result.status, 1) << line;
        EXPECT_EQ(program.result.out, c.text) << line;
        EXPECT_EQ(program.log, c.text) << line;
        EXPECT_EQ(program.result.err, "") << line;
    }
}

TEST(Program, RunsWithAGameFolderUntilTheWindowCloses)
{
    fs::path tree = make_tree(test_support::scratch_folder("program-tree-ja") / "ja", false);
    Program program = run_gorvane("run", {"--data", tree.string(), "--skip-intro"}, {{"GV_TEST_QUIT_AFTER_TICKS", "30"}});
    EXPECT_EQ(program.result.status, 0) << program.result.out << program.result.err;
    EXPECT_NE(program.log.find("Starting Gorvane (Japanese).\n"), std::string::npos) << program.log;
    EXPECT_EQ(program.result.out, program.log);
}

TEST(Program, LanguageComesFromTheFolderAndTheRequest)
{
    fs::path root = test_support::scratch_folder("program-tree-both");
    fs::path ja = make_tree(root / "ja", false);
    fs::path en = make_tree(root / "en", true);
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string started;
    } cases[] = {
        {{"--data", ja.string(), "--data-en", en.string()}, {}, "English v1.0"},
        {{"--data", ja.string(), "--data-en", en.string(), "--language", "ja"}, {}, "Japanese"},
        {{"--data", ja.string(), "--data-en", en.string()}, {{"GV_LANGUAGE", "ja"}}, "Japanese"},
        // The requested language is not set up: the other one is used.
        {{"--data", en.string(), "--language", "ja"}, {}, "English v1.0"},
    };
    for (const auto& c : cases) {
        auto env = c.env;
        env["GV_TEST_QUIT_AFTER_TICKS"] = "1";
        Program program = run_gorvane("language", c.args, env);
        EXPECT_EQ(program.result.status, 0) << program.log;
        EXPECT_NE(program.log.find("Starting Gorvane (" + c.started + ").\n"), std::string::npos) << program.log;
    }
}

TEST(Program, FirstRunTidiesTheDataFolderBesideTheProgram)
{
    // A copy of the program in its own folder, so the "data" folder beside it is a scratch one.
    fs::path app = test_support::scratch_folder("first-run-app") / "app";
    fs::create_directories(app);
    fs::copy_file(GV_BINARY_DIR "/gorvane", app / "gorvane");
    // The older layout: English game files directly in data, plus an interrupted copy.
    make_tree(app / "data", true);
    std::ofstream(app / "data" / "SYSTEM.CNF") << "boot";
    fs::create_directories(app / "data" / "ja.partial" / "GV");

    Program program = run_gorvane("first-run", {"--skip-intro"},
                                  {{"GV_TEST_QUIT_AFTER_TICKS", "1"}, {"GV_LANGUAGE", ""}}, app / "gorvane");
    const std::string& log = program.log;
    EXPECT_EQ(program.result.status, 0) << log << program.result.err;
    EXPECT_TRUE(fs::is_regular_file(app / "data" / "en" / "GAME.EXE"));
    EXPECT_TRUE(fs::is_regular_file(app / "data" / "en" / "SYSTEM.CNF"));
    EXPECT_FALSE(fs::exists(app / "data" / "GAME.EXE"));
    EXPECT_FALSE(fs::exists(app / "data" / "ja.partial"));
    EXPECT_FALSE(fs::exists(app / "data.moving"));
    EXPECT_NE(log.find("Starting Gorvane (English v1.0).\n"), std::string::npos) << log;
}

TEST(Program, FailuresEndWithStatus1AndTheirMessage)
{
    fs::path tree = make_tree(test_support::scratch_folder("program-tree-fail") / "ja", false);

    Program failed = run_gorvane("fail", {"--data", tree.string()}, {{"GV_TEST_FAIL", "Invalid map event placements."}});
    EXPECT_EQ(failed.result.status, 1);
    // The log holds everything from the first line: the overlay's, printed as the host starts.
    EXPECT_EQ(failed.log.find("[overlay] ready - press F1"), 0u) << failed.log;
    EXPECT_NE(failed.log.find("\nStarting Gorvane (Japanese).\n"), std::string::npos) << failed.log;
    EXPECT_TRUE(failed.log.ends_with("\nInvalid map event placements.\n")) << failed.log;
    EXPECT_EQ(failed.result.out, failed.log);

    Program saves = run_gorvane("saves", {"--data", tree.string(), "--saves", (tree / "no-such-folder").string()});
    EXPECT_EQ(saves.result.status, 1);
    EXPECT_NE(saves.log.find("Cannot initialize save storage. Check browser storage permissions or the selected "
                             "save directory.\n"),
              std::string::npos)
        << saves.log;

    Program missing = run_gorvane("missing", {"--data", (tree / "missing").string()});
    EXPECT_EQ(missing.result.status, 1);
    EXPECT_EQ(missing.log.find("Starting Gorvane"), std::string::npos) << missing.log;
}

} // namespace
