// Map cells: which window a camera uses (pitch and yaw bounds, steep and widened windows, the
// size limit), cells cut at the grid's edge, near and far versions, the illusion cells, the
// placement of turned cells, per-vertex fog and the depth limit of map faces.
#include <algorithm>
#include <cstring>

#include "render_fixture.h"

namespace {

using render_fixture::RenderTest;

// Directional window i is i + 1 columns wide, one row, all far: its width names it.
void load_named_windows()
{
    std::vector<uint8_t> table(3264, 0);
    for (int i = 0; i < 16; ++i) {
        GvCellWindow w{};
        w.width = uint16_t(i + 1);
        w.height = 1;
        std::fill(w.cells, w.cells + w.width, 1);
        std::memcpy(table.data() + 204 * i, &w, sizeof w);
    }
    render_cell_windows_load(table.data());
}

class CellWindows : public RenderTest {};

TEST_F(CellWindows, PitchAndYawChooseTheWindow)
{
    load_named_windows();
    struct Case {
        int pitch, yaw;
        int window; // -1 the fixed window
    } cases[] = {
        {0, 0, 15},     {511, 0, 15},    {-511, 0, 15},   {512, 0, -1},   {-512, 0, -1},
        {0, 255, 15},   {0, 256, 14},    {0, 3839, 1},    {0, 3840, 0},   {0, 4095, 0},
        {300, 2048, 7}, {-4000, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        const GvCellWindowView w = render_choose_cell_window(SVECTOR{int16_t(c.pitch), int16_t(c.yaw), 0, 0});
        if (c.window < 0) {
            EXPECT_EQ(w.cells, render_fixed_cell_window.cells);
            EXPECT_EQ(w.width, 13);
            EXPECT_EQ(w.camera_row, 6);
        } else {
            EXPECT_EQ(w.cells, render_cell_windows[c.window].cells);
            EXPECT_EQ(w.width, c.window + 1);
        }
    }
}

TEST_F(CellWindows, SteepViewWithRaisedLookLimitGetsASevenBySevenNearBlock)
{
    gv::player_pitch_limit = 192;
    const GvCellWindowView w = render_choose_cell_window(SVECTOR{-600, 0, 0, 0});
    ASSERT_NE(w.cells, render_fixed_cell_window.cells);
    ASSERT_EQ(w.width, 13);
    ASSERT_EQ(w.height, 13);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 13; ++c) {
            const uint8_t fixed = render_fixed_cell_window.cells[r * 13 + c];
            const bool block = std::abs(r - 6) <= 3 && std::abs(c - 6) <= 3;
            EXPECT_EQ(w.cells[r * 13 + c], block && fixed ? 2 : fixed) << r << "," << c;
        }
    // The fixed window itself is untouched.
    EXPECT_EQ(render_fixed_cell_window.cells[3 * 13 + 3], 1);
}

// Windows 0, 1 and 15 with distinct reaches; window 2 reaches far down and must stay out.
void load_merge_windows()
{
    std::vector<uint8_t> table(3264, 0);
    auto put = [&](int index, GvCellWindow w) { std::memcpy(table.data() + 204 * index, &w, sizeof w); };
    for (int i = 0; i < 16; ++i)
        put(i, GvCellWindow{1, 1, 0, 0, {1}});
    put(0, GvCellWindow{6, 1, 0, 0, {1, 1, 1, 1, 1, 1}});     // camera then five cells right, far
    put(1, GvCellWindow{6, 1, 0, 0, {0, 0, 0, 0, 2, 2}});     // near at +4 and +5
    put(15, GvCellWindow{1, 5, 0, 0, {1, 0, 0, 0, 1}});       // reaches four rows down
    put(2, GvCellWindow{1, 10, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    render_cell_windows_load(table.data());
}

TEST_F(CellWindows, WideningMergesThreeNeighboursWithANearBlock)
{
    load_merge_windows();
    enum Trigger { smoothing, columns, look_limit };
    for (Trigger t : {smoothing, columns, look_limit}) {
        SCOPED_TRACE(int(t));
        gv::render_smoothing = t == smoothing;
        gv::host.renderer.columns = t == columns ? 427 : 320;
        gv::player_pitch_limit = t == look_limit ? 192 : 191;
        const GvCellWindowView w = render_choose_cell_window(SVECTOR{0, 3900, 0, 0}); // window 0
        // left 2 (the minimum), right 5, up 2, down 4.
        ASSERT_EQ(w.width, 8);
        ASSERT_EQ(w.height, 7);
        ASSERT_EQ(w.camera_column, 2);
        ASSERT_EQ(w.camera_row, 2);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 8; ++c) {
                int expected = 0;
                if (r <= 4 && c <= 4)
                    expected = 2;
                else if (r == 2 && c == 5)
                    expected = 1; // window 0 alone
                else if (r == 2 && c >= 6)
                    expected = 2; // the larger of window 0's 1 and window 1's 2
                else if (r == 6 && c == 2)
                    expected = 1; // window 15 four rows down
                EXPECT_EQ(w.cells[r * 8 + c], expected) << r << "," << c;
            }
    }
    // Unwidened without any of the three.
    gv::render_smoothing = false;
    gv::host.renderer.columns = 320;
    gv::player_pitch_limit = 191;
    EXPECT_EQ(render_choose_cell_window(SVECTOR{0, 3900, 0, 0}).cells, render_cell_windows[0].cells);
}

TEST_F(CellWindows, TooLargeAUnionFallsBackToTheDirectionalWindow)
{
    std::vector<uint8_t> table(3264, 0);
    GvCellWindow right{196, 1, 0, 0, {}}, left{196, 1, 195, 0, {}};
    std::fill(right.cells, right.cells + 196, 1);
    std::fill(left.cells, left.cells + 196, 1);
    for (int i = 0; i < 16; ++i)
        std::memcpy(table.data() + 204 * i, i == 1 ? &left : &right, sizeof right);
    render_cell_windows_load(table.data());
    gv::render_smoothing = true;
    // 391 x 5 cells would exceed 1220.
    EXPECT_EQ(render_choose_cell_window(SVECTOR{0, 4000, 0, 0}).cells, render_cell_windows[0].cells);
    // Window 8's neighbours 7 and 9 reach right like it: 2 + 1 + 195 columns, 5 rows.
    EXPECT_EQ(render_choose_cell_window(SVECTOR{0, 7 * 256, 0, 0}).width, 196 + 2);
}

class MapCells : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        register_map_models();
    }
};

