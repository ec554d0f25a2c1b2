// The game's render and display state, its initial values, the colour and fog helpers, frame
// begin and present, and the full-screen system pictures.
#include "game/render_state.h"

#include <cstdio>

#include "game/animation_cache.h"
#include "game/memory_arena.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/tim_upload.h"
#include "host/files.h"
#include "host/host.h"
#include "host/input.h"
#include "host/present.h"

// Holds the display and render state, the sprite and retexture materials, the picture buffer and
// the current cell window; render_reset_module_state restores all of it.
GvGraphicsRuntimeGame game_graphics_runtime;

// Seven presets. Entry 0 is the colour set by display_initialize, and
// lighting_set_active_color_matrix copies any one of them whole into the lighting.
MATRIX color_matrix_table[kColorPresetCount] = {
    {{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}},
    {{{3000, 1000, 4000}, {200, 70, 400}, {200, 70, 400}}, {0, 0, 0}},
    {{{1000, 350, 2000}, {1000, 350, 2000}, {3000, 1000, 4000}}, {0, 0, 0}},
    {{{4095, 4095, 4095}, {4095, 4095, 4095}, {4095, 4095, 4095}}, {0, 0, 0}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 0}, {4095, 4095, 4095}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 0}, {0, 0, 0}, {4095, 4095, 4095}}, {0, 0, 0}},
};

namespace {

constexpr int kQuarterTurn = 1024;

// Every material built here is textured, blends by average and has raw set to 0; callers choose
// only the page, the CLUT position and the mode.
gv::FaceMaterial textured_material(uint16_t page_x, uint16_t page_y, uint16_t clut_x, uint16_t clut_y, uint8_t mode)
{
    gv::FaceMaterial m{};
    m.textured = 1;
    m.page_x = page_x;
    m.page_y = page_y;
    m.clut_x = clut_x;
    m.clut_y = clut_y;
    m.mode = mode;
    m.blend = gv::blend_average;
    m.raw = 0;
    return m;
}

// The system picture's quad: the lower part of the screen, half-transparent over the frame.
gv::DrawFace system_screen_face(float brightness)
{
    gv::DrawFace face{};
    face.count = 4;
    // Vertices run top-left, top-right, bottom-left, bottom-right: a 256 x 128 quad from (32, 112)
    // to (288, 240) that samples the top half of the page in v.
    const float xs[4] = {32.f, 288.f, 32.f, 288.f};
    const float ys[4] = {112.f, 112.f, 240.f, 240.f};
    const float us[4] = {0.f, 255.f / 256.f, 0.f, 255.f / 256.f};
    const float vs[4] = {0.f, 0.f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& v = face.vertices[i];
        v.x = xs[i];
        v.y = ys[i];
        v.u = us[i];
        v.v = vs[i];
        // brightness becomes the vertex colour, where 1.0 is neutral.
        v.r = v.g = v.b = brightness;
        v.a = 1.f;
    }
    face.material = textured_material(960, 256, 0, 501, 0);
    face.semi_transparent = 1;
    face.casts_shadow = 1;
    face.depth = 1;
    return face;
}

void system_screen_present(float brightness)
{
    const gv::DrawFace face = system_screen_face(brightness);
    // Presented as its own one-face list over a 320 x 240 frame.
    const gv::FrameStyle style{1, gv::blend_average, 0.f, 0.f, 0.f, 0, 0, 320, 240};
    gv::host_present_faces(gv::FaceList{&face, 1, style});
}

// t counts in steps of 1/4096: from 0 to 100, t = 2048 gives 50 and t = 4096 gives 100.
int lerp12(int from, int to, int t)
{
    return from + ((to - from) * t >> 12);
}

} // namespace

// Resets the display and render state before render_initialize, which reads the light directions
// just reset; lighting starts on colour preset 0.
void display_initialize()
{
    game_graphics_runtime.display = GvDisplayState{};
    game_graphics_runtime.render = GvRenderState{};
    game_graphics_runtime.render.lighting.color = color_matrix_table[0];
    render_lighting = &game_graphics_runtime.render.lighting;
    render_initialize();
}

void render_initialize()
{
    GvGraphicsRuntimeGame& g = game_graphics_runtime;
    // Failing to get the picture buffer is fatal.
    g.picture_buffer = memory_allocate(memory_arena, kPictureBufferBytes);
    if (!g.picture_buffer)
        gv::host_fail("Cannot allocate the picture buffer.");

    GvRenderState& r = g.render;
    for (int k = 0; k < 4; ++k) {
        // The console's rotation builder: a quarter turn takes +x to -z, so each cell's offset
        // rule (2000 added on the sides the turn moved the model off) brings it back in place.
        r.orientation_matrices[k] = MATRIX{};
        // k * 1024 gives the four quarter turns about y, indexed by a cell's orientation minus 1.
        gv::matrix_set_rotation_xyz(SVECTOR{0, int16_t(k * kQuarterTurn), 0, 0}, r.orientation_matrices[k]);
        r.orientation_light_matrices[k] = MATRIX{};
        // Computed once here, so each map cell picks its light matrix by orientation instead of
        // multiplying one per cell.
        gv::matrix_multiply_rotation(r.light_directions, r.orientation_matrices[k], r.orientation_light_matrices[k]);
    }
    r.light_directions_copy = r.light_directions;

    g.sprites.world = textured_material(896, 0, 0, 489, 1);
    g.sprites.hud = textured_material(896, 256, 0, 500, 0);
    g.sprites.notification_text = textured_material(832, 256, 0, 499, 0);
    g.sprites.notification_digits = textured_material(768, 256, 0, 499, 0);
    animation_cache_reset();
}

