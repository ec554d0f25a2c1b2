// The automap's game side: once per game frame the current floor is condensed into one fixed
// record, the snapshot (cell codes, harmful floors, up to 512 markers, the player's position and
// heading), and the cells the player can see are marked explored. The overlay draws the maps
// from the snapshot; the explored bits live in ext/automap.cpp and go with each save slot.
// Everything is a fixed-size static: publishing allocates nothing. Main thread only.
#pragma once

#include <cstdint>

namespace gv {

inline constexpr int kAutomapSide = 100;
inline constexpr int kAutomapCells = kAutomapSide * kAutomapSide;
inline constexpr int kAutomapMarkerCap = 512;
inline constexpr int kAutomapFloorBytes = kAutomapCells / 8; // 1250
inline constexpr int kAutomapRayCells = 63;

// Cell codes.
enum : uint8_t {
    automap_cell_solid = 0,
    automap_cell_solid_marked = 1, // solid with a cell attribute
    automap_cell_open = 2,
    automap_cell_half_first = 3, // 3..6: half cells of collision 2..5
    automap_cell_door_shut = 7,
    automap_cell_door_open = 8,
    automap_cell_chasm = 9,
    automap_cell_bridge_down = 10,
    automap_cell_bridge_up = 11,
};

// Harmful-floor codes.
enum : uint8_t { automap_special_none = 0, automap_special_trap = 1, automap_special_poison = 2, automap_special_dark = 3 };

// Marker types.
enum : uint8_t {
    automap_marker_door = 0,
    automap_marker_locked_door = 1,
    automap_marker_warp = 2,
    automap_marker_save = 3,
    automap_marker_fountain = 4,
    automap_marker_person = 5,
    automap_marker_item = 6,
    automap_marker_chest = 7,
    automap_marker_enemy = 8,
    automap_marker_bridge = 9,
};

// Warp subs beyond the floors 1..5.
inline constexpr uint8_t kAutomapWarpTeleporter = 10;
inline constexpr uint8_t kAutomapWarpWayOut = 11;

struct AutomapMarker {
    uint8_t type;
    uint8_t sub;
    uint8_t data[4]; // 255 empty
    float x, z;      // in cells; a cell's centre is its index + 0.5
};

struct AutomapSnapshot {
    int32_t floor; // 1..5; 0 off the dungeon's floors (nothing drawn)
    bool whole_floor_known;
    float player_x, player_z; // in cells
    float player_angle;       // radians
    uint8_t cells[kAutomapCells];    // row * 100 + column
    uint8_t specials[kAutomapCells]; // harmful-floor code per cell
    int32_t marker_count;
    AutomapMarker markers[kAutomapMarkerCap];
};

// The warp cells that join two floors: column, row, floor a, floor b.
extern const uint8_t warp_links[7][4];
// A door's yaw while it stands still, per map-object slot: a swinging door keeps its cells.
extern int16_t door_closed_yaw[190];

AutomapSnapshot& automap_snapshot();
// Marks what the player sees in the snapshot as explored (or the whole floor with a map item).
void automap_published();
// The explored bit; false off floors 1..5 or off the grid.
bool automap_seen(int32_t floor, int32_t column, int32_t row);

// The two cells a door of `object_class` at (a, b) covers at `yaw`, written to cells[4] as
// column, row pairs; returns 0 for a door that covers nothing (class 0 facing the grid's left
// edge), else 2. Cells may lie outside the grid.
int automap_door_cells(uint8_t object_class, int a, int b, int yaw, int cells[4]);

} // namespace gv

// Called once per game frame by the game loop after drawing: rebuilds the snapshot of the
// current floor and marks what the player sees.
gv::AutomapSnapshot& automap_publish();
