// Stored frames of the kit's first floor, drawn in the console look and in the raised look with
// every lighting and post-processing pass off, give the stored pictures byte for byte. The
// frames and digests are remade by scripts/remake_reference_frames (which sets
// GV_RECORD_REFERENCE_FRAMES, turning this test into the recorder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "game/projection.h"
#include "host/frame_smoothing.h"
#include "renderer/gl_fixture.h"
#include "tools/kit/content.h"
#include "world_render/kit_floor_scene.h"
#include "world_render/reference_frames.h"

namespace {

using reference_frames::Frame;

// A view of the first floor: the cell the eye stands in and the way it faces.
struct View {
    const char* name;
    int column, row, yaw;
};
constexpr View kViews[] = {{"hall_north", 15, 15, 2048}, {"hall_south", 15, 10, 0}};

// The looks compared: the console's and the raised one, each with its own recorded list (the
// raised one is projected with perspective depth).
struct Look {
    const char* name;
    bool raised;
};
constexpr Look kLooks[] = {{"console", false}, {"raised", true}};

class ReferenceFrames : public gl_fixture::RendererTest {
protected:
    void TearDown() override
    {
        gv::render_perspective = false;
        gv::render_subpixel = false;
        gv::host.faces.clear();
        gv::host.light_count = 0;
        RendererTest::TearDown();
    }

    // Draws one list in a look with every pass off; the target's colour bytes.
    std::vector<uint8_t> draw_look(const Frame& frame, bool raised)
    {
        gv::render_true_color = raised;
        gv::render_texture_filter = raised ? 1 : 0;
        gv::render_depth_buffer = raised;
        EXPECT_TRUE(gv::renderer_configure(&renderer, 320, raised ? 3 : 1));
        EXPECT_TRUE(gv::texture_store_upload_tim(&renderer.textures, frame.tim.data(), frame.tim.size()));
        gv::renderer_set_lights(&renderer, frame.lights.data(), int(frame.lights.size()));
        EXPECT_TRUE(draw(frame.faces));
        return gl_fixture::read_attachment(renderer).rgba;
    }

    // Renders the kit's map cells and the torches of the hall from a view, as the game reports them.
    static Frame record(const View& view, bool raised)
    {
        const kit_floor::Scene scene;
        gv::render_perspective = raised;
        gv::render_subpixel = raised;
        gv::host.faces.clear();
        gv::host.light_count = 0;
        const int floor_y = -100 * map_floor_height_grid[view.row][view.column];
        const VECTOR eye{view.column * 2000 + 1000, floor_y - 1000, view.row * 2000 + 1000, 0};
        const SVECTOR angles{0, int16_t(view.yaw), 0, 0};
        render_set_view_transform(game_graphics_runtime.render, &eye, &angles);
        render_map_cells();
        render_publish_light(10 * 2000 + 200, -1800, 9 * 2000 + 200, 5000, 1.f, 0.7f, 0.4f, 1.f);
        render_publish_light(20 * 2000 + 1800, -1800, 9 * 2000 + 200, 5000, 1.f, 0.7f, 0.4f, 1.f);
        render_publish_light(26 * 2000 + 200, -1800, 20 * 2000 + 1000, 5000, 1.f, 0.7f, 0.4f, 1.f);
        gv::apply_lights_at(gv::host.lights, gv::host.light_count, nullptr, nullptr, 0.0);

        Frame frame;
        frame.tim = gv::kit::make_file("GV/B1/MIX.TIM", gv::kit::KitLanguage::ja);
        frame.faces = gv::host.faces;
        frame.lights.assign(gv::host.renderer.lights, gv::host.renderer.lights + gv::host.renderer.light_count);
        return frame;
    }
};

TEST_F(ReferenceFrames, EveryPassOffDrawsTheStoredPictures)
{
    const auto digests_path = reference_frames::folder() / "digests.txt";
    if (std::getenv("GV_RECORD_REFERENCE_FRAMES")) {
        std::filesystem::create_directories(reference_frames::folder());
        std::ofstream digests(digests_path);
        const char* commit = std::getenv("GV_RECORD_REFERENCE_FRAMES");
        digests << "commit " << commit << "\n";
        for (const View& view : kViews)
            for (const Look& look : kLooks) {
                const Frame frame = record(view, look.raised);
                ASSERT_GT(frame.faces.size(), 20u);
                const std::string name = std::string(view.name) + "_" + look.name;
                ASSERT_TRUE(reference_frames::frame_write(reference_frames::folder() / (name + ".frame"), frame));
                digests << name << " " << reference_frames::hex(reference_frames::digest(draw_look(frame, look.raised)))
                        << "\n";
            }
        GTEST_SKIP() << "recorded into " << reference_frames::folder();
    }

    std::ifstream in(digests_path);
    ASSERT_TRUE(in) << digests_path;
    std::map<std::string, std::string> expected;
    std::string key, value;
    while (in >> key >> value)
        expected[key] = value;
    for (const View& view : kViews)
        for (const Look& look : kLooks) {
            const std::string name = std::string(view.name) + "_" + look.name;
            SCOPED_TRACE(name);
            Frame frame;
            ASSERT_TRUE(reference_frames::frame_read(reference_frames::folder() / (name + ".frame"), frame));
            EXPECT_FALSE(frame.lights.empty());
            EXPECT_EQ(reference_frames::hex(reference_frames::digest(draw_look(frame, look.raised))), expected[name]);
        }
}

} // namespace
