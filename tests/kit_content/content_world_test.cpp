// The kit's dungeon as the game reads it: the warp cells of the floors, paths that reach them,
// stairs, a pit and harmful floors, map models that agree with the grids and face the viewer,
// and placements whose people, signs and creatures have the pictures the game will ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "kit_formats.h"

using namespace kit_test;

namespace {

struct Floor {
    Bytes mixa, mixb;
    std::vector<Chunk> a, b;
    const uint8_t* grid(int k) const { return mixa.data() + a[2].offset + 10000 * size_t(k); }
    int attribute(int c, int r) const { return grid(0)[r * 100 + c]; }
    int height(int c, int r) const { return grid(1)[r * 100 + c]; }
    int orientation(int c, int r) const { return grid(2)[r * 100 + c]; }
    int collision(int c, int r) const { return grid(4)[r * 100 + c]; }
};

Floor load(int f)
{
    Floor fl;
    fl.mixa = file("GV/B" + std::to_string(f) + "/MIXA.DAT");
    fl.mixb = file("GV/B" + std::to_string(f) + "/MIXB.DAT");
    fl.a = *chunks(fl.mixa);
    fl.b = *chunks(fl.mixb);
    return fl;
}

// Cells reachable on foot from `start`: open neighbours whose floor is at most 6 (600 units)
// above, never into a cell more than 30 below (a fall of 3000 or more kills).
std::set<std::pair<int, int>> reachable(const Floor& f, int c0, int r0)
{
    std::set<std::pair<int, int>> seen = {{c0, r0}};
    std::deque<std::pair<int, int>> todo = {{c0, r0}};
    const int dc[4] = {-1, 1, 0, 0}, dr[4] = {0, 0, -1, 1};
    while (!todo.empty()) {
        auto [c, r] = todo.front();
        todo.pop_front();
        for (int k = 0; k < 4; ++k) {
            int nc = c + dc[k], nr = r + dr[k];
            if (nc < 0 || nr < 0 || nc > 99 || nr > 99 || !f.collision(nc, nr) || seen.count({nc, nr}))
                continue;
            int rise = f.height(nc, nr) - f.height(c, r);
            if (rise > 6 || rise < -30)
                continue;
            seen.insert({nc, nr});
            todo.push_back({nc, nr});
        }
    }
    return seen;
}

// The floor as the scripts leave it once their passages have opened: the game's copy regions
// of floor 1 (item 56), floor 3 (the fourth pillar) and floor 5 (the alcove), applied to all
// five grids.
Floor opened(Floor f, int floor)
{
    struct Region {
        int floor, sc, sr, tc, tr, w, h;
    };
    static constexpr Region kRegions[] = {
        {1, 47, 16, 30, 20, 3, 3}, {3, 58, 44, 15, 48, 3, 3}, {3, 64, 44, 37, 45, 3, 3}, {5, 0, 0, 36, 4, 7, 1},
        {4, 55, 33, 50, 39, 3, 3}}; // floor 4's rune slab opens its passage as the floor begins
    uint8_t* grids = f.mixa.data() + f.a[2].offset;
    for (const Region& g : kRegions)
        if (g.floor == floor)
            for (int k = 0; k < 5; ++k)
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x)
                        grids[10000 * k + (g.tr + y) * 100 + g.tc + x] = grids[10000 * k + (g.sr + y) * 100 + g.sc + x];
    return f;
}

struct Placement {
    int kind, character, column, row, a, b;
};

} // namespace

