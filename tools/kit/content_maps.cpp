// The kit's five floors: layouts drawn with rooms, corridors, stairs of half-step cells, warps,
// harmful floors and a pit; the grids derived from them; and one map model per distinct cell
// shape. A cell draws its floor, its ceiling and every part of its four sides that is not open
// to the neighbour's space, all facing into the cell, so rooms, steps and pits stay sealed; only
// the drop beside a bridge, and the span above the landing its raised top reaches, are drawn by
// the landing, facing out, since the raise lifts the bridge cell's whole model.
#include "tools/kit/content_maps.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace gv::kit {

namespace {

constexpr int kDc[4] = {-1, 0, 1, 0}; // directions: 0 -x, 1 +z (row + 1), 2 +x, 3 -z
constexpr int kDr[4] = {0, 1, 0, -1};

enum Theme : uint8_t { kCorridor, kHall, kOutdoor };

struct Cell {
    uint8_t kind = 0;   // 0 wall, 1 open, 2 half-step
    uint8_t height = 0; // floor height (the high half of a half-step)
    uint8_t ceiling = 30; // room height in hundreds of units
    uint8_t theme = kCorridor;
    uint8_t special = 0;  // a fixed attribute ('@', ':', '?', ']') or 0
    uint8_t high_dir = 0; // half-step: the direction of its raised half
    bool bridge = false;  // raised by item 62: the landings beside it draw the drop between them
};

struct Builder {
    std::array<Cell, 10000> cells{};
    std::vector<Spot> warps;

    Cell& at(int c, int r) { return cells[size_t(r * kMapSize + c)]; }
    void open(int c, int r, int h, Theme theme, int ceiling)
    {
        Cell& cell = at(c, r);
        cell.kind = 1;
        cell.height = uint8_t(h);
        cell.theme = theme;
        cell.ceiling = uint8_t(ceiling);
    }
    void room(int c0, int r0, int c1, int r1, int h, int ceiling = 50, Theme theme = kHall)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                open(c, r, h, theme, ceiling);
    }
    void corridor(int c0, int r0, int c1, int r1, int h)
    {
        for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
            for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
                open(c, r, h, kCorridor, 30);
    }
    // Half-step cells from (c, r) on in direction `dir`, each 3 above the last; the landing
    // before the first is at `low`. Returns the height of the landing after the last.
    int stairs(int c, int r, int dir, int count, int low)
    {
        for (int s = 1; s <= count; ++s) {
            Cell& cell = at(c, r);
            cell.kind = 2;
            cell.height = uint8_t(low + 3 * s);
            cell.theme = kCorridor;
            cell.ceiling = 30;
            cell.high_dir = uint8_t(dir);
            c += kDc[dir];
            r += kDr[dir];
        }
        return low + 3 * count;
    }
    void warp(int c, int r, int h)
    {
        open(c, r, h, kCorridor, 30);
        at(c, r).special = kAttrWarp;
        warps.push_back({c, r});
    }
    void mark(int c, int r, uint8_t special) { at(c, r).special = special; }
    // Fills cells back in with rock.
    void rock(int c0, int r0, int c1, int r1)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                at(c, r) = Cell{};
    }
    void pit(int c, int r, int ground)
    {
        Cell& cell = at(c, r);
        cell.kind = 1;
        cell.height = uint8_t(ground - 40);
        cell.ceiling = 70;
        cell.theme = kCorridor;
        cell.special = kAttrPit;
    }
};

// The rows of cells that item 62 raises (the game's floor deformation): floor 2's four and
// floor 3's one, as start column, start row, column step, row step and cell count. Each row is a
// bridge across a drop: its cells lie at height 0 between two landings at height 100, so the
// way across holds only while the row is raised.
struct BridgeRow {
    int floor, column, row, dc, dr, count;
};
constexpr BridgeRow kBridgeRows[] = {
    {2, 65, 80, 1, 0, 2}, {2, 61, 73, 0, -1, 2}, {2, 75, 56, 1, 0, 3}, {2, 37, 27, 0, -1, 3}, {3, 32, 82, 0, 1, 12},
};