TEST_F(MapCells, CellsOutsideTheGridAreSkipped)
{
    fill_grid(5);
    struct Case {
        int column, row;
        size_t cells;
    } cases[] = {
        {50, 50, 137}, // every marked cell of the fixed window
        {0, 0, 43},    // the lower right quarter with the camera's row and column
        {99, 99, 39},  // the upper left quarter
        {0, 50, 79},   // window columns 0..5 fall off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        gv::host_begin_frame();
        camera_at(c.column, c.row, 1024);
        render_map_cells();
        EXPECT_EQ(gv::host.faces.size(), c.cells);
        EXPECT_EQ(game_graphics_runtime.cell_window.cells, render_fixed_cell_window.cells);
    }
}

TEST_F(MapCells, NearAndFarVersionsFollowTheWindowCode)
{
    fill_grid(5);
    camera_at(50, 50, 1024);
    render_map_cells();
    EXPECT_EQ(faces_of(4), 9u);          // the 3 x 3 block of code 2: object m - 1
    EXPECT_EQ(faces_of(104), 137u - 9u); // code 1: object m + 99

    // Any other non-zero code is drawn near.
    gv::host_begin_frame();
    render_map_cell(50, 50, 7);
    render_map_cell(50, 50, 1);
    EXPECT_EQ(faces_of(4), 1u);
    EXPECT_EQ(faces_of(104), 1u);
}

TEST_F(MapCells, ModelNumbersAndIllusionCells)
{
    camera_at(50, 50, 1024);
    struct Case {
        uint8_t model;
        int16_t countdown;
        int object; // near version drawn, -1 none
    } cases[] = {
        {1, -1, 0},     {100, -1, 99},  {0, -1, -1},    {101, -1, -1}, {254, -1, -1}, {255, -1, -1},
        {68, -1, 67},   {68, 0, 22},    {68, 1, 22},    {68, 2, 67},   {68, 3, 67},   {68, 4, 22},
        {69, 5, 23},    {70, 8, 24},    {70, 6, 69},    {71, 0, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " countdown " << c.countdown);
        map_cell_attribute_grid[50][50] = c.model;
        player_state.illusion_timer = c.countdown;
        gv::host_begin_frame();
        render_map_cell(50, 50, 2);
        if (c.object < 0) {
            EXPECT_TRUE(gv::host.faces.empty());
        } else {
            ASSERT_EQ(gv::host.faces.size(), 1u);
            EXPECT_EQ(gv::host.faces[0].material.clut_y, c.object);
        }
    }
}

