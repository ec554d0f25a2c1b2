// Map cells: the choice of the visibility window (directional, steep or widened), the walk
// over its cells and the submission of each cell's textured faces with per-vertex fog.
#include "game/render_map_cells.h"

#include <algorithm>
#include <cstring>

#include "game/game_settings.h"
#include "game/hud.h"
#include "game/map_grids.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/render_state.h"
#include "host/host.h"
#include "renderer/renderer.h"

// The 16 directional windows, filled only by render_cell_windows_load; render_choose_cell_window
// picks one by yaw and widened_window_build merges three neighbouring ones.
GvCellWindow render_cell_windows[kCellWindowCount];

// The 13 x 13 window for steep pitch, centred on column 6, row 6, with its 3 x 3 centre marked
// near. steep_window_get copies it on first use, so a change made after that reaches only the
// fixed window, not the steep one.
GvCellWindow render_fixed_cell_window = {13, 13, 6, 6, {
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0,
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0,
}};

// Passed to render_light_normal as the base colour of every map face.
CVECTOR map_textured_primitive_color = {128, 128, 128, 0};

namespace {

constexpr int kSteepPitch = 511;         // beyond this either way the fixed window is used
constexpr int kWidePitchLimit = 192;     // look limits from here on see more than the console
constexpr int kSteepNearReach = 3;       // the steep window's near block: 7 x 7 cells
constexpr int kWideNearReach = 2;        // the widened window's near block: 5 x 5 cells
constexpr int kMapFaceDepthOffset = 200;
// An attribute of 255 marks a cell with no map model.
constexpr uint8_t kMapModelNone = 255;
// Attributes 68 to 70 are drawn as 23 to 25 (68 - 45 and so on) while bit 1 of the illusion timer
// is clear.
constexpr uint8_t kIllusionModelFirst = 68;
constexpr uint8_t kIllusionModelLast = 70;
constexpr uint8_t kIllusionModelShift = 45;

// Same header as GvCellWindow, but its cells buffer holds up to 1220 codes, so it is returned
// through a GvCellWindowView built by hand instead of window_view.
struct GvWidenedCellWindow {
    uint16_t width;
    uint16_t height;
    uint16_t camera_column;
    uint16_t camera_row;
    uint8_t cells[kWidenedCellWindowCells];
};

// Built from the fixed window on first use and then kept; steep_window_built records that it has
// been built.
GvCellWindow steep_window;
bool steep_window_built = false;
GvWidenedCellWindow widened_window;

GvCellWindowView window_view(const GvCellWindow& w)
{
    return GvCellWindowView{w.width, w.height, w.camera_column, w.camera_row, w.cells};
}

// A window table entry whose header would read past its 196 cells is not usable.
bool window_fits(const GvCellWindow& w)
{
    // width x height must fit the 196-byte cells array: 14 x 14 = 196 passes, 15 x 14 = 210 fails.
    return int(w.width) * int(w.height) <= kCellWindowCells;
}

// Copies the fixed window and turns every non-zero code within 3 cells of the camera cell (a 7 x 7
// block) into 2. Cells that are 0 stay undrawn, so the near block follows the fixed window's
// shape.
const GvCellWindow& steep_window_get()
{
    if (!steep_window_built) {
        steep_window = render_fixed_cell_window;
        const int width = steep_window.width, height = steep_window.height;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                uint8_t& code = steep_window.cells[r * width + c];
                if (code != 0 && std::abs(r - int(steep_window.camera_row)) <= kSteepNearReach
                    && std::abs(c - int(steep_window.camera_column)) <= kSteepNearReach)
                    code = 2;
            }
        }
        steep_window_built = true;
    }
    return steep_window;
}

