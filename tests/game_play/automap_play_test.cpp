// The automap end to end on the kit's game files: the minimap in its corner (and gone when off
// or in Classic mode), the full map through GV_TEST_FULLMAP and M, a map item revealing the
// floor, the pause while the map is open, the arrow following a strafe, and the text of a
// pointed-at marker through GV_TEST_MAPHOVER; the explored cells kept per floor and brought back
// by a quick load, read from the side files beside the saves.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

// The console's look with the given map section.
std::string settings_with_map(const std::string& map, const std::string& gameplay = "{}")
{
    return R"({"display": {"aspect": "4:3", "resolution": 1, "subpixel": false, "perspective": false,
               "depth_buffer": false, "true_color": false, "dynamic_lights": false, "ambient_occlusion": false,
               "texture_filter": 0, "antialiasing": 0, "flame_glow": false, "shadows": false, "frame_rate": 20},
               "controls": {"look_limit": 17}, "map": )" +
           map + R"(, "gameplay": )" + gameplay + "}";
}

struct Picture {
    int width = 0, height = 0;
    std::string bytes; // the whole bottom-up 24-bit file
    size_t offset = 0;
    bool ok() const { return width > 0 && height > 0 && bytes.size() >= offset + size_t(width) * 3 * size_t(height); }
    // RGB of the pixel at (x, y) from the top left.
    uint32_t at(int x, int y) const
    {
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        const size_t i = offset + stride * size_t(height - 1 - y) + size_t(x) * 3;
        const auto b = uint8_t(bytes[i]), g = uint8_t(bytes[i + 1]), r = uint8_t(bytes[i + 2]);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
};

Picture picture_of(const std::string& bmp)
{
    Picture p;
    if (bmp.size() < 54)
        return p;
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    p.offset = u32(10);
    p.width = int(u32(18));
    p.height = int(u32(22));
    p.bytes = bmp;
    return p;
}

struct MapRun {
    Program program;
    Picture picture;
};

// A new game straight in play (the floor's fade-in takes some 52 presented frames before the
// first update), on floor 4's hall of map samples unless the caller starts elsewhere.
MapRun run(const std::string& name, int frame, const std::string& settings, std::map<std::string, std::string> env = {})
{
    env.emplace("GV_TEST_START", "4,65,74,0");
    fs::path bmp = test_support::scratch_folder("automap-capture-" + name) / "frame.bmp";
    env["GV_CAPTURE"] = bmp.string();
    env["GV_CAPTURE_FRAME"] = std::to_string(frame);
    MapRun r;
    r.program = run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env,
                            GV_BINARY_DIR "/gorvane", settings.c_str());
    EXPECT_EQ(r.program.result.status, 0) << r.program.log << r.program.result.err;
    r.picture = picture_of(test_support::read_file(bmp));
    EXPECT_TRUE(r.picture.ok()) << name;
    return r;
}

// The box around every pixel that differs between two pictures of one size; empty when none.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};
Box difference(const Picture& a, const Picture& b)
{
    Box box;
    if (a.width != b.width || a.height != b.height)
        return box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
            }
    return box;
}

int count_colour(const Picture& p, uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += p.at(x, y) == rgb;
    return n;
}

// The mean x of the player arrow's fill on the full map.
double arrow_x(const Picture& p)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == 0xFFFADC) {
                sum += x;
                ++n;
            }
    return n ? sum / n : -1;
}

int traced_ticks(const std::string& log)
{
    int n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        n += line.rfind("[test] tick ", 0) == 0;
    return n;
}