void design_bridges(int floor, Builder& b)
{
    constexpr int kLanding = 100;
    for (const BridgeRow& row : kBridgeRows) {
        if (row.floor != floor)
            continue;
        // Landings of 3 x 3 cells, their middle two cells before the first and after the last;
        // the row's cells between them are open down to height 0 (walls on either side).
        for (int k : {-2, row.count + 1}) {
            const int c = row.column + row.dc * k, r = row.row + row.dr * k;
            b.room(c - 1, r - 1, c + 1, r + 1, kLanding, 30, kCorridor);
        }
        for (int k = 0; k < row.count; ++k)
            b.open(row.column + row.dc * k, row.row + row.dr * k, 0, kCorridor, 130);
        for (int k = 0; k < row.count; ++k)
            b.at(row.column + row.dc * k, row.row + row.dr * k).bridge = true;
    }
}

void design_floor(int floor, Builder& b)
{
    design_bridges(floor, b);
    const int H = kBaseHeight;
    switch (floor) {
    case 0: // the opening's castle approach: open-air roads between high walls, ground at 100
        b.room(46, 46, 54, 66, 100, 60, kOutdoor);
        b.room(44, 60, 50, 86, 100, 60, kOutdoor);
        b.room(44, 80, 68, 87, 100, 60, kOutdoor);
        b.room(64, 82, 84, 97, 100, 60, kOutdoor);
        b.room(78, 76, 85, 97, 100, 60, kOutdoor);
        b.room(48, 42, 52, 45, 100, 60, kOutdoor); // the forecourt the credits look out from
        break;
    case 1:
        b.warp(15, 2, H); // the entry cell: the final warp once the game is won
        b.corridor(15, 3, 15, 8, H);
        b.room(10, 9, 20, 16, H);             // hall of the shopkeepers
        b.at(12, 13).kind = 0;                // a pillar in the hall, two cells from a torch
        b.corridor(21, 12, 29, 12, H);
        b.room(30, 8, 35, 11, H, 30);         // chapel
        b.corridor(30, 12, 30, 19, H);
        b.room(26, 20, 34, 28, H, 30);        // the guard room
        b.corridor(30, 29, 30, 31, H);
        {
            int top = b.stairs(30, 32, 1, 4, H); // up to the raised hall
            b.room(24, 36, 36, 46, top);
            b.corridor(37, 41, 46, 41, top);
            b.pit(41, 41, top);
            b.corridor(29, 47, 29, 55, top);
            b.mark(29, 51, kAttrHarmful); // one cell: a new player crosses it with one burn
            b.warp(29, 56, top); // down to floor 2
        }
        // The west wing, reached down a stair from the raised hall's west side: its statues and
        // the guard who wakes once the player has been inside.
        b.room(2, 25, 13, 45, H, 30);
        b.stairs(14, 38, 2, 4, H);
        b.corridor(18, 38, 23, 38, H + 12);
        // Item 56's passage: the guard room's north-east corner is rock until the item is found;
        // then copy region 1 opens it onto the nook behind. Its source is an unreachable copy of
        // the room's own open floor.
        b.rock(31, 20, 32, 22);
        b.room(46, 15, 50, 19, H, 30);
        b.corridor(32, 17, 32, 19, H);
        break;
    case 2:
        b.warp(29, 56, H); // from floor 1
        b.corridor(29, 45, 29, 55, H);
        b.room(22, 34, 36, 44, H);
        b.corridor(37, 40, 39, 40, H);
        {
            int top = b.stairs(40, 40, 2, 3, H);
            b.room(43, 36, 50, 44, top, 30);
        }
        b.corridor(28, 19, 28, 33, H);
        for (int r = 26; r <= 28; ++r)
            b.mark(28, r, kAttrPoison);
        b.warp(28, 18, H); // down to floor 3
        break;
    case 3:
        b.warp(28, 18, H); // from floor 2
        b.corridor(28, 19, 28, 25, H);
        b.room(20, 26, 34, 36, H);
        b.corridor(8, 30, 19, 30, H);
        b.corridor(7, 23, 7, 30, H);
        b.warp(7, 22, H); // down to floor 4
        b.corridor(27, 37, 27, 41, H);
        b.stairs(27, 43, 3, 2, H - 6); // climbing north from the lower hall
        b.room(22, 44, 32, 52, H - 6);
        // The four pillars open two passages (copy regions 2 and 3, their sources unreachable
        // corridors): west to the spring, east to the shrine of item 50.
        b.corridor(18, 49, 21, 49, H - 6);
        b.corridor(14, 49, 14, 61, H - 6);
        b.room(13, 62, 18, 66, H - 6, 30);
        b.corridor(57, 45, 61, 45, H - 6);
        b.corridor(33, 46, 36, 46, H - 6);
        b.corridor(40, 46, 44, 46, H - 6);
        b.room(45, 43, 50, 49, H - 6, 30);
        b.corridor(63, 45, 67, 45, H - 6);
        break;
    case 4:
        b.warp(7, 22, H); // from floor 3
        b.corridor(7, 23, 7, 32, H);
        b.room(4, 33, 16, 42, H);
        b.corridor(17, 38, 29, 38, H);
        b.room(30, 36, 46, 50, H);
        b.corridor(39, 51, 39, 68, H);
        b.warp(39, 69, H); // down to floor 5
        // A hall of map samples off the way down: doors of other classes, locked chests, a dry
        // fountain, a map item; beside it a raised hall with a basin that drops further down.
        b.room(60, 70, 74, 77, H);
        b.corridor(40, 60, 60, 60, H); // from the way down to floor 5
        b.corridor(60, 61, 60, 69, H);
        b.room(77, 70, 83, 77, 110, 30, kCorridor);
        b.open(80, 73, 70, kCorridor, 70);
        b.open(80, 74, 70, kCorridor, 70);
        b.open(81, 74, 30, kCorridor, 110);
        // The east wing beyond the rune slab in the south hall's north-east corner: the slab's
        // passage (copy region 0, whose source is an unreachable copy of the opened block with
        // a stub on either side) leads to the lift hall; south of it a double door to the trap
        // room and the store behind the lift's door; north a corridor of three locked doors to
        // the room of the lock panel.
        b.corridor(47, 40, 49, 40, H);
        b.room(55, 33, 57, 35, H, 30, kCorridor);
        b.open(54, 34, H, kCorridor, 30);
        b.open(58, 34, H, kCorridor, 30);
        b.corridor(53, 40, 53, 40, H);
        b.room(54, 38, 62, 46, H, 30);
        b.corridor(57, 47, 58, 50, H);
        b.room(54, 51, 62, 56, H, 30);
        b.corridor(63, 54, 65, 54, H);
        b.room(66, 52, 69, 56, H, 30);
        b.corridor(61, 26, 61, 37, H);
        b.room(58, 21, 64, 25, H, 30);
        // Alcoves at the swinging doors' hinges, beside the doorways they close.
        for (auto [c, r] : {std::pair{56, 48}, {59, 47}, {62, 35}, {62, 31}, {62, 27}})
            b.open(c, r, H, kCorridor, 30);
        break;
    case 5:
        b.warp(39, 69, H); // from floor 4
        b.corridor(39, 60, 39, 68, H);
        b.corridor(40, 60, 43, 60, H);
        b.corridor(43, 21, 43, 59, H);
        b.room(33, 8, 45, 20, H);        // the boss hall
        b.corridor(38, 7, 40, 7, H);     // the alcove where the way to the boss opens
        b.warp(39, 47, H);               // the final warp
        b.corridor(40, 47, 42, 47, H);
        b.corridor(44, 40, 81, 40, H);
        b.room(82, 38, 90, 46, H, 30);   // the shrine
        b.room(3, 25, 8, 29, H, 30);     // reached through the final warp before the boss falls
        b.warp(5, 24, H);
        // North of the alcove: a stub that copy region 4 joins to the treasury east of it. The
        // region's source is the map's top row, unreachable.
        b.corridor(39, 5, 39, 6, H);
        b.room(43, 2, 47, 6, H, 30);
        b.corridor(0, 0, 7, 0, H);
        b.open(3, 1, H, kCorridor, 30);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Cell geometry

struct Span {
    int lo = 0; // floor height
    int hi = 0; // ceiling height (same units: 100 world units)
};

// The open span of a cell on its side `dir`, on half `half` of that edge (0: the half toward -x
// or -z). False for a wall.
bool side_span(const Builder& b, int c, int r, int dir, int half, Span& out)
{
    if (c < 0 || r < 0 || c >= kMapSize || r >= kMapSize)
        return false;
    const Cell& cell = b.cells[size_t(r * kMapSize + c)];
    if (cell.kind == 0)
        return false;
    int base = cell.height;
    if (cell.kind == 1) {
        out = {base, base + cell.ceiling};
        return true;
    }
    int k = cell.high_dir;
    bool high;
    if (dir == k)
        high = true;
    else if (dir == (k + 2) % 4)
        high = false;
    else // the edge runs along the climb: the half nearer the raised side is high
        high = (k == 0 || k == 3) ? half == 0 : half == 1;
    int floor = high ? base : base - 3;
    out = {floor, floor + cell.ceiling};
    return true;
}

enum FaceKind : uint8_t { kFloorFace, kCeilingFace, kSideFace, kTrimFace };

struct Face {
    FaceKind kind;
    std::array<Vec3, 4> loop; // cell-relative world coordinates, y relative to the cell's floor
    Vec3 normal;
    int tex_u0, tex_u1; // portion of the tile across the face (0..2000 units)
    int tex_lo, tex_hi; // heights (units) of the bottom and top, for the texture's rows
};

// Corner of the edge on side `dir` at parameter t (0..2000 along x or z).
Vec3 edge_point(int dir, int t, int y)
{
    switch (dir) {
    case 0: return {0, y, t};
    case 1: return {t, y, 2000};
    case 2: return {2000, y, t};
    default: return {t, y, 0};
    }
}

void side_faces(std::vector<Face>& faces, int dir, int t0, int t1, int lo, int hi, int base, FaceKind kind)
{
    // Split tall faces so the wall texture (one tile per 3000 units) never stretches.
    for (int a = lo; a < hi; a += 30) {
        int b = std::min(hi, a + 30);
        Face f;
        f.kind = kind;
        int ya = -100 * (a - base), yb = -100 * (b - base);
        f.loop = {edge_point(dir, t0, yb), edge_point(dir, t1, yb), edge_point(dir, t1, ya), edge_point(dir, t0, ya)};
        f.normal = {-kDc[dir], 0, -kDr[dir]};
        f.tex_u0 = t0;
        f.tex_u1 = t1;
        f.tex_lo = 0;
        f.tex_hi = b - a;
        faces.push_back(f);
    }
}

std::vector<Face> cell_faces(const Builder& b, int c, int r)
{
    const Cell& cell = b.cells[size_t(r * kMapSize + c)];
    std::vector<Face> faces;
    int base = cell.height;
    auto horizontal = [&](FaceKind kind, int x0, int z0, int x1, int z1, int level) {
        Face f;
        f.kind = kind;
        int y = -100 * (level - base);
        f.loop = {Vec3{x0, y, z0}, Vec3{x1, y, z0}, Vec3{x1, y, z1}, Vec3{x0, y, z1}};
        f.normal = kind == kFloorFace ? Vec3{0, -1, 0} : Vec3{0, 1, 0};
        f.tex_u0 = x0;
        f.tex_u1 = x1;
        f.tex_lo = z0;
        f.tex_hi = z1;
        faces.push_back(f);
    };
    if (cell.kind == 1) {
        horizontal(kFloorFace, 0, 0, 2000, 2000, base);
        if (cell.theme != kOutdoor)
            horizontal(kCeilingFace, 0, 0, 2000, 2000, base + cell.ceiling);
    } else {
        // Two halves across the climb direction, the raised one 3 higher, with the riser and the
        // ceiling step between them.
        int k = cell.high_dir;
        bool along_x = k == 0 || k == 2;
        int low = base - 3;
        for (int half = 0; half < 2; ++half) {
            bool high = (k == 0 || k == 3) ? half == 0 : half == 1;
            int level = high ? base : low;
            int a = half * 1000, e = a + 1000;
            if (along_x) {
                horizontal(kFloorFace, a, 0, e, 2000, level);
                horizontal(kCeilingFace, a, 0, e, 2000, level + cell.ceiling);
            } else {
                horizontal(kFloorFace, 0, a, 2000, e, level);
                horizontal(kCeilingFace, 0, a, 2000, e, level + cell.ceiling);
            }
        }
        // Riser: visible from the low half, facing the low side.
        int toward_low = (k + 2) % 4;
        auto mid = [&](int t, int level) {
            int y = -100 * (level - base);
            return along_x ? Vec3{1000, y, t} : Vec3{t, y, 1000};
        };
        Face riser{kTrimFace, {mid(0, base), mid(2000, base), mid(2000, low), mid(0, low)},
                   {kDc[toward_low], 0, kDr[toward_low]}, 0, 2000, 0, 3};
        faces.push_back(riser);
        Face step{kTrimFace,
                  {mid(0, base + cell.ceiling), mid(2000, base + cell.ceiling), mid(2000, low + cell.ceiling),
                   mid(0, low + cell.ceiling)},
                  {kDc[k], 0, kDr[k]}, 0, 2000, 0, 3};
        faces.push_back(step);
    }
    for (int dir = 0; dir < 4; ++dir)
        for (int half = 0; half < 2; ++half) {
            Span own;
            side_span(b, c, r, dir, half, own);
            Span other;
            int t0 = half * 1000, t1 = t0 + 1000;
            if (!side_span(b, c + kDc[dir], r + kDr[dir], (dir + 2) % 4, half, other)) {
                side_faces(faces, dir, t0, t1, own.lo, own.hi, base, kSideFace);
                continue;
            }
            // The face of the drop between a bridge cell and a landing belongs to the landing,
            // facing the bridge: a raised bridge lifts its whole model, and the drop's face
            // would rise with it and stand across the way.
            const bool beside_bridge = b.cells[size_t((r + kDr[dir]) * kMapSize + c + kDc[dir])].bridge;
            if (other.lo > own.lo && !(cell.bridge && !beside_bridge))
                side_faces(faces, dir, t0, t1, own.lo, std::min(own.hi, other.lo), base, kTrimFace);
            // Above the landing, the span the raised bridge's top reaches is closed the same way.
            if (other.lo < own.lo && beside_bridge && !cell.bridge) {
                const size_t first = faces.size();
                side_faces(faces, dir, t1, t0, other.lo, own.lo, base, kTrimFace); // mirrored: faces out
                side_faces(faces, dir, t1, t0, own.hi, other.hi + own.lo - other.lo, base, kTrimFace);
                for (size_t i = first; i < faces.size(); ++i)
                    faces[i].normal = {kDc[dir], 0, kDr[dir]};
            }
            if (other.hi < own.hi)
                side_faces(faces, dir, t0, t1, std::max(own.lo, other.hi), own.hi, base, kTrimFace);
        }
    // Merge the two halves of identical side pieces into one face.
    std::vector<Face> merged;
    for (const Face& f : faces) {
        bool joined = false;
        for (Face& m : merged) {
            if (m.kind != f.kind || m.normal.x != f.normal.x || m.normal.z != f.normal.z || m.normal.y != 0 ||
                f.normal.y != 0 || m.tex_u1 != f.tex_u0 || m.tex_u1 != 1000)
                continue;
            if (m.loop[0].y != f.loop[0].y || m.loop[3].y != f.loop[3].y)
                continue;
            m.loop[1] = f.loop[1];
            m.loop[2] = f.loop[2];
            m.tex_u1 = f.tex_u1;
            joined = true;
            break;
        }
        if (!joined)
            merged.push_back(f);
    }
    return merged;
}

// Cell-relative world coordinates into the model frame of orientation d (1..4): the renderer
// turns the model by (d - 1) quarter turns and shifts it back into the cell.
Vec3 to_model(Vec3 p, int d)
{
    switch (d) {
    case 2: return {2000 - p.z, p.y, p.x};
    case 3: return {2000 - p.x, p.y, 2000 - p.z};
    case 4: return {p.z, p.y, 2000 - p.x};
    default: return p;
    }
}

Vec3 normal_to_model(Vec3 n, int d)
{
    switch (d) {
    case 2: return {-n.z, n.y, n.x};
    case 3: return {-n.x, n.y, -n.z};
    case 4: return {n.z, n.y, -n.x};
    default: return n;
    }
}

std::string shape_key(const std::vector<Face>& faces, int d, uint8_t theme, uint8_t special)
{
    std::vector<std::string> parts;
    for (const Face& f : faces) {
        // Corners as a sorted set: the same face may start its loop at another corner.
        std::vector<std::array<int, 3>> corners;
        for (const Vec3& p : f.loop) {
            Vec3 m = to_model(p, d);
            corners.push_back({m.x, m.y, m.z});
        }
        std::sort(corners.begin(), corners.end());
        std::string s = std::to_string(f.kind);
        for (const auto& m : corners)
            s += ',' + std::to_string(m[0]) + ',' + std::to_string(m[1]) + ',' + std::to_string(m[2]);
        parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end());
    std::string key = std::to_string(theme) + "/" + std::to_string(special);
    for (const std::string& p : parts)
        key += ";" + p;
    return key;
}

TexRect face_texture(const Face& f, uint8_t theme, uint8_t special)
{
    Tile tile;
    if (f.kind == kFloorFace)
        tile = special == kAttrWarp      ? Tile::warp
               : special == kAttrPoison  ? Tile::poison
               : special == kAttrHarmful ? Tile::harmful
               : special == kAttrPit     ? Tile::pit
               : theme == kHall          ? Tile::hall_floor
                                         : Tile::floor;
    else if (f.kind == kCeilingFace)
        tile = theme == kHall ? Tile::hall_ceiling : Tile::ceiling;
    else if (f.kind == kTrimFace)
        tile = special == kAttrPit ? Tile::pit : Tile::trim;
    else
        tile = special == kAttrWarp ? Tile::rune_wall : theme == kHall ? Tile::hall_wall : Tile::wall;
    TexRect t = floor_tile(tile);
    int w = t.u1 - t.u0, h = t.v1 - t.v0;
    TexRect out = t;
    if (f.kind == kFloorFace || f.kind == kCeilingFace) {
        out.u0 = t.u0 + f.tex_u0 * w / 2000;
        out.u1 = t.u0 + f.tex_u1 * w / 2000;
        out.v0 = t.v0 + f.tex_lo * h / 2000;
        out.v1 = t.v0 + f.tex_hi * h / 2000;
    } else {
        out.u0 = t.u0 + f.tex_u0 * w / 2000;
        out.u1 = t.u0 + f.tex_u1 * w / 2000;
        // The tile's bottom row sits at the face's bottom; 30 units of height use the whole tile.
        out.v1 = t.v1;
        out.v0 = t.v1 - (f.tex_hi - f.tex_lo) * h / 30;
    }
    return out;
}

TmdObject build_cell_model(const std::vector<Face>& faces, int d, uint8_t theme, uint8_t special)
{
    TmdObject o;
    for (const Face& f : faces) {
        std::array<Vec3, 4> loop;
        for (int i = 0; i < 4; ++i)
            loop[size_t(i)] = to_model(f.loop[size_t(i)], d);
        o.quad_textured(loop, normal_to_model(f.normal, d), face_texture(f, theme, special));
    }
    return o;
}

const std::vector<int>& attribute_pool(int ceiling)
{
    static const std::vector<int> low = [] {
        std::vector<int> v;
        for (int a = 1; a <= 18; ++a)
            v.push_back(a);
        for (int a : {37, 38, 39, 40, 45, 46, 47, 50, 51, 52, 57, 60, 62, 65, 66, 67, 79, 80, 81, 83, 84, 85, 86, 87,
                      88, 89, 92, 94})
            v.push_back(a);
        return v;
    }();
    static const std::vector<int> tall = {19, 20, 21, 22, 32, 33, 34, 41, 42, 43, 44,
                                          48, 49, 54, 55, 56, 59, 61, 75, 90, 91};
    return ceiling >= 50 ? tall : low;
}

FloorPlan make_plan(int floor)
{
    Builder b;
    design_floor(floor, b);
    FloorPlan plan;
    plan.warps = b.warps;
    FloorGrids& g = plan.grids;
    std::map<std::string, int> models; // shape key -> attribute
    std::vector<TmdObject> objects(200);
    std::map<int, size_t> used_per_pool;
    for (int r = 0; r < kMapSize; ++r)
        for (int c = 0; c < kMapSize; ++c) {
            size_t i = size_t(r * kMapSize + c);
            const Cell& cell = b.cells[i];
            g.height[i] = cell.kind ? cell.height : floor == 0 ? 100 : kBaseHeight;
            g.orientation[i] = 1;
            if (cell.kind == 0) {
                g.collision[i] = 0;
                g.attribute[i] = 0;
                continue;
            }
            g.collision[i] = cell.kind == 2 ? 6 : 1;
            std::vector<Face> faces = cell_faces(b, c, r);
            // A half-step's orientation is fixed by its raised side; other cells take the
            // quarter turn that makes equal shapes share one model.
            int best_d = cell.kind == 2 ? cell.high_dir + 1 : 1;
            std::string best = shape_key(faces, best_d, cell.theme, cell.special);
            if (cell.kind != 2)
                for (int d = 2; d <= 4; ++d) {
                    std::string k = shape_key(faces, d, cell.theme, cell.special);
                    if (k < best) {
                        best = k;
                        best_d = d;
                    }
                }
            g.orientation[i] = uint8_t(best_d);
            auto found = models.find(best);
            int attribute;
            if (found != models.end()) {
                attribute = found->second;
            } else {
                if (cell.special) {
                    attribute = cell.special;
                    for (const auto& [key, a] : models)
                        if (a == attribute)
                            throw std::logic_error("kit floor " + std::to_string(floor) + " has two shapes for special cell " + std::to_string(attribute) + " at " + std::to_string(c) + "," + std::to_string(r));
                } else {
                    const auto& pool = attribute_pool(cell.ceiling);
                    size_t& used = used_per_pool[cell.ceiling >= 50 ? 50 : 30];
                    if (used >= pool.size())
                        throw std::logic_error("kit floor needs more cell models than attributes");
                    attribute = pool[used++];
                }
                models[best] = attribute;
                TmdObject model = build_cell_model(faces, best_d, cell.theme, cell.special);
                objects[size_t(attribute - 1)] = model;
                objects[size_t(attribute + 99)] = model; // the far version is the same model
            }
            g.attribute[i] = uint8_t(attribute);
        }
    plan.map_tmd = tmd_write(objects);
    return plan;
}

} // namespace

const FloorPlan& floor_plan(int floor)
{
    static std::array<FloorPlan, 6> plans;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int f = 0; f <= 5; ++f)
            plans[size_t(f)] = make_plan(f);
    });
    return plans[size_t(std::clamp(floor, 0, 5))];
}

