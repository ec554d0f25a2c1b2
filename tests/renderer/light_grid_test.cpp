// The wall grid sorted per light: every cell answered "clear" or "blocked" must give that answer
// for every surface point in it, as the lit face program's own walk (copied here in float, step
// for step) computes it; and the sorting must leave few cells to walk, none on an open floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "renderer/light_grid.h"

namespace {

using gv::LightGrid;

// The face program's grid walk: light in world units, surface point in cells.
bool walk_blocked(const LightGrid& g, float light_x, float light_z, float bx, float by)
{
    const float tile = g.tile;
    if (tile <= 0.f)
        return false;
    const float ax = light_x / tile, ay = light_z / tile;
    int cx = int(std::floor(ax)), cy = int(std::floor(ay));
    const int ex = int(std::floor(bx)), ey = int(std::floor(by));
    const int lx = cx, ly = cy;
    const float dx = bx - ax, dy = by - ay;
    auto sign = [](float v) { return v > 0.f ? 1 : v < 0.f ? -1 : 0; };
    const int sx = sign(dx), sy = sign(dy);
    const float ix = std::abs(dx) > 1e-6f ? 1.f / std::abs(dx) : 1e30f;
    const float iy = std::abs(dy) > 1e-6f ? 1.f / std::abs(dy) : 1e30f;
    float nx = (dx >= 0.f ? std::floor(ax) + 1.f - ax : ax - std::floor(ax)) * ix;
    float ny = (dy >= 0.f ? std::floor(ay) + 1.f - ay : ay - std::floor(ay)) * iy;
    const float shrink = 250.f / tile;
    for (int s = 0; s < 32; ++s) {
        if (cx == ex && cy == ey)
            return false;
        if (nx < ny) {
            cx += sx;
            nx += ix;
        } else {
            cy += sy;
            ny += iy;
        }
        if (cx == ex && cy == ey)
            return false;
        if (std::abs(cx - lx) <= 1 && std::abs(cy - ly) <= 1)
            continue;
        const bool outside = cx < 0 || cy < 0 || cx >= g.columns || cy >= g.rows;
        if (!outside && g.cells[size_t(cy) * size_t(g.columns) + size_t(cx)] == 0)
            continue;
        const float lox = float(cx) + shrink, loy = float(cy) + shrink;
        const float hix = float(cx + 1) - shrink, hiy = float(cy + 1) - shrink;
        float t0x = (lox - ax) / dx, t1x = (hix - ax) / dx, t0y = (loy - ay) / dy, t1y = (hiy - ay) / dy;
        float minx = std::min(t0x, t1x), maxx = std::max(t0x, t1x);
        float miny = std::min(t0y, t1y), maxy = std::max(t0y, t1y);
        if (std::abs(dx) <= 1e-6f) {
            minx = ax > lox && ax < hix ? -1e30f : 1e30f;
            maxx = 1e30f;
        }
        if (std::abs(dy) <= 1e-6f) {
            miny = ay > loy && ay < hiy ? -1e30f : 1e30f;
            maxy = 1e30f;
        }
        const float enter = std::max(std::max(minx, miny), 0.f), leave = std::min(std::min(maxx, maxy), 1.f);
        if (enter <= leave)
            return true;
    }
    return false;
}

struct Scene {
    const char* name;
    int columns, rows;
    std::vector<uint8_t> cells;
    float light_x, light_z; // world units
};

struct Tally {
    int clear = 0, blocked = 0, walk = 0;
};

// Sorts the scene's window and checks every sorted cell within the reach against the walk at
// points spread over the cell (its edges and corners included) from the light and from points
// a rounding error away from it.
Tally check(const Scene& s, float reach, std::mt19937& random)
{
    const LightGrid grid{s.cells.data(), s.columns, s.rows, 2000.f};
    int origin[2];
    uint8_t classes[gv::kLightGridWindow * gv::kLightGridWindow];
    const bool walk = gv::light_grid_classify(grid, s.light_x, s.light_z, reach, origin, classes);
    Tally tally;
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const float ax = s.light_x / 2000.f, ay = s.light_z / 2000.f, cells_reach = reach / 2000.f;
    for (int row = 0; row < gv::kLightGridWindow; ++row)
        for (int column = 0; column < gv::kLightGridWindow; ++column) {
            const int cx = origin[0] + column, cy = origin[1] + row;
            const float gx = std::max({float(cx) - ax, ax - float(cx + 1), 0.f});
            const float gy = std::max({float(cy) - ay, ay - float(cy + 1), 0.f});
            if (gx * gx + gy * gy > cells_reach * cells_reach)
                continue; // no lit pixel there: the answer does not matter
            const uint8_t answer = classes[row * gv::kLightGridWindow + column];
            if (answer == gv::kLightGridWalk) {
                ++tally.walk;
                EXPECT_TRUE(walk) << "a cell to walk in a frame said to need no walk";
                continue;
            }
            ++(answer == gv::kLightGridClear ? tally.clear : tally.blocked);
            for (int k = 0; k < 160; ++k) {
                float fx = unit(random), fy = unit(random);
                if (k < 16) // the corners and edges
                    fx = float(k & 3) / 3.f, fy = float(k >> 2) / 3.f;
                const float bx = std::min(std::nextafter(float(cx + 1), 0.f), float(cx) + fx);
                const float by = std::min(std::nextafter(float(cy + 1), 0.f), float(cy) + fy);
                const float jitter = (k % 3 - 1) * 0.05f;
                const bool blocked = walk_blocked(grid, s.light_x + jitter, s.light_z - jitter, bx, by);
                if (blocked != (answer == gv::kLightGridBlocked)) {
                    ADD_FAILURE() << s.name << ": cell " << cx << "," << cy << " sorted " << int(answer) << ", point "
                                  << bx << "," << by << " walks to " << blocked;
                    return tally;
                }
            }
        }
    return tally;
}

TEST(LightGrid, SortedCellsAnswerAsTheWalkDoes)
{
    std::mt19937 random(21);
    std::vector<Scene> scenes;
    // Open floors: the light inside a cell, on a cell edge and on a corner; and near the grid's
    // edge, beyond which every cell is solid.
    const std::vector<uint8_t> floor(400, 0);
    scenes.push_back({"open floor", 20, 20, floor, 5300, 9100});
    scenes.push_back({"open floor", 20, 20, floor, 6000, 9100});
    scenes.push_back({"open floor", 20, 20, floor, 6000, 8000});
    scenes.push_back({"grid edge", 20, 20, floor, 1900, 9100});
    // Corridors, rooms and scattered pillars, lights anywhere (also inside walls: torches).
    for (int seed = 0; seed < 24; ++seed) {
        Scene s{"random walls", 24, 24, std::vector<uint8_t>(24 * 24, 0), 0, 0};
        std::uniform_int_distribution<int> percent(0, 99);
        const int density = 10 + seed * 2;
        for (uint8_t& c : s.cells)
            c = percent(random) < density ? 1 : 0;
        std::uniform_real_distribution<float> where(4000.f, 44000.f);
        s.light_x = where(random), s.light_z = where(random);
        if (seed % 4 == 1) // on a cell edge
            s.light_x = std::round(s.light_x / 2000.f) * 2000.f;
        if (seed % 4 == 2) // on a corner
            s.light_x = std::round(s.light_x / 2000.f) * 2000.f, s.light_z = std::round(s.light_z / 2000.f) * 2000.f;
        scenes.push_back(s);
    }
    Tally open, walls;
    for (const Scene& s : scenes) {
        SCOPED_TRACE(testing::Message() << s.name << " light " << s.light_x << "," << s.light_z);
        const Tally t = check(s, 4700.f, random);
        Tally& sum = std::string(s.name) == "open floor" ? open : walls;
        sum.clear += t.clear, sum.blocked += t.blocked, sum.walk += t.walk;
    }
    EXPECT_EQ(open.walk, 0);
    EXPECT_EQ(open.blocked, 0);
    EXPECT_GT(walls.blocked, 0);
    EXPECT_GT(walls.clear, 2 * walls.walk) << "most cells are sorted";
    EXPECT_GT(walls.walk, 0);
}

// A light whose reach passes the window's edge leaves the pixels beyond it to the walk, as does
// a grid that is missing; with no tile the walk answers "lit" at once and is not needed.
TEST(LightGrid, LightsBeyondTheWindowOrWithoutAGridWalkOrNot)
{
    std::vector<uint8_t> open(400, 0);
    int origin[2];
    uint8_t classes[gv::kLightGridWindow * gv::kLightGridWindow];
    EXPECT_TRUE(gv::light_grid_classify(LightGrid{open.data(), 20, 20, 2000.f}, 21000, 21000, 20000, origin, classes));
    EXPECT_FALSE(gv::light_grid_classify(LightGrid{open.data(), 20, 20, 2000.f}, 21000, 21000, 9000, origin, classes));
    EXPECT_EQ(origin[0], 10 - gv::kLightGridBefore);
    EXPECT_FALSE(gv::light_grid_classify(LightGrid{open.data(), 20, 20, 0.f}, 21000, 21000, 9000, origin, classes));
    EXPECT_TRUE(gv::light_grid_classify(LightGrid{nullptr, 0, 0, 2000.f}, 21000, 21000, 9000, origin, classes));
}

} // namespace
