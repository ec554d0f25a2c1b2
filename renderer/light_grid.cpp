// Sorting the wall grid's cells around a light into clear, blocked and walk (see light_grid.h).
// Everything is in cell units (world units divided by the tile) and in double precision; the
// margin stands for the float rounding of the positions the face program computes.
#include "renderer/light_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gv {

namespace {

// World units of slack around the light's position and each square.
constexpr double kMargin = 4.0;
// The walk's own square per cell: shrunk by this many world units on every side.
constexpr double kShrink = 250.0;
// The walk's step limit.
constexpr int kSteps = 32;

struct Box {
    double x0, y0, x1, y1;
};

bool solid(const LightGrid& grid, int x, int y)
{
    if (x < 0 || y < 0 || x >= grid.columns || y >= grid.rows)
        return true;
    return grid.cells[size_t(y) * size_t(grid.columns) + size_t(x)] != 0;
}

// Whether the convex hull of two boxes meets a third (separating axes: the boxes' own edges and
// the lines joining a corner of the first to a corner of the second hold every edge of the hull).
bool hull_meets(const Box& a, const Box& b, const Box& s)
{
    if (std::max(a.x1, b.x1) < s.x0 || std::min(a.x0, b.x0) > s.x1 || std::max(a.y1, b.y1) < s.y0
        || std::min(a.y0, b.y0) > s.y1)
        return false;
    const double ax[4] = {a.x0, a.x1, a.x0, a.x1}, ay[4] = {a.y0, a.y0, a.y1, a.y1};
    const double bx[4] = {b.x0, b.x1, b.x0, b.x1}, by[4] = {b.y0, b.y0, b.y1, b.y1};
    const double sx[4] = {s.x0, s.x1, s.x0, s.x1}, sy[4] = {s.y0, s.y0, s.y1, s.y1};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double nx = -(by[j] - ay[i]), ny = bx[j] - ax[i];
            if (nx == 0.0 && ny == 0.0)
                continue;
            double h0 = 1e300, h1 = -1e300, s0 = 1e300, s1 = -1e300;
            for (int k = 0; k < 4; ++k) {
                const double p = ax[k] * nx + ay[k] * ny, q = bx[k] * nx + by[k] * ny, r = sx[k] * nx + sy[k] * ny;
                h0 = std::min({h0, p, q}), h1 = std::max({h1, p, q});
                s0 = std::min(s0, r), s1 = std::max(s1, r);
            }
            if (h1 < s0 || s1 < h0)
                return false;
        }
    return true;
}

// Whether the segment from (px, py) to (qx, qy) meets a closed box.
bool segment_meets(double px, double py, double qx, double qy, const Box& s)
{
    double t0 = 0.0, t1 = 1.0;
    const double p[2] = {px, py}, d[2] = {qx - px, qy - py}, lo[2] = {s.x0, s.y0}, hi[2] = {s.x1, s.y1};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a), t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

} // namespace

