// The map test of effects: the floor grids read directly (floor, ceiling, passage windows,
// walls and diagonal half cells), then the world query for creatures by the effect type.
#include "game/collision.h"
#include "game/effects_internal.h"
#include "game/map_grids.h"

namespace {

constexpr int kCell = 2000;

bool cell_open(int column, int row)
{
    // Outside the map counts as wall.
    if (column < 0 || row < 0 || column >= kMapGridSide || row >= kMapGridSide)
        return false;
    const uint8_t value = map_collision_grid[row][column];
    return value == 1 || value == 6;
}

// True when the point lies in the passage window of attribute height h (0..6).
bool in_passage(int h, int y, int floor_y, int orientation, int u, int w)
{
    const int16_t* window = map_cell_height_records[h];
    const int a = floor_y + window[1];
    const int b = floor_y + window[3];
    if (y < (a < b ? a : b) || y > (a < b ? b : a))
        return false;
    int lateral;
    switch (orientation) {
    case 1: lateral = w; break;
    case 2: lateral = u; break;
    case 3: lateral = kCell - w; break;
    case 4: lateral = kCell - u; break;
    default: return false;
    }
    return lateral >= window[0] && lateral <= window[2];
}

// Step 3: 1 when the collision grid stops the point.
int grid_test(int column, int row, int u, int w)
{
    switch (map_collision_grid[row][column]) {
    case 1:
    case 6:
        return 0;
    case 0:
        // A wall passes within 1000 of an edge it shares with an open neighbour.
        if ((u < 1000 && cell_open(column - 1, row)) || (u >= 1000 && cell_open(column + 1, row)) ||
            (w < 1000 && cell_open(column, row - 1)) || (w >= 1000 && cell_open(column, row + 1)))
            return 0;
        return 1;
    case 2: return u + 1000 < w ? 1 : 0;
    case 3: return u + w > 3000 ? 1 : 0;
    case 4: return w + 1000 < u ? 1 : 0;
    case 5: return u + w < 1000 ? 1 : 0;
    default: return 1;
    }
}

} // namespace

int32_t effect_map_collision(const VECTOR* p, int radius)
{
    const int x = p->vx, y = p->vy, z = p->vz;
    if (x < 0 || z < 0 || x / kCell >= kMapGridSide || z / kCell >= kMapGridSide)
        return 1;
    const int column = x / kCell, row = z / kCell;
    const int floor_y = -100 * map_floor_height_grid[row][column];
    if (y > floor_y)
        return 1;
    const int u = x % kCell, w = z % kCell;

    bool passage = false;
    const uint8_t attribute = map_cell_attribute_grid[row][column];
    // Attribute 255 (none) has no entry in the ceiling table: the step is skipped.
    if (attribute < kMapCellAttributeHeightCount) {
        const int h = map_cell_attribute_height_table[attribute];
        if (h >= 0) {
            if (h < 7)
                passage = in_passage(h, y, floor_y, map_cell_orientation_grid[row][column], u, w);
        } else if (y < floor_y + h) {
            return 1;
        }
    }
    if (!passage && grid_test(column, row, u, w))
        return 1;

    // Step 4: creatures, chosen by the low two bits of the current effect's type.
    static constexpr int kCreatureFlags[4] = {0, 0xE1, 0x71, 0x61};
    const int select = effect_state.current ? effect_state.current->type & 3 : 0;
    if (select == 0)
        return 10;
    // The effect's point against each creature's body, from its feet up its height.
    return collision_query_world(x, y, z, radius, 0, kCreatureFlags[select]);
}
