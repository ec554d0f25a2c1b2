// The automap's drawing: the minimap in a corner of the game picture and, on M, the full map of
// the floor with zoom, panning, a legend and the text of the marker under the pointer. Both read
// the snapshot the game published for its last frame.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ext/automap.h"
#include "ext/automap_internal.h"
#include "ext/overlay.h"
#include "ext/settings.h"

namespace gv::ext {
namespace {

// Cleared by automap_draw whenever the context, floor or Classic mode hides the automap, so the
// full map is closed when play resumes.
bool full_map_open = false;
// Full map zoom and centre, kept across frames and across closing. Opening resets the zoom and
// marks the centre unset, so the next draw recentres on the floor's bounds.
MapViewState map_view;

// "GV_TEST_FULLMAP": the count of drawing calls at which the full map opens (0 none).
long fullmap_at = -1;
// Counts only the automap_draw calls that get past its visibility gate.
long fullmap_calls = 0;
// Limits the test hover line to a single print per run.
bool hover_printed = false;

// One frame's mapping from floor coordinates (cells, x across, z up) to pixels: (centre_x,
// centre_z) lands on (screen_x, screen_y), and one cell spans scale pixels. Every alpha is
// multiplied by opacity.
struct MapView {
    ImDrawList* list;
    float screen_x, screen_y;
    float centre_x, centre_z;
    float scale;
    float opacity;
    // Screen y grows downward, so z is subtracted; e.g. scale 10, centre z 5 and z 7 give screen_y
    // - 20, above the centre.
    ImVec2 at(float x, float z) const
    {
        return {screen_x + scale * (x - centre_x), screen_y - scale * (z - centre_z)};
    }
};

// Alpha is clamped before the int conversion, so callers may pass products such as 229.5 *
// opacity.
ImU32 colour(int r, int g, int b, float alpha) { return IM_COL32(r, g, b, int(std::clamp(alpha, 0.f, 255.f))); }

MarkerFilter filter_of(const Settings& s) { return {s.fog_of_war, s.show_items, s.show_chests, s.show_enemies}; }

// Draws the inclusive column range c0..c1 and row range r0..r1, clamped to the grid first, so
// callers may pass ranges that run off the floor. Each visible cell is filled according to its
// code. Walls are then drawn on the sides whose neighbour is off the grid or below
// automap_cell_open.
void draw_cells(const MapView& v, const AutomapSnapshot& s, bool fog, int c0, int r0, int c1, int r1)
{
    c0 = std::max(c0, 0), r0 = std::max(r0, 0);
    c1 = std::min(c1, kAutomapSide - 1), r1 = std::min(r1, kAutomapSide - 1);
    const float o = v.opacity;
    // Fill by the cell's special value: 0 plain, 1 and 2 the pit and poison tints of the legend; 3
    // and above all take the last entry.
    const ImU32 fills[4] = {colour(78, 70, 56, 229.5f * o), colour(120, 60, 40, 229.5f * o),
                            colour(60, 110, 50, 229.5f * o), colour(20, 16, 14, 242.25f * o)};
    const ImU32 edge = colour(215, 200, 160, 255 * o), door = colour(190, 120, 50, 255 * o);
    // Edge width grows with zoom but never drops below one pixel.
    const float line = std::max(0.14f * v.scale, 1.f);
    auto code_at = [&](int c, int r) { return s.cells[r * kAutomapSide + c]; };
    auto wall_to = [&](int c, int r) {
        return c < 0 || c >= kAutomapSide || r < 0 || r >= kAutomapSide || code_at(c, r) < automap_cell_open;
    };
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const uint8_t code = code_at(c, r);
            // Codes up to automap_cell_solid_marked draw nothing, and with fog on, unexplored
            // cells are skipped as well.
            if (code <= automap_cell_solid_marked || !automap_cell_visible(s, fog, c, r))
                continue;
            // Row r is the cell's bottom edge on screen and r + 1 its top, because at() flips z.
            const ImVec2 bl = v.at(float(c), float(r)), br = v.at(float(c + 1), float(r));
            const ImVec2 tr = v.at(float(c + 1), float(r + 1)), tl = v.at(float(c), float(r + 1));
            const ImU32 f = fills[std::min<int>(s.specials[r * kAutomapSide + c], 3)];
            switch (code) {
            case 2:
                v.list->AddRectFilled(tl, br, f);
                break;
            // Codes 3 to 6 are half cells. Each fills one triangle and draws its diagonal. The
            // missing corner is tl for 3, tr for 4, br for 5 and bl for 6.
            case 3:
                v.list->AddTriangleFilled(bl, br, tr, f);
                v.list->AddLine(bl, tr, edge, line);
                break;
            case 4:
                v.list->AddTriangleFilled(bl, br, tl, f);
                v.list->AddLine(br, tl, edge, line);
                break;
            case 5:
                v.list->AddTriangleFilled(bl, tr, tl, f);
                v.list->AddLine(bl, tr, edge, line);
                break;
            case 6:
                v.list->AddTriangleFilled(br, tr, tl, f);
                v.list->AddLine(br, tl, edge, line);
                break;
            case 7:
                v.list->AddRectFilled(tl, br, door);
                break;
            case 8:
                v.list->AddRectFilled(tl, br, f);
                v.list->AddRect(tl, br, door, 0.f, 0, std::max(0.1f * v.scale, 1.f));
                break;
            // Codes 9 and 10 share the dark fill. The diagonal, and for 10 the inset frame, appear
            // only at 5 or more pixels per cell.
            case 9:
            case 10:
                v.list->AddRectFilled(tl, br, colour(46, 46, 50, 234.6f * o));
                if (v.scale >= 5) {
                    v.list->AddLine(bl, tr, colour(78, 78, 84, 229.5f * o), std::max(0.08f * v.scale, 1.f));
                    if (code == 10) {
                        const float inset = 0.12f * v.scale;
                        v.list->AddRect({tl.x + inset, tl.y + inset}, {br.x - inset, br.y - inset},
                                        colour(70, 170, 190, 216.75f * o), 0.f, 0, std::max(0.1f * v.scale, 1.f));
                    }
                }
                break;
            // Same colour as the kBridgeLabel legend row.
            case 11:
                v.list->AddRectFilled(tl, br, colour(60, 140, 160, 242.25f * o));
                break;
            default:
                break;
            }
            // The exclusions drop the sides that a half cell has cut away; e.g. code 5, missing
            // br, skips its bottom and right walls.
            if (wall_to(c, r - 1) && code != 5 && code != 6)
                v.list->AddLine(bl, br, edge, line);
            if (wall_to(c, r + 1) && code != 3 && code != 4)
                v.list->AddLine(tl, tr, edge, line);
            if (wall_to(c - 1, r) && code != 3 && code != 6)
                v.list->AddLine(bl, tl, edge, line);
            if (wall_to(c + 1, r) && code != 4 && code != 5)
                v.list->AddLine(br, tr, edge, line);
        }
}

// Marker size c follows zoom, with a floor of 5 pixels on the full map and 2.5 on the minimap.
// Door and bridge markers are never drawn here, and the filter applies to the rest.
void draw_markers(const MapView& v, const AutomapSnapshot& s, const MarkerFilter& filter, bool full)
{
    const float o = v.opacity;
    const float c = std::max(0.42f * v.scale, full ? 5.f : 2.5f);
    const ImU32 k = colour(0, 0, 0, 204 * o);
    ImFont* font = ImGui::GetFont();
    for (int i = 0; i < s.marker_count; ++i) {
        const AutomapMarker& m = s.markers[i];
        if (m.type == automap_marker_door || m.type == automap_marker_bridge || !automap_marker_visible(s, filter, m))
            continue;
        const ImVec2 p = v.at(m.x, m.z);
        switch (m.type) {
        // Padlock: a body rectangle with a shackle ring centred on its top edge.
        case automap_marker_locked_door: {
            const ImU32 red = colour(210, 60, 50, 255 * o);
            v.list->AddRectFilled({p.x - 0.6f * c, p.y - 0.5f * c}, {p.x + 0.6f * c, p.y + 0.6f * c}, red);
            v.list->AddCircle({p.x, p.y - 0.5f * c}, 0.4f * c, red, 12, std::max(0.2f * c, 1.f));
            break;
        }
        case automap_marker_warp: {
            v.list->AddCircleFilled(p, 1.1f * c, colour(150, 90, 220, 255 * o), 16);
            v.list->AddCircle(p, 1.1f * c, k, 16, 1.f);
            // Warp labels show on the full map or once c reaches 4. They read X for the way out, T
            // for a teleporter, and otherwise the number in sub.
            if (full || c >= 4) {
                char label[8];
                if (m.sub == kAutomapWarpWayOut)
                    std::snprintf(label, sizeof label, "X");
                else if (m.sub == kAutomapWarpTeleporter)
                    std::snprintf(label, sizeof label, "T");
                else
                    std::snprintf(label, sizeof label, "%d", m.sub);
                const float size = 1.7f * c;
                // Measured at the drawing size so the label is centred on the disc.
                const ImVec2 t = font->CalcTextSizeA(size, 1e9f, 0.f, label);
                v.list->AddText(font, size, {p.x - t.x / 2, p.y - t.y / 2}, colour(255, 255, 255, 255 * o), label);
            }
            break;
        }
        case automap_marker_save: {
            const ImVec2 a{p.x, p.y - c}, b{p.x + c, p.y}, d{p.x, p.y + c}, e{p.x - c, p.y};
            v.list->AddQuadFilled(a, b, d, e, colour(80, 220, 230, 255 * o));
            v.list->AddQuad(a, b, d, e, k, 1.f);
            break;
        }
        case automap_marker_fountain: {
            const ImU32 blue = colour(70, 140, 255, 255 * o);
            // A non-zero sub fills the fountain; otherwise only the ring is drawn.
            if (m.sub != 0)
                v.list->AddCircleFilled(p, c, blue, 16);
            v.list->AddCircle(p, c, blue, 16, std::max(0.3f * c, 1.f));
            break;
        }
        case automap_marker_person:
            v.list->AddCircleFilled(p, 0.8f * c, colour(120, 230, 120, 255 * o), 12);
            v.list->AddCircle(p, 0.8f * c, k, 12, 1.f);
            break;
        case automap_marker_item:
            v.list->AddCircleFilled(p, 0.55f * c, colour(250, 220, 90, 255 * o));
            break;
        case automap_marker_chest:
            v.list->AddRectFilled({p.x - 0.75f * c, p.y - 0.55f * c}, {p.x + 0.75f * c, p.y + 0.55f * c},
                                  colour(230, 170, 60, 255 * o));
            v.list->AddRect({p.x - 0.75f * c, p.y - 0.55f * c}, {p.x + 0.75f * c, p.y + 0.55f * c}, k, 0.f, 0, 1.f);
            break;
        case automap_marker_enemy:
            v.list->AddCircleFilled(p, 0.7f * c, colour(235, 50, 50, 255 * o), 12);
            // data[0] of 255 gets a black rim. Any other value gets the gold ring of the legend's
            // enemy-with-a-drop row, offset by w / 2 so it sits outside the disc.
            if (m.data[0] == 255) {
                v.list->AddCircle(p, 0.7f * c, k, 12, 1.f);
            } else {
                const float w = std::max(0.3f * c, 1.5f);
                v.list->AddCircle(p, 0.7f * c + w / 2, colour(255, 205, 60, 255 * o), 16, w);
            }
            break;
        default:
            break;
        }
    }
}

// Angle 0 points up the screen: f = (-sin a, -cos a) is forward and side points to the arrow's
// right. E.g. a = pi/2 gives f = (-1, 0), pointing left.
void draw_arrow(const MapView& v, const AutomapSnapshot& s, bool full)
{
    const ImVec2 p = v.at(s.player_x, s.player_z);
    const float size = std::max(0.9f * v.scale, 5.f), a = s.player_angle;
    const ImVec2 f{-std::sin(a), -std::cos(a)}, side{std::cos(a), -std::sin(a)};
    auto point = [&](float forward, float across) {
        return ImVec2{p.x + size * (forward * f.x + across * side.x), p.y + size * (forward * f.y + across * side.y)};
    };
    // Two triangles share the tip and a notch point behind it, leaving a notched tail.
    const ImVec2 tip = point(1.f, 0.f), left = point(-0.7f, -0.65f), notch = point(-0.45f, 0.f),
                 right = point(-0.7f, 0.65f);
    // The full map's view opacity is 1, so the arrow is opaque there either way.
    const float alpha = full ? 255.f : 255.f * v.opacity;
    const ImU32 fill = colour(255, 250, 220, alpha);
    v.list->AddTriangleFilled(tip, left, notch, fill);
    v.list->AddTriangleFilled(tip, notch, right, fill);
    const ImVec2 outline[4] = {tip, left, notch, right};
    v.list->AddPolyline(outline, 4, colour(0, 0, 0, alpha), ImDrawFlags_Closed, 1.5f);
}

// Centres the view on the player in the square that minimap_square places. zoom is the cell count
// from centre to edge, so scale = side / (2 * zoom); e.g. a 200-pixel square at zoom 4 gives 25
// pixels per cell.
void draw_minimap(const AutomapSnapshot& s, const Settings& settings)
{
    const ViewRect picture = game_view();
    if (picture.width <= 0 || picture.height <= 0)
        return;
    const Square sq = minimap_square(picture.x, picture.y, picture.width, picture.height, settings.minimap_corner,
                                     settings.minimap_size);
    // The zoom setting is raised to at least 1, which keeps the scale division finite.
    const float o = float(settings.minimap_opacity) / 100.f, zoom = float(std::max(settings.minimap_zoom, 1));
    MapView v{ImGui::GetBackgroundDrawList(), sq.x + sq.side / 2, sq.y + sq.side / 2, s.player_x, s.player_z,
              sq.side / (2 * zoom), o};
    const ImVec2 a{sq.x, sq.y}, b{sq.x + sq.side, sq.y + sq.side};
    v.list->AddRectFilled(a, b, colour(10, 9, 8, 191.25f * o), 0.04f * sq.side);
    // Clips cells, markers and arrow to the square; the border and N label come after the pop, so
    // they stay unclipped.
    v.list->PushClipRect(a, b, true);
    const int pc = int(std::floor(s.player_x)), pr = int(std::floor(s.player_z)), z = int(zoom);
    // Only cells within zoom + 2 of the player's cell are drawn; the margin covers the player's
    // fractional position, and the clip trims the rest.
    draw_cells(v, s, settings.fog_of_war, pc - z - 2, pr - z - 2, pc + z + 2, pr + z + 2);
    draw_markers(v, s, filter_of(settings), false);
    draw_arrow(v, s, false);
    v.list->PopClipRect();
    v.list->AddRect(a, b, colour(200, 180, 130, 204 * o), 0.04f * sq.side, 0, 1.5f);
    ImFont* font = ImGui::GetFont();
    const float size = std::max(0.07f * sq.side, 12.f);
    const ImVec2 t = font->CalcTextSizeA(size, 1e9f, 0.f, "N");
    v.list->AddText(font, size, {sq.x + sq.side / 2 - t.x / 2, sq.y + 0.06f * sq.side - t.y / 2},
                    colour(230, 60, 50, 255 * o), "N");
}

// The marker "GV_TEST_MAPHOVER" points at: the first visible one of its type, preferring one
// whose first data value is set. -1 for none.
int hover_hook_marker(const AutomapSnapshot& s, const MarkerFilter& filter)
{
    // Read once per process because the pointer is static.
    static const char* hook = std::getenv("GV_TEST_MAPHOVER");
    if (!hook || !*hook)
        return -1;
    // A non-numeric value becomes type 0.
    const int type = std::atoi(hook);
    int first = -1;
    for (int i = 0; i < s.marker_count; ++i) {
        const AutomapMarker& m = s.markers[i];
        if (m.type != type || !automap_marker_visible(s, filter, m))
            continue;
        if (m.data[0] != 255)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

// e is the row height in pixels. Rows whose setting is off are skipped and the later rows move up,
// so no gaps appear. Each row steps 1.35 e, and the help text follows one e below the last row.
void draw_legend(ImDrawList* list, const Settings& settings, float left, float top, float e)
{
    struct Row {
        const char* label;
        bool disc;
        int r, g, b;
        bool shown;
    };
    const Row rows[] = {
        {"Warp (number = floor)", true, 150, 90, 220, true},
        {"Save point", true, 80, 220, 230, true},
        {"Fountain", true, 70, 140, 255, true},
        {"Door", false, 190, 120, 50, true},
        {"Locked door", false, 210, 60, 50, true},
        {"Person", true, 120, 230, 120, true},
        {"Pit / trap", false, 120, 60, 40, true},
        {"Poison", false, 60, 110, 50, true},
        {"Chasm (fatal drop)", false, 70, 70, 76, true},
        {kBridgeLabel, false, 60, 140, 160, true},
        {"Item", true, 250, 220, 90, settings.show_items},
        {"Chest", false, 230, 170, 60, settings.show_chests},
        {"Enemy", true, 235, 50, 50, settings.show_enemies},
        {"Enemy with a drop", true, 255, 205, 60, settings.show_enemies},
    };
    ImFont* font = ImGui::GetFont();
    float y = top;
    for (const Row& row : rows) {
        if (!row.shown)
            continue;
        const ImVec2 centre{left + 0.5f * e, y + 0.55f * e};
        const ImU32 c = IM_COL32(row.r, row.g, row.b, 255);
        if (row.disc)
            list->AddCircleFilled(centre, 0.33f * e, c);
        else
            list->AddRectFilled({centre.x - 0.35f * e, centre.y - 0.3f * e}, {centre.x + 0.35f * e, centre.y + 0.3f * e}, c);
        list->AddText(font, e, {left + 1.3f * e, y}, IM_COL32(230, 220, 200, 255), row.label);
        y += 1.35f * e;
    }
    list->AddText(font, 0.85f * e, {left, y + e}, IM_COL32(170, 160, 140, 255),
                  "Scroll: zoom\nDrag: move\nRight click: reset\nPoint at a marker for details\nM closes the map");
}

// Covers the whole game picture. The floor fills a left area at map_view's zoom and centre, with
// the legend in a strip on the right. Wheel, drag and right click act only inside that area, and
// the nearest visible marker to the pointer gets a tooltip.
void draw_full_map(const AutomapSnapshot& s, const Settings& settings)
{
    const ViewRect picture = game_view();
    const float x0 = picture.x, y0 = picture.y, w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0)
        return;
    // Base text size is a 34th of the picture height, at least 14 pixels; e.g. 680 pixels tall
    // gives 20.
    const float e = std::max(h / 34.f, 14.f);
    // Above every window, except while the overlay is open: its windows stay on top of the map.
    ImDrawList* list = overlay_open() ? ImGui::GetBackgroundDrawList() : ImGui::GetForegroundDrawList();
    list->AddRectFilled({x0, y0}, {x0 + w, y0 + h}, IM_COL32(6, 5, 4, 255));

    const MapBounds bounds = map_bounds(s, settings.fog_of_war);
    // The area leaves 0.04 h on the left and 0.32 h on the right, where the legend starts at 0.28
    // h from the edge, and spans from 0.08 h to 0.94 h down.
    const ImVec2 area_min{x0 + 0.04f * h, y0 + 0.08f * h};
    const ImVec2 area_size{w - 0.36f * h, 0.86f * h};
    const ImVec2 area_max{area_min.x + area_size.x, area_min.y + area_size.y};
    const ImVec2 mid{area_min.x + area_size.x / 2, area_min.y + area_size.y / 2};
    const float fit = map_fit_scale(bounds, area_size.x, area_size.y, h);
    if (!map_view.centre_set) {
        map_view.centre_x = (bounds.low_column + bounds.high_column) / 2.f;
        map_view.centre_z = (bounds.low_row + bounds.high_row) / 2.f;
    }
    // Read every frame, so while set the test zoom and the player-centred view override any input.
    if (const char* zoom = std::getenv("GV_TEST_MAPZOOM")) {
        map_view.zoom = float(std::atof(zoom));
        map_view.centre_x = s.player_x;
        map_view.centre_z = s.player_z;
        map_view.centre_set = true;
    }
    const MarkerFilter filter = filter_of(settings);
    const ImGuiIO& io = ImGui::GetIO();
    ImVec2 pointer = io.MousePos;
    const int hooked = hover_hook_marker(s, filter);
    auto inside = [&](ImVec2 p) {
        return p.x >= area_min.x && p.x < area_max.x && p.y >= area_min.y && p.y < area_max.y;
    };
    // While the hover hook has picked a marker, mouse input is ignored.
    if (hooked < 0 && inside(pointer)) {
        const ImVec2 d{pointer.x - mid.x, pointer.y - mid.y};
        if (io.MouseWheel != 0)
            map_view_wheel(map_view, io.MouseWheel, d.x, d.y, fit);
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0))
            map_view_drag(map_view, io.MouseDelta.x, io.MouseDelta.y, map_view.zoom * fit);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            map_view.zoom = 1.f;
            map_view.centre_set = false;
            map_view.centre_x = (bounds.low_column + bounds.high_column) / 2.f;
            map_view.centre_z = (bounds.low_row + bounds.high_row) / 2.f;
        }
    }
    // Clamped after input and before scale is computed, so the drawn view always uses the clamped
    // zoom and centre.
    map_view_clamp(map_view, bounds);
    const float scale = map_view.zoom * fit;
    const MapView v{list, mid.x, mid.y, map_view.centre_x, map_view.centre_z, scale, 1.f};
    // The hook moves the pointer onto its marker, so the hover path below runs as if the mouse
    // were there.
    if (hooked >= 0)
        pointer = v.at(s.markers[hooked].x, s.markers[hooked].z);

    list->PushClipRect(area_min, area_max, true);
    // Half the area in cells plus one; e.g. a 600-pixel-wide area at 20 pixels per cell draws 16
    // columns either side of the centre, and draw_cells clamps the range to the grid.
    const float half_across = area_size.x / 2 / scale + 1, half_down = area_size.y / 2 / scale + 1;
    draw_cells(v, s, settings.fog_of_war, int(std::floor(v.centre_x - half_across)),
               int(std::floor(v.centre_z - half_down)), int(std::ceil(v.centre_x + half_across)),
               int(std::ceil(v.centre_z + half_down)));
    draw_markers(v, s, filter, true);
    draw_arrow(v, s, true);
    list->PopClipRect();

    ImFont* font = ImGui::GetFont();
    if (inside(pointer)) {
        int best = -1;
        // The pick radius is 0.6 cell or 8 pixels, whichever is larger. A later marker wins only
        // when strictly closer, so the earliest of equal distances is kept.
        float best_distance = std::max(0.6f * scale, 8.f);
        for (int i = 0; i < s.marker_count; ++i) {
            // Unlike draw_markers, this loop does not skip doors and bridges, so pointing at one
            // shows its text.
            if (!automap_marker_visible(s, filter, s.markers[i]))
                continue;
            const ImVec2 p = v.at(s.markers[i].x, s.markers[i].z);
            const float d = std::hypot(p.x - pointer.x, p.y - pointer.y);
            if (d <= best_distance && (best < 0 || d < best_distance)) {
                best = i;
                best_distance = d;
            }
        }
        if (best >= 0) {
            const std::string text = marker_text(s.markers[best], settings.key_hints);
            // Printed once, with newlines escaped as \n so the text stays on one output line.
            if (hooked >= 0 && !hover_printed) {
                hover_printed = true;
                std::string line = text;
                for (size_t at = 0; (at = line.find('\n', at)) != std::string::npos;)
                    line.replace(at, 1, "\\n");
                std::printf("[test] map hover %s\n", line.c_str());
                std::fflush(stdout);
            }
            const float f = 0.9f * e, p = 0.4f * f;
            // Wraps at 16 f pixels, the same width AddText uses below.
            const ImVec2 t = font->CalcTextSizeA(f, 1e9f, 16 * f, text.c_str());
            // Gets the picture's right and bottom edges as its limits.
            const Point at = tooltip_place(pointer.x, pointer.y, t.x, t.y, f, p, x0 + w, y0 + h);
            list->AddRectFilled({at.x - p, at.y - p}, {at.x + t.x + p, at.y + t.y + p}, IM_COL32(20, 17, 12, 235), p);
            list->AddRect({at.x - p, at.y - p}, {at.x + t.x + p, at.y + t.y + p}, IM_COL32(200, 180, 130, 255), p, 0, 1.f);
            list->AddText(font, f, {at.x, at.y}, IM_COL32(240, 230, 210, 255), text.c_str(), nullptr, 16 * f);
        }
    }
    char title[32];
    std::snprintf(title, sizeof title, "Floor %d", s.floor);
    list->AddText(font, 1.4f * e, {x0 + 0.04f * h, y0 + 0.02f * h}, IM_COL32(240, 220, 170, 255), title);
    draw_legend(list, settings, x0 + w - 0.28f * h, y0 + 0.1f * h, e);
}