TEST(KitWorld, WarpCellsLinkConsecutiveFloorsAndEndOnFloorFive)
{
    struct Warp {
        int floor, column, row;
    };
    // The warp table's cells the kit uses: arrivals keep their coordinates between floors.
    const Warp warps[] = {{1, 15, 2},  {1, 29, 56}, {2, 29, 56}, {2, 28, 18}, {3, 28, 18}, {3, 7, 22},
                          {4, 7, 22},  {4, 39, 69}, {5, 39, 69}, {5, 39, 47}, {5, 5, 24}};
    for (const Warp& w : warps) {
        Floor f = load(w.floor);
        EXPECT_EQ(f.attribute(w.column, w.row), '@') << "floor " << w.floor << " (" << w.column << ", " << w.row << ")";
        EXPECT_EQ(f.collision(w.column, w.row), 1);
    }
    // Arrivals reach every warp of their floor; (5, 25), where the final warp leads before the
    // master falls, reaches the warp back.
    const Warp starts[] = {{1, 15, 2}, {2, 29, 56}, {3, 28, 18}, {4, 7, 22}, {5, 39, 69}};
    for (const Warp& s : starts) {
        Floor f = load(s.floor);
        auto seen = reachable(f, s.column, s.row);
        for (const Warp& w : warps)
            if (w.floor == s.floor && !(w.column == 5 && w.row == 24)) {
                EXPECT_TRUE(seen.count({w.column, w.row})) << "floor " << s.floor << " cannot reach " << w.column << ", " << w.row;
            }
        if (s.floor == 5) {
            EXPECT_TRUE(seen.count({39, 7})) << "the spot that opens the way to the master";
            EXPECT_TRUE(seen.count({86, 42}) && seen.count({85, 40})) << "the shrine of the weapon";
            EXPECT_TRUE(reachable(f, 5, 25).count({5, 24}));
        }
        // Every cell of the warp table that is not a kit warp holds no '@'.
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c)
                if (f.attribute(c, r) == '@') {
                    bool listed = false;
                    for (const Warp& w : warps)
                        listed |= w.floor == s.floor && w.column == c && w.row == r;
                    EXPECT_TRUE(listed) << "stray warp on floor " << s.floor << " at " << c << ", " << r;
                }
    }
    // Floor 1 also holds the revival point (32, 10) of a death with the phoenix item.
    EXPECT_TRUE(load(1).collision(32, 10));
}

TEST(KitWorld, FloorsHaveStairsHeightsAPitAndHarmfulCells)
{
    for (int fl = 1; fl <= 5; ++fl) {
        Floor f = load(fl);
        std::set<int> heights;
        int stairs = 0, pits = 0, harmful = 0, poison = 0;
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c) {
                int o = f.orientation(c, r);
                EXPECT_TRUE(o >= 1 && o <= 4);
                if (!f.collision(c, r)) {
                    EXPECT_EQ(f.attribute(c, r), 0);
                    continue;
                }
                EXPECT_TRUE(f.collision(c, r) == 1 || f.collision(c, r) == 6);
                heights.insert(f.height(c, r));
                stairs += f.collision(c, r) == 6;
                pits += f.attribute(c, r) == ']';
                harmful += f.attribute(c, r) == ':';
                poison += f.attribute(c, r) == '?';
                if (f.attribute(c, r) == ']') { // more than 3000 below the ground around it
                    EXPECT_LE(f.height(c, r) + 31, f.height(c + 1, r));
                }
            }
        if (fl <= 3) {
            EXPECT_GT(stairs, 0) << fl;
            EXPECT_GE(heights.size(), 3u) << fl;
        }
        if (fl == 1) {
            EXPECT_EQ(pits, 1);
            EXPECT_GT(harmful, 0);
        }
        if (fl == 2) {
            EXPECT_GT(poison, 0);
        }
    }
}

