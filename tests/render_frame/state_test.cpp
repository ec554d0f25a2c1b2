// The render state: initial values and matrices, the camera's cell, floor 5's retexture
// entries, the colour and fog helpers scripted effects drive, and the module resets.
#include <cstring>

#include "render_fixture.h"

namespace {

using render_fixture::RenderTest;

// Built on RenderTest, so each test starts from the render state, pools and grids that its SetUp
// resets, with 320 columns and smoothing off.
class RenderState : public RenderTest {};

// Every value checked here is what the module resets plus display_initialize leave behind, so a
// change to any reset table shows up here first.
TEST_F(RenderState, InitialValuesAndMatrices)
{
    const GvRenderState& r = game_graphics_runtime.render;
    EXPECT_EQ(r.projection.centre_x, 160);
    EXPECT_EQ(r.projection.centre_y, 120);
    EXPECT_EQ(r.projection.distance, 200);
    EXPECT_EQ(r.projection.fog_near, 11000);
    EXPECT_EQ(r.fog_target, 11000);
    EXPECT_EQ(r.lighting.back[1], 60);
    EXPECT_EQ(r.lighting.far[0], 0);
    EXPECT_EQ(r.lighting.color.m[2][2], 4000);
    // render_lighting points into the runtime's own lighting block, so a write through either one
    // changes the same data.
    EXPECT_EQ(render_lighting, &r.lighting);
    EXPECT_NE(game_graphics_runtime.picture_buffer, nullptr);
    // Orientation 3 is a half turn: light rows keep y and flip x and z.
    const MATRIX& half = r.orientation_light_matrices[2];
    EXPECT_EQ(half.m[0][0], -3800);
    EXPECT_EQ(half.m[0][1], -2800);
    EXPECT_EQ(half.m[1][0], 3000);
    EXPECT_EQ(half.m[1][2], 3400);
    EXPECT_EQ(half.m[2][1], 2700);
    // A quarter turn takes +x to -z (the turn the cells' offset rule undoes).
    EXPECT_EQ(r.orientation_matrices[1].m[2][0], -4096);
    EXPECT_EQ(r.orientation_matrices[1].m[0][2], 4096);
    EXPECT_EQ(r.light_directions_copy.m[1][2], -3400);
    EXPECT_EQ(game_graphics_runtime.sprites.hud.clut_y, 500);
    EXPECT_EQ(game_graphics_runtime.sprites.notification_digits.page_x, 768);
    EXPECT_EQ(game_graphics_runtime.display.style.clip_w, 320);
    EXPECT_EQ(game_graphics_runtime.display.style.keep, 0);
}

TEST_F(RenderState, ViewTransformCellsAndMatrices)
{
    GvRenderState& r = game_graphics_runtime.render;
    const VECTOR position{-1999, 77, 3999, 0};
    const SVECTOR angles{300, 1024, 0, 0};
    // Cells are 2000 units wide and found by integer division: -1999 / 2000 gives column 0 rather
    // than -1, and 3999 / 2000 gives row 1.
    render_set_view_transform(r, &position, &angles);
    EXPECT_EQ(r.camera_column, 0); // truncated toward zero
    EXPECT_EQ(r.camera_row, 1);
    MATRIX expected{};
    gv::matrix_set_rotation_xyz(angles, expected);
    EXPECT_EQ(std::memcmp(r.view_matrix.m, expected.m, sizeof expected.m), 0);
    // The pitch matrix is built from the x angle alone, so yaw 1024 plays no part in it.
    gv::matrix_set_rotation_xyz(SVECTOR{300, 0, 0, 0}, expected);
    EXPECT_EQ(std::memcmp(r.pitch_matrix.m, expected.m, sizeof expected.m), 0);
    // Null keeps what was stored.
    const VECTOR moved{4000, 0, 0, 0};
    // With null angles only the position is used again: 4000 / 2000 gives column 2 and 0 gives row
    // 0, while vy keeps 1024.
    render_set_view_transform(r, &moved, nullptr);
    EXPECT_EQ(r.camera_angles.vy, 1024);
    EXPECT_EQ(r.camera_column, 2);
    EXPECT_EQ(r.camera_row, 0);
}

TEST_F(RenderState, FloorFiveRetexturesActors)
{
    // Floor 4 leaves the entries untextured; floor 5 fills entries 1 to 3 only, and entries 0 and
    // 4 stay untextured.
    render_prepare_actor_textures(4);
    EXPECT_EQ(game_graphics_runtime.retexture[1].textured, 0);
    render_prepare_actor_textures(5);
    const uint16_t pages[3] = {320, 384, 832};
    for (int k = 1; k <= 3; ++k) {
        const gv::FaceMaterial& m = game_graphics_runtime.retexture[k];
        EXPECT_EQ(m.page_x, pages[k - 1]);
        EXPECT_EQ(m.page_y, 256);
        EXPECT_EQ(m.clut_y, 491);
        EXPECT_EQ(m.mode, 1);
        EXPECT_EQ(m.blend, 1);
    }
    EXPECT_EQ(game_graphics_runtime.retexture[0].textured, 0);
    EXPECT_EQ(game_graphics_runtime.retexture[4].textured, 0);
}

TEST_F(RenderState, ColourAndFogHelpers)
{
    GvRenderState& r = game_graphics_runtime.render;
    struct MatrixCase {
        int from, to, t;
        int16_t m00, m01, m22;
    } matrices[] = {
        {0, 3, 0, 2000, 700, 4000},     {0, 3, 4096, 4095, 4095, 4095},
        {0, 3, 2048, 3047, 2397, 4047}, // 2000 + (2095 * 2048 >> 12)
        {3, 0, 2048, 3047, 2397, 4047}, // 4095 + (-2095 * 2048 >> 12): rounds down
        {3, 4, 1, 4094, 4094, 4094},    // 4095 + (-4095 >> 12) = 4094
    };
    // Each entry is from + ((to - from) * t >> 12), so t 0 gives from and t 4096 gives to; the
    // shift rounds toward minus infinity.
    for (const MatrixCase& c : matrices) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " at " << c.t);
        lighting_set_color_matrix(r, color_matrix_table[c.from], color_matrix_table[c.to], c.t);
        EXPECT_EQ(r.lighting.color.m[0][0], c.m00);
        EXPECT_EQ(r.lighting.color.m[0][1], c.m01);
        EXPECT_EQ(r.lighting.color.m[2][2], c.m22);
    }
    // Loads table entry 1 whole, with no blend toward another entry.
    lighting_set_active_color_matrix(1);
    EXPECT_EQ(r.lighting.color.m[1][2], 400);
    EXPECT_EQ(r.lighting.color.m[0][0], 3000);

    struct FogCase {
        int32_t a, b;
        int t, expected;
    } fogs[] = {{11000, 3000, 1024, 9000}, {11000, 3000, 1, 10998}, {3000, 11000, 1, 3001}, {5000, 5000, 4000, 5000}};
    // Same rule as the matrices: 11000 + (-8000 * 1024 >> 12) = 9000; at t 1, -8000 >> 12 is -2,
    // which gives 10998; equal ends give that value whatever t is.
    for (const FogCase& c : fogs) {
        fog_interpolate_near(r, c.a, c.b, c.t);
        EXPECT_EQ(r.projection.fog_near, c.expected) << c.a << "->" << c.b << " at " << c.t;
        EXPECT_EQ(r.fog_target, c.expected);
    }
    // fog_set_near writes both the near distance and the target, just as the interpolation does.
    fog_set_near(r, 4321);
    EXPECT_EQ(r.projection.fog_near, 4321);
    EXPECT_EQ(r.fog_target, 4321);

    struct CvectorCase {
        CVECTOR from, to;
        int t;
        CVECTOR expected;
    } colours[] = {
        {{10, 200, 0, 9}, {250, 0, 255, 0}, 2048, {130, 100, 127, 9}},
        {{10, 200, 0, 9}, {250, 0, 255, 0}, 1, {10, 199, 0, 9}},
        {{10, 200, 0, 9}, {250, 0, 255, 0}, 4096, {250, 0, 255, 9}},
    };
    // 10 + (240 * 2048 >> 12) = 130 and 200 + (-200 * 2048 >> 12) = 100; b is 255 * 2048 >> 12 =
    // 127; cd stays 9 even at t 4096, so to's cd of 0 is never blended in.
    for (const CvectorCase& c : colours) {
        CVECTOR out{0, 0, 0, 9};
        color_lerp_cvector(c.from, c.to, out, c.t);
        EXPECT_EQ(out.r, c.expected.r) << c.t;
        EXPECT_EQ(out.g, c.expected.g) << c.t;
        EXPECT_EQ(out.b, c.expected.b) << c.t;
        EXPECT_EQ(out.cd, 9);
    }

    struct Rgb555Case {
        uint16_t a, b;
        int t;
        uint16_t expected;
    } words[] = {
        {0x8000 | 31 | 10 << 10, 31 << 5 | 20 << 10, 2048, 0x8000 | 15 | 15 << 5 | 15 << 10},
        {31 | 10 << 10, 0x8000 | 31 << 5 | 20 << 10, 2048, 15 | 15 << 5 | 15 << 10}, // bit 15 from a only
        {0x7FFF, 0, 4096, 0},
        {0x7FFF, 0, 1, 30 | 30 << 5 | 30 << 10},
    };
    // Each five-bit channel is blended alone: red 31 to 0 at 2048 gives 31 - 16 = 15, blue 10 to
    // 20 gives 15; at t 1, -31 >> 12 is -1, so 31 becomes 30.
    for (const Rgb555Case& c : words)
        EXPECT_EQ(color_lerp_rgb555(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
}

// Dirties one value in each module's table, then checks that each module's reset puts its initial
// value back.
TEST_F(RenderState, ResetsRestoreTablesAndState)
{
    color_matrix_table[0].m[0][0] = 1;
    render_light_matrices[4].m[1][0] = 2;
    render_fixed_cell_window.cells[0] = 2;
    map_textured_primitive_color.r = 3;
    game_graphics_runtime.render.projection.fog_near = 5;
    game_graphics_runtime.retexture[2].textured = 1;
    floor_item_sprites[3].u = 1;
    render_reset_module_state();
    render_frame_reset_module_state();
    render_map_cells_reset_module_state();
    render_enqueuers_reset_module_state();
    entity_render_reset_module_state();
    EXPECT_EQ(color_matrix_table[0].m[0][0], 2000);
    EXPECT_EQ(render_light_matrices[4].m[1][0], 3800);
    EXPECT_EQ(render_fixed_cell_window.cells[0], 0);
    EXPECT_EQ(map_textured_primitive_color.r, 128);
    EXPECT_EQ(game_graphics_runtime.render.projection.fog_near, 11000);
    EXPECT_EQ(game_graphics_runtime.retexture[2].textured, 0);
    // The reset drops the picture buffer that SetUp's display_initialize had set.
    EXPECT_EQ(game_graphics_runtime.picture_buffer, nullptr);
    EXPECT_EQ(floor_item_sprites[3].u, 176);
}

} // namespace