// The union of windows index - 1, index, index + 1 around the camera cell with a 5 x 5 near
// block; false (nothing built) when it would exceed the buffer.
bool widened_window_build(int index)
{
    // (index + 15) % 16 is index - 1 wrapped around, so index 0 takes windows 15, 0 and 1.
    const GvCellWindow* windows[3] = {&render_cell_windows[(index + 15) % 16], &render_cell_windows[index],
                                      &render_cell_windows[(index + 1) % 16]};
    // Extents in cells to the left, right, above and below the camera cell. They start at 2 so the
    // 5 x 5 near block always fits, and each window can only enlarge them.
    int left = kWideNearReach, right = kWideNearReach, up = kWideNearReach, down = kWideNearReach;
    for (const GvCellWindow* w : windows) {
        if (!window_fits(*w))
            return false;
        left = std::max(left, int(w->camera_column));
        right = std::max(right, int(w->width) - 1 - int(w->camera_column));
        up = std::max(up, int(w->camera_row));
        down = std::max(down, int(w->height) - 1 - int(w->camera_row));
    }
    // Example: three 13 x 13 windows with the camera at 6, 6 give 6 + 6 + 1 = 13 by 13, which is
    // 169 cells and well within the 1220 limit.
    const int width = left + right + 1, height = up + down + 1;
    if (width * height > kWidenedCellWindowCells)
        return false;
    // Only the used part is cleared, because the merge below keeps the larger code per cell and
    // must start from 0.
    std::memset(widened_window.cells, 0, size_t(width * height));
    for (const GvCellWindow* w : windows) {
        for (int r = 0; r < w->height; ++r) {
            for (int c = 0; c < w->width; ++c) {
                // Each source cell is placed by its offset from its own camera cell, so all three
                // windows line up on the shared camera cell at column left, row up.
                const int tr = r - w->camera_row + up, tc = c - w->camera_column + left;
                if (tr < 0 || tc < 0 || tr >= height || tc >= width)
                    continue;
                uint8_t& target = widened_window.cells[tr * width + tc];
                // Keeping the maximum code lets a near mark (2) in any window win over far (1),
                // and far win over undrawn (0).
                target = std::max(target, w->cells[r * w->width + c]);
            }
        }
    }
    // The 5 x 5 block around the camera cell is forced to near even where no window marked it. It
    // stays inside the window because every extent is at least 2.
    for (int r = up - kWideNearReach; r <= up + kWideNearReach; ++r)
        for (int c = left - kWideNearReach; c <= left + kWideNearReach; ++c)
            widened_window.cells[r * width + c] = 2;
    widened_window.width = uint16_t(width);
    widened_window.height = uint16_t(height);
    widened_window.camera_column = uint16_t(left);
    widened_window.camera_row = uint16_t(up);
    return true;
}

// True when the host renderer has more than 320 columns, when smoothing is on, or when the pitch
// limit reaches 192. A missing renderer counts as not wide.
bool view_widened()
{
    const gv::Renderer* renderer = gv::host_renderer();
    return (renderer && renderer->columns > 320) || gv::render_smoothing || gv::player_pitch_limit >= kWidePitchLimit;
}

} // namespace

// table must hold at least 3264 bytes, read as 16 consecutive 204-byte windows with no header
// check here. Headers too large are turned away later by window_fits.
void render_cell_windows_load(const uint8_t* table)
{
    static_assert(sizeof render_cell_windows == 3264);
    std::memcpy(render_cell_windows, table, sizeof render_cell_windows);
}

// Pitch beyond 511 either way takes the steep or the fixed window. Otherwise yaw picks a
// directional window, widened when view_widened holds and the merge fits. An unusable directional
// window gives an empty view.
GvCellWindowView render_choose_cell_window(const SVECTOR& angles)
{
    const int pitch = angles.vx;
    if (pitch < -kSteepPitch || pitch > kSteepPitch)
        return window_view(gv::player_pitch_limit >= kWidePitchLimit ? steep_window_get() : render_fixed_cell_window);
    // The low 12 bits of yaw form 16 sectors of 256, numbered backwards: yaw 0x000 gives index 15,
    // 0x300 gives 15 - 3 = 12, and 0xF00 gives 0.
    const int index = 15 - ((angles.vy & 0xFFF) >> 8);
    // If the widened merge does not fit, the plain directional window is used instead.
    if (view_widened() && widened_window_build(index))
        return GvCellWindowView{widened_window.width, widened_window.height, widened_window.camera_column,
                                widened_window.camera_row, widened_window.cells};
    const GvCellWindow& w = render_cell_windows[index];
    // An empty view has null cells, so render_map_cells_walk draws nothing and render_cell_visible
    // reports every cell as not visible.
    if (!window_fits(w))
        return GvCellWindowView{};
    return window_view(w);
}

// Tests against the window recorded by the last render_map_cells, so the answer matches what was
// drawn this frame.
bool render_cell_visible(int row, int column)
{
    const GvRenderState& state = game_graphics_runtime.render;
    const GvCellWindowView& w = game_graphics_runtime.cell_window;
    if (!w.cells)
        return false;
    // Converts a map row to a window row. With the camera on map row 50 and the window's camera
    // row at 6, window row 0 is map row 44, so map row 47 gives j = 3.
    const int j = row - (state.camera_row - int(w.camera_row));
    const int k = column - (state.camera_column - int(w.camera_column));
    if (j < 0 || j >= w.height || k < 0 || k >= w.width)
        return false;
    return w.cells[j * w.width + k] != 0;
}

