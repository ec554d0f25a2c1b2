// Map cell rendering: the floor's architecture drawn cell by cell. Each frame a visibility
// window around the camera is chosen (one of 16 directional windows by yaw, a fixed window for
// steep views, or a widened union of three directional windows when the PC view shows more),
// and every cell it marks is submitted in its near or far version from TMD slot 0, turned to
// the cell's orientation and lifted to its floor height, with per-vertex fog.
// The chosen window stays readable until the next frame for the entity pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/fixed_math.h"
#include "game/projection.h"

struct GvRenderState;
struct GvTmdContext;
namespace gv { struct LightingEnvironment; }

// 0 not drawn, 1 far version, 2 (or any other non-zero value) near version.
using GvCellVisibility = uint8_t;

inline constexpr int kCellWindowCount = 16;
inline constexpr int kCellWindowCells = 196;
inline constexpr int kWidenedCellWindowCells = 1220;
inline constexpr int kMapCellSize = 2000;
inline constexpr int kMapModelNearFirst = 0;   // near version of model m is object m - 1
inline constexpr int kMapModelFarFirst = 100;  // far version of model m is object m + 99
inline constexpr int32_t kMapFaceDepthLimit = 0x3FFF;

// Same layout in COM/COM.DAT and in memory.
struct GvCellWindow {
    uint16_t width;          // 0x00: columns
    uint16_t height;         // 0x02: rows
    uint16_t camera_column;  // 0x04: window column on the camera's cell
    uint16_t camera_row;     // 0x06: window row on the camera's cell
    uint8_t cells[kCellWindowCells]; // 0x08: width x height codes, row by row
};
static_assert(offsetof(GvCellWindow, camera_row) == 6 && offsetof(GvCellWindow, cells) == 8);
static_assert(sizeof(GvCellWindow) == 204);

// The window used by the last `render_map_cells`: its header and its cells (which live in one
// of the window tables or in the widened buffer). `cells` is null before the first frame.
struct GvCellWindowView {
    uint16_t width;
    uint16_t height;
    uint16_t camera_column;
    uint16_t camera_row;
    const uint8_t* cells;
};

// What one map walk draws from: a camera's render state, a floor's three drawing grids and
// its map model, and how that drawer's vertices are projected. The game draws its own floor
// with the precise transform and illusion cells; the opening draws the castle approach with
// its own state, neither.
struct GvMapCellScene {
    GvRenderState* render;
    GvTmdContext* models; // slot 0 holds the map model
    const uint8_t (*attributes)[100];
    const uint8_t (*heights)[100];
    const uint8_t (*orientations)[100];
    void (*project)(int count, const MATRIX& model_view, const gv::Projection& projection);
    bool precise;   // hand the renderer the cell's exact transform
    bool illusions; // illusion cells alternate with their other model
};

extern GvCellWindow render_cell_windows[kCellWindowCount];
extern GvCellWindow render_fixed_cell_window;
// Base colour of lit map faces (128 = neutral).
extern CVECTOR map_textured_primitive_color;

// Copies the 16 directional windows (3264 bytes) from COM/COM.DAT's chunk 1.
void render_cell_windows_load(const uint8_t* table);

// Chooses this frame's window, records it as the current window and submits every cell it
// marks. The camera must have been set (render_set_view_transform) before.
void render_map_cells();
void render_map_cell(int column, int row, GvCellVisibility visibility);
// The walk over window `w` around the scene's camera cell, and one cell, for any drawer.
void render_map_cells_walk(const GvMapCellScene& scene, const GvCellWindowView& w);
void render_map_cell_in(const GvMapCellScene& scene, int column, int row, GvCellVisibility visibility);
void render_enqueue_map(uint16_t object, const MATRIX& light, const MATRIX& model_view,
                        const gv::Projection& projection);

// The window render_map_cells would use for camera angles `angles` (no side effects beyond
// building the steep or widened window), and the visibility test against the current window.
GvCellWindowView render_choose_cell_window(const SVECTOR& angles);
bool render_cell_visible(int row, int column);

void render_map_cells_reset_module_state();
// Restores the base colours of the game's face submitters.
void render_enqueuers_reset_module_state();
