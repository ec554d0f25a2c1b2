// The settings and the overlay end to end on the kit's game files: the Settings window in a
// captured frame, Classic mode's look, a rebound key, a broken settings file and the Language
// page's patch task, each through the program's own hooks (GV_TEST_SETTINGS, GV_TEST_KEYS,
// GV_TEST_LANGUAGE_TASK, GV_TEST_TRACE, GV_CAPTURE).
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>

#include "import/kit_cache.h"
#include "support/kit_tree.h"
#include "support/program_run.h"
#include "support/tick_trace.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

fs::path user_folder(const Program& program)
{
    return program.scratch / "user" / "Gorvane" / "GRVN00511";
}

// Rows of z positions from the per-update trace.
std::vector<int> traced_z(const std::string& log)
{
    std::vector<int> z;
    for (const test_support::TracedTick& t : test_support::traced_ticks(log))
        z.push_back(t.z);
    return z;
}

struct Capture {
    Program program;
    std::string bmp;
};

Capture capture(const std::string& name, int frame, const char* settings, std::map<std::string, std::string> env = {})
{
    fs::path bmp = test_support::scratch_folder("overlay-capture-" + name) / "frame.bmp";
    env["GV_CAPTURE"] = bmp.string();
    env["GV_CAPTURE_FRAME"] = std::to_string(frame);
    Capture c;
    c.program = run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env,
                            GV_BINARY_DIR "/gorvane", settings);
    EXPECT_EQ(c.program.result.status, 0) << c.program.log << c.program.result.err;
    c.bmp = test_support::read_file(bmp);
    return c;
}

// The top band of a bottom-up 24-bit BMP, `rows` high.
std::string top_rows(const std::string& bmp, int width, int height, int rows)
{
    size_t stride = size_t(width) * 3;
    if (bmp.size() < 54 + stride * size_t(height))
        return {};
    return bmp.substr(54 + stride * size_t(height - rows), stride * size_t(rows));
}

TEST(OverlayPlay, TheSettingsHookShowsTheOverlayInTheCapture)
{
    Capture plain = capture("plain", 20, test_support::console_look_settings);
    Capture shown = capture("shown", 20, test_support::console_look_settings, {{"GV_TEST_SETTINGS", "Display"}});
    ASSERT_EQ(plain.bmp.size(), shown.bmp.size());
    ASSERT_FALSE(plain.bmp.empty());
    // The menu bar covers the top of the window; the game picture there is black bars or sky.
    EXPECT_NE(top_rows(plain.bmp, 960, 720, 16), top_rows(shown.bmp, 960, 720, 16));
    EXPECT_NE(shown.program.log.find("[overlay] ready - press F1"), std::string::npos) << shown.program.log;
}

TEST(OverlayPlay, ClassicModeDrawsTheConsoleLookAndAFreshUserTheRaisedOne)
{
    Capture console = capture("console-look", 60, test_support::console_look_settings);
    // The user's raised choices are kept, but Classic mode draws over them.
    Capture classic = capture("classic", 60, R"({"gameplay":{"classic_mode":true},"display":{"frame_rate":144,
                                                "aspect":"16:9","antialiasing":3}})");
    Capture fresh = capture("fresh", 60, nullptr);
    ASSERT_FALSE(console.bmp.empty());
    EXPECT_TRUE(console.bmp == classic.bmp) << "Classic mode draws exactly the console look";
    EXPECT_FALSE(console.bmp == fresh.bmp) << "a fresh user gets the raised look";
    EXPECT_NE(fresh.program.log.find("[display] render target 960x720 (320 columns, 3x)"), std::string::npos)
        << fresh.program.log;
    // Classic mode left the user's own values in the file.
    cJSON* saved = cJSON_Parse(test_support::read_file(user_folder(classic.program) / "settings.json").c_str());
    ASSERT_NE(saved, nullptr);
    cJSON* display = cJSON_GetObjectItem(saved, "display");
    EXPECT_EQ(cJSON_GetObjectItem(display, "frame_rate")->valueint, 144);
    EXPECT_STREQ(cJSON_GetObjectItem(display, "aspect")->valuestring, "16:9");
    cJSON_Delete(saved);
}

TEST(OverlayPlay, AReboundForwardKeyMovesThePlayer)
{
    const char* rebound = R"({"display":{"frame_rate":20,"resolution":1,"antialiasing":0},
                              "bindings":{"up":["I"],"pause":["P"]}})";
    auto walk = [&](const std::string& name, const char* held) {
        Program program = run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"},
                                      {{"GV_TEST_TRACE", "60"}, {"GV_TEST_KEYS", std::string("5+") + held}},
                                      GV_BINARY_DIR "/gorvane", rebound);
        EXPECT_EQ(program.result.status, 0) << program.log;
        return traced_z(program.log);
    };
    std::vector<int> with_i = walk("rebound-i", "I");
    std::vector<int> with_w = walk("rebound-w", "W");
    ASSERT_EQ(with_i.size(), 60u);
    ASSERT_EQ(with_w.size(), 60u);
    EXPECT_NE(with_i.front(), with_i.back()) << "I now walks forward";
    EXPECT_EQ(with_w.front(), with_w.back()) << "W no longer does";
}

