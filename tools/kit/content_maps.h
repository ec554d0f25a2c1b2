// The kit's dungeon: the five floors' layouts, the map grids derived from them, the floors' map
// cell models (TMD slot 0) and the cell visibility windows. Cells are addressed (column, row) as
// in the game; grids are indexed row * 100 + column.
#pragma once

#include "tools/kit/content_internal.h"

namespace gv::kit {

constexpr int kMapSize = 100;
constexpr int kBaseHeight = 50; // every floor's ground level, so that pits can go below it

// Cell attributes with a meaning of their own (they are also the cells' model numbers).
constexpr uint8_t kAttrWarp = 0x40;    // '@'
constexpr uint8_t kAttrHarmful = 0x3A; // ':'
constexpr uint8_t kAttrPoison = 0x3F;  // '?'
constexpr uint8_t kAttrPit = 0x5D;     // ']'

struct FloorGrids {
    std::array<uint8_t, 10000> attribute{};
    std::array<uint8_t, 10000> height{};
    std::array<uint8_t, 10000> orientation{};
    std::array<uint8_t, 10000> flags{};
    std::array<uint8_t, 10000> collision{};
};

// A point of interest of a floor, used by the placements.
struct Spot {
    int column;
    int row;
};

struct FloorPlan {
    FloorGrids grids;
    Bytes map_tmd; // 200 objects: near versions of models 1..100, then their far versions
    std::vector<Spot> warps;
};

// Builds (once per process) and returns the plan of floor 1..5, or of the opening's map (0).
const FloorPlan& floor_plan(int floor);

// The 16 directional cell windows (3264 bytes), shared by COM/COM.DAT and B0/RTBL.
Bytes cell_windows();

// The 50,000 bytes of the five grids in file order.
Bytes grids_bytes(const FloorGrids& g);

// The texture rectangles of a floor's map tiles (also used by the floor's MIX.TIM).
enum class Tile { wall, hall_wall, trim, rune_wall, ceiling, hall_ceiling, floor, hall_floor, warp, poison, harmful, pit };
TexRect floor_tile(Tile tile);

} // namespace gv::kit