namespace {

// The game's own floor: the shared render state, the TMD context and the map grids, with the
// precise transform and illusions both on.
GvMapCellScene game_map_scene()
{
    return GvMapCellScene{&game_graphics_runtime.render, &model_runtime.tmd, map_cell_attribute_grid,
                          map_floor_height_grid, map_cell_orientation_grid, tmd_project_vertices, true, true};
}

void enqueue_map_faces(const GvMapCellScene& scene, uint16_t object, const MATRIX& light, const MATRIX& model_view);

} // namespace

void render_map_cells()
{
    const GvRenderState& state = game_graphics_runtime.render;
    const GvCellWindowView w = render_choose_cell_window(state.camera_angles);
    // Stored before the walk so that render_cell_visible, used by later passes, tests against the
    // same window that was drawn.
    game_graphics_runtime.cell_window = w;
    render_map_cells_walk(game_map_scene(), w);
}

void render_map_cells_walk(const GvMapCellScene& scene, const GvCellWindowView& w)
{
    if (!w.cells)
        return;
    const GvRenderState& state = *scene.render;
    // Slot 0 holds the map model; it is selected once for the whole walk.
    tmd_select(*scene.models, 0);
    for (int j = 0; j < w.height; ++j) {
        // The window's camera cell sits on the camera's map cell. Window rows and columns that
        // fall off the map grid are skipped, and so are codes of 0.
        const int row = state.camera_row - int(w.camera_row) + j;
        if (row < 0 || row >= kMapGridSide)
            continue;
        for (int k = 0; k < w.width; ++k) {
            const int column = state.camera_column - int(w.camera_column) + k;
            const uint8_t code = w.cells[j * w.width + k];
            if (column < 0 || column >= kMapGridSide || code == 0)
                continue;
            render_map_cell_in(scene, column, row, code);
        }
    }
}

// Draws one cell of the game's floor with the given visibility, with no window involved.
void render_map_cell(int column, int row, GvCellVisibility visibility)
{
    render_map_cell_in(game_map_scene(), column, row, visibility);
}

// Skips cells that are off the grid, have no model (255), have model 0 or a model above 100
// (unless an illusion swap applies), or have an orientation outside 1 to 4.
void render_map_cell_in(const GvMapCellScene& scene, int column, int row, GvCellVisibility visibility)
{
    if (row < 0 || row >= kMapGridSide || column < 0 || column >= kMapGridSide)
        return;
    int model = scene.attributes[row][column];
    if (model == kMapModelNone)
        return;
    // Illusion cells show another model every two ticks while the effect countdown runs.
    if (scene.illusions && model >= kIllusionModelFirst && model <= kIllusionModelLast
        && (player_state.illusion_timer & 2) == 0)
        model -= kIllusionModelShift;
    else if (model == 0 || model > 100)
        return;
    const int d = scene.orientations[row][column];
    // Every floor's grid holds 1..4; a cell with any other orientation has no rotation to draw with.
    if (d < 1 || d > 4)
        return;
    // Visibility 1 selects the far object, model + 99; any other non-zero code selects the near
    // object, model - 1. Model 5 gives object 104 far and object 4 near.
    const uint16_t object = uint16_t(visibility == 1 ? model + 99 : model - 1);

    GvRenderState& state = *scene.render;
    // Each height step moves the cell by -100 on y, measured from the camera.
    const int height = scene.heights[row][column];
    SVECTOR offset{int16_t(column * kMapCellSize - state.camera_position.vx),
                   int16_t(height * -100 - state.camera_position.vy),
                   int16_t(row * kMapCellSize - state.camera_position.vz), 0};
    // Orientations 3 and 4 shift x by one cell, and orientations 2 and 3 shift z. Example: column
    // 3, camera x 5000, d = 4 gives 6000 - 5000 + 2000 = 3000.
    if (d == 4 || d == 3)
        offset.vx = int16_t(offset.vx + kMapCellSize);
    if (d == 3 || d == 2)
        offset.vz = int16_t(offset.vz + kMapCellSize);

    // Both matrix arrays are indexed by d - 1, and render_initialize fills entries 0 to 3.
    const MATRIX& orientation = state.orientation_matrices[d - 1];
    MATRIX model_view{};
    // The placement from offset goes into model_view first; the rotation, view matrix times
    // orientation, is then written into the same matrix.
    gv::render_place_model(model_view, state.view_matrix, offset);
    gv::matrix_multiply_rotation(state.view_matrix, orientation, model_view);
    tmd_select_object_vertices(*scene.models, object);

    const GvPreciseMapTransform precise{state.view_matrix, orientation,
                                        VECTOR{offset.vx, offset.vy, offset.vz, 0}};
    // render_precise_map points at a local, so it is cleared right after the faces are queued and
    // never outlives this call.
    if (scene.precise)
        render_precise_map = &precise;
    enqueue_map_faces(scene, object, state.orientation_light_matrices[d - 1], model_view);
    render_precise_map = nullptr;
}