TEST(OverlayPlay, ABrokenSettingsFileStillPlaysAndIsKeptAside)
{
    Program program = run_gorvane("broken", {"--data", program_kit_tree().string(), "--skip-intro"},
                                  {{"GV_TEST_TRACE", "20"}},
                                  GV_BINARY_DIR "/gorvane", "{\"display\": {\"frame_rate\": 20,");
    EXPECT_EQ(program.result.status, 0) << program.log;
    EXPECT_EQ(traced_z(program.log).size(), 20u);
    EXPECT_NE(program.log.find("[settings] settings.json is not valid JSON; starting from defaults"), std::string::npos)
        << program.log;
    EXPECT_EQ(test_support::read_file(user_folder(program) / "settings.json.bad"), "{\"display\": {\"frame_rate\": 20,");
    cJSON* saved = cJSON_Parse(test_support::read_file(user_folder(program) / "settings.json").c_str());
    EXPECT_NE(saved, nullptr) << "the shutdown write leaves a valid file";
    cJSON_Delete(saved);
}

TEST(OverlayPlay, TheLanguagePageBuildsEnglishFromThePatch)
{
    fs::path patch = import_test::kit_output("patch", "patch.ppf");
    fs::path facts = import_test::kit_release_table();
    ASSERT_FALSE(patch.empty() || facts.empty());
    // English is built into "data" beside the program: a copy in its own folder keeps that
    // out of the build folder that every other test's program shares.
    fs::path app = test_support::scratch_folder("overlay-language-app") / "gorvane";
    fs::copy_file(GV_BINARY_DIR "/gorvane", app);
    Program program = run_gorvane("language-task",
                                  {"--data", program_kit_tree().string(), "--language", "ja", "--skip-intro"},
                                  {{"GV_TEST_SETTINGS", "Language"},
                                   {"GV_TEST_LANGUAGE_TASK", "patch:" + patch.string()},
                                   {"GV_TEST_RELEASE_TABLE", facts.string()},
                                   {"GV_TEST_QUIT_AFTER_TICKS", "600"}},
                                  app);
    EXPECT_TRUE(fs::exists(app.parent_path() / "data" / "en" / "GAME.EXE"));
    EXPECT_EQ(program.result.status, 0) << program.log;
    size_t done = program.log.find("[language] ");
    ASSERT_NE(done, std::string::npos) << program.log;
    EXPECT_NE(program.log.find("[language] English is ready.\n"), std::string::npos) << program.log.substr(done);
    EXPECT_EQ(program.log.find("[language] ", done + 1), std::string::npos) << "reported once";
}

} // namespace

namespace {

// Height of the menu bar in a capture: the rows from the top edge down to the line that closes
// the bar, which has the colour of the top edge, at column x.
int menu_bar_height(const std::string& bmp, int width, int height, int x)
{
    size_t stride = size_t(width) * 3;
    auto pixel = [&](int y) { return bmp.substr(54 + stride * size_t(height - 1 - y) + size_t(x) * 3, 3); };
    int y = 0;
    while (y < height && pixel(y) == pixel(0))
        ++y;
    while (y < height && pixel(y) != pixel(0))
        ++y;
    return y;
}

TEST(OverlayPlay, OnADisplayScaledTwiceTheMenuBarIsTwiceAsTall)
{
    const std::string xvfb_run = "/usr/bin/xvfb-run";
    if (!fs::exists(xvfb_run))
        GTEST_SKIP() << "xvfb-run is not installed";
    auto run = [&](const std::string& factor) {
        fs::path scratch = test_support::scratch_folder("overlay-dpi-" + factor);
        test_support::write_user_settings(scratch / "user", test_support::console_look_settings);
        fs::path bmp = scratch / "frame.bmp";
        test_support::RunResult result = test_support::run_program(
            xvfb_run,
            {"-a", "-s", "-screen 0 1280x1024x24", GV_BINARY_DIR "/gorvane", "--data", program_kit_tree().string(),
             "--skip-intro"},
            {{"SDL_VIDEO_DRIVER", "x11"},
             {"SDL_VIDEO_X11_SCALING_FACTOR", factor},
             {"SDL_AUDIO_DRIVER", "dummy"},
             {"XDG_DATA_HOME", (scratch / "user").string()},
             {"ASAN_OPTIONS", "detect_leaks=0"},
             {"GV_TEST_SETTINGS", "Interface"},
             {"GV_CAPTURE", bmp.string()},
             {"GV_CAPTURE_FRAME", "10"}},
            scratch / "run", 120);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        return test_support::read_file(bmp);
    };
    std::string single = run("1");
    std::string twice = run("2");
    ASSERT_EQ(single.size(), 54u + 960u * 720u * 3u);
    ASSERT_EQ(twice.size(), single.size());
    // Left of the first menu's text.
    int one = menu_bar_height(single, 960, 720, 2);
    int two = menu_bar_height(twice, 960, 720, 2);
    EXPECT_GT(one, 15);
    EXPECT_NEAR(two, 2 * one, 2) << one << " and " << two;
}

} // namespace
