// Dynamic lights on world surfaces, read back from the target against a CPU reference: falloff,
// facing, the distance fade, both colour paths; shadows from the atlas; the wall-grid walk for
// lights without a shadow cube, also with the camera turned.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "renderer/light_scene.h"

namespace {

using namespace gl_fixture;
using namespace light_scene;

class Lighting : public LightTest {};

// A grey wall (tint 100) lit by one light: every sampled pixel is the tint plus tint x light,
// truncated before the 15-bit step in the console path and clamped in true colour. A light
// behind the wall or a wall beyond the fade adds nothing.
TEST_F(Lighting, OneLightOnAWallInBothColourPaths)
{
    struct Case {
        const char* name;
        float wall_z;
        gv::RenderLight light;
        bool lit; // some pixel gains light
    } cases[] = {
        {"in front", 3000, light({400, -300, 1500}, 4000, 0.6f), true},
        {"strong, clamped", 3000, light({0, 0, 2500}, 2000, 1.3f), true},
        {"behind the wall", 3000, light({0, 0, 3500}, 4000, 1.0f), false},
        {"in the fade", 30000, light({0, 0, 28000}, 9000, 1.0f), true},
        {"beyond the fade", 40000, light({0, 0, 38500}, 9000, 1.0f), false},
    };
    for (bool true_color : {false, true}) {
        gv::render_true_color = true_color;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (true_color ? ", true colour" : ", console"));
            set_lights({c.light});
            const float half = c.wall_z; // the wall spans the picture
            ASSERT_TRUE(draw({wall(-half, -half, half, half, c.wall_z, 100 / 255.f)}));
            const Picture p = read_attachment(renderer);
            int brighter = 0, rounding_would_differ = 0;
            for (int y = 2; y < 240; y += 7)
                for (int x = 2; x < 320; x += 7) {
                    const double v = 100.0 + 100.0 * wall_light(c.light, on_wall(x, y, c.wall_z));
                    const int got = p.at(x, y).g;
                    if (true_color) {
                        ASSERT_NEAR(got, std::min(255.0, std::round(v)), 1.0) << x << "," << y;
                    } else {
                        const double frac = v - std::floor(v);
                        if (frac < 0.05 || frac > 0.95)
                            continue; // too near a step for float arithmetic to decide
                        const int expected = expand5(std::min(31, int(v) >> 3));
                        ASSERT_EQ(got, expected) << x << "," << y << " value " << v;
                        rounding_would_differ += expand5(std::min(31, int(std::lround(v)) >> 3)) != expected;
                    }
                    brighter += got > (true_color ? 101 : expand5(100 >> 3));
                }
            EXPECT_EQ(brighter > 0, c.lit);
            if (!true_color && c.lit && std::string(c.name) == "in front") {
                EXPECT_GT(rounding_would_differ, 0); // the sample set tells truncation from rounding
            }
        }
    }
}

TEST_F(Lighting, SwitchOffOrNoLightsLeavesTheFaceUnlit)
{
    gv::render_true_color = true;
    for (bool on : {false, true}) {
        gv::render_dynamic_lights = on;
        set_lights(on ? std::vector<gv::RenderLight>{} : std::vector<gv::RenderLight>{light({0, 0, 1500}, 4000, 1.f)});
        ASSERT_TRUE(draw({wall(-3000, -3000, 3000, 3000, 3000, 100 / 255.f)}));
        EXPECT_EQ(read_attachment(renderer).at(160, 120), (Rgb{100, 100, 100}));
    }
}

