// Mods end to end on the kit's game files: every hostile fixture enabled at once while the game
// runs its updates, a mod's key press through GV_TEST_KEYS, a mod's rectangle in a capture, and
// mods edited, deleted and broken on disk while the game runs.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>

#include "support/live_program.h"
#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

// The console-look settings with these mods enabled.
std::string settings_enabling(const std::vector<std::string>& ids)
{
    // Each call parses a fresh tree from console_look_settings, so the shared text is left
    // unchanged; every id gets its own object under "mods" holding only "enabled": true.
    cJSON* json = cJSON_Parse(test_support::console_look_settings);
    cJSON* section = cJSON_AddObjectToObject(json, "mods");
    for (const std::string& id : ids)
        cJSON_AddBoolToObject(cJSON_AddObjectToObject(section, id.c_str()), "enabled", true);
    // cJSON_Print allocates the text, so it is copied into the std::string before cJSON_free.
    // cJSON_Delete on the root also frees the "mods" section added above.
    char* text = cJSON_Print(json);
    std::string result = text;
    cJSON_free(text);
    cJSON_Delete(json);
    return result;
}

// The search resumes one character past each match, so overlapping matches count: "aaa" holds "aa"
// twice. An empty part matches at every position, so "ab" gives 3.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// "twin" is enabled by id alongside every subfolder of hostile_mods. The callback copies those
// folders into the user's mods folder, and copy_symlinks copies links as links instead of
// following them.
TEST(ModsPlay, EveryHostileModEnabledTheGameRunsItsUpdatesAndExits)
{
    std::vector<std::string> ids{"twin"};
    for (const auto& entry : fs::directory_iterator(GV_TEST_DATA_DIR "/hostile_mods"))
        if (entry.is_directory())
            ids.push_back(entry.path().filename().string());
    std::string settings = settings_enabling(ids);
    Program program = run_gorvane(
        "hostile", {"--data", program_kit_tree().string(), "--skip-intro"}, {{"GV_TEST_TRACE", "600"}},
        GV_BINARY_DIR "/gorvane", settings.c_str(), 300, [](const fs::path& user) {
            fs::copy(GV_TEST_DATA_DIR "/hostile_mods", user / "mods",
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        });
    // The good mods load and never report an error, the looping one is stopped inside on_frame,
    // and at least 600 tick lines show that the updates asked for by GV_TEST_TRACE all ran.
    EXPECT_EQ(program.result.status, 0) << program.result.out << program.result.err;
    EXPECT_NE(program.result.out.find("[good] loaded"), std::string::npos) << program.result.out;
    EXPECT_NE(program.result.out.find("[extreme_player] loaded"), std::string::npos);
    EXPECT_NE(program.result.out.find("[endless_pcall] error: on_frame: "), std::string::npos);
    EXPECT_EQ(program.result.out.find("[extreme_player] error"), std::string::npos);
    EXPECT_EQ(program.result.out.find("[good] error"), std::string::npos);
    EXPECT_GE(count(program.result.out, "[test] tick"), 600u);
}

// The keys arrive as F5 at 30, F1 at 50, F5 at 52 and F1 at 54, so only the first F5 comes while
// no overlay is open.
TEST(ModsPlay, KeyPressedOncePerPressAndARectangleInTheCapture)
{
    fs::path bmp_path = test_support::scratch_folder("mods-capture") / "frame.bmp";
    std::string settings = settings_enabling({"probe"});
    Program program = run_gorvane(
        "probe", {"--data", program_kit_tree().string(), "--skip-intro"},
        {{"GV_TEST_KEYS", "30:F5,50:F1,52:F5,54:F1"}, {"GV_CAPTURE", bmp_path.string()}, {"GV_CAPTURE_FRAME", "80"}},
        GV_BINARY_DIR "/gorvane", settings.c_str(), 300, [](const fs::path& user) {
            fs::create_directories(user / "mods" / "probe");
            // The probe logs on each F5 press and draws a 40 by 40 rectangle at (100, 100) in full
            // red, reaching up to x and y 139.
            std::ofstream(user / "mods" / "probe" / "main.lua") << R"(
function on_frame() if gv.key_pressed("F5") then gv.log("F5 pressed") end end
function on_draw() ui.draw_rect(100, 100, 40, 40, 1, 0, 0, 1) end
)";
        });
    EXPECT_EQ(program.result.status, 0) << program.result.out << program.result.err;
    // The second press comes while the overlay is open: mods never see it.
    EXPECT_EQ(count(program.result.out, "[probe] F5 pressed"), 1u) << program.result.out;
    // BMP header fields: width at byte 18, height at byte 22, pixels from byte 54. Rows are padded
    // to a multiple of 4 bytes, so a width of 321 gives 963 bytes rounded to 964.
    std::string bmp = test_support::read_file(bmp_path);
    ASSERT_GT(bmp.size(), 54u);
    int32_t width = 0, height = 0;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    auto pixel = [&](int x, int y) {
        // Rows are stored bottom-up, so y is flipped. Each pixel is stored as blue, green, red,
        // and the vector is reordered to red, green, blue.
        size_t at = 54 + stride * size_t(height - 1 - y) + size_t(x) * 3;
        return std::vector<int>{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
    };
    // (120, 120) is inside the rectangle, (101, 101) sits just inside its corner, and (145, 145)
    // lies past its far edge at 140.
    EXPECT_EQ(pixel(120, 120), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(101, 101), (std::vector<int>{255, 0, 0}));
    EXPECT_NE(pixel(145, 145), (std::vector<int>{255, 0, 0}));
}

// Saves a file as editors do: written beside it, then renamed over it.
void save_file(const fs::path& path, const std::string& text)
{
    // The text is written to a ".saving" sibling and renamed over the target, so the watched file
    // is replaced in one step and is never seen half-written.
    fs::path temporary = path;
    temporary += ".saving";
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, path);
}