TEST(KitWorld, MapModelsExistFaceInwardAndMatchHalfSteps)
{
    for (int fl = 1; fl <= 5; ++fl) {
        Floor f = load(fl);
        std::vector<TmdObj> map;
        std::string why;
        ASSERT_TRUE(tmd(f.mixb, f.b[1].offset, f.b[1].size, map, why)) << why;
        std::set<int> models;
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c)
                if (f.collision(c, r))
                    models.insert(f.attribute(c, r));
        for (int m : models) {
            ASSERT_TRUE(m >= 1 && m <= 100);
            ASSERT_FALSE(map[size_t(m - 1)].prims.empty()) << "model " << m;
            ASSERT_FALSE(map[size_t(m + 99)].prims.empty()) << "far model " << m;
            // Seen from the side its normal points to, each face is front-facing by the
            // console's test; from behind it is culled.
            const TmdObj& o = map[size_t(m - 1)];
            for (const TmdPrim& p : o.prims) {
                TmdVec n = o.normals[size_t(p.normal)];
                double cx = 0, cy = 0, cz = 0;
                for (int v : p.vertices) {
                    cx += o.vertices[size_t(v)].x;
                    cy += o.vertices[size_t(v)].y;
                    cz += o.vertices[size_t(v)].z;
                }
                cx /= double(p.vertices.size()), cy /= double(p.vertices.size()), cz /= double(p.vertices.size());
                for (int side : {1, -1}) {
                    // Camera 1500 off the face, a little aside so it never looks straight down.
                    double ex = cx + side * n.x * 1500.0 / 4096 + 300, ey = cy + side * n.y * 1500.0 / 4096,
                           ez = cz + side * n.z * 1500.0 / 4096 - 700;
                    double fx = cx - ex, fy = cy - ey, fz = cz - ez;
                    double fl2 = std::sqrt(fx * fx + fy * fy + fz * fz);
                    fx /= fl2, fy /= fl2, fz /= fl2;
                    // right = down x forward, down' = forward x right (y points down).
                    double rx = 1 * fz - 0, ry = 0, rz = -(1 * fx);
                    double rl = std::sqrt(rx * rx + rz * rz);
                    rx /= rl, rz /= rl;
                    double dx = fy * rz - fz * ry, dy = fz * rx - fx * rz, dz = fx * ry - fy * rx;
                    auto screen = [&](const TmdVec& v) {
                        double px = v.x - ex, py = v.y - ey, pz = v.z - ez;
                        double vx = px * rx + py * ry + pz * rz, vy = px * dx + py * dy + pz * dz,
                               vz = px * fx + py * fy + pz * fz;
                        return std::pair<double, double>{200 * vx / vz, 200 * vy / vz};
                    };
                    auto a = screen(o.vertices[size_t(p.vertices[0])]), b = screen(o.vertices[size_t(p.vertices[1])]),
                         c = screen(o.vertices[size_t(p.vertices[2])]);
                    double winding = (c.second - a.second) * (b.first - a.first) - (c.first - a.first) * (b.second - a.second);
                    if (side == 1) {
                        EXPECT_GT(winding, 0) << "floor " << fl << " model " << m << " hides a face from its front";
                    } else {
                        EXPECT_LT(winding, 0) << "floor " << fl << " model " << m << " shows a face from behind";
                    }
                }
            }
        }
        // Walls: turned and shifted into its cell, a model closes every edge toward a wall
        // cell from the floor up, and leaves the floor of an edge toward an equal open cell clear.
        auto to_cell = [](TmdVec m, int d) {
            int x = m.x, z = m.z;
            for (int k = 1; k < d; ++k) { // a quarter turn about y: x' = z, z' = -x
                int t = x;
                x = z;
                z = -t;
            }
            x += (d == 3 || d == 4) ? 2000 : 0;
            z += (d == 2 || d == 3) ? 2000 : 0;
            return TmdVec{x, m.y, z};
        };
        for (int r = 1; r < 99; ++r)
            for (int c = 1; c < 99; ++c) {
                if (f.collision(c, r) != 1 || f.attribute(c, r) == ']')
                    continue;
                const TmdObj& o = map[size_t(f.attribute(c, r) - 1)];
                std::set<int> closed; // edges with a face that starts at the floor
                for (const TmdPrim& p : o.prims) {
                    if (o.normals[size_t(p.normal)].y != 0)
                        continue;
                    int x0 = 99999, x1 = -99999, z0 = 99999, z1 = -99999, ybottom = -99999;
                    for (int v : p.vertices) {
                        TmdVec w = to_cell(o.vertices[size_t(v)], f.orientation(c, r));
                        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x), z0 = std::min(z0, w.z), z1 = std::max(z1, w.z);
                        ybottom = std::max(ybottom, w.y);
                    }
                    if (ybottom != 0)
                        continue;
                    if (x0 == x1)
                        closed.insert(x0 == 0 ? 0 : 2);
                    else if (z0 == z1)
                        closed.insert(z0 == 0 ? 3 : 1);
                }
                const int dc[4] = {-1, 0, 1, 0}, dr[4] = {0, 1, 0, -1};
                for (int k = 0; k < 4; ++k) {
                    int nc = c + dc[k], nr = r + dr[k];
                    if (!f.collision(nc, nr)) {
                        EXPECT_TRUE(closed.count(k)) << "floor " << fl << " cell " << c << ", " << r << " open to a wall on side " << k;
                    } else if (f.collision(nc, nr) == 1 && f.height(nc, nr) == f.height(c, r)) {
                        EXPECT_FALSE(closed.count(k)) << "floor " << fl << " cell " << c << ", " << r << " walled toward an open cell on side " << k;
                    }
                }
            }
        // Half-steps: the model's floor, turned and shifted by the cell's orientation as the
        // renderer does, is 300 lower exactly where the collision rule says.
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c) {
                if (f.collision(c, r) != 6)
                    continue;
                int d = f.orientation(c, r);
                const TmdObj& o = map[size_t(f.attribute(c, r) - 1)];
                auto floor_at = [&](int u, int w) {
                    for (const TmdPrim& p : o.prims) {
                        if (o.normals[size_t(p.normal)].y > -4000)
                            continue;
                        int x0 = 99999, x1 = -99999, z0 = 99999, z1 = -99999, y = 0;
                        for (int v : p.vertices) {
                            TmdVec m = o.vertices[size_t(v)];
                            // Rotation about y by (d - 1) quarter turns (x' = z for a quarter turn),
                            // then the cell shift: d 2 adds 2000 to z, 3 to both, 4 to x.
                            int x = m.x, z = m.z;
                            for (int k = 1; k < d; ++k) {
                                int t = x;
                                x = z;
                                z = -t;
                            }
                            x += (d == 3 || d == 4) ? 2000 : 0;
                            z += (d == 2 || d == 3) ? 2000 : 0;
                            x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
                            y = m.y;
                        }
                        if (u > x0 && u < x1 && w > z0 && w < z1)
                            return y;
                    }
                    return -1;
                };
                const std::pair<int, int> probes[] = {{500, 1000}, {1500, 1000}, {1000, 500}, {1000, 1500}};
                for (auto [u, w] : probes) {
                    bool base = d == 1 ? u <= 1000 : d == 2 ? w >= 1000 : d == 3 ? u >= 1000 : w <= 1000;
                    int expect = base ? 0 : 300;
                    if ((d == 1 || d == 3) ? (u == 1000) : (w == 1000))
                        continue;
                    EXPECT_EQ(floor_at(u, w), expect) << "floor " << fl << " half-step " << c << ", " << r;
                }
            }
    }
}