// A small caster between a light and a wall: the wall in its shadow keeps 1 - strength of the
// light; not when the caster is within the light's near exclusion, and not when the first light
// opts out of shadows (which turns them off for every light of the frame).
TEST_F(Lighting, ShadowsFromTheAtlas)
{
    gv::render_true_color = true;
    const gv::DrawFace back = wall(-6000, -6000, 6000, 6000, 4000, 100 / 255.f, 100);
    gv::DrawFace caster = wall(-300, -300, 300, 300, 2000, 50 / 255.f, 50);
    caster.casts_shadow = 1;
    // The caster covers 30 logical pixels around the centre; its shadow (three times larger from
    // a light at depth 1000) reaches 45.
    const int shaded_x = 160 + 38, open_x = 160 + 80, y = 120;
    const gv::RenderLight main = light({0, 0, 1000}, 8000, 0.8f);
    const double full_at_shade = 100.0 * wall_light(main, on_wall(shaded_x, y, 4000));
    const double full_open = 100.0 * wall_light(main, on_wall(open_x, y, 4000));
    struct Case {
        const char* name;
        std::vector<gv::RenderLight> lights;
        float strength;
        double shaded_gain; // of full_at_shade
    } cases[] = {
        {"strength 0.5", {main}, 0.5f, 0.5},
        {"strength 1", {main}, 1.f, 0.0},
        {"caster within the near exclusion", {light({0, 0, 1000}, 8000, 0.8f, 1500.f)}, 1.f, 1.0},
        {"first light without shadows", {light({90000, 0, 90000}, 100, 1.f, -1.f), main}, 1.f, 1.0},
        {"shadows off", {main}, 0.f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gv::render_shadows = c.strength;
        set_lights(c.lights);
        ASSERT_TRUE(draw({back, caster}));
        const Picture p = read_attachment(renderer);
        EXPECT_NEAR(p.at(shaded_x, y).g, 100.0 + full_at_shade * c.shaded_gain, 2.0);
        EXPECT_NEAR(p.at(open_x, y).g, 100.0 + full_open, 2.0);
    }
}

// The atlas is kept while the lights and casters stand still, so a frame after either moves must
// draw from the new cubes: the shadow follows the caster and the light, and comes back with them.
TEST_F(Lighting, ShadowsFollowAMovedCasterOrLight)
{
    gv::render_true_color = true;
    gv::render_shadows = 1.f;
    const gv::DrawFace back = wall(-6000, -6000, 6000, 6000, 4000, 100 / 255.f, 100);
    struct Frame {
        const char* name;
        float caster_x, light_x;
    } frames[] = {
        {"caster in the middle", 0, 0},     {"the same frame again", 0, 0}, {"caster moved left", -600, 0},
        {"caster out of the way", -1500, 0}, {"caster back", 0, 0},          {"light moved right", 0, 1500},
        {"light back", 0, 0},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        gv::DrawFace caster = wall(f.caster_x - 300, -300, f.caster_x + 300, 300, 2000, 50 / 255.f, 50);
        caster.casts_shadow = 1;
        const gv::RenderLight l = light({f.light_x, 0, 1000}, 8000, 0.8f);
        set_lights({l});
        ASSERT_TRUE(draw({back, caster}));
        const Picture p = read_attachment(renderer);
        // Along the middle row: the wall at depth 4000 is shaded where the line from the light
        // (depth 1000) crosses the caster (depth 2000), three times the caster's offset from the
        // light; pixels the caster covers, or within two of a shadow's edge, are left out.
        const float shadow0 = f.light_x + 3 * (f.caster_x - 300 - f.light_x);
        const float shadow1 = f.light_x + 3 * (f.caster_x + 300 - f.light_x);
        int shaded = 0;
        for (int x = 1; x < 320; x += 3) {
            const float wall_x = (float(x) + 0.5f - 160.f) * 20.f, caster_x = (float(x) + 0.5f - 160.f) * 10.f;
            if (std::abs(caster_x - f.caster_x) < 320.f || std::abs(wall_x - shadow0) < 40.f
                || std::abs(wall_x - shadow1) < 40.f)
                continue;
            const bool in_shadow = wall_x > shadow0 && wall_x < shadow1;
            shaded += in_shadow;
            const double full = 100.0 * wall_light(l, on_wall(x, 120, 4000));
            EXPECT_NEAR(p.at(x, 120).g, 100.0 + (in_shadow ? 0.0 : full), 2.0) << "x " << x;
        }
        EXPECT_EQ(shaded > 0, f.caster_x > -1000) << "the row crosses the shadow";
    }
}

// Each triangle visits only the lights that reach it: a frame of 32 lights where one alone
// reaches the wall lights it as that light alone does, whichever its place among the shadowed
// lights, the walked ones or the plain ones; a second wall out of its reach stays unlit.
TEST_F(Lighting, OnlyTheLightsThatReachATriangleLightIt)
{
    gv::render_true_color = true;
    gv::render_shadows = 1.f;
    std::vector<uint8_t> open(20 * 20, 0);
    gv::renderer_set_occluders(&renderer, open.data(), 20, 20, 2000.f);
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, position[3] = {21000, 0, 1000};
    gv::renderer_set_camera(&renderer, rotation, position);
    // The near wall fills the left half of the picture; the far one, the right half.
    const gv::DrawFace near_wall = world_quad({-6000, -3000, 3000}, {0, -3000, 3000}, {-6000, 3000, 3000},
                                              {0, 3000, 3000}, 100 / 255.f, 100 / 255.f, 100 / 255.f, 100);
    const gv::DrawFace far_wall = world_quad({0, -9000, 9000}, {18000, -9000, 9000}, {0, 9000, 9000},
                                             {18000, 9000, 9000}, 100 / 255.f, 100 / 255.f, 100 / 255.f, 200);
    const gv::RenderLight reaching = light({-1500, 0, 1500}, 3000, 0.9f);
    for (bool occlusion : {false, true}) {
        gv::render_light_occlusion = occlusion;
        for (int place : {0, 3, 4, 9, 31}) {
            SCOPED_TRACE(testing::Message() << "light " << place << (occlusion ? ", walked" : ""));
            std::vector<gv::RenderLight> lights;
            for (int i = 0; i < 32; ++i)
                lights.push_back(i == place ? reaching : light({-90000.f - float(i), 0, 90000}, 100, 1.f));
            set_lights(lights);
            ASSERT_TRUE(draw({far_wall, near_wall}));
            const Picture p = read_attachment(renderer);
            for (int x : {40, 100, 140}) {
                const double expected = 100.0 + 100.0 * wall_light(reaching, on_wall(x, 120, 3000));
                EXPECT_NEAR(p.at(x, 120).g, std::min(255.0, expected), 1.0) << "x " << x;
            }
            EXPECT_EQ(p.at(260, 120).g, 100);
        }
    }
}

// An incomplete shadow atlas is reported once; the frame and the next ones draw unshadowed.
TEST_F(Lighting, IncompleteShadowAtlasIsReportedOnceAndLightsGoOn)
{
    gv::render_true_color = true;
    gv::render_shadows = 1.f;
    gv::renderer_break_shadow_atlas = true;
    gv::DrawFace caster = wall(-300, -300, 300, 300, 2000, 50 / 255.f, 50);
    caster.casts_shadow = 1;
    const std::vector<gv::DrawFace> faces = {wall(-6000, -6000, 6000, 6000, 4000, 100 / 255.f, 100), caster};
    set_lights({light({0, 0, 1000}, 8000, 0.8f)});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(draw(faces));
    ASSERT_TRUE(draw(faces));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Shadow atlas unavailable\n");
    EXPECT_EQ(renderer.shadow_atlas, 0u);
    const Picture broken = read_attachment(renderer);
    gv::render_shadows = 0.f;
    ASSERT_TRUE(draw(faces));
    EXPECT_EQ(read_attachment(renderer).rgba, broken.rgba);
}

// Five lights: the first four have shadow cubes (far away here), the fifth reaches a wall only
// through the wall grid. Its cell, the wall's and the cells between are laid out along one line
// of the grid; the same scene is seen with the camera facing +z and turned by 90 degrees. With
// shadows off all five walk the grid; with light occlusion off no wall blocks.
TEST_F(Lighting, GridWalkForTheLightsWithoutAShadowCube)
{
    gv::render_true_color = true;
    struct Switches {
        const char* name;
        float shadows;
        bool occlusion;
    } settings[] = {
        {"shadows and occlusion", 1.f, true},
        {"occlusion without shadows", 0.f, true},
        {"shadows without occlusion", 1.f, false},
    };
    struct Turn {
        const char* name;
        float rotation[9];  // world to camera, row-major, as the game reports it
        float position[3];  // the camera in world units
        bool along_x;       // the line of cells runs along the grid's columns
    } turns[] = {
        {"facing +z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {21000, 0, 1000}, false},
        {"turned 90 degrees", {0, 0, -1, 0, 1, 0, 1, 0, 0}, {1000, 0, 21000}, true},
    };
    struct Case {
        const char* name;
        float light_z;              // camera depth of the fifth light: step 0 or 1 of the line
        std::vector<int> solid;     // steps of the line that are walls
        bool lit;
    } cases[] = {
        {"open", 0, {}, true},
        {"a wall two cells from the light", 0, {2}, false},
        {"a torch in a wall cell lights beside it", 2000, {1, 2}, true},
        {"a wall beyond the lit floor", 0, {4}, true},
    };
    const float wall_z = 6000; // step 3 of the line
    for (const Switches& on : settings)
        for (const Turn& t : turns)
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << on.name << ", " << t.name << ": " << c.name);
                gv::render_shadows = on.shadows;
                gv::render_light_occlusion = on.occlusion;
                std::vector<uint8_t> grid(20 * 20, 0);
                for (int step : c.solid)
                    grid[t.along_x ? size_t(10 * 20 + step) : size_t(step * 20 + 10)] = 1;
                gv::renderer_set_occluders(&renderer, grid.data(), 20, 20, 2000.f);
                gv::renderer_set_camera(&renderer, t.rotation, t.position);
                std::vector<gv::RenderLight> lights;
                for (int i = 0; i < 4; ++i)
                    lights.push_back(light({90000.f + float(i), 0, 90000}, 100, 1.f));
                lights.push_back(light({0, 0, c.light_z}, 9000, 1.f));
                set_lights(lights);
                ASSERT_TRUE(draw({wall(-wall_z, -wall_z, wall_z, wall_z, wall_z, 100 / 255.f)}));
                const int got = read_attachment(renderer).at(160, 120).g;
                if (c.lit || !on.occlusion)
                    EXPECT_NEAR(got, 100.0 + 100.0 * wall_light(lights[4], on_wall(160, 120, wall_z)), 1.0);
                else
                    EXPECT_EQ(got, 100);
            }
}

} // namespace

