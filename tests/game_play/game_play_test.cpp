// The program end to end on the kit's game files: a session starts on floor 1, draws it and
// walks it under scripted input. Positions come from the per-tick trace (GV_TEST_TRACE), pictures
// from the frame capture (GV_CAPTURE).
#include <gtest/gtest.h>

#include "support/kit_tree.h"
#include "support/program_run.h"
#include "support/tick_trace.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

using test_support::TracedTick;
using test_support::traced_ticks;

// Runs a session for `ticks` game updates with the given extra environment.
Program play(const std::string& name, int ticks, std::map<std::string, std::string> env)
{
    env["GV_TEST_TRACE"] = std::to_string(ticks);
    return run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
}

std::vector<uint8_t> capture(const std::string& name, int frame, std::map<std::string, std::string> env)
{
    fs::path bmp = test_support::scratch_folder("game-play-" + name) / "frame.bmp";
    env["GV_CAPTURE"] = bmp.string();
    env["GV_CAPTURE_FRAME"] = std::to_string(frame);
    Program program = run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
    EXPECT_EQ(program.result.status, 0) << program.log;
    std::string bytes = test_support::read_file(bmp);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool single_colour(const std::vector<uint8_t>& bmp)
{
    if (bmp.size() < 60)
        return true;
    for (size_t i = 57; i < bmp.size(); ++i)
        if (bmp[i] != bmp[54 + (i - 54) % 3])
            return false;
    return true;
}

TEST(GamePlay, StandingStillAndWalkingGiveDifferentPictures)
{
    // The arrival shimmer draws about fifty frames before the first update.
    const int frame = 50 + 30;
    std::vector<uint8_t> still = capture("still", frame, {});
    std::vector<uint8_t> walked = capture("walked", frame, {{"GV_TEST_INPUT", "0:up:1000"}});
    ASSERT_GT(still.size(), 54u);
    ASSERT_EQ(still.size(), walked.size());
    EXPECT_FALSE(single_colour(still));
    EXPECT_FALSE(single_colour(walked));
    EXPECT_NE(still, walked);
}

TEST(GamePlay, WalkingIntoAWallStopsAtTheWall)
{
    // From the entry cell (15, 2) facing south, the corridor leads into the shopkeepers' hall,
    // whose south wall lies beyond row 16 (someone standing in the hall pushes the player one
    // column aside on the way).
    Program program = play("wall", 160, {{"GV_TEST_INPUT", "0:up:100000"}, {"GV_TEST_RUN", "1"}});
    EXPECT_EQ(program.result.status, 0) << program.log;
    std::vector<TracedTick> ticks = traced_ticks(program.log);
    ASSERT_EQ(ticks.size(), 160u) << program.log;
    const TracedTick& first = ticks.front();
    const TracedTick& last = ticks.back();
    EXPECT_EQ(first.floor, 1);
    EXPECT_EQ(first.column, 15);
    EXPECT_EQ(first.row, 2);
    EXPECT_EQ(last.row, 16);
    EXPECT_LT(last.z, 17 * 2000);
    // Pressed against the wall the player no longer moves.
    const TracedTick& earlier = ticks[ticks.size() - 20];
    EXPECT_EQ(earlier.z, last.z);
    EXPECT_EQ(earlier.x, last.x);
}

TEST(GamePlay, ALanguageRequestSwitchesBetweenUpdates)
{
    fs::path root = test_support::scratch_folder("game-play-languages");
    fs::path ja = test_support::make_tree(root / "ja", false);
    fs::path en = test_support::make_tree(root / "en", true);
    Program program = run_gorvane("languages",
                                  {"--data", ja.string(), "--data-en", en.string(), "--language", "ja", "--skip-intro"},
                                  {{"GV_TEST_TRACE", "12"}, {"GV_TEST_LANGUAGE", "en@5"}});
    EXPECT_EQ(program.result.status, 0) << program.log;
    const size_t ready = program.log.find("Language ready. (Japanese)\n");
    const size_t changed = program.log.find("Language changed. (English v1.0)\n");
    EXPECT_NE(ready, std::string::npos) << program.log;
    ASSERT_NE(changed, std::string::npos) << program.log;
    EXPECT_LT(ready, changed);
    // The switch happens at the top of an update, and the session goes on.
    EXPECT_EQ(traced_ticks(program.log).size(), 12u) << program.log;
}

} // namespace
