// Placement lists of a floor's MIXA.DAT: actors, map objects and map events as fixed-size
// records ended by 0xFF, and the decorative floor items ended by 0xFFFF. The decoders check
// each record against the map's bounds and the caller's definition limit and fill the
// caller's span; records past the span's end are ignored. They return 0 or code 2 (printed as
// "gv-codec: FILE:LINE:COLUMN: MESSAGE"); `count` is written only on success.
// `gv_floor_items_scan` validates the floor-item list and returns the fixed text of its
// failure, which the game treats as fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/codec.h"

struct GvPlacementLimits {
    uint32_t map_size;         // cells per side (100)
    uint32_t definition_limit; // actors 12, map objects 160, map events 10
    uint32_t cell_size;        // world units per cell (2000)
};

inline constexpr uint8_t kGvPlacementEnd = 0xFF;
inline constexpr uint32_t kGvActorPlacementBytes = 16;
inline constexpr uint32_t kGvObjectPlacementBytes = 20;
inline constexpr uint32_t kGvEventPlacementBytes = 24;

struct GvActorPlacementData {
    uint8_t kind;         // 0x0: behaviour kind 0..3
    uint8_t definition;   // 0x1: actor definition index
    uint8_t flag;         // 0x2: 0 or 1, bit 5 of the file's second byte
    uint8_t facing;       // 0x3: quarter turns 0..3
    uint8_t row;          // 0x4
    uint8_t column;       // 0x5
    uint8_t spawn_chance; // 0x6: in 256ths
    uint8_t drop_item;    // 0x7: 99 = none
    int16_t z_offset;     // 0x8: within the row
    int16_t x_offset;     // 0xA: within the column
};
static_assert(offsetof(GvActorPlacementData, row) == 4 && offsetof(GvActorPlacementData, drop_item) == 7);
static_assert(offsetof(GvActorPlacementData, z_offset) == 8 && offsetof(GvActorPlacementData, x_offset) == 10);
static_assert(sizeof(GvActorPlacementData) == 12);

struct GvObjectPlacementData {
    uint8_t definition;    // 0x00
    uint8_t row;           // 0x01
    uint8_t column;        // 0x02
    uint8_t zero;          // 0x03
    uint16_t yaw;          // 0x04: low 12 bits used
    int16_t z_offset;      // 0x06
    int16_t x_offset;      // 0x08
    int16_t height;        // 0x0A: above the cell's floor
    uint8_t parameters[8]; // 0x0C: the two 32-bit parameters as stored (link and contents bytes)
};
static_assert(offsetof(GvObjectPlacementData, yaw) == 4 && offsetof(GvObjectPlacementData, height) == 10);
static_assert(offsetof(GvObjectPlacementData, parameters) == 12 && sizeof(GvObjectPlacementData) == 20);

struct GvEventPlacementData {
    uint8_t kind;           // 0x00: 0, 1 (live) or 3
    uint8_t character;      // 0x01: speaker of its dialogue
    uint8_t model;          // 0x02: index in the floor's person models
    uint8_t row;            // 0x03
    uint8_t column;         // 0x04
    uint8_t page_counts[5]; // 0x05: dialogue stages 1..5
    uint8_t highest_stage;  // 0x0A: at most 5
    uint8_t parameters[2];  // 0x0B
    uint8_t motion;         // 0x0D: 0 still, 1 wanders, 2 animates in place
    int16_t z_offset;       // 0x0E
    int16_t x_offset;       // 0x10
    int16_t yaw;            // 0x12
    int16_t size;           // 0x14: collision probe size
};
static_assert(offsetof(GvEventPlacementData, page_counts) == 5 && offsetof(GvEventPlacementData, highest_stage) == 10);
static_assert(offsetof(GvEventPlacementData, motion) == 13 && offsetof(GvEventPlacementData, z_offset) == 14);
static_assert(offsetof(GvEventPlacementData, yaw) == 18 && offsetof(GvEventPlacementData, size) == 20);
static_assert(sizeof(GvEventPlacementData) == 22);

int gv_actor_placements_decode(gv::codec::Bytes data, GvPlacementLimits limits, std::span<GvActorPlacementData> out,
                               uint32_t& count);
int gv_object_placements_decode(gv::codec::Bytes data, GvPlacementLimits limits,
                                std::span<GvObjectPlacementData> out, uint32_t& count);
int gv_event_placements_decode(gv::codec::Bytes data, GvPlacementLimits limits, std::span<GvEventPlacementData> out,
                               uint32_t& count);

// Floor items: 12-byte records, sprite index 0xFFFF ends the list, at most 64 items.
inline constexpr uint32_t kGvFloorItemBytes = 12;
inline constexpr uint32_t kGvFloorItemCapacity = 64;
inline constexpr uint16_t kGvFloorItemEnd = 0xFFFF;

// One validated floor-item record as stored.
struct GvFloorItemRecord {
    uint16_t sprite; // 0..6
    uint8_t flags;   // high nibble of byte 2, in place
    uint8_t frames;  // low nibble of byte 2, at most 7 - sprite
    uint8_t row;     // 0..99
    uint8_t column;  // 0..99
    int16_t z_offset;
    int16_t x_offset;
    int16_t height; // above the cell's floor
};

// Reads the list into `items`, setting `count`. Null on success, else "Truncated or
// oversized floor-item placement list", "Invalid floor-item sprite range or position" or
// "Floor-item placement list has no terminator".
const char* gv_floor_items_scan(gv::codec::Bytes data, std::span<GvFloorItemRecord, kGvFloorItemCapacity> items,
                                uint32_t& count);
