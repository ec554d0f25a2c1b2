// Shared by the automap's overlay files (ext/automap_*.cpp) and their tests: the names and
// texts of markers, and the view arithmetic of the minimap and the full map as pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "game/automap_snapshot.h"

namespace gv::ext {

// Item names by item number (empty entries are null) and people's names by character id - 1.
extern const char* const item_names[80];
extern const char* const person_names[17];
extern const char* const kBridgeLabel;
extern const char* const kBridgeTooltip;

// The item's name, or "Item N" for a number without one.
std::string item_name(int item);
// How a lock opens: empty for 255, the key it needs, a switch, or something elsewhere.
std::string lock_hint(int lock);
// The text shown when the marker is pointed at on the full map.
std::string marker_text(const AutomapMarker& marker, bool key_hints);

// Whether a cell is shown: fog off, the whole floor known, or explored.
bool automap_cell_visible(const AutomapSnapshot& s, bool fog, int column, int row);
// Whether a marker passes the drawing filter (doors and bridges included; the caller skips them
// when drawing shapes).
struct MarkerFilter {
    bool fog, items, chests, enemies;
};
bool automap_marker_visible(const AutomapSnapshot& s, const MarkerFilter& filter, const AutomapMarker& m);

// The full map's bounds in cells: the visible cells above code 1 and the player's cell, widened
// by 2 below and 3 above.
struct MapBounds {
    int low_column, high_column, low_row, high_row;
};
MapBounds map_bounds(const AutomapSnapshot& s, bool fog);
// Pixels per cell that fit the bounds into the area, at most h / 28.
float map_fit_scale(const MapBounds& b, float area_width, float area_height, float picture_height);

struct MapViewState {
    float zoom = 1.0f;
    float centre_x = 0.f, centre_z = 0.f;
    bool centre_set = false;
};
// The wheel by `notches` with the pointer (dx, dy) pixels from the view's centre point: zooms by
// 1.25 per notch within 1 to 16, keeping the point under the pointer in place.
void map_view_wheel(MapViewState& v, float notches, float dx, float dy, float fit_scale);
// A drag by (mx, my) pixels at `scale`.
void map_view_drag(MapViewState& v, float mx, float my, float scale);
// Holds the centre within the bounds.
void map_view_clamp(MapViewState& v, const MapBounds& b);

// The tooltip's text top left for a text of (tw, th) at the pointer (px, py), font size f and
// margin p, flipped left or up where the box would pass the picture's right or bottom edge.
struct Point {
    float x, y;
};
Point tooltip_place(float px, float py, float tw, float th, float f, float p, float right, float bottom);

// The minimap's square (left, top, side) in a picture (x0, y0, w, h) for a corner 0 top right,
// 1 bottom right, 2 top left, 3 bottom left and a size in percent of h.
struct Square {
    float x, y, side;
};
Square minimap_square(float x0, float y0, float w, float h, int corner, int size_percent);

} // namespace gv::ext
