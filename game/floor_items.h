// Decorative floor items: the animated sprites lying on a floor, read from the floor's
// placement list into a fixed storage of 64. A bad list ends the program through gv::host_fail.
#pragma once

#include <cstdint>

#include "codecs/placements.h"
#include "game/map_grids.h"

struct GvFloorItem {
    uint16_t sprite;      // 0..6
    uint8_t flags;        // high nibble of the record's frame byte, in place
    uint8_t frames;       // animation frame count
    int32_t x;            // column * 2000 + x offset
    int32_t y;            // height - 100 * the cell's floor height
    int32_t z;            // row * 2000 + z offset
    int16_t start_frame;  // frames * random / 32768
};

struct GvFloorItemStorage {
    uint16_t count;
    GvFloorItem items[kGvFloorItemCapacity];
};

// Fills `storage` from a floor-item list, drawing one random number per item for its
// starting frame; heights come from the floor height grid.
void item_load_floor_placements(GvFloorItemStorage& storage, const GvMapGrid& floor_heights, const uint8_t* data,
                                uint64_t length);
