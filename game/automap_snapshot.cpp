// The snapshot of the current floor: cell codes, the chasm search, warps, bridges, doors,
// chests, fountains, save points, items, people and enemies, in that order.
#include "game/automap_snapshot.h"

#include <cmath>
#include <cstring>

#include "game/actors.h"
#include "game/effects.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/player.h"

namespace gv {

const uint8_t warp_links[7][4] = {
    {29, 56, 1, 2}, {25, 11, 1, 3}, {39, 35, 1, 4}, {28, 18, 2, 3}, {7, 22, 3, 4}, {43, 92, 3, 4}, {39, 69, 4, 5},
};
int16_t door_closed_yaw[190];

namespace {

static_assert(kMapObjectPoolSize == 190 && kMapGridSide == kAutomapSide);

AutomapSnapshot snapshot;

// The chasm search's state. The basins depend only on the collision and height grids, which
// change on a floor load or a copied region, not from one update to the next: the flood fill
// runs again only when the grids differ from the copies it last ran on. Each update then drops
// the basin the player stands in. `group` holds each cell's region, `queue` the fill's queue,
// `basin_cells` the cells of every basin in fill order, `chasm_cells` this update's chasm cells.
int16_t group[kAutomapCells];
uint16_t queue[kAutomapCells];
uint16_t basin_cells[kAutomapCells];
int basin_cell_count;
uint16_t chasm_cells[kAutomapCells];
int chasm_count;
uint8_t searched_collision[kAutomapCells];
uint8_t searched_height[kAutomapCells];
bool searched;

// The cell and harmful-floor codes before doors and bridges are laid over them, kept with what
// they were made from: the grids (attributes included) and the basin the player stood in.
uint8_t base_cells[kAutomapCells];
uint8_t base_specials[kAutomapCells];
uint8_t based_attribute[kAutomapCells];
int16_t based_held = -2;

constexpr int kCellWorld = 2000;
constexpr int kStepHeight = 30;
constexpr uint8_t kAttributeNone = 255;
constexpr uint8_t kAttributeWarp = 0x40;
constexpr uint8_t kMapItemA = 55, kMapItemB = 73;

bool in_grid(int column, int row) { return column >= 0 && column < kAutomapSide && row >= 0 && row < kAutomapSide; }

// The player's cell; -1 off the grid.
int player_cell()
{
    const int column = int(std::floor(snapshot.player_x)), row = int(std::floor(snapshot.player_z));
    return in_grid(column, row) ? row * kAutomapSide + column : -1;
}

void marker_add(uint8_t type, uint8_t sub, float x, float z, const uint8_t* data = nullptr)
{
    if (snapshot.marker_count >= kAutomapMarkerCap)
        return;
    AutomapMarker& m = snapshot.markers[snapshot.marker_count++];
    m.type = type;
    m.sub = sub;
    if (data)
        std::memcpy(m.data, data, sizeof m.data);
    else
        std::memset(m.data, 255, sizeof m.data);
    m.x = x;
    m.z = z;
}

// A low basin: a region of cells joined by steps smaller than a half-step, whose every larger
// step leads up and none further down. A fall into one is fatal.
void basins_find()
{
    basin_cell_count = 0;
    std::memset(group, 0xFF, sizeof group);
    const uint8_t* collision = &map_collision_grid[0][0];
    const uint8_t* height = &map_floor_height_grid[0][0];
    int16_t next_group = 0;
    for (int start = 0; start < kAutomapCells; ++start) {
        if (collision[start] == 0 || group[start] >= 0)
            continue;
        const int16_t region = next_group++;
        bool higher = false, lower = false;
        int head = 0, tail = 0;
        group[start] = region;
        queue[tail++] = uint16_t(start);
        while (head < tail) {
            const int cell = queue[head++];
            const int column = cell % kAutomapSide, row = cell / kAutomapSide;
            const int neighbours[4][2] = {{column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}};
            for (const auto& n : neighbours) {
                if (!in_grid(n[0], n[1]))
                    continue;
                const int other = n[1] * kAutomapSide + n[0];
                if (collision[other] == 0)
                    continue;
                const int d = int(height[other]) - int(height[cell]);
                if (d >= kStepHeight)
                    higher = true;
                else if (d <= -kStepHeight)
                    lower = true;
                else if (group[other] < 0) {
                    group[other] = region;
                    queue[tail++] = uint16_t(other);
                }
            }
        }
        if (higher && !lower)
            for (int i = 0; i < tail; ++i)
                basin_cells[basin_cell_count++] = queue[i];
    }
}

// The chasms: every basin but the one the player stands in (he is alive in it). Returns the
// region the player stands in (-1 for none); `grids_changed` tells whether the basins were
// searched again.
int16_t chasms_find(bool& grids_changed)
{
    const uint8_t* collision = &map_collision_grid[0][0];
    const uint8_t* height = &map_floor_height_grid[0][0];
    grids_changed = !searched || std::memcmp(searched_collision, collision, kAutomapCells) != 0
                    || std::memcmp(searched_height, height, kAutomapCells) != 0;
    if (grids_changed) {
        std::memcpy(searched_collision, collision, kAutomapCells);
        std::memcpy(searched_height, height, kAutomapCells);
        searched = true;
        basins_find();
    }
    const int player = player_cell();
    const int16_t held = player >= 0 && collision[player] != 0 ? group[player] : int16_t(-1);
    chasm_count = 0;
    for (int k = 0; k < basin_cell_count; ++k)
        if (group[basin_cells[k]] != held)
            chasm_cells[chasm_count++] = basin_cells[k];
    return held;
}

// Cell codes by collision value (collision 0 is told apart by its attribute) and harmful-floor
// codes by attribute: table look-ups keep the per-cell pass short.
struct CodeTables {
    uint8_t by_collision[256];
    uint8_t by_attribute[256];
    constexpr CodeTables() : by_collision(), by_attribute()
    {
        for (int c = 1; c < 256; ++c)
            by_collision[c] = c >= 2 && c <= 5 ? uint8_t(int(automap_cell_half_first) + c - 2) : uint8_t(automap_cell_open);
        by_attribute[':'] = automap_special_trap;
        by_attribute['?'] = automap_special_poison;
        by_attribute[']'] = automap_special_dark;
    }
};
constexpr CodeTables kCodes;

uint8_t warp_sub(int floor, int column, int row)
{
    for (const auto& link : warp_links)
        if (link[0] == column && link[1] == row) {
            if (link[2] == floor)
                return link[3];
            if (link[3] == floor)
                return link[2];
        }
    return floor == 1 && column == 15 && row == 2 ? kAutomapWarpWayOut : kAutomapWarpTeleporter;
}

void cells_fill()
{
    bool grids_changed = false;
    const int16_t held = chasms_find(grids_changed);
    const uint8_t* collision = &map_collision_grid[0][0];
    const uint8_t* attribute = &map_cell_attribute_grid[0][0];
    if (grids_changed || held != based_held || std::memcmp(based_attribute, attribute, kAutomapCells) != 0) {
        std::memcpy(based_attribute, attribute, kAutomapCells);
        based_held = held;
        for (int i = 0; i < kAutomapCells; ++i) {
            const uint8_t c = collision[i], a = attribute[i];
            const uint8_t solid = a != kAttributeNone ? uint8_t(automap_cell_solid_marked) : uint8_t(automap_cell_solid);
            base_cells[i] = c != 0 ? kCodes.by_collision[c] : solid;
            base_specials[i] = kCodes.by_attribute[a];
        }
        for (int k = 0; k < chasm_count; ++k)
            base_cells[chasm_cells[k]] = automap_cell_chasm;
    }
    std::memcpy(snapshot.cells, base_cells, kAutomapCells);
    std::memcpy(snapshot.specials, base_specials, kAutomapCells);
    // Warp cells in index order.
    for (const uint8_t* at = attribute; (at = static_cast<const uint8_t*>(
                                             std::memchr(at, kAttributeWarp, size_t(attribute + kAutomapCells - at))));
         ++at) {
        const int i = int(at - attribute), column = i % kAutomapSide, row = i / kAutomapSide;
        marker_add(automap_marker_warp, warp_sub(snapshot.floor, column, row), column + 0.5f, row + 0.5f);
    }
}

void bridges_add()
{
    int first = 0, count = 0;
    if (snapshot.floor == 2)
        first = 0, count = 4;
    else if (snapshot.floor == 3)
        first = 4, count = 1;
    for (int s = first; s < first + count; ++s) {
        const uint8_t* segment = effect_floor_deform_segment(s);
        if (!segment)
            continue;
        const int dc = int8_t(segment[2]), dr = int8_t(segment[3]), n = segment[4], raised = segment[6];
        int column = segment[0], row = segment[1];
        for (int k = 0; k < n; ++k, column += dc, row += dr)
            if (in_grid(column, row))
                snapshot.cells[row * kAutomapSide + column] =
                    map_floor_height_grid[row][column] + 6 >= raised ? automap_cell_bridge_up : automap_cell_bridge_down;
        marker_add(automap_marker_bridge, 0, segment[0] + 0.5f + dc * (n - 1) / 2.0f,
                   segment[1] + 0.5f + dr * (n - 1) / 2.0f);
    }
}

void door_add(int slot, const GvMapObject& object, uint8_t object_class)
{
    // A swinging door turns away from its cells: keep the yaw it had at rest.
    if (object.operation == map_object_op_idle)
        door_closed_yaw[slot] = object.rotation.y;
    const int a = object.cell_column, b = object.cell_row;
    int cells[4];
    if (automap_door_cells(object_class, a, b, door_closed_yaw[slot], cells) == 0)
        return;
    bool any = false;
    for (int k = 0; k < 2; ++k) {
        const int column = cells[2 * k], row = cells[2 * k + 1];
        if (!in_grid(column, row))
            continue;
        any = true;
        snapshot.cells[row * kAutomapSide + column] =
            map_collision_grid[row][column] != 0 ? automap_cell_door_open : automap_cell_door_shut;
    }
    if (!any)
        return;
    const float x = (cells[0] + cells[2]) / 2.0f + 0.5f, z = (cells[1] + cells[3]) / 2.0f + 0.5f;
    const uint8_t lock = object.link[0];
    if (lock != 255)
        marker_add(automap_marker_locked_door, lock, x, z);
    else
        marker_add(automap_marker_door, 255, x, z);
}

bool all_empty(const uint8_t* bytes) { return bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 255 && bytes[3] == 255; }

void objects_add()
{
    for (int slot = 0; slot < kMapObjectPoolSize; ++slot) {
        const GvMapObject& object = map_object_state.pool[slot];
        if (object.definition == kMapObjectEmpty)
            continue;
        const uint8_t object_class = map_object_definition(object).object_class;
        const float x = float(object.position.vx) / kCellWorld, z = float(object.position.vz) / kCellWorld;
        switch (object_class) {
        case 0:
        case 2:
        case 3:
            door_add(slot, object, object_class);
            break;
        case 8:
            if (!all_empty(object.link + 1))
                marker_add(automap_marker_chest, object.link[0], x, z, object.link + 1);
            break;
        case 9:
            if (!all_empty(object.link))
                marker_add(automap_marker_chest, 255, x, z, object.link);
            break;
        case 11:
            marker_add(automap_marker_fountain, object.link[0] == 255 ? 1 : 0, x, z);
            break;
        case 14:
            marker_add(automap_marker_save, 0, x, z);
            break;
        case 64:
        case 65: {
            const uint8_t data[4] = {object.definition, 255, 255, 255};
            marker_add(automap_marker_item, 0, x, z, data);
            break;
        }
        default:
            break;
        }
    }
}

void people_add()
{
    for (const GvMapEvent& event : map_runtime_state.events)
        if (event.kind == 1)
            marker_add(automap_marker_person, event.character, float(event.position.vx) / kCellWorld,
                       float(event.position.vz) / kCellWorld);
}

void enemies_add()
{
    for (const GvActor& actor : actor_state.pool) {
        if (actor.kind == 255)
            continue;
        const bool drops = actor.kind != 0 && actor.kind != 2 && actor.drop_item < 80;
        uint8_t data[4] = {drops ? actor.drop_item : uint8_t(255), 255, 255, 255};
        if (actor.state == actor_state_active && actor.action != 6 && actor.action != 127)
            marker_add(automap_marker_enemy, 0, float(actor.position.vx) / kCellWorld,
                       float(actor.position.vz) / kCellWorld, data);
        else if (drops && (actor.state == actor_state_dormant || actor.state == actor_state_waiting))
            marker_add(automap_marker_enemy, 0, actor.home_column + 0.5f, actor.home_row + 0.5f, data);
    }
}

} // namespace

AutomapSnapshot& automap_snapshot() { return snapshot; }

int automap_door_cells(uint8_t object_class, int a, int b, int yaw, int cells[4])
{
    // The yaw of a swinging partner runs below 0: wrap it into one turn before the quarter.
    const int q = (((yaw % 4096) + 4096) % 4096 + 512) / 1024 % 4;
    int c[4];
    if (object_class == 0) {
        static const int offsets[4][4] = {{1, 0, 1, -1}, {0, 1, 1, 1}, {-1, 0, -1, 1}, {0, -1, -1, -1}};
        if (q == 2 && a == 0)
            return 0;
        for (int k = 0; k < 4; ++k)
            c[k] = offsets[q][k];
    } else {
        static const int offsets[4][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, -1}, {0, 0, -1, 0}};
        for (int k = 0; k < 4; ++k)
            c[k] = offsets[q][k];
    }
    cells[0] = a + c[0];
    cells[1] = b + c[1];
    cells[2] = a + c[2];
    cells[3] = b + c[3];
    return 2;
}

} // namespace gv

gv::AutomapSnapshot& automap_publish()
{
    using namespace gv;
    const int floor = player_state.floor;
    if (floor < 1 || floor > 5) {
        snapshot.floor = 0;
        return snapshot;
    }
    snapshot.floor = floor;
    snapshot.whole_floor_known = item_stock.counts[item_stock_carried][kMapItemA] != 0 ||
                                 item_stock.counts[item_stock_carried][kMapItemB] != 0;
    snapshot.player_x = float(player_state.position.vx) / kCellWorld;
    snapshot.player_z = float(player_state.position.vz) / kCellWorld;
    snapshot.player_angle = float(((player_state.rotation.vy % 4096) + 4096) % 4096) * 0.0015339808f;
    snapshot.marker_count = 0;
    cells_fill();
    bridges_add();
    objects_add();
    people_add();
    enemies_add();
    automap_published();
    return snapshot;
}
