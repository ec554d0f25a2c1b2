// Exploring: the cells the player can see from where he stands become explored. Rays run from
// the player to each cell centre within 9.5 cells through the snapshot's codes; walls, solid
// cells and shut doors stop them, and the cell a ray was aimed at is marked even when it is the
// wall that bounds the view.
#include <cmath>
#include <cstring>

#include "game/automap_snapshot.h"
#include "host/save_storage.h"

namespace gv {
namespace {

constexpr int kReach = 9;
constexpr float kReachSquared = 90.25f; // 9.5 cells

uint8_t* floor_bits(int floor) { return automap_explored_bits() + (floor - 1) * kAutomapFloorBytes; }

void bit_set(uint8_t* bits, int column, int row)
{
    const int i = column + kAutomapSide * row;
    bits[i / 8] = uint8_t(bits[i / 8] | (1u << (i % 8)));
}

bool blocks_sight(uint8_t code)
{
    return code == automap_cell_solid || code == automap_cell_solid_marked || code == automap_cell_door_shut;
}

// Grid traversal from (px, pz) toward the centre of (column, row), one cell at a time after the
// player's own: along the column axis when the next column boundary is strictly nearer.
void ray_cast(const AutomapSnapshot& s, uint8_t* bits, float px, float pz, int column, int row)
{
    const float dx = column + 0.5f - px, dz = row + 0.5f - pz;
    int c = int(std::floor(px)), r = int(std::floor(pz));
    const int step_c = dx > 0 ? 1 : -1, step_r = dz > 0 ? 1 : -1;
    const float inf = 1e30f;
    const float delta_c = dx != 0 ? std::fabs(1.0f / dx) : inf;
    const float delta_r = dz != 0 ? std::fabs(1.0f / dz) : inf;
    float next_c = dx != 0 ? (dx > 0 ? (c + 1 - px) : (px - c)) * delta_c : inf;
    float next_r = dz != 0 ? (dz > 0 ? (r + 1 - pz) : (pz - r)) * delta_r : inf;
    for (int visited = 0; visited < kAutomapRayCells; ++visited) {
        if (next_c < next_r) {
            c += step_c;
            next_c += delta_c;
        } else {
            r += step_r;
            next_r += delta_r;
        }
        if (c == column && r == row) {
            bit_set(bits, c, r);
            return;
        }
        if (c < 0 || c >= kAutomapSide || r < 0 || r >= kAutomapSide)
            return;
        if (blocks_sight(s.cells[r * kAutomapSide + c]))
            return;
    }
}

} // namespace

void automap_published()
{
    const AutomapSnapshot& s = automap_snapshot();
    if (s.floor < 1 || s.floor > 5)
        return;
    uint8_t* bits = floor_bits(s.floor);
    if (s.whole_floor_known) {
        std::memset(bits, 0xFF, kAutomapFloorBytes);
        return;
    }
    const float px = s.player_x, pz = s.player_z;
    const int cx = int(std::floor(px)), cz = int(std::floor(pz));
    const bool player_in_grid = cx >= 0 && cx < kAutomapSide && cz >= 0 && cz < kAutomapSide;
    for (int r = cz - kReach; r <= cz + kReach; ++r) {
        if (r < 0 || r >= kAutomapSide)
            continue;
        for (int c = cx - kReach; c <= cx + kReach; ++c) {
            if (c < 0 || c >= kAutomapSide)
                continue;
            const float ex = c + 0.5f - px, ez = r + 0.5f - pz;
            if (ex * ex + ez * ez > kReachSquared)
                continue;
            if (std::abs(c - cx) <= 1 && std::abs(r - cz) <= 1)
                bit_set(bits, c, r);
            else if (player_in_grid)
                ray_cast(s, bits, px, pz, c, r);
        }
    }
}

bool automap_seen(int32_t floor, int32_t column, int32_t row)
{
    if (floor < 1 || floor > 5 || column < 0 || column >= kAutomapSide || row < 0 || row >= kAutomapSide)
        return false;
    const int i = column + kAutomapSide * row;
    return (floor_bits(floor)[i / 8] >> (i % 8)) & 1;
}

} // namespace gv
