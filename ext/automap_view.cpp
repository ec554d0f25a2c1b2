// The automap's view arithmetic: what is visible, the full map's bounds, fit, zoom and drag, the
// tooltip's place and the minimap's square.
#include <algorithm>
#include <cmath>

#include "ext/automap_internal.h"

namespace gv::ext {

// With fog off every cell shows; otherwise the whole-floor flag or the cell's seen bit decides.
bool automap_cell_visible(const AutomapSnapshot& s, bool fog, int column, int row)
{
    return !fog || s.whole_floor_known || automap_seen(s.floor, column, row);
}

bool automap_marker_visible(const AutomapSnapshot& s, const MarkerFilter& filter, const AutomapMarker& m)
{
    // Items, chests and enemies answer only to their filter switch, whatever the fog or their
    // position; every other marker must lie in a grid cell that is visible.
    switch (m.type) {
    case automap_marker_item:
        return filter.items;
    case automap_marker_chest:
        return filter.chests;
    case automap_marker_enemy:
        return filter.enemies;
    default:
        break;
    }
    const int column = int(std::floor(m.x)), row = int(std::floor(m.z));
    if (column < 0 || column >= kAutomapSide || row < 0 || row >= kAutomapSide)
        return false;
    return automap_cell_visible(s, filter.fog, column, row);
}

MapBounds map_bounds(const AutomapSnapshot& s, bool fog)
{
    int low_c = kAutomapSide, high_c = -1, low_r = kAutomapSide, high_r = -1;
    for (int r = 0; r < kAutomapSide; ++r)
        for (int c = 0; c < kAutomapSide; ++c) {
            // Cells of code automap_cell_solid_marked and below are skipped, as are hidden ones;
            // if none remain, the sentinels give way to the player's cell, as long as it lies in
            // the grid.
            if (s.cells[r * kAutomapSide + c] <= automap_cell_solid_marked || !automap_cell_visible(s, fog, c, r))
                continue;
            low_c = std::min(low_c, c);
            high_c = std::max(high_c, c);
            low_r = std::min(low_r, r);
            high_r = std::max(high_r, r);
        }
    const int pc = int(std::floor(s.player_x)), pr = int(std::floor(s.player_z));
    return {std::min(low_c, pc) - 2, std::max(high_c, pc) + 3, std::min(low_r, pr) - 2, std::max(high_r, pr) + 3};
}

float map_fit_scale(const MapBounds& b, float area_width, float area_height, float picture_height)
{
    // The widening in map_bounds makes each span at least 5 cells, so neither division is by zero.
    // Example: 20 columns in 400 pixels give 20, and a 560-pixel picture caps at 20.
    const float across = area_width / float(b.high_column - b.low_column);
    const float down = area_height / float(b.high_row - b.low_row);
    return std::min({across, down, picture_height / 28.0f});
}

void map_view_wheel(MapViewState& v, float notches, float dx, float dy, float fit_scale)
{
    const float old_scale = v.zoom * fit_scale;
    v.zoom = std::clamp(v.zoom * std::pow(1.25f, notches), 1.0f, 16.0f);
    const float new_scale = v.zoom * fit_scale;
    // A point dx pixels off centre lies dx / scale cells away, so moving the centre by the
    // difference keeps that point under the pointer. Zooming from 1 to 1.25 at fit 20 with dx 100
    // moves it 5 - 4 = 1 cell; z takes the opposite sign to screen y.
    v.centre_x += dx / old_scale - dx / new_scale;
    v.centre_z -= dy / old_scale - dy / new_scale;
    v.centre_set = true;
}

void map_view_drag(MapViewState& v, float mx, float my, float scale)
{
    v.centre_x -= mx / scale;
    v.centre_z += my / scale;
    v.centre_set = true;
}

void map_view_clamp(MapViewState& v, const MapBounds& b)
{
    v.centre_x = std::clamp(v.centre_x, float(b.low_column), float(b.high_column));
    v.centre_z = std::clamp(v.centre_z, float(b.low_row), float(b.high_row));
}

Point tooltip_place(float px, float py, float tw, float th, float f, float p, float right, float bottom)
{
    Point at{px + f, py + 0.6f * f};
    if (at.x + tw + p > right)
        at.x = px - f - tw - p;
    if (at.y + th + p > bottom)
        at.y = py - th - 2 * p;
    return at;
}

Square minimap_square(float x0, float y0, float w, float h, int corner, int size_percent)
{
    // Example: h 600 at 20 percent gives side 120 and margin 15; corner 1 places the square at x0
    // + w - 135, y0 + 465.
    const float s = float(size_percent) * h / 100.0f, m = 0.025f * h;
    const bool top = corner == 0 || corner == 2, left = corner == 2 || corner == 3;
    return {left ? x0 + m : x0 + w - s - m, top ? y0 + m : y0 + h - s - m, s};
}

} // namespace gv::ext