TEST(ModsPlay, ModsEditedDeletedAndBrokenWhileTheGameRuns)
{
    fs::path scratch = test_support::scratch_folder("mods-live");
    // The user folder sits under scratch/user, which is passed as XDG_DATA_HOME below.
    // settings.json and the mods folder are read from there.
    fs::path user = scratch / "user" / "Gorvane" / "GRVN00511";
    fs::path mods = user / "mods";
    // alpha counts its loads in config; beta is disabled; gamma is deleted; delta and epsilon
    // are broken on disk, one that no longer parses and one whose every frame never ends.
    const std::string alpha = R"(
config.loads = (config.loads or 0) + 1
gv.save_config()
gv.log("version VERSION, load " .. config.loads)
)";
    // Replaces the first "VERSION" (7 characters) in alpha's text, so each version logs its own
    // number beside the load count.
    auto alpha_version = [&](const char* version) {
        std::string text = alpha;
        return text.replace(text.find("VERSION"), 7, version);
    };
    std::map<std::string, std::string> files{
        {"alpha", alpha_version("1")},
        {"beta", "gv.log(\"beta ran\")\n"},
        {"gamma", "function on_unload() gv.log(\"unloading\") end\n"},
        {"delta", "function on_frame() end\n"},
        {"epsilon", "function on_frame() end\n"},
    };
    for (const auto& [id, text] : files) {
        fs::create_directories(mods / id);
        std::ofstream(mods / id / "main.lua") << text;
    }
    // Built like settings_enabling, but beta is written with "enabled": false so it can be edited
    // without ever starting.
    cJSON* json = cJSON_Parse(test_support::console_look_settings);
    cJSON* section = cJSON_AddObjectToObject(json, "mods");
    for (const auto& [id, text] : files)
        cJSON_AddBoolToObject(cJSON_AddObjectToObject(section, id.c_str()), "enabled", id != "beta");
    char* settings = cJSON_Print(json);
    test_support::write_user_settings(scratch / "user", settings);
    cJSON_free(settings);
    cJSON_Delete(json);

    test_support::LiveProgram program(GV_BINARY_DIR "/gorvane", {"--data", program_kit_tree().string(), "--skip-intro"},
                                      {{"XDG_DATA_HOME", (scratch / "user").string()},
                                       {"SDL_VIDEO_DRIVER", "offscreen"},
                                       {"SDL_AUDIO_DRIVER", "dummy"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"ASAN_OPTIONS", "detect_leaks=0"},
                                       {"GV_TEST_TRACE", "0"}},
                                      scratch / "run");
    ASSERT_TRUE(program.started());
    // Each enabled mod must report loaded, and a first tick must appear, before any file on disk
    // is touched.
    for (const char* id : {"alpha", "gamma", "delta", "epsilon"})
        ASSERT_NE(program.wait_for(std::string("[") + id + "] loaded"), std::string::npos) << id << program.out();
    ASSERT_NE(program.wait_for("[test] tick"), std::string::npos) << program.out();
    EXPECT_NE(program.out().find("[alpha] version 1, load 1"), std::string::npos);

    // An enabled mod edited: reloaded with its config kept. A disabled one edited: not started.
    size_t mark = program.out().size();
    auto edited = std::chrono::steady_clock::now();
    save_file(mods / "alpha" / "main.lua", alpha_version("2"));
    save_file(mods / "beta" / "main.lua", "gv.log(\"beta ran\", 2)\n");
    size_t changed = program.wait_for("[alpha] changed on disk", mark);
    size_t loaded = program.wait_for("[alpha] loaded", mark);
    // The time is taken after both waits, so it covers both noticing the change and finishing the
    // reload. It is stored as a test property, not checked.
    double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - edited).count();
    RecordProperty("reload_seconds", std::to_string(latency));
    ASSERT_NE(changed, std::string::npos) << program.out().substr(mark);
    ASSERT_NE(loaded, std::string::npos) << program.out().substr(mark);
    EXPECT_LT(changed, loaded);
    EXPECT_NE(program.wait_for("[alpha] version 2, load 2", mark), std::string::npos) << program.out().substr(mark);
    // Beta's change is noticed, and the end of the test checks that it was never loaded.
    ASSERT_NE(program.wait_for("[beta] changed on disk", mark), std::string::npos) << program.out().substr(mark);

    // A deleted mod: its on_unload runs, then it leaves the list.
    mark = program.out().size();
    // Removing the folder must run gamma's on_unload before the "[mods] gamma removed" line.
    fs::remove_all(mods / "gamma");
    size_t unloading = program.wait_for("[gamma] unloading", mark);
    size_t removed = program.wait_for("[mods] gamma removed", mark);
    ASSERT_NE(removed, std::string::npos) << program.out().substr(mark);
    EXPECT_LT(unloading, removed);

    // Broken on disk: each stops with its error; the game and the other mods go on.
    mark = program.out().size();
    // Delta no longer parses because of its unclosed parenthesis. Epsilon parses, but its on_frame
    // never returns.
    save_file(mods / "delta" / "main.lua", "function on_frame(\n");
    save_file(mods / "epsilon" / "main.lua", "function on_frame() while true do end end\n");
    size_t delta_error = program.wait_for("[delta] error: ", mark);
    size_t epsilon_error = program.wait_for("[epsilon] error: on_frame: ", mark);
    ASSERT_NE(delta_error, std::string::npos) << program.out().substr(mark);
    ASSERT_NE(epsilon_error, std::string::npos) << program.out().substr(mark);
    // Two ticks after the later error show that updates go on after both mods stop.
    size_t after = std::max(delta_error, epsilon_error);
    size_t tick = program.wait_for("[test] tick", after);
    ASSERT_NE(tick, std::string::npos) << "the game goes on";
    EXPECT_NE(program.wait_for("[test] tick", tick + 1), std::string::npos);
    mark = program.out().size();
    // Load 3 proves the config count outlived the stopped mods and both reloads.
    save_file(mods / "alpha" / "main.lua", alpha_version("3"));
    EXPECT_NE(program.wait_for("[alpha] version 3, load 3", mark), std::string::npos) << program.out().substr(mark);

    EXPECT_EQ(program.stop(), 0) << program.err();
    std::string out = program.out();
    // After the quit, beta never ran and delta's error appears exactly once.
    EXPECT_EQ(out.find("[beta] loaded"), std::string::npos);
    EXPECT_EQ(out.find("[beta] beta ran"), std::string::npos);
    EXPECT_EQ(count(out, "[delta] error"), 1u) << "stopped, not retried every frame";
    EXPECT_EQ(out.find("[alpha] error"), std::string::npos);
    // Only config crossed the reloads, and it is in the file after the quit.
    cJSON* saved = cJSON_Parse(test_support::read_file(user / "settings.json").c_str());
    ASSERT_NE(saved, nullptr);
    cJSON* entry = cJSON_GetObjectItem(cJSON_GetObjectItem(saved, "mods"), "alpha");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(entry, "config"), "loads")->valueint, 3);
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(saved, "mods"), "beta"),
                                                  "enabled")));
    cJSON_Delete(saved);
}

} // namespace
