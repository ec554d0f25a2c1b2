// The opening, the heads-up display and notifications from the player's side: the program on
// the kit's game files under scripted input, read through the cutscene trace lines, the
// per-tick trace and frame captures.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/frame_capture.h"
#include "support/kit_save.h"
#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Capture;
using test_support::Program;
using test_support::run_length;
using test_support::program_kit_tree;

// Runs that wait out the opening take the game clock's half minute and more on a busy machine.
constexpr unsigned kLongRunSeconds = 300;

Program run_gorvane(const std::string& name, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {})
{
    return test_support::run_gorvane(name, args, std::move(env), GV_BINARY_DIR "/gorvane",
                                     test_support::console_look_settings, kLongRunSeconds);
}

// A copy of the kit tree with one B0 file removed or cut to `keep` bytes.
fs::path tree_with_damaged(const std::string& file, long keep)
{
    fs::path tree = test_support::make_tree(test_support::scratch_folder("opening-damaged-" + file) / "ja", false);
    fs::path path = tree / "GV" / "B0" / file;
    if (keep < 0)
        fs::remove(path);
    else
        fs::resize_file(path, uintmax_t(keep));
    return tree;
}

std::vector<std::string> scenes_of(const std::string& out)
{
    std::vector<std::string> scenes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int cutscene = 0;
        char name[32] = {};
        if (std::sscanf(line.c_str(), "[test] cutscene %d scene %31s", &cutscene, name) == 2)
            scenes.push_back(std::to_string(cutscene) + " " + name);
    }
    return scenes;
}

struct Tick {
    int floor = 0, column = 0, row = 0;
};

std::vector<Tick> ticks_of(const std::string& out)
{
    std::vector<Tick> ticks;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        Tick t;
        unsigned tick = 0, variant = 0;
        if (std::sscanf(line.c_str(), "[test] tick %u floor %d variant %u cell %d,%d", &tick, &t.floor, &variant,
                        &t.column, &t.row)
            == 5)
            ticks.push_back(t);
    }
    return ticks;
}

Capture capture(const std::string& name, const std::vector<std::string>& args,
                std::map<std::string, std::string> env, int frame)
{
    fs::path bmp = test_support::scratch_folder("opening-capture-" + name) / "frame.bmp";
    env["GV_CAPTURE"] = bmp.string();
    env["GV_CAPTURE_FRAME"] = std::to_string(frame);
    std::vector<std::string> all = {"--data", program_kit_tree().string()};
    all.insert(all.end(), args.begin(), args.end());
    Program p = run_gorvane("capture-" + name, all, env);
    EXPECT_EQ(p.result.status, 0) << name << "\n" << p.result.err;
    return test_support::capture_read(bmp);
}

TEST(OpeningProgram, LeftAloneTheOpeningLoopsAndATitleLoadWithoutQuickSaveIsRefused)
{
    // Half a minute of the game clock with no button: the fly-through, then the title; the
    // title load finds no quick save, says so, and the opening goes on; no game update at all.
    // The clock runs unpaced, so a slow machine still sees the whole half minute.
    Program p = run_gorvane("left-alone", {"--data", program_kit_tree().string()},
                            {{"GV_TEST_TRACE", "0"},
                             {"GV_TEST_QUIT_AFTER_TICKS", "1800"},
                             {"GV_TEST_TITLE_LOAD", "1"},
                             {"GV_TEST_FREE_RUN", "1"}});
    EXPECT_EQ(p.result.status, 0) << p.result.err;
    std::vector<std::string> scenes = scenes_of(p.result.out);
    ASSERT_GE(scenes.size(), 2u) << p.result.out;
    EXPECT_EQ(scenes[0], "0 flythrough");
    EXPECT_EQ(scenes[1], "0 title");
    for (const std::string& s : scenes)
        EXPECT_TRUE(s == "0 flythrough" || s == "0 title") << s;
    EXPECT_TRUE(ticks_of(p.result.out).empty()) << p.result.out;
    EXPECT_NE(p.result.out.find("No quick save to load"), std::string::npos) << p.result.out;
}

TEST(OpeningProgram, ButtonsLeadThroughTitleAndPrologueOrSkipToTheGame)
{
    struct Case {
        const char* name;
        const char* input;
        std::vector<std::string> scenes;
    } cases[] = {
        {"confirm-held", "0:confirm:100000", {"0 flythrough", "0 title", "0 prologue"}},
        {"select", "5:inventory:3", {"0 flythrough", "0 skip"}},
    };
    for (const Case& c : cases) {
        Program p = run_gorvane(c.name, {"--data", program_kit_tree().string()},
                                {{"GV_TEST_TRACE", "3"}, {"GV_TEST_INPUT", c.input}});
        EXPECT_EQ(p.result.status, 0) << c.name << "\n" << p.result.err;
        EXPECT_EQ(scenes_of(p.result.out), c.scenes) << c.name << "\n" << p.result.out;
        std::vector<Tick> ticks = ticks_of(p.result.out);
        ASSERT_EQ(ticks.size(), 3u) << c.name << "\n" << p.result.out;
        EXPECT_EQ(ticks[0].floor, 1) << c.name;
        EXPECT_EQ(ticks[0].column, 15) << c.name << ": floor 1's entry";
        EXPECT_EQ(ticks[0].row, 2) << c.name;
    }
}

