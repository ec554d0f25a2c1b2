// Triangles proven to see each of their shadowed lights past every casting plane draw with a
// program without the shadow lookups, and lights a triangle faces away from are dropped from it.
// Neither may change a byte: the picture equals the one every lit triangle looking up every
// shadowed light draws, on a tiled corridor with a pillar and flames (camera straight and turned,
// so that the planes lie off the axes), and on the stored frames of the kit's first floor, in both
// colour paths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "renderer/light_scene.h"
#include "world_render/reference_frames.h"

namespace {

using namespace light_scene;
using gl_fixture::Picture;

class ShadowLookups : public LightTest {
protected:
    void TearDown() override
    {
        gv::renderer_look_up_every_shadow = false;
        LightTest::TearDown();
    }

    // The target after drawing `faces` with the proof on and with every lookup made; the count
    // of triangles the proof let draw without lookups.
    size_t expect_same_picture(const std::vector<gv::DrawFace>& faces)
    {
        gv::renderer_look_up_every_shadow = false;
        EXPECT_TRUE(draw(faces));
        const Picture proven = gl_fixture::read_attachment(renderer);
        const size_t unshadowed = renderer.unshadowed_triangles;
        gv::renderer_look_up_every_shadow = true;
        EXPECT_TRUE(draw(faces));
        const Picture looked_up = gl_fixture::read_attachment(renderer);
        EXPECT_EQ(renderer.unshadowed_triangles, 0u);
        gv::renderer_look_up_every_shadow = false;
        EXPECT_EQ(proven.rgba.size(), looked_up.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i < proven.rgba.size() && i < looked_up.rgba.size(); ++i)
            differ += proven.rgba[i] != looked_up.rgba[i];
        EXPECT_EQ(differ, 0u) << "bytes that differ";
        return unshadowed;
    }
};

// A corridor 4000 wide and 2000 high of 500-unit tiles with a pillar and a few flames, seen from
// its middle; four lights with shadow cubes and one without, on alternating sides; shadows at
// full and partial strength, the second with the wall grid on.
TEST_F(ShadowLookups, ProvenTrianglesDrawWhatTheLookupsDraw)
{
    ASSERT_TRUE(gv::renderer_configure(&renderer, 320, 2));
    struct Turn {
        const char* name;
        double yaw; // radians, about the vertical
    } turns[] = {{"straight", 0.0}, {"turned 20 degrees", 0.3490658503988659}, {"turned -35 degrees", -0.6108652381980153}};
    size_t grid_triangles = 0;
    for (const Turn& turn : turns) {
        // The corridor swung about the eye: its planes off the camera's axes, its near end still
        // in front of the eye.
        const double c = std::cos(turn.yaw), s = std::sin(turn.yaw);
        auto turned = [&](double x, double y, double z) {
            return Point{float(c * x + s * z), float(y), float(-s * x + c * z)};
        };
        std::vector<gv::DrawFace> faces;
        auto tile = [&](Point a, Point b, Point cc, Point d, float grey, bool semi = false) {
            gv::DrawFace f = world_quad(a, b, cc, d, grey, grey, grey, 200);
            f.casts_shadow = !semi;
            f.semi_transparent = semi;
            if (semi)
                f.material.blend = 1;
            faces.push_back(f);
        };
        const float step = 500.f;
        for (float z = 3000.f; z < 15000.f; z += step)
            for (float x = -2000.f; x < 2000.f; x += step) {
                tile(turned(x, 500, z + step), turned(x + step, 500, z + step), turned(x, 500, z), turned(x + step, 500, z), 0.35f);
                tile(turned(x, -1500, z), turned(x + step, -1500, z), turned(x, -1500, z + step), turned(x + step, -1500, z + step), 0.3f);
            }
        for (float z = 3000.f; z < 15000.f; z += step)
            for (float y = -1500.f; y < 500.f; y += step) {
                tile(turned(-2000, y, z + step), turned(-2000, y, z), turned(-2000, y + step, z + step), turned(-2000, y + step, z), 0.4f);
                tile(turned(2000, y, z), turned(2000, y, z + step), turned(2000, y + step, z), turned(2000, y + step, z + step), 0.45f);
            }
        // A pillar 400 wide standing on the floor, and flames.
        const float px = 600.f, pz = 7500.f, h = 200.f;
        tile(turned(px - h, -1500, pz - h), turned(px + h, -1500, pz - h), turned(px - h, 500, pz - h), turned(px + h, 500, pz - h), 0.5f);
        tile(turned(px + h, -1500, pz + h), turned(px - h, -1500, pz + h), turned(px + h, 500, pz + h), turned(px - h, 500, pz + h), 0.5f);
        tile(turned(px - h, -1500, pz + h), turned(px - h, -1500, pz - h), turned(px - h, 500, pz + h), turned(px - h, 500, pz - h), 0.5f);
        tile(turned(px + h, -1500, pz - h), turned(px + h, -1500, pz + h), turned(px + h, 500, pz - h), turned(px + h, 500, pz + h), 0.5f);
        for (float z : {5000.f, 9500.f})
            tile(turned(-300, -900, z), turned(0, -900, z), turned(-300, -600, z), turned(0, -600, z), 0.8f, true);
        std::vector<gv::RenderLight> lights;
        for (int i = 0; i < 5; ++i) {
            const Point p = turned(i % 2 ? 1700.0 : -1700.0, -600.0, 3800.0 + 2200.0 * i);
            lights.push_back(light(p, 4500.f, 1.f, i < 4 ? 260.f : -1.f));
        }
        set_lights(lights);
        // The wall grid in world cells of 2000 (the camera at 40000, 40000, unturned for the
        // grid): the corridor's cells open but one on its right half, walls beyond its sides.
        std::vector<uint8_t> cells(40 * 40, 0);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 40; ++column)
                cells[size_t(row * 40 + column)] = column < 18 || column > 21 || (row == 23 && column == 20);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, where[3] = {40000, 0, 40000};
        gv::renderer_set_occluders(&renderer, cells.data(), 40, 40, 2000.f);
        gv::renderer_set_camera(&renderer, identity, where);
        struct Setting {
            float strength;
            bool occlusion;
        } settings[] = {{1.f, false}, {0.6f, true}};
        for (bool true_color : {true, false})
            for (const Setting& setting : settings) {
                SCOPED_TRACE(testing::Message() << turn.name << (true_color ? ", true colour" : ", console")
                                                << ", strength " << setting.strength
                                                << (setting.occlusion ? ", wall grid" : ""));
                gv::render_true_color = true_color;
                gv::render_depth_buffer = true;
                gv::render_shadows = setting.strength;
                gv::render_light_occlusion = setting.occlusion;
                const size_t unshadowed = expect_same_picture(faces);
                EXPECT_GT(unshadowed, 0u) << "the open middle of floor and ceiling is proven";
                grid_triangles += renderer.grid_triangles;
                // The pillar does shadow: the lookups matter where they are kept.
                gv::renderer_look_up_every_shadow = true;
                ASSERT_TRUE(draw(faces));
                const Picture shadowed = gl_fixture::read_attachment(renderer);
                gv::render_shadows = 0.f;
                ASSERT_TRUE(draw(faces));
                EXPECT_NE(gl_fixture::read_attachment(renderer).rgba, shadowed.rgba);
            }
    }
    EXPECT_GT(grid_triangles, 0u) << "some triangles read the wall grid (and keep their lookups)";
}

// The stored frames of the kit's hall with their torches, drawn lit and shadowed.
TEST_F(ShadowLookups, KitFramesDrawWhatTheLookupsDraw)
{
    gv::render_shadows = 1.f;
    for (const char* name : {"hall_north_raised", "hall_south_raised"})
        for (bool true_color : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << (true_color ? ", true colour" : ", console"));
            reference_frames::Frame frame;
            ASSERT_TRUE(reference_frames::frame_read(reference_frames::folder() / (std::string(name) + ".frame"), frame));
            ASSERT_FALSE(frame.lights.empty());
            gv::render_true_color = true_color;
            gv::render_texture_filter = 1;
            gv::render_depth_buffer = true;
            ASSERT_TRUE(gv::renderer_configure(&renderer, 320, 3));
            ASSERT_TRUE(gv::texture_store_upload_tim(&renderer.textures, frame.tim.data(), frame.tim.size()));
            gv::renderer_set_lights(&renderer, frame.lights.data(), int(frame.lights.size()));
            expect_same_picture(frame.faces);
        }
}

} // namespace