// Closing keeps zoom and centre, but opening discards them.
void full_map_set_open(bool open)
{
    full_map_open = open;
    if (open) {
        map_view.zoom = 1.f;
        map_view.centre_set = false;
    }
}

} // namespace

// Draws only in input contexts 1 and 3, on a floor other than 0 and outside Classic mode.
// Otherwise the full map is closed and nothing is drawn.
void automap_draw(uint8_t input_context)
{
    const AutomapSnapshot& s = automap_snapshot();
    const Settings& settings = effective_settings();
    if ((input_context != 1 && input_context != 3) || s.floor == 0 || settings.classic_mode) {
        full_map_open = false;
        return;
    }
    // Resolved on the first call past the gate. Unset gives 0, meaning off; any set value below 1,
    // including non-numbers, counts as 1.
    if (fullmap_at < 0) {
        const char* hook = std::getenv("GV_TEST_FULLMAP");
        fullmap_at = hook ? std::max(std::atol(hook), 1L) : 0;
    }
    // E.g. GV_TEST_FULLMAP=3 opens the full map once, on the third call past the gate, then
    // fullmap_at drops to 0.
    if (fullmap_at > 0 && ++fullmap_calls >= fullmap_at) {
        fullmap_at = 0;
        full_map_set_open(true);
    }
    if (full_map_open)
        draw_full_map(s, settings);
    else if (settings.minimap)
        draw_minimap(s, settings);
}

// Ignored in Classic mode, so the map cannot be opened there.
void automap_toggle_full()
{
    if (effective_settings().classic_mode)
        return;
    full_map_set_open(!full_map_open);
}

bool automap_full_open() { return full_map_open; }

} // namespace gv::ext