TEST(AutomapPlay, TheMinimapSitsInItsCornerAndIsGoneWhenOffOrClassic)
{
    MapRun off = run("minimap-off", 70, settings_with_map(R"({"minimap": false})"));
    MapRun bottom_right = run("minimap-br", 70, settings_with_map(R"({"minimap": true, "minimap_corner": 1})"));
    MapRun top_left = run("minimap-tl", 70, settings_with_map(R"({"minimap": true, "minimap_corner": 2})"));
    MapRun classic = run("minimap-classic", 70, settings_with_map(R"({"minimap": true})", R"({"classic_mode": true})"));
    ASSERT_TRUE(off.picture.ok());
    const int w = off.picture.width, h = off.picture.height;
    // The picture fills the 4:3 window: the square's side is 28 % of its height, 2.5 % from the edges.
    const float side = 0.28f * h, margin = 0.025f * h;
    Box box = difference(off.picture, bottom_right.picture);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.x0, int(w - side - margin) - 3);
    EXPECT_LE(box.x1, int(w - margin) + 3);
    EXPECT_GE(box.y0, int(h - side - margin) - 3);
    EXPECT_LE(box.y1, int(h - margin) + 3);
    EXPECT_GT(box.x1 - box.x0, int(side) - 4);
    box = difference(off.picture, top_left.picture);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.x0, int(margin) - 3);
    EXPECT_LE(box.x1, int(margin + side) + 3);
    EXPECT_GE(box.y0, int(margin) - 3);
    EXPECT_LE(box.y1, int(margin + side) + 3);
    EXPECT_TRUE(difference(off.picture, classic.picture).empty()) << "Classic mode shows no automap";
}

TEST(AutomapPlay, TheFullMapFillsThePictureAndAMapItemShowsTheWholeFloor)
{
    const std::string settings = settings_with_map(R"({"minimap": false})");
    MapRun map = run("fullmap", 70, settings, {{"GV_TEST_FULLMAP", "5"}});
    MapRun known = run("fullmap-known", 70, settings, {{"GV_TEST_FULLMAP", "5"}, {"GV_TEST_GIVE", "55"}});
    MapRun fogless = run("fullmap-fogless", 70, settings_with_map(R"({"minimap": false, "fog_of_war": false})"),
                         {{"GV_TEST_FULLMAP", "5"}});
    ASSERT_TRUE(map.picture.ok() && known.picture.ok() && fogless.picture.ok());
    const int pixels = map.picture.width * map.picture.height;
    EXPECT_GT(count_colour(map.picture, 0x060504), pixels / 2) << "the map's background fills the picture";
    EXPECT_EQ(map.picture.at(2, map.picture.height - 3), 0x060504u);
    // The map item shows the whole floor: the same map as with the fog of war off, and not the
    // few cells seen so far.
    EXPECT_TRUE(difference(known.picture, fogless.picture).empty());
    EXPECT_FALSE(difference(known.picture, map.picture).empty());
}

TEST(AutomapPlay, TheOverlaysWindowsStayAboveTheFullMap)
{
    const std::string settings = settings_with_map(R"({"minimap": false})");
    MapRun map = run("map-alone", 70, settings, {{"GV_TEST_FULLMAP", "5"}});
    MapRun both = run("map-overlay", 70, settings, {{"GV_TEST_FULLMAP", "5"}, {"GV_TEST_SETTINGS", "Map"}});
    ASSERT_TRUE(map.picture.ok() && both.picture.ok());
    const Box box = difference(map.picture, both.picture);
    ASSERT_FALSE(box.empty()) << "the Settings window shows over the map";
    EXPECT_GT(box.x1 - box.x0, map.picture.width / 4);
    EXPECT_LE(box.y0, 20) << "the menu bar at the top too";
}

TEST(AutomapPlay, MOpensAndClosesTheMapAndItsPauseHoldsTheGame)
{
    auto ticks = [](const std::string& name, const char* pause) {
        MapRun r = run(name, 120, settings_with_map(std::string(R"({"minimap": false, "pause_game": )") + pause + "}"),
                    {{"GV_TEST_KEYS", "60:M,90:M"}, {"GV_TEST_TRACE", "0"}});
        return std::make_pair(traced_ticks(r.program.log), r.picture);
    };
    auto [paused, paused_picture] = ticks("keys-paused", "true");
    auto [running, running_picture] = ticks("keys-running", "false");
    EXPECT_GT(running, 55) << "without the pause the game runs on under the map";
    EXPECT_LT(paused, running - 20) << "the open map held the game";
    EXPECT_GT(paused, 20) << "closed again by the second M";
    // Closed at the capture: no map background.
    EXPECT_LT(count_colour(paused_picture, 0x060504), paused_picture.width * paused_picture.height / 4);
}