void render_prepare_actor_textures(GvFloorId floor)
{
    // Only floor 5 changes anything: retexture slots 1 to 3 get pages 320, 384 and 832. Slot 0,
    // and every other floor, keep what they had.
    if (floor != 5)
        return;
    const uint16_t pages[3] = {320, 384, 832};
    for (int k = 0; k < 3; ++k)
        game_graphics_runtime.retexture[k + 1] = textured_material(pages[k], 256, 0, 491, 1);
}

void render_set_view_transform(GvRenderState& state, const VECTOR* position, const SVECTOR* angles)
{
    // A null position or null angles keeps the previous value; the camera cell and the matrices
    // are rebuilt either way.
    if (position)
        state.camera_position = *position;
    if (angles)
        state.camera_angles = *angles;
    // Example: x = 5300 divided by 2000 gives column 2.
    state.camera_column = int16_t(state.camera_position.vx / kMapCellSize);
    state.camera_row = int16_t(state.camera_position.vz / kMapCellSize);
    state.view_matrix = MATRIX{};
    gv::matrix_set_rotation_xyz(state.camera_angles, state.view_matrix);
    state.pitch_matrix = MATRIX{};
    // The pitch matrix rotates by the camera's x angle only.
    gv::matrix_set_rotation_xyz(SVECTOR{state.camera_angles.vx, 0, 0, 0}, state.pitch_matrix);
}

void display_begin_frame(GvDisplayState& display)
{
    // Alternates the buffer index between 0 and 1 each frame; display_flip_buffer_index does the
    // same without starting a host frame.
    display.buffer_index ^= 1;
    gv::host_begin_frame();
}

void display_present_frame(GvDisplayState& display)
{
    gv::host_wait_frame();
    gv::host_present_frame(display.style);
}

void display_flip_buffer_index()
{
    game_graphics_runtime.display.buffer_index ^= 1;
}

void display_show_system_screen(GvSystemScreen screen)
{
    char name[8];
    // Only the last digit of screen is used, so screens 13 and 3 both load E3.
    std::snprintf(name, sizeof name, "E%u.", unsigned(screen % 10));
    uint64_t size = 0;
    uint8_t* buffer = game_graphics_runtime.picture_buffer;
    // A missing buffer or a failed read is fatal.
    if (!buffer || gv::data_file_read_into(name, buffer, kPictureBufferBytes, &size) != gv::FileResult::ok)
        gv::host_fail("Cannot load system screen.");
    tim_upload_images(buffer, size);
    const gv::InputContext previous = gv::host_set_input_context(gv::input_context_menu);
    system_screen_present(96.f / 128.f);
    // Screen 3 first waits for every button to be released, so a button still held cannot count as
    // the press. Every screen then waits for one press and one release.
    if (screen == 3)
        gv::host_wait_buttons_released(0xFFFF);
    gv::host_wait_button_press();
    gv::host_wait_buttons_released(0xFFFF);
    // The input context that was active before is restored.
    gv::host_set_input_context(previous);
}

void display_present_system_screen(int brightness)
{
    // A brightness of 128 is neutral (1.0); the 96 used above gives 0.75.
    system_screen_present(float(brightness) / 128.f);
}

void lighting_set_active_color_matrix(GvGameColorPreset preset)
{
    // Presets at or beyond kColorPresetCount are ignored.
    if (preset >= kColorPresetCount)
        return;
    game_graphics_runtime.render.lighting.color = color_matrix_table[preset];
}

void lighting_set_color_matrix(GvRenderState& state, const MATRIX& from, const MATRIX& to, int t)
{
    // Only the 3 x 3 part is blended: t = 0 gives from and t = 4096 gives to.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            state.lighting.color.m[i][j] = int16_t(lerp12(from.m[i][j], to.m[i][j], t));
}

void fog_set_near(GvRenderState& state, int32_t value)
{
    state.projection.fog_near = value;
    state.fog_target = value;
}

void fog_interpolate_near(GvRenderState& state, int32_t a, int32_t b, int t)
{
    // The difference times t is formed in 64 bits, so a wide fog range does not overflow int
    // before the shift.
    const int32_t value = int32_t(a + ((int64_t(b) - a) * t >> 12));
    state.projection.fog_near = value;
    state.fog_target = value;
}

void color_lerp_cvector(const CVECTOR& from, const CVECTOR& to, CVECTOR& out, int t)
{
    // out's cd byte is left as it was.
    out.r = uint8_t(from.r + (t * (to.r - from.r) >> 12));
    out.g = uint8_t(from.g + (t * (to.g - from.g) >> 12));
    out.b = uint8_t(from.b + (t * (to.b - from.b) >> 12));
}

uint16_t color_lerp_rgb555(uint16_t a, uint16_t b, int t)
{
    // Bit 15 is taken from a alone, and each 5-bit channel is blended: a channel going from 0 to
    // 31 at t = 2048 gives 15.
    uint16_t out = uint16_t(a & 0x8000);
    for (int shift = 0; shift < 15; shift += 5) {
        const int ca = (a >> shift) & 31, cb = (b >> shift) & 31;
        out = uint16_t(out | ((ca + (t * (cb - ca) >> 12)) & 31) << shift);
    }
    return out;
}

// Restores the colour presets and the runtime first, then the model assets.
void render_reset_module_state()
{
    gv::restore_initial_value<&color_matrix_table>();
    gv::restore_initial_value<&game_graphics_runtime>();
    // The animation data and caches belong to the graphics runtime.
    model_assets_reset_module_state();
}