bool light_grid_classify(const LightGrid& grid, double light_x, double light_z, double reach, int origin[2],
                         uint8_t classes[kLightGridWindow * kLightGridWindow])
{
    constexpr int n = kLightGridWindow;
    std::fill(classes, classes + n * n, uint8_t(kLightGridClear));
    origin[0] = origin[1] = 0;
    const double tile = grid.tile;
    // Without a tile the walk answers "lit" at once.
    if (!(tile > 0.0))
        return false;
    if (!std::isfinite(tile) || !grid.cells || grid.columns <= 0 || grid.rows <= 0) {
        std::fill(classes, classes + n * n, uint8_t(kLightGridWalk));
        return true;
    }
    const double ax = light_x / tile, ay = light_z / tile, m = kMargin / tile;
    if (!std::isfinite(ax) || !std::isfinite(ay) || std::abs(ax) > 1e6 || std::abs(ay) > 1e6) {
        std::fill(classes, classes + n * n, uint8_t(kLightGridWalk));
        return true;
    }
    const Box near_light{ax - m, ay - m, ax + m, ay + m};
    // The cells the program may take for the light's: near a cell edge, either side.
    const int lx0 = int(std::floor(ax - m)), lx1 = int(std::floor(ax + m));
    const int ly0 = int(std::floor(ay - m)), ly1 = int(std::floor(ay + m));
    origin[0] = int(std::floor(ax)) - kLightGridBefore;
    origin[1] = int(std::floor(ay)) - kLightGridBefore;
    const double shrink = kShrink / tile;
    const double cells_reach = reach / tile + m;
    // Squares of 0.5 cell or less shrink to nothing the walk tests alike: let those pixels walk.
    const bool squares = shrink + m < 0.5;
    bool walk = false;
    // The lit pixels lie within the reach; any beyond the window's edge walk.
    if (ax - cells_reach < origin[0] || ay - cells_reach < origin[1] || ax + cells_reach >= origin[0] + n
        || ay + cells_reach >= origin[1] + n)
        walk = true;

    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const int cx = origin[0] + column, cy = origin[1] + row;
            // Beyond the reach the light adds nothing.
            const double gap_x = std::max({double(cx) - ax, ax - double(cx + 1), 0.0});
            const double gap_y = std::max({double(cy) - ay, ay - double(cy + 1), 0.0});
            if (gap_x * gap_x + gap_y * gap_y > cells_reach * cells_reach)
                continue;
            uint8_t& answer = classes[row * n + column];
            if (!squares) {
                answer = kLightGridWalk;
                walk = true;
                continue;
            }
            const Box cell{cx - m, cy - m, cx + 1 + m, cy + 1 + m};
            const int sx0 = int(std::floor(std::min(ax, double(cx)) - m)), sx1 = int(std::floor(std::max(ax, double(cx + 1)) + m));
            const int sy0 = int(std::floor(std::min(ay, double(cy)) - m)), sy1 = int(std::floor(std::max(ay, double(cy + 1)) + m));
            // Clear: no square the walk could test meets the hull (the surface's own cell is
            // never tested; a cell next to every possible light cell neither).
            bool clear = true;
            for (int y = sy0; y <= sy1 && clear; ++y)
                for (int x = sx0; x <= sx1 && clear; ++x) {
                    if ((x == cx && y == cy) || !solid(grid, x, y))
                        continue;
                    const bool beside_all = std::max(std::abs(x - lx0), std::abs(x - lx1)) <= 1
                        && std::max(std::abs(y - ly0), std::abs(y - ly1)) <= 1;
                    if (beside_all)
                        continue;
                    const Box grown{x + shrink - m, y + shrink - m, x + 1 - shrink + m, y + 1 - shrink + m};
                    if (hull_meets(near_light, cell, grown))
                        clear = false;
                }
            if (clear)
                continue;
            // Blocked: one square the walk surely tests crosses all sixteen corner segments. (A
            // walk along a cell edge, which never steps across it, never counts here: such a
            // segment runs between the squares.)
            bool blocked = false;
            for (int y = sy0; y <= sy1 && !blocked; ++y)
                for (int x = sx0; x <= sx1 && !blocked; ++x) {
                    if ((x == cx && y == cy) || !solid(grid, x, y))
                        continue;
                    const bool beside_any = (std::min(std::abs(x - lx0), std::abs(x - lx1)) <= 1
                                             && std::min(std::abs(y - ly0), std::abs(y - ly1)) <= 1);
                    const int steps = std::max(std::abs(x - lx0), std::abs(x - lx1))
                        + std::max(std::abs(y - ly0), std::abs(y - ly1));
                    if (beside_any || steps >= kSteps)
                        continue;
                    const Box core{x + shrink + m, y + shrink + m, x + 1 - shrink - m, y + 1 - shrink - m};
                    bool all = true;
                    for (int i = 0; i < 4 && all; ++i)
                        for (int j = 0; j < 4 && all; ++j)
                            all = segment_meets(i & 1 ? near_light.x1 : near_light.x0,
                                                i & 2 ? near_light.y1 : near_light.y0, j & 1 ? cell.x1 : cell.x0,
                                                j & 2 ? cell.y1 : cell.y0, core);
                    blocked = all;
                }
            answer = blocked ? kLightGridBlocked : kLightGridWalk;
            walk = walk || !blocked;
        }
    return walk;
}

} // namespace gv