TEST(AutomapPlay, StrafingRightMovesTheArrowRight)
{
    const std::string settings = settings_with_map(R"({"minimap": false, "pause_game": false})");
    std::map<std::string, std::string> env = {{"GV_TEST_FULLMAP", "2"},
                                              {"GV_TEST_GIVE", "55"},
                                              {"GV_TEST_START", "2,29,40,0"},
                                              {"GV_TEST_ACTIONS", "10:strafe_right:200"}};
    MapRun early = run("strafe-early", 58, settings, env);
    MapRun late = run("strafe-late", 95, settings, env);
    const double before = arrow_x(early.picture), after = arrow_x(late.picture);
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    EXPECT_GT(after, before + 5) << "the arrow moved right on the map";
}

TEST(AutomapPlay, PointingAtAMarkerPrintsItsText)
{
    struct Case {
        const char* name;
        const char* start;
        const char* type;
        const char* text;
    };
    const Case cases[] = {
        {"hover-way-out", "1,15,3,0", "2", "The way out"},
        {"hover-warp", "4,7,23,0", "2", "Warp to floor 3"},
        {"hover-bridge", "2,29,40,0", "9",
         "Flute bridge\\nPlay the Bridge Flute nearby to raise this bridge for a short time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapRun r = run(c.name, 65, settings_with_map(R"({"minimap": false})"),
                    {{"GV_TEST_FULLMAP", "2"}, {"GV_TEST_GIVE", "55"}, {"GV_TEST_START", c.start},
                     {"GV_TEST_MAPHOVER", c.type}});
        const std::string line = std::string("[test] map hover ") + c.text + "\n";
        const std::string& log = r.program.log;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("[test] map hover"), log.rfind("[test] map hover")) << "printed once";
    }
}

// The explored bits of the five floors in an automap side file ("GVAM", version 1, then 1250
// bytes a floor); empty when the file is missing or is not one.
std::string explored_bits(const fs::path& file)
{
    const std::string bytes = test_support::read_file(file);
    if (bytes.size() != 5 + 5 * 1250 || bytes.compare(0, 4, "GVAM") != 0 || bytes[4] != 1)
        return {};
    return bytes.substr(5);
}

bool explored(const std::string& bits, int floor, int column, int row)
{
    const int cell = column + 100 * row;
    return (uint8_t(bits[size_t((floor - 1) * 1250 + cell / 8)]) >> (cell % 8) & 1) != 0;
}

int explored_cells(const std::string& bits, int floor)
{
    int n = 0;
    for (size_t i = 0; i < 1250; ++i)
        n += std::popcount(uint8_t(bits[size_t(floor - 1) * 1250 + i]));
    return n;
}

struct Walk {
    std::vector<std::pair<int, int>> floor_and_row; // per traced update
    std::string at_save, at_end;                    // explored bits at the quick save and after the last update
};