TEST(OpeningProgram, TheTitleShowsTheKitsTitlePicture)
{
    // Frame 900 falls in the title's wait, well after the fly-through.
    Capture c = capture("title", {}, {{"GV_TEST_TRACE", "0"}}, 900);
    ASSERT_TRUE(c.valid());
    // The kit's title: a blue gradient (rgb555 of 10 + y/6, 12 + y/5, 40 + y/3) with the name in gold.
    for (int y : {10, 200}) {
        const std::array<int, 3> px = c.at(5, y);
        const int expected_b = ((40 + y / 3) >> 3) << 3;
        EXPECT_NEAR(px[2], expected_b, 16) << "blue at line " << y;
        EXPECT_LT(px[0], px[2]) << "line " << y;
    }
    int gold = 0;
    for (int x = 20; x < 300; ++x)
        for (int y = 70; y < 110; ++y) {
            const std::array<int, 3> px = c.at(x, y);
            if (px[0] > 150 && px[0] > px[2] + 60)
                ++gold;
        }
    EXPECT_GT(gold, 200) << "the title's name";
}

TEST(OpeningProgram, AMissingOrTruncatedOpeningFileStopsTheProgram)
{
    struct Case {
        const char* file;
        long keep;
        const char* message;
    } cases[] = {
        {"MIXA0", -1, "Cannot load required resource GV/B0/MIXA0."},
        {"MIXB0", 100, "Truncated resource chunk payload"},
        {"MIXA0", 2, "Truncated sound-bank resource"},
        {"MIXB0", 2, "Truncated resource chunk header"},
        {"RTBL", -1, "Cannot load required resource GV/B0/RTBL."},
    };
    for (const Case& c : cases) {
        fs::path tree = tree_with_damaged(c.file, c.keep);
        Program p = run_gorvane(std::string("damaged-") + c.file, {"--data", tree.string()}, {{"GV_TEST_TRACE", "3"}});
        EXPECT_EQ(p.result.status, 1) << c.file;
        const std::string said = p.result.err + p.result.out + p.log;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.file << "\n" << said;
    }
    // Skipping the intro, the logo is needed only by the completion fade: the game starts.
    fs::path tree = tree_with_damaged("L0", -1);
    Program p = run_gorvane("no-logo", {"--data", tree.string(), "--skip-intro"}, {{"GV_TEST_TRACE", "3"}});
    EXPECT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(ticks_of(p.result.out).size(), 3u);
}

// Pixels of a message line's navy fill (the label of the counted message included) at y 184..199.
int label_pixels(const Capture& c)
{
    int n = 0;
    for (int x = 100; x < 220; ++x)
        for (int y = 185; y < 198; ++y) {
            const std::array<int, 3> px = c.at(x, y);
            if (px[2] > 60 && px[2] >= px[0] + 40 && px[1] < 50) // the kit's navy line
                ++n;
        }
    return n;
}

// White digit pixels left of the counted message's label: only the counted message has them.
int digit_pixels(const Capture& c)
{
    int n = 0;
    for (int x = 80; x < 108; ++x)
        for (int y = 186; y < 198; ++y) {
            const std::array<int, 3> px = c.at(x, y);
            if (px[0] > 200 && px[1] > 200 && px[2] > 200)
                ++n;
        }
    return n;
}