// Draws one map object with the caller's matrices and projection. The render state is copied, so
// overriding the projection leaves the shared state untouched.
void render_enqueue_map(uint16_t object, const MATRIX& light, const MATRIX& model_view,
                        const gv::Projection& projection)
{
    GvMapCellScene scene = game_map_scene();
    GvRenderState state = *scene.render;
    state.projection = projection;
    scene.render = &state;
    enqueue_map_faces(scene, object, light, model_view);
}

namespace {

// Projects all of the object's vertices first, then walks its primitive packets. A face is dropped
// when its first three vertices do not project as visible or when its depth passes the limit.
void enqueue_map_faces(const GvMapCellScene& scene, uint16_t object, const MATRIX& light, const MATRIX& model_view)
{
    GvTmdContext& models = *scene.models;
    const GvTmdObject entry = tmd_read_object(models, object);
    scene.project(int(entry.vertex_count), model_view, scene.render->projection);
    const GvTmdBytes normals = tmd_normal_bytes(models, entry);
    GvTmdPrimitiveStream stream = tmd_primitive_stream(models, entry);
    const GvScreenVertex* buffer = render_projected_buffer();
    const uint32_t projected = render_projected_count();
    const gv::LightingEnvironment& lighting = scene.render->lighting;

    while (stream.count > 0) {
        const GvTmdPacket packet = tmd_next_packet(stream);
        // Only packet modes 0x24 and 0x2C are drawn, and 0x2C is drawn as a four-vertex face;
        // every other mode is skipped.
        const bool quad = packet.mode == 0x2C;
        if (packet.mode != 0x24 && !quad)
            continue;
        const GvTmdFace decoded = tmd_decode_face(packet, projected);
        // Visibility comes from the first three vertices alone; a quad gets its fourth vertex only
        // after it passes.
        GvProjectedFace projected_face =
            render_projected_triangle(buffer, decoded.vertices[0], decoded.vertices[1], decoded.vertices[2]);
        if (!projected_face.visible)
            continue;
        if (quad)
            projected_face.complete_quad(buffer[decoded.vertices[3]]);
        gv::DrawFace face = projected_face.draw_face();
        render_face_uvs(face, decoded.uvs);
        face.material = render_face_material(decoded.tsb, decoded.cba);
        // One light value is computed per face, from its first normal, and is then fogged
        // separately at each vertex.
        const CVECTOR lit = gv::render_light_normal(lighting, light, tmd_read_normal(normals, decoded.normals[0]),
                                                    map_textured_primitive_color, 0);
        for (int i = 0; i < face.count; ++i) {
            const CVECTOR c = gv::render_fog_color(lighting, lit, projected_face.vertices[i].fog);
            gv::FaceVertex& v = face.vertices[i];
            // Channels are divided by 128, so 128 becomes 1.0 and 255 about 2.0.
            v.r = float(c.r) / 128.f;
            v.g = float(c.g) / 128.f;
            v.b = float(c.b) / 128.f;
            v.a = 1.f;
        }
        // Example: an ordering depth of 16200 plus 200 is 16400, above the limit of 0x3FFF
        // (16383), so the face is dropped.
        const int32_t depth = projected_face.ordering_depth() + kMapFaceDepthOffset;
        if (depth > kMapFaceDepthLimit)
            continue;
        face.depth = depth;
        face.shaded = 1;
        gv::host_enqueue_face(face);
    }
}

} // namespace

// Restores the fixed window's header and cells to their initial values.
void render_map_cells_reset_module_state()
{
    gv::restore_initial_value<&render_fixed_cell_window>();
}

void render_enqueuers_reset_module_state()
{
    gv::restore_initial_value<&map_textured_primitive_color>();
    gv::restore_initial_value<&render_sprite_light_normal>();
    gv::restore_initial_value<&retextured_primitive_color>();
    gv::restore_initial_value<&tmd_textured_primitive_color>();
}