namespace {

using namespace gl_fixture;
using namespace light_scene;

class GridCells : public LightTest {
protected:
    void TearDown() override
    {
        gv::renderer_walk_every_cell = false;
        LightTest::TearDown();
    }
};

// The renderer sorts the wall grid's cells around each light beforehand; a triangle whose pixels
// all lie in clear cells draws without the grid, one blocked in all of them drops the light, and
// only the pixels of unsorted cells walk. The picture is the one every pixel walking gives, byte
// for byte, with pillars and walls (some cells left to walk), on an open floor (none left, the
// walk's code left out) and with the camera turned.
TEST_F(GridCells, SortedCellsDrawWhatEveryPixelWalkingDraws)
{
    gv::render_light_occlusion = true;
    // A floor of tiles half a cell wide and a back wall in front of the camera, seen over ten
    // cells of depth; and one large quad over the floor's near part, wider than a light's window.
    std::vector<gv::DrawFace> faces = {wall(-16000, -8000, 16000, 600, 20000, 110 / 255.f, 300)};
    for (int z = 1000; z < 20000; z += 1000)
        for (int x = -16000; x < 16000; x += 1000)
            faces.push_back(world_quad({float(x), 600, float(z)}, {float(x + 1000), 600, float(z)},
                                       {float(x), 600, float(z + 1000)}, {float(x + 1000), 600, float(z + 1000)},
                                       90 / 255.f, 90 / 255.f, 90 / 255.f, 200));
    faces.push_back(world_quad({-16000, 600, 300}, {16000, 600, 300}, {-16000, 600, 1000}, {16000, 600, 1000},
                               90 / 255.f, 90 / 255.f, 90 / 255.f, 200));
    const std::vector<gv::RenderLight> lights = {
        light({-1500, 0, 3000}, 7000, 0.9f), light({2600, 300, 7000}, 7000, 0.8f),
        light({0, 0, 11000}, 9000, 0.7f),     light({-4000, -200, 15000}, 8000, 1.f),
        light({4000, 0, 18000}, 6000, 1.f), // on a cell edge facing +z
    };
    struct Turn {
        const char* name;
        float rotation[9];
        float position[3];
    } turns[] = {
        {"facing +z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {40000, 0, 20000}},
        {"turned 90 degrees", {0, 0, -1, 0, 1, 0, 1, 0, 0}, {20000, 0, 40000}},
        {"turned 30 degrees", {0.866f, 0, -0.5f, 0, 1, 0, 0.5f, 0, 0.866f}, {30000, 0, 20000}},
    };
    std::vector<uint8_t> pillars(40 * 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            pillars[size_t(y * 40 + x)] = ((x * 7 + y * 3) % 11 == 0) || (x == 17 && y % 5 != 0) || (y == 27 && x % 4 != 0);
    const std::vector<uint8_t> open(40 * 40, 0);
    for (bool true_color : {true, false})
        for (const Turn& t : turns)
            for (bool walls : {true, false}) {
                SCOPED_TRACE(testing::Message() << t.name << (walls ? ", pillars" : ", open floor")
                                                << (true_color ? ", true colour" : ", console"));
                gv::render_true_color = true_color;
                gv::renderer_set_occluders(&renderer, (walls ? pillars : open).data(), 40, 40, 2000.f);
                gv::renderer_set_camera(&renderer, t.rotation, t.position);
                set_lights(lights);
                gv::renderer_walk_every_cell = false;
                ASSERT_TRUE(draw(faces));
                const Picture sorted = read_attachment(renderer);
                const int walk_cells = renderer.grid_walk_cells;
                const size_t grid_triangles = renderer.grid_triangles;
                gv::renderer_walk_every_cell = true;
                ASSERT_TRUE(draw(faces));
                const Picture walked = read_attachment(renderer);
                EXPECT_GT(renderer.grid_walk_cells, walk_cells);
                ASSERT_EQ(sorted.rgba.size(), walked.rgba.size());
                size_t differ = 0;
                for (size_t i = 0; i < sorted.rgba.size(); ++i)
                    differ += sorted.rgba[i] != walked.rgba[i];
                EXPECT_EQ(differ, 0u);
                EXPECT_GT(renderer.grid_triangles, grid_triangles) << "some triangles draw without the grid";
                if (walls) {
                    EXPECT_GT(walk_cells, 0) << "some cells are left to walk";
                    EXPECT_GT(grid_triangles, 0u) << "some triangles read the grid";
                    gv::render_light_occlusion = false;
                    ASSERT_TRUE(draw(faces));
                    EXPECT_NE(read_attachment(renderer).rgba, sorted.rgba) << "the pillars block some light";
                    gv::render_light_occlusion = true;
                } else {
                    EXPECT_EQ(walk_cells, 0);
                    EXPECT_EQ(grid_triangles, 4u) << "only the back wall and the large quad, wider than a window";
                }
            }
}

} // namespace