Bytes grids_bytes(const FloorGrids& g)
{
    Bytes out;
    out.reserve(50000);
    for (const auto* grid : {&g.attribute, &g.height, &g.orientation, &g.flags, &g.collision})
        out.insert(out.end(), grid->begin(), grid->end());
    return out;
}

TexRect floor_tile(Tile tile)
{
    // 4-bit page (320, 0) with palettes on row 480, 8-bit page (384, 0) with palette (0, 490),
    // 16-bit page (512, 0).
    auto four = [](int u, int v, int w, int h, int palette) {
        return TexRect{tpage_word(320, 0, 0), clut_word(16 * palette, 480), u, v, u + w - 1, v + h - 1};
    };
    switch (tile) {
    case Tile::wall: return four(0, 0, 64, 96, 0);
    case Tile::hall_wall: return four(64, 0, 64, 96, 1);
    case Tile::trim: return four(128, 0, 64, 96, 0);
    case Tile::rune_wall: return four(192, 0, 64, 96, 2);
    case Tile::ceiling: return four(0, 96, 64, 64, 0);
    case Tile::hall_ceiling: return four(64, 96, 64, 64, 1);
    case Tile::warp: return four(128, 96, 64, 64, 2);
    case Tile::poison: return four(192, 96, 64, 64, 3);
    case Tile::harmful: return four(64, 160, 64, 64, 3);
    case Tile::pit: return four(0, 160, 64, 64, 0);
    case Tile::floor: return TexRect{tpage_word(384, 0, 1), clut_word(0, 490), 0, 0, 127, 127};
    case Tile::hall_floor: return TexRect{tpage_word(512, 0, 2), 0, 0, 0, 127, 127};
    }
    return {};
}

