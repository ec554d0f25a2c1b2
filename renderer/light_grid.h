// The wall grid as each light without a shadow cube sees it, worked out once per frame on the CPU
// so that the lit face program walks the grid only where the answer is not already known.
//
// A lit pixel of such a light walks from the light's cell toward the cell of its surface point
// (both in cell units: world x, z divided by the tile) and is blocked by the first solid cell,
// not next to the light's own, whose square shrunk by 250 units the segment crosses; reaching
// its own cell, or 32 steps, means it is lit. For the cells of a 16 x 16 window around the light
// this module gives every pixel whose surface point lies in that cell one answer:
// - clear: the segment from any point near the light to any point of the cell meets no blocking
//   square (the convex hull of the two is apart from each, with a margin for float rounding);
// - blocked: one blocking square stands across the segments from the corners near the light to
//   the cell's corners (with the margin); the points whose segment from a given start crosses a
//   convex square form a convex set, so the whole cell is then blocked from every start nearby;
// - walk: neither, the pixel walks as before.
// Cells that no lit pixel can reach (beyond the light's radius) are clear: the light adds nothing
// there whatever the walk says. The answers are exact: a pixel gets what its own walk gives.
#pragma once

#include <cstdint>

namespace gv {

inline constexpr int kLightGridWindow = 16;
// The window starts this many cells before the light's cell on both axes.
inline constexpr int kLightGridBefore = 7;

enum LightGridClass : uint8_t { kLightGridClear = 0, kLightGridWalk = 128, kLightGridBlocked = 255 };

// The wall grid of the frame: one byte per cell, row by row (rows along world z), non-zero solid;
// cells outside it are solid. `tile` is the cell size in world units.
struct LightGrid {
    const uint8_t* cells = nullptr;
    int columns = 0, rows = 0;
    float tile = 0.f;
};

// Sorts the window of one light at world (x, z) whose lit pixels' surface points lie within
// `reach` world units of it: `origin` receives the window's first cell (column, row) and
// `classes` the 16 x 16 answers, row by row. True when some cell within reach needs the walk
// (also when the reach passes the window's edge: pixels outside the window walk).
bool light_grid_classify(const LightGrid& grid, double light_x, double light_z, double reach, int origin[2],
                         uint8_t classes[kLightGridWindow * kLightGridWindow]);

} // namespace gv
