// The automap's names, lock hints and marker texts, and its view arithmetic as pure functions:
// bounds, fit, zoom about the pointer, drags held at the bounds, the tooltip's flips and the
// minimap's square per corner.
#include <gtest/gtest.h>

#include <cstring>

#include "ext/automap.h"
#include "ext/automap_internal.h"
#include "ext/settings.h"

namespace {

using gv::AutomapMarker;
using namespace gv::ext;

AutomapMarker marker(uint8_t type, uint8_t sub, std::initializer_list<uint8_t> data = {})
{
    AutomapMarker m{};
    m.type = type;
    m.sub = sub;
    std::memset(m.data, 255, sizeof m.data);
    int i = 0;
    for (uint8_t d : data)
        m.data[i++] = d;
    return m;
}

TEST(AutomapNames, SixtyNineItemsAndOnlyTheFourKeysSayKey)
{
    int named = 0;
    for (int item = 0; item < 80; ++item) {
        const bool empty = item_names[item] == nullptr;
        const bool should_be_empty = item == 12 || item == 18 || item == 25 || item == 31 || item == 65 ||
                                     item == 66 || item == 71 || item == 72 || item >= 77;
        EXPECT_EQ(empty, should_be_empty) << item;
        named += !empty;
        const bool key = item == 53 || item == 54 || item == 60 || item == 74;
        if (!empty) {
            EXPECT_EQ(std::strstr(item_names[item], "Key") != nullptr, key) << item << " " << item_names[item];
        }
    }
    EXPECT_EQ(named, 69);
    for (const char* name : person_names)
        EXPECT_TRUE(name && *name);
}

TEST(AutomapNames, ItemNamesAndLockHints)
{
    struct Case {
        int value;
        const char* name;
        const char* hint;
    };
    const Case cases[] = {
        {53, "Bronze Key", "Needs the Bronze Key"},
        {74, "Gold Key", "Needs the Gold Key"},
        {62, "Bridge Flute", "Opened by an event or mechanism elsewhere"}, // named, but no key
        {12, "Item 12", "Opened by an event or mechanism elsewhere"},       // no name
        {80, "Item 80", "Opened by an event or mechanism elsewhere"},
        {128, "Item 128", "Opened by a switch"},
        {200, "Item 200", "Opened by a switch"},
        {255, "Item 255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(item_name(c.value), c.name);
        EXPECT_EQ(lock_hint(c.value), c.hint);
    }
}

TEST(AutomapNames, MarkerTexts)
{
    struct Case {
        AutomapMarker m;
        bool key_hints;
        std::string text;
    };
    const Case cases[] = {
        {marker(0, 255), false, "Door"},
        {marker(1, 53), false, "Locked door"},
        {marker(1, 53), true, "Locked door\nNeeds the Bronze Key"},
        {marker(1, 140), true, "Locked door\nOpened by a switch"},
        {marker(2, 4), false, "Warp to floor 4"},
        {marker(2, 11), false, "The way out"},
        {marker(2, 10), false, "Teleporter (same floor)"},
        {marker(3, 0), false, "Save point"},
        {marker(4, 1), false, "Fountain"},
        {marker(4, 0), false, "Fountain (dry)"},
        {marker(5, 1), false, "Old Harlan"},
        {marker(5, 7), false, "the Vell Brothers"},
        {marker(5, 17), false, "the Last Knight"},
        {marker(5, 0), false, "Person"},
        {marker(5, 18), false, "Person"},
        {marker(6, 0, {58}), false, "Return Stone\nWarps you back to the entrance of the current floor."},
        {marker(6, 0, {0}), false, "Short Sword"},
        {marker(7, 255, {20, 255, 43}), true, "Chest\n  Plate Mail\n  Healing Herb"},
        {marker(7, 12, {55}), false, "Locked chest\n  Floor Map"},
        {marker(7, 12, {55}), true, "Locked chest\n  Floor Map\nOpened by an event or mechanism elsewhere"},
        {marker(7, 200, {}), true, "Locked chest\nOpened by a switch"},
        {marker(8, 0), false, "Enemy"},
        {marker(8, 0, {44}), false, "Enemy\nDrops: Antidote Herb"},
        {marker(9, 0), false, "Flute bridge\nPlay the Bridge Flute nearby to raise this bridge for a short time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(marker_text(c.m, c.key_hints), c.text);
    }
}

class AutomapView : public ::testing::Test {
protected:
    gv::AutomapSnapshot& s = gv::automap_snapshot();
    void SetUp() override
    {
        std::memset(&s, 0, sizeof s);
        s.floor = 2;
        s.player_x = 40.5f;
        s.player_z = 60.5f;
        gv::automap_reset();
    }
    // Off the floors again: the overlay's own tests expect no automap.
    void TearDown() override { std::memset(&s, 0, sizeof s); }
};

TEST_F(AutomapView, BoundsRunFromThePlayersCellWhenNothingIsSeen)
{
    MapBounds b = map_bounds(s, true);
    EXPECT_EQ(b.low_column, 38);
    EXPECT_EQ(b.high_column, 43);
    EXPECT_EQ(b.low_row, 58);
    EXPECT_EQ(b.high_row, 63);
    // 5 cells across in a 600 x 400 area of a 700-high picture: the area's height rules.
    EXPECT_FLOAT_EQ(map_fit_scale(b, 600, 400, 7000), 80.f);
    EXPECT_FLOAT_EQ(map_fit_scale(b, 600, 400, 700), 25.f) << "at most h / 28";

    // Open cells count once visible: with fog off all of them, with fog only explored ones.
    s.cells[10 * 100 + 20] = gv::automap_cell_open;
    s.cells[90 * 100 + 70] = gv::automap_cell_door_shut;
    s.cells[95 * 100 + 95] = gv::automap_cell_solid_marked; // never counts
    b = map_bounds(s, false);
    EXPECT_EQ(b.low_column, 18);
    EXPECT_EQ(b.high_column, 73);
    EXPECT_EQ(b.low_row, 8);
    EXPECT_EQ(b.high_row, 93);
    b = map_bounds(s, true);
    EXPECT_EQ(b.low_column, 38);
    s.whole_floor_known = true;
    EXPECT_EQ(map_bounds(s, true).high_row, 93);
}

TEST_F(AutomapView, ZoomKeepsThePointUnderThePointerAndStopsAt1And16)
{
    MapViewState v;
    v.centre_x = 50.f;
    v.centre_z = 50.f;
    const float fit = 10.f, dx = 100.f, dy = -40.f;
    // The cell under the pointer: x = centre + dx / scale, z = centre - dy / scale.
    const float x = v.centre_x + dx / fit, z = v.centre_z - dy / fit;
    map_view_wheel(v, 2.f, dx, dy, fit);
    EXPECT_FLOAT_EQ(v.zoom, 1.5625f);
    EXPECT_TRUE(v.centre_set);
    EXPECT_NEAR(v.centre_x + dx / (v.zoom * fit), x, 1e-4);
    EXPECT_NEAR(v.centre_z - dy / (v.zoom * fit), z, 1e-4);
    map_view_wheel(v, 40.f, dx, dy, fit);
    EXPECT_FLOAT_EQ(v.zoom, 16.f);
    EXPECT_NEAR(v.centre_x + dx / (v.zoom * fit), x, 1e-3);
    map_view_wheel(v, -100.f, dx, dy, fit);
    EXPECT_FLOAT_EQ(v.zoom, 1.f);
    EXPECT_NEAR(v.centre_x, 50.f, 1e-3);
    map_view_wheel(v, -0.5f, dx, dy, fit);
    EXPECT_FLOAT_EQ(v.zoom, 1.f);
}

TEST_F(AutomapView, DragsMoveTheMapWithThePointerAndStopAtTheBounds)
{
    const MapBounds b{10, 30, 20, 40};
    MapViewState v;
    v.centre_x = 20.f;
    v.centre_z = 30.f;
    map_view_drag(v, 50.f, 20.f, 10.f); // right and down: the map follows, the centre goes left and up
    map_view_clamp(v, b);
    EXPECT_FLOAT_EQ(v.centre_x, 15.f);
    EXPECT_FLOAT_EQ(v.centre_z, 32.f);
    map_view_drag(v, 5000.f, -5000.f, 10.f);
    map_view_clamp(v, b);
    EXPECT_FLOAT_EQ(v.centre_x, 10.f);
    EXPECT_FLOAT_EQ(v.centre_z, 20.f);
    map_view_drag(v, -5000.f, 5000.f, 10.f);
    map_view_clamp(v, b);
    EXPECT_FLOAT_EQ(v.centre_x, 30.f);
    EXPECT_FLOAT_EQ(v.centre_z, 40.f);
}

TEST(AutomapLayout, TooltipFlipsAtTheEdges)
{
    struct Case {
        float px, py;
        float x, y;
    };
    // Text 100 x 30, f 10, p 4, picture right edge 800, bottom 600.
    const Case cases[] = {
        {100, 100, 110, 106},  // right and below the pointer
        {700, 100, 586, 106},  // 810 + 100 + 4 passes 800: to the left (700 - 10 - 100 - 4)
        {100, 570, 110, 532},  // 576 + 30 + 4 passes 600: above (570 - 30 - 8)
        {790, 590, 676, 552},  // both
        {686, 100, 696, 106},  // 696 + 100 + 4 = 800 exactly: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        const Point at = tooltip_place(c.px, c.py, 100, 30, 10, 4, 800, 600);
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
    }
}

TEST(AutomapLayout, MinimapSquarePerCorner)
{
    struct Case {
        int corner;
        float x, y;
    };
    // Picture at (100, 20), 800 x 600; size 25 % gives a side of 150 and a margin of 15.
    const Case cases[] = {{0, 735, 35}, {1, 735, 455}, {2, 115, 35}, {3, 115, 455}};
    for (const Case& c : cases) {
        const Square sq = minimap_square(100, 20, 800, 600, c.corner, 25);
        EXPECT_FLOAT_EQ(sq.side, 150) << c.corner;
        EXPECT_FLOAT_EQ(sq.x, c.x) << c.corner;
        EXPECT_FLOAT_EQ(sq.y, c.y) << c.corner;
    }
}

TEST(AutomapLayout, ClassicModeIgnoresM)
{
    // The full map opens and closes with M, but not while Classic mode is on.
    EXPECT_FALSE(automap_full_open());
    automap_toggle_full();
    EXPECT_TRUE(automap_full_open());
    automap_toggle_full();
    EXPECT_FALSE(automap_full_open());
    settings().classic_mode = true;
    automap_toggle_full();
    EXPECT_FALSE(automap_full_open());
    settings().classic_mode = false;
}

} // namespace
