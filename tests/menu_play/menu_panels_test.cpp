// The root menu's panels in the program on the kit's game files: the item list's description
// box (and none in Classic mode), the options panel switching the gauges off, the equipment
// panel arming a weapon, and the quit that leaves the player on its picture. Input is scripted
// by pad read (GV_TEST_ACTIONS); frames come from the capture hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/frame_capture.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Capture;
using test_support::Program;

const fs::path& kit_tree()
{
    static const fs::path tree = test_support::make_tree(test_support::scratch_folder("menu-panels-tree") / "ja", false);
    return tree;
}

constexpr const char* kClassicSettings = R"({
  "display": {"aspect": "4:3", "resolution": 1, "subpixel": false, "perspective": false, "depth_buffer": false,
              "true_color": false, "dynamic_lights": false, "ambient_occlusion": false, "texture_filter": 0,
              "antialiasing": 0, "flame_glow": false, "shadows": false, "frame_rate": 20},
  "controls": {"look_limit": 17},
  "gameplay": {"classic_mode": true}
})";

Program play(const std::string& name, std::map<std::string, std::string> env,
             const char* settings = test_support::console_look_settings)
{
    const fs::path saves = test_support::scratch_folder("menu-panels-saves-" + name);
    return test_support::run_gorvane(name, {"--data", kit_tree().string(), "--skip-intro", "--saves", saves.string()},
                                     std::move(env), GV_BINARY_DIR "/gorvane", settings, 300);
}

Capture capture(const std::string& name, const std::string& actions, int frame,
                const char* settings = test_support::console_look_settings)
{
    const fs::path bmp = test_support::scratch_folder("menu-panels-capture-" + name) / "frame.bmp";
    Program p = play("capture-" + name,
                     {{"GV_TEST_ACTIONS", actions}, {"GV_CAPTURE", bmp.string()},
                      {"GV_CAPTURE_FRAME", std::to_string(frame)}},
                     settings);
    EXPECT_EQ(p.result.status, 0) << name << "\n" << p.result.err;
    return test_support::capture_read(bmp);
}

// Pulses of one action at the given pad reads, two reads long.
std::string pulses(const char* action, std::initializer_list<int> reads)
{
    std::string text;
    for (int read : reads)
        text += (text.empty() ? "" : ",") + std::to_string(read) + ":" + action + ":2";
    return text;
}

// Window pixels of the description's cream text (232, 226, 204) below the item preview, where
// the box stands (game pixels 170 to 305 across, 196 to 222 down); the menu's own font is grey.
int description_text_pixels(const Capture& c)
{
    int n = 0;
    for (int y = 196 * 3; y < 222 * 3; ++y)
        for (int x = 170 * 3; x < 305 * 3; ++x) {
            int px[3];
            c.rgb(x, y, px);
            if (px[0] > 180 && px[1] > 170 && px[0] >= px[2] + 18)
                ++n;
        }
    return n;
}

TEST(MenuPanels, TheItemListShowsADescriptionBoxExceptInClassicMode)
{
    // The root menu, then its item list on its first row: the herb (43) a new game carries.
    const std::string open_items = "3:inventory:2," + pulses("confirm", {40});
    const Capture described = capture("described", open_items, 150);
    const Capture classic = capture("classic", open_items, 150, kClassicSettings);
    ASSERT_TRUE(described.valid() && classic.valid());
    EXPECT_GT(description_text_pixels(described), 150) << "\"Heals 25 HP.\" under the herb";
    EXPECT_EQ(description_text_pixels(classic), 0);
}

TEST(MenuPanels, GaugesSwitchedOffInTheOptionsAreNotDrawn)
{
    // Root menu, up twice to the options (row 6), down to the row of the gauges (2) or of the
    // dial (3), toggle it, leave both windows; the HP gauge's fill is 50 pixels of red when drawn.
    const std::array<int, 3> red = {148, 33, 24};
    struct Case {
        const char* name;
        int downs;
        int hp_fill;
    } cases[] = {{"gauges-off", 2, 0}, {"dial-off", 3, 50}};
    for (const Case& c : cases) {
        std::string script = "3:inventory:2," + pulses("up", {40, 60}) + "," + pulses("confirm", {100});
        for (int i = 0; i < c.downs; ++i)
            script += "," + std::to_string(140 + 20 * i) + ":down:2";
        script += "," + pulses("confirm", {240}) + "," + pulses("back", {280, 320});
        const Capture frame = capture(c.name, script, 600);
        ASSERT_TRUE(frame.valid()) << c.name;
        EXPECT_EQ(test_support::run_length(frame, 31, 23, red), c.hp_fill) << c.name;
    }
}

// The last traced weapon id.
int last_weapon(const std::string& log)
{
    int weapon = -1;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" weapon ");
        int value = 0;
        if (line.rfind("[test] tick ", 0) == 0 && at != std::string::npos && std::sscanf(line.c_str() + at, " weapon %d", &value) == 1)
            weapon = value;
    }
    return weapon;
}

TEST(MenuPanels, TheEquipmentPanelArmsACarriedWeapon)
{
    // Given weapon 1: Equipment (two downs), its weapon row, the list [0, 1, none], one down, yes.
    const std::string script = "3:inventory:2," + pulses("down", {40, 60}) + "," + pulses("confirm", {100, 140}) +
                               ",180:down:2," + pulses("confirm", {220, 260}) + "," + pulses("back", {300, 340});
    Program p = play("equip", {{"GV_TEST_TRACE", "6"}, {"GV_TEST_GIVE", "1"}, {"GV_TEST_ACTIONS", script}});
    ASSERT_EQ(p.result.status, 0) << p.log;
    EXPECT_EQ(last_weapon(p.log), 1) << p.log;
}

TEST(MenuPanels, QuitLeavesThePlayerOnItsPictureUntilTheWindowCloses)
{
    // System (three ups from the items), quit (one down), yes: no game update follows, the pad is
    // still read in the menu, and closing the window ends the program normally.
    const std::string script = "3:inventory:2," + pulses("up", {40, 60, 80}) + "," + pulses("confirm", {120}) +
                               ",160:down:2," + pulses("confirm", {200, 240});
    Program p = play("quit", {{"GV_TEST_TRACE", "100"}, {"GV_TEST_ACTIONS", script}, {"GV_TEST_QUIT_AFTER_TICKS", "1200"}});
    EXPECT_EQ(p.result.status, 0) << p.result.err;
    int updates = 0, last_read = -1;
    std::istringstream lines(p.result.out);
    for (std::string line; std::getline(lines, line);) {
        unsigned read = 0, context = 0;
        if (line.rfind("[test] tick ", 0) == 0)
            ++updates;
        else if (std::sscanf(line.c_str(), "[test] read %u context %u", &read, &context) == 2)
            last_read = int(read);
    }
    EXPECT_LT(updates, 10) << p.result.out;
    EXPECT_GT(last_read, 300) << "the picture still reads the pad";
}

} // namespace
