// One whole game frame with a started host (window, GL context, renderer; offscreen driver):
// the wall grid reaches the lighting only with dynamic lights and occlusion both on, the map is
// drawn and presented, and the display's buffer index flips. Runs in a forked child, since the
// host is process-wide.
#include <gtest/gtest.h>

#include "codecs_tim/tim_fixture.h"
#include "game/tim_upload.h"
#include "render_fixture.h"
#include "renderer/renderer.h"
#include "support/processes.h"

namespace {

using test_support::Checks;

class Frame : public render_fixture::RenderTest {
protected:
    // Draws one frame over a floor of model 5 with a wall at cell (51, 50).
    void draw_frame()
    {
        // A white 4-bit palette row, so that video memory exists for the map's pages.
        const std::vector<uint8_t> palette = tim_fixture::tim(2, {0, 0, 16, 1, std::vector<uint16_t>(16, 0x7FFF)});
        tim_upload_images(palette.data(), palette.size());
        register_map_models();
        fill_grid(5);
        map_collision_grid[50][51] = 0;
        render_frame(VECTOR{101000, -8000, 101000, 0}, SVECTOR{1024, 0, 0, 0});
    }
};

TEST_F(Frame, OccluderGridOnlyWithDynamicLightsAndOcclusion)
{
    struct Case {
        bool dynamic_lights, occlusion, grid_sent;
    } cases[] = {{false, true, false}, {true, false, false}, {false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        std::filesystem::path user = test_support::scratch_folder("render-frame-user");
        std::string failures = test_support::run_in_child([&] {
            Checks checks;
            setenv("GV_TEST_NO_PAUSE", "1", 1);
            setenv("XDG_DATA_HOME", user.c_str(), 1);
            if (!checks.expect(gv::host_start(), std::string("host starts: ") + SDL_GetError()))
                return checks.failures;
            gv::host.input_context = gv::input_context_game;
            gv::render_dynamic_lights = c.dynamic_lights;
            gv::render_light_occlusion = c.occlusion;
            const uint8_t parity = game_graphics_runtime.display.buffer_index;
            draw_frame();
            const gv::Renderer& r = gv::host.renderer;
            checks.expect_eq(r.occluder_cells.size(), size_t(c.grid_sent ? 10000 : 0), "occluder cells");
            if (c.grid_sent) {
                checks.expect_eq(int(r.occluder_cells[50 * 100 + 51]), 1, "the wall");
                checks.expect_eq(int(r.occluder_cells[50 * 100 + 50]), 0, "an open cell");
                checks.expect_eq(r.occluder_columns, 100, "columns");
                checks.expect_eq(r.occluder_tile, 2000.f, "tile");
            }
            checks.expect_eq(gv::host.faces.size(), size_t(137), "one face per cell of the fixed window");
            checks.expect(game_graphics_runtime.display.buffer_index != parity, "buffer index flipped");
            checks.expect_eq(game_graphics_runtime.render.camera_row, 50, "camera set");
            checks.expect(gv::render_camera_fixed == false, "camera-fixed drawing is off again");
            gv::host_shutdown();
            return checks.failures;
        });
        EXPECT_EQ(failures, "") << "dynamic lights " << c.dynamic_lights << ", occlusion " << c.occlusion;
    }
}

} // namespace