TEST_F(MapCells, TurnedCellsStayInsideTheirCell)
{
    // Camera straight ahead (identity view) at (1000, -500, 1000): view = world - camera.
    const VECTOR position{1000, -500, 1000, 0};
    const SVECTOR angles{0, 0, 0, 0};
    render_set_view_transform(game_graphics_runtime.render, &position, &angles);
    map_cell_attribute_grid[3][2] = 9;
    map_floor_height_grid[3][2] = 7;
    for (uint8_t d = 1; d <= 4; ++d) {
        SCOPED_TRACE(int(d));
        map_cell_orientation_grid[3][2] = d;
        gv::host_begin_frame();
        render_map_cell(2, 3, 2);
        ASSERT_EQ(gv::host.faces.size(), 1u);
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const gv::FaceVertex& v : gv::host.faces[0].vertices) {
            x0 = std::min(x0, v.view_x), x1 = std::max(x1, v.view_x);
            z0 = std::min(z0, v.view_z), z1 = std::max(z1, v.view_z);
            EXPECT_FLOAT_EQ(v.view_y, -700.f + 500.f); // height 7 lies at y = -700
        }
        // The square of cell (2, 3) is x 4500..5500 and z 6500..7500 in the world.
        EXPECT_FLOAT_EQ(x0, 3500.f);
        EXPECT_FLOAT_EQ(x1, 4500.f);
        EXPECT_FLOAT_EQ(z0, 5500.f);
        EXPECT_FLOAT_EQ(z1, 6500.f);
    }
    // Orientations outside 1..4 have no rotation: nothing is drawn.
    map_cell_orientation_grid[3][2] = 0;
    gv::host_begin_frame();
    render_map_cell(2, 3, 2);
    EXPECT_TRUE(gv::host.faces.empty());
}

class MapFaces : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        register_map_models();
        tmd_select(model_runtime.tmd, 0);
        tmd_select_object_vertices(model_runtime.tmd, 0);
    }

    // Object 0 stood upright (its square turned to face the camera) at view depth z.
    size_t submit_at(int z, const MATRIX& light = {})
    {
        gv::host_begin_frame();
        MATRIX m{};
        m.m[0][0] = 4096;
        m.m[1][2] = 4096; // model z becomes view y
        m.m[2][1] = 4096; // model y (0) becomes view z
        m.t[0] = -1000;
        m.t[1] = -1000;
        m.t[2] = z;
        render_enqueue_map(0, light, m, game_graphics_runtime.render.projection);
        return gv::host.faces.size();
    }
};

TEST_F(MapFaces, DepthAbove16383IsDroppedNearFacesAreKept)
{
    // A flat square at view depth s has ordering depth (4 s >> 4) + 200.
    EXPECT_EQ(submit_at(64735), 1u);
    EXPECT_EQ(gv::host.faces[0].depth, 16383);
    EXPECT_EQ(submit_at(64736), 0u);
    EXPECT_EQ(submit_at(20), 1u);
    EXPECT_EQ(gv::host.faces[0].depth, 205);
    EXPECT_EQ(gv::host.faces[0].shaded, 1);
    EXPECT_EQ(gv::host.faces[0].material.textured, 1);
}

TEST_F(MapFaces, FogIsAppliedPerVertex)
{
    // Lit grey (no light, back colour 60) fading to red far away.
    GvRenderState& state = game_graphics_runtime.render;
    state.lighting.far[0] = 255, state.lighting.far[1] = 0, state.lighting.far[2] = 0;
    fog_set_near(state, 2000);
    gv::host_begin_frame();
    MATRIX m{};
    m.m[0][0] = 4096;
    m.m[2][2] = 4096; // lying flat and running away from the camera: model z is view z
    m.m[1][1] = 4096;
    m.t[0] = -1000;
    m.t[1] = 300;
    m.t[2] = 1500;
    render_enqueue_map(0, MATRIX{}, m, state.projection);
    ASSERT_EQ(gv::host.faces.size(), 1u);
    const gv::DrawFace& f = gv::host.faces[0];
    // Near edge at view depth 2000, far edge at 3000: the far vertices are redder.
    const gv::FaceVertex* near = nullptr;
    const gv::FaceVertex* far = nullptr;
    for (const gv::FaceVertex& v : f.vertices) {
        if (v.view_z == 2000.f)
            near = &v;
        if (v.view_z == 3000.f)
            far = &v;
    }
    ASSERT_TRUE(near && far);
    EXPECT_GT(far->r, near->r);
    EXPECT_LT(far->g, near->g);
    // No light, back colour 60 on the base 128: 30, unfogged at the near edge.
    EXPECT_EQ(near->r, 30.f / 128.f);
    EXPECT_EQ(near->g, 30.f / 128.f);
}

} // namespace