TEST(KitWorld, PlacementsStandOnReachableCellsWithTheirPictures)
{
    const auto& names = gv::kit::release_names();
    auto exists = [&](const std::string& n) { return std::binary_search(names.begin(), names.end(), n); };
    const std::pair<int, int> arrivals[] = {{15, 2}, {29, 56}, {28, 18}, {7, 22}, {39, 69}};
    std::set<int> kinds_floor1;
    for (int fl = 1; fl <= 5; ++fl) {
        Floor f = load(fl);
        auto seen = reachable(f, arrivals[fl - 1].first, arrivals[fl - 1].second);
        auto seen5 = reachable(f, 5, 25);
        auto on_way = [&](int c, int r) { return seen.count({c, r}) || (fl == 5 && seen5.count({c, r})); };
        // Objects may also stand behind a passage that a floor's script opens.
        auto seen_opened = reachable(opened(f, fl), arrivals[fl - 1].first, arrivals[fl - 1].second);
        // Actors: 16-byte records.
        Bytes actors = payload(f.mixa, f.a[5]);
        size_t at = 0;
        for (; actors[at] != 0xFF; at += 16) {
            int kind = actors[at], def = actors[at + 1] & 31, row = actors[at + 3], col = actors[at + 4];
            EXPECT_LE(kind, 3);
            EXPECT_LT(def, 12);
            EXPECT_TRUE(on_way(col, row)) << "floor " << fl << " actor at " << col << ", " << row;
            char ene[32];
            std::snprintf(ene, sizeof ene, "GV/ENE%d/EI%02d.TIM", fl, def);
            EXPECT_TRUE(exists(ene)) << ene;
            if (fl == 1)
                kinds_floor1.insert(kind);
            // The definition's model slot names a creature of the floor's archive.
            Bytes defs = payload(f.mixa, f.a[6]);
            int slot = defs[152 * size_t(def) + 1] & 15;
            EXPECT_LT(size_t(slot), le16(f.mixb, f.b[4].offset));
        }
        // Map objects: 20-byte records.
        Bytes objects = payload(f.mixa, f.a[4]);
        std::set<int> defs;
        for (at = 0; objects[at] != 0xFF; at += 20) {
            int def = objects[at], row = objects[at + 2], col = objects[at + 3];
            defs.insert(def);
            EXPECT_TRUE(on_way(col, row) || seen_opened.count({col, row}) || def == 124)
                << "floor " << fl << " object " << def << " at " << col << ", " << row;
            if (def == 130 || def == 131) {
                char kan[32];
                std::snprintf(kan, sizeof kan, "GV/KAN/B%d/K%d%02d.TIM", fl, def - 130, objects[at + 12]);
                EXPECT_TRUE(exists(kan)) << kan;
            }
        }
        if (fl <= 4) {
            EXPECT_TRUE(defs.count(80) || defs.count(81)) << "floor " << fl << " has no door";
        }
        EXPECT_TRUE(defs.count(82)) << "floor " << fl << " has no chest";
        // Map events: 24-byte records; every page they can show exists.
        Bytes events = payload(f.mixa, f.a[7]);
        size_t people = le16(f.mixb, f.b[2].offset);
        bool shopkeeper = false, person = false;
        for (at = 0; events[at] != 0xFF; at += 24) {
            int kind = events[at], character = events[at + 1], model = events[at + 2];
            int row = events[at + 3], col = events[at + 4], highest = events[at + 10], motion = events[at + 13];
            EXPECT_TRUE(kind == 0 || kind == 1 || kind == 3);
            EXPECT_LT(size_t(model), people);
            EXPECT_TRUE(on_way(col, row)) << "floor " << fl << " person " << character;
            if (motion == 0) {
                EXPECT_TRUE(character == 1 || character == 2) << "a shopkeeper's character is its shop";
                shopkeeper = true;
            } else if (kind == 1 && highest > 0) {
                person = true;
            }
            for (int stage = 1; stage <= highest; ++stage)
                for (int page = 1; page <= events[at + 4 + size_t(stage)]; ++page) {
                    char talk[40];
                    std::snprintf(talk, sizeof talk, "GV/TALK/C%02d/T%d%d%02d%d.TIM", character, fl, stage, character, page);
                    EXPECT_TRUE(exists(talk)) << talk;
                }
        }
        if (fl <= 4) {
            EXPECT_TRUE(person) << "floor " << fl;
        }
        if (fl == 1) {
            EXPECT_TRUE(shopkeeper);
        }
        // Floor items: 12-byte records ended by 0xFFFF, sprites 0..6. A torch may be mounted in a
        // wall cell, beside a cell the player reaches.
        Bytes items = payload(f.mixa, f.a[3]);
        for (at = 0; le16(items, at) != 0xFFFF; at += 12) {
            int sprite = int(le16(items, at)), frames = items[at + 2] & 15;
            EXPECT_LE(sprite, 6);
            EXPECT_LE(frames, 7 - sprite);
            const int c = items[at + 5], r = items[at + 4];
            EXPECT_TRUE(on_way(c, r) || on_way(c - 1, r) || on_way(c + 1, r) || on_way(c, r - 1) || on_way(c, r + 1))
                << "floor " << fl << " item at " << c << "," << r;
        }
    }
    EXPECT_EQ(kinds_floor1, (std::set<int>{0, 1, 2, 3})) << "floor 1 shows every behaviour kind";
}