// A free-running game in floor 1's corridor three cells above the warp down to floor 2, facing
// it: running from the first pad read to the 40th, it takes the warp some 18 updates in and
// stops against floor 2's wall. The quick save comes with update 2 (floor 1) and the quick load
// with update 59 (floor 2, standing still). Slot 1 is written after every update, so its side
// file holds the explored bits as they stand after the last traced update.
Walk walk(const std::string& name, int updates)
{
    const fs::path saves = test_support::scratch_folder("automap-walk-saves-" + name);
    Program program = run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro", "--saves", saves.string()},
                                  {{"GV_TEST_FREE_RUN", "1"},
                                   {"GV_TEST_START", "1,29,53,0"},
                                   {"GV_TEST_INPUT", "0:up:40"},
                                   {"GV_TEST_RUN", "1"},
                                   {"GV_TEST_QUICK", "s@3,l@60"},
                                   {"GV_TEST_SAVE_LOOP", "1"},
                                   {"GV_TEST_TRACE", std::to_string(updates)}});
    EXPECT_EQ(program.result.status, 0) << program.log << program.result.err;
    Walk w;
    std::istringstream lines(program.log);
    for (std::string line; std::getline(lines, line);) {
        unsigned tick = 0;
        int floor = 0, variant = 0, column = 0, row = 0;
        if (std::sscanf(line.c_str(), "[test] tick %u floor %d variant %d cell %d,%d", &tick, &floor, &variant,
                        &column, &row)
            == 5)
            w.floor_and_row.emplace_back(floor, row);
    }
    EXPECT_EQ(int(w.floor_and_row.size()), updates) << program.log;
    w.at_save = explored_bits(saves / "quicksave.gvs.map");
    w.at_end = explored_bits(saves / "slot1.gvs.map");
    EXPECT_FALSE(w.at_save.empty() || w.at_end.empty()) << "side files beside the saves";
    return w;
}

TEST(AutomapPlay, EachFloorKeepsItsExploredCellsAndAQuickLoadBringsBackThoseOfTheSave)
{
    const Walk on = walk("explore-on", 59);
    const Walk back = walk("explore-back", 60);
    ASSERT_FALSE(on.at_save.empty() || on.at_end.empty() || back.at_end.empty());
    ASSERT_EQ(on.floor_and_row.size(), 59u);
    ASSERT_EQ(back.floor_and_row.size(), 60u);
    ASSERT_EQ(on.floor_and_row.front(), std::make_pair(1, 53));
    ASSERT_EQ(on.floor_and_row.back().first, 2) << "the warp was taken before the load";
    ASSERT_EQ(back.floor_and_row.back(), std::make_pair(1, 53)) << "the load put the player back on floor 1";

    // At the save: floor 1's corridor around the player, nothing elsewhere.
    EXPECT_TRUE(explored(on.at_save, 1, 29, 53));
    EXPECT_TRUE(explored(on.at_save, 1, 29, 50)) << "seen down the corridor";
    for (int floor = 2; floor <= 5; ++floor)
        EXPECT_EQ(explored_cells(on.at_save, floor), 0) << floor;

    // Walking on: floor 1 keeps every cell it had and gains those by the warp; floor 2's cells
    // go to its own block; the other floors stay unexplored.
    int lost = 0;
    for (int cell = 0; cell < 10000; ++cell)
        lost += explored(on.at_save, 1, cell % 100, cell / 100) && !explored(on.at_end, 1, cell % 100, cell / 100);
    EXPECT_EQ(lost, 0) << "floor 1's cells seen before the warp";
    EXPECT_GT(explored_cells(on.at_end, 1), explored_cells(on.at_save, 1));
    EXPECT_TRUE(explored(on.at_end, 1, 28, 57)) << "the wall beside floor 1's warp";
    EXPECT_TRUE(explored(on.at_end, 2, 29, 56)) << "floor 2's warp, where the player arrived";
    EXPECT_TRUE(explored(on.at_end, 2, 29, 47)) << "floor 2's corridor north of it";
    for (int floor = 3; floor <= 5; ++floor)
        EXPECT_EQ(explored_cells(on.at_end, floor), 0) << floor;

    // The quick load: exactly the bits of the save, floor 2 unexplored again (exploring from the
    // saved place adds nothing that was not seen there).
    EXPECT_EQ(back.at_save, on.at_save) << "the two runs agree up to the save";
    EXPECT_TRUE(back.at_end == on.at_save) << "floor 1: " << explored_cells(back.at_end, 1) << " cells, floor 2: "
                                           << explored_cells(back.at_end, 2);
}

} // namespace