Bytes cell_windows()
{
    // One window per sixteenth of a turn: the cells in front of the camera within about nine
    // cells (far versions beyond four), plus the cells around it. Window i serves yaw sector
    // 15 - i; yaw a looks along (-sin a, cos a) in (column, row).
    ByteWriter w;
    const double kPiD = 3.14159265358979323846;
    for (int i = 0; i < 16; ++i) {
        int sector = 15 - i;
        double a = (sector * 256 + 128) * 2 * kPiD / 4096;
        double fx = -std::sin(a), fz = std::cos(a);
        double radius = 9.5;
        std::vector<std::array<int, 3>> cells; // dc, dr, code
        for (;;) {
            cells.clear();
            for (int dr = -12; dr <= 12; ++dr)
                for (int dc = -12; dc <= 12; ++dc) {
                    double d = std::sqrt(double(dc * dc + dr * dr));
                    int code = 0;
                    if (d <= 1.5)
                        code = 2;
                    else if (d <= radius) {
                        double cosang = (dc * fx + dr * fz) / d;
                        if (cosang >= std::cos(68 * kPiD / 180))
                            code = d <= 4.5 ? 2 : 1;
                    }
                    if (code)
                        cells.push_back({dc, dr, code});
                }
            int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            for (auto& e : cells) {
                c0 = std::min(c0, e[0]);
                c1 = std::max(c1, e[0]);
                r0 = std::min(r0, e[1]);
                r1 = std::max(r1, e[1]);
            }
            int width = c1 - c0 + 1, height = r1 - r0 + 1;
            if (width * height <= 196) {
                w.u16(uint32_t(width));
                w.u16(uint32_t(height));
                w.u16(uint32_t(-c0));
                w.u16(uint32_t(-r0));
                std::array<uint8_t, 196> grid{};
                for (auto& e : cells)
                    grid[size_t((e[1] - r0) * width + (e[0] - c0))] = uint8_t(e[2]);
                for (uint8_t v : grid)
                    w.u8(v);
                break;
            }
            radius -= 0.25;
        }
    }
    return w.data;
}

} // namespace gv::kit