TEST(HudProgram, GaugesChargeCompassAndACountedNotification)
{
    // Captured frames follow the game's updates only loosely (frames drawn between updates
    // depend on the machine's pace), so the counted message is posted every 15 updates from
    // update 20 to 125: one is on display from update 20 to about 170, which frame 100 falls
    // in at any pace; by frame 600 the last has flipped away.
    const std::map<std::string, std::string> env = {
        {"GV_TEST_NOTIFY", "19:25@20,19:25@35,19:25@50,19:25@65,19:25@80,19:25@95,19:25@110,19:25@125"}};
    Capture start = capture("hud-start", {"--skip-intro"}, env, 50);
    Capture early = capture("hud-early", {"--skip-intro"}, env, 100);
    Capture late = capture("hud-late", {"--skip-intro"}, env, 600);
    std::map<std::string, std::string> spin = env;
    spin["GV_TEST_SPIN"] = "200";
    Capture spun = capture("hud-spin", {"--skip-intro"}, spin, 100);
    ASSERT_TRUE(start.valid() && early.valid() && late.valid() && spun.valid());

    // HP and MP full: fills 50 game pixels wide in the kit's gauge red, starting at x 31.
    const std::array<int, 3> red = {148, 33, 24};
    EXPECT_EQ(run_length(early, 31, 23, red), 50) << "HP";
    EXPECT_EQ(run_length(early, 31, 37, red), 50) << "MP";
    // The attack charge fills over time.
    const std::array<int, 3> charge = late.at(130, 23);
    EXPECT_GT(charge[2], charge[0] + 60) << "the charge fill is blue";
    EXPECT_EQ(run_length(late, 129, 23, charge), 50) << "charged";
    EXPECT_LT(run_length(start, 129, 23, charge), 50) << "charging";

    // The counted message: the label's fill and the digits 2 and 5 left of it.
    EXPECT_GT(label_pixels(early), 500) << "label shown";
    EXPECT_GT(digit_pixels(early), 10) << "digits shown";
    EXPECT_EQ(label_pixels(late), 0) << "flipped away";
    EXPECT_EQ(digit_pixels(late), 0) << "flipped away";

    // The compass turns with the view: its dial area differs once the view has spun.
    int changed = 0;
    for (int x = 270; x < 302; ++x)
        for (int y = 19; y < 50; ++y)
            if (!test_support::colour_near(early.at(x, y), spun.at(x, y), 30))
                ++changed;
    EXPECT_GT(changed, 10) << "compass turned";
}

} // namespace

namespace {

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

TEST(OpeningProgram, AWonGameLoadedAtTheTitleEndsInTheCredits)
{
    // A kit save of a won game (floor 5's flag byte 3 set) one cell south of floor 1's entry,
    // facing it: loaded as the quick save at the title, one step north is the final warp.
    const fs::path saves = test_support::scratch_folder("opening-won-game");
    ASSERT_EQ(test_support::kit_save_write(saves / "quicksave.gvs",
                                           "--floor 1 --cell 15,3 --yaw 2048 --flags 5,0,0,0,1,0,0,0,0,0,0"),
              "");
    Program p = run_gorvane("won-game", {"--data", program_kit_tree().string(), "--saves", saves.string()},
                            {{"GV_TEST_TRACE", "1000"},
                             {"GV_TEST_TITLE_LOAD", "1"},
                             {"GV_TEST_ACTIONS", "0:up:100000"},
                             {"GV_TEST_FREE_RUN", "1"},
                             {"GV_TEST_QUIT_AFTER_TICKS", "12000"}});
    EXPECT_EQ(p.result.status, 0) << p.result.err;
    const std::vector<std::string> expected = {"0 flythrough", "0 skip", "1 ending", "1 credits"};
    EXPECT_EQ(scenes_of(p.result.out), expected) << p.result.out;
    // The game ran from the saved cell until the step onto the entry.
    const std::vector<Tick> ticks = ticks_of(p.result.out);
    ASSERT_FALSE(ticks.empty()) << p.result.out;
    EXPECT_EQ(ticks.front().floor, 1);
    EXPECT_EQ(ticks.front().column, 15);
    EXPECT_EQ(ticks.front().row, 3);
    EXPECT_EQ(ticks.back().row, 2);
    EXPECT_LT(ticks.size(), 200u) << "the final warp ends the game";
    EXPECT_EQ(occurrences(p.result.out, "Language ready."), 1u) << p.result.out;
}

} // namespace

namespace {

// Every message is posted at update 20 unless said otherwise; a message stays about 20 updates,
// and frame F of these runs shows update F - 52 or so.
std::string posted(const std::string& entry, int times, int update = 20)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += (text.empty() ? "" : ",") + entry + "@" + std::to_string(update);
    return text;
}

TEST(HudProgram, TheNotificationQueueInCaptures)
{
    struct Case {
        const char* name;
        std::string notify;
        int frame;
        bool counted_shown;
    } cases[] = {
        // Four equal lines show once, from update 20 to about 40; four counted messages show
        // one after another until about update 100. Frame 122 falls at update 70.
        {"equal-lines", posted("5", 4), 122, false},
        {"counted", posted("19:7", 4), 122, true},
        // Nine waiting messages: the ninth is dropped, so once the eighth has flipped away
        // (about update 180) nothing follows; a ninth posted when a slot is free does show.
        {"ninth-dropped", posted("19:7", 9), 236, false},
        {"ninth-later", posted("19:7", 8) + "," + posted("19:9", 1, 150), 236, true},
    };
    for (const Case& c : cases) {
        Capture frame = capture("notify-" + std::string(c.name), {"--skip-intro"}, {{"GV_TEST_NOTIFY", c.notify}}, c.frame);
        ASSERT_TRUE(frame.valid()) << c.name;
        if (c.counted_shown) {
            EXPECT_GT(label_pixels(frame), 500) << c.name;
            EXPECT_GT(digit_pixels(frame), 10) << c.name;
        } else {
            EXPECT_EQ(label_pixels(frame), 0) << c.name;
            EXPECT_EQ(digit_pixels(frame), 0) << c.name;
        }
    }
}

} // namespace
