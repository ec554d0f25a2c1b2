// The kit's first floor drawn into the real renderer: its grids, map models, cell windows and
// tile textures go through the map-cell walk, and the picture is mostly covered, in every
// direction the player can face.
#include <gtest/gtest.h>

#include <optional>

#include "renderer/gl_fixture.h"
#include "tools/kit/content.h"
#include "world_render/kit_floor_scene.h"

namespace {

class KitFloor : public gl_fixture::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        scene.emplace();
        const std::vector<uint8_t> tim = gv::kit::make_file("GV/B1/MIX.TIM", gv::kit::KitLanguage::ja);
        ASSERT_TRUE(gv::texture_store_upload_tim(&renderer.textures, tim.data(), tim.size()));
    }

    void TearDown() override
    {
        scene.reset();
        RendererTest::TearDown();
    }

    // An open cell near the middle of the floor, away from walls on every side.
    static bool open_cell(int& column, int& row)
    {
        const gv::kit::FloorPlan& plan = gv::kit::floor_plan(1);
        auto open = [&](int c, int r) { return plan.grids.collision[size_t(r * 100 + c)] == 1; };
        for (int d = 0; d < 50; ++d)
            for (int r = 50 - d; r <= 50 + d; ++r)
                for (int c = 50 - d; c <= 50 + d; ++c)
                    if (r > 0 && c > 0 && r < 99 && c < 99 && open(c, r) && open(c - 1, r) && open(c + 1, r)
                        && open(c, r - 1) && open(c, r + 1)) {
                        column = c, row = r;
                        return true;
                    }
        return false;
    }

    std::optional<kit_floor::Scene> scene;
};

TEST_F(KitFloor, MapCellsCoverThePicture)
{
    int column = 0, row = 0;
    ASSERT_TRUE(open_cell(column, row));
    const int floor_y = -100 * map_floor_height_grid[row][column];
    for (int yaw : {0, 1024, 2048, 3072}) {
        SCOPED_TRACE(yaw);
        gv::host.faces.clear();
        const VECTOR eye{column * 2000 + 1000, floor_y - 1000, row * 2000 + 1000, 0};
        const SVECTOR angles{0, int16_t(yaw), 0, 0};
        render_set_view_transform(game_graphics_runtime.render, &eye, &angles);
        render_map_cells();
        ASSERT_GT(gv::host.faces.size(), 20u);
        ASSERT_TRUE(draw(gv::host.faces));
        const gl_fixture::Picture picture = gl_fixture::read_attachment(renderer);
        int covered = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                covered += !(picture.at(x, y) == gl_fixture::Rgb{0, 0, 0});
        // Floor and ceiling alone fill most of the picture; only a long hall fades to black.
        EXPECT_GT(covered, picture.width * picture.height / 2);
    }
}

} // namespace
