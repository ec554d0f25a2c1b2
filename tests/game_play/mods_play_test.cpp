// Mods end to end on the kit's game files: every hostile fixture enabled at once while the game
// runs its updates, a mod's key press through GV_TEST_KEYS, and a mod's rectangle in a capture.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <fstream>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;

const fs::path& kit_tree()
{
    static const fs::path tree = test_support::make_tree(test_support::scratch_folder("mods-play-tree") / "ja", false);
    return tree;
}

// The console-look settings with these mods enabled.
std::string settings_enabling(const std::vector<std::string>& ids)
{
    cJSON* json = cJSON_Parse(test_support::console_look_settings);
    cJSON* section = cJSON_AddObjectToObject(json, "mods");
    for (const std::string& id : ids)
        cJSON_AddBoolToObject(cJSON_AddObjectToObject(section, id.c_str()), "enabled", true);
    char* text = cJSON_Print(json);
    std::string result = text;
    cJSON_free(text);
    cJSON_Delete(json);
    return result;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ModsPlay, EveryHostileModEnabledTheGameRunsItsUpdatesAndExits)
{
    std::vector<std::string> ids{"twin"};
    for (const auto& entry : fs::directory_iterator(GV_TEST_DATA_DIR "/hostile_mods"))
        if (entry.is_directory())
            ids.push_back(entry.path().filename().string());
    std::string settings = settings_enabling(ids);
    Program program = run_gorvane(
        "hostile", {"--data", kit_tree().string(), "--skip-intro"}, {{"GV_TEST_TRACE", "600"}}, GV_BINARY_DIR "/gorvane",
        settings.c_str(), 300, [](const fs::path& user) {
            fs::copy(GV_TEST_DATA_DIR "/hostile_mods", user / "mods",
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        });
    EXPECT_EQ(program.result.status, 0) << program.result.out << program.result.err;
    EXPECT_NE(program.result.out.find("[good] loaded"), std::string::npos) << program.result.out;
    EXPECT_NE(program.result.out.find("[extreme_player] loaded"), std::string::npos);
    EXPECT_NE(program.result.out.find("[endless_pcall] error: on_frame: "), std::string::npos);
    EXPECT_EQ(program.result.out.find("[extreme_player] error"), std::string::npos);
    EXPECT_EQ(program.result.out.find("[good] error"), std::string::npos);
    EXPECT_GE(count(program.result.out, "[test] tick"), 600u);
}

TEST(ModsPlay, KeyPressedOncePerPressAndARectangleInTheCapture)
{
    fs::path bmp_path = test_support::scratch_folder("mods-capture") / "frame.bmp";
    std::string settings = settings_enabling({"probe"});
    Program program = run_gorvane(
        "probe", {"--data", kit_tree().string(), "--skip-intro"},
        {{"GV_TEST_KEYS", "30:F5,50:F1,52:F5,54:F1"}, {"GV_CAPTURE", bmp_path.string()}, {"GV_CAPTURE_FRAME", "80"}},
        GV_BINARY_DIR "/gorvane", settings.c_str(), 300, [](const fs::path& user) {
            fs::create_directories(user / "mods" / "probe");
            std::ofstream(user / "mods" / "probe" / "main.lua") << R"(
function on_frame() if gv.key_pressed("F5") then gv.log("F5 pressed") end end
function on_draw() ui.draw_rect(100, 100, 40, 40, 1, 0, 0, 1) end
)";
        });
    EXPECT_EQ(program.result.status, 0) << program.result.out << program.result.err;
    // The second press comes while the overlay is open: mods never see it.
    EXPECT_EQ(count(program.result.out, "[probe] F5 pressed"), 1u) << program.result.out;
    std::string bmp = test_support::read_file(bmp_path);
    ASSERT_GT(bmp.size(), 54u);
    int32_t width = 0, height = 0;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    auto pixel = [&](int x, int y) {
        size_t at = 54 + stride * size_t(height - 1 - y) + size_t(x) * 3;
        return std::vector<int>{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
    };
    EXPECT_EQ(pixel(120, 120), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(101, 101), (std::vector<int>{255, 0, 0}));
    EXPECT_NE(pixel(145, 145), (std::vector<int>{255, 0, 0}));
}

} // namespace
