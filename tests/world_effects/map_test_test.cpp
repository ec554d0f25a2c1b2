// The effects' map test on a hand-built floor: the map's edge, the floor and the ceiling, the
// passage windows, the wall-edge pass, the diagonal halves and the creatures by effect type.
#include "effect_fixture.h"

namespace {

using namespace effect_test;

// Each case names itself for the trace, and `arrange` edits the cleared floor before the test.
// `type` becomes the type of the current effect, and `expected` is the code that collision_code
// extracts from the map test's result for `point`.
struct Case {
    const char* name;
    std::function<void()> arrange;
    VECTOR point;
    uint8_t type; // of the current effect
    int32_t expected;
};

// Sets all three grids of one cell; the grids are indexed [row][column], so column is the x cell
// and row the z cell, as in at_cell.
void cell(int column, int row, int collision, int attribute = 1, int orientation = 0)
{
    map_collision_grid[row][column] = uint8_t(collision);
    map_cell_attribute_grid[row][column] = uint8_t(attribute);
    map_cell_orientation_grid[row][column] = uint8_t(orientation);
}

// A wall cell with walls all round, so only its passage window can let a point through.
void walled(int column, int row, int attribute, int orientation)
{
    // The whole 3 by 3 block becomes wall first, which also gives the centre attribute 1 and
    // orientation 0. The centre must be rewritten after the loop, or the loop would overwrite its
    // attribute and orientation.
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c)
            cell(c, r, 0);
    cell(column, row, 0, attribute, orientation);
}

// Adds nothing to EffectFloor; the cases rebuild the floor themselves.
class MapTest : public EffectFloor {};

TEST_F(MapTest, CodesByCellAndType)
{
    // Keeps the floor exactly as floor_clear leaves it.
    const auto none = [] {};
    // at_cell's extra arguments are offsets inside the 2000-wide cell: at_cell(30, 30, 2000, 1500)
    // is x 61500 and z 61000, 2000 above the floor. The floor and ceiling cases place the ceiling
    // between 2999 and 3001 above the floor.
    const Case cases[] = {
        {"left of the map", none, {-1, kFloorY - 1000, 21000, 0}, 17, 1},
        {"past the last column", none, {200000, kFloorY - 1000, 21000, 0}, 17, 1},
        {"below the floor", none, at_cell(30, 30, -1), 17, 1},
        {"on the floor", none, at_cell(30, 30, 0), 17, 0},
        {"under the ceiling", none, at_cell(30, 30, 2999), 17, 0},
        {"above the ceiling", none, at_cell(30, 30, 3001), 17, 1},
        {"attribute 255 has no ceiling", [] { cell(30, 30, 1, 255); }, at_cell(30, 30, 30000), 17, 0},
        // Window 1 (attribute 76): lateral 1000..2000, 1000..2500 above the floor.
        {"window, orientation 2 inside", [] { walled(30, 30, 76, 2); }, at_cell(30, 30, 2000, 1500), 17, 0},
        {"window, orientation 2 beside", [] { walled(30, 30, 76, 2); }, at_cell(30, 30, 2000, 500), 17, 1},
        {"window, too low", [] { walled(30, 30, 76, 2); }, at_cell(30, 30, 500, 1500), 17, 1},
        {"window, orientation 1 reads z", [] { walled(30, 30, 76, 1); }, at_cell(30, 30, 2000, 200, 1500), 17, 0},
        {"window, orientation 3 mirrors z", [] { walled(30, 30, 76, 3); }, at_cell(30, 30, 2000, 1500, 1500), 17,
         1},
        {"window, orientation 4 mirrors x", [] { walled(30, 30, 76, 4); }, at_cell(30, 30, 2000, 500), 17, 0},
        {"window, no orientation", [] { walled(30, 30, 76, 0); }, at_cell(30, 30, 2000, 1500), 17, 1},
        // Window 4 (attribute 71) runs from 10000 to 15000 above the floor.
        {"high window", [] { walled(30, 30, 71, 2); }, at_cell(30, 30, 12000, 1500), 17, 0},
        // A wall passes within 1000 of an edge shared with an open cell, toward it.
        {"wall, half toward open left", [] { cell(30, 30, 0); }, at_cell(30, 30, 1000, 500), 17, 0},
        {"wall, toward its open right", [] { cell(30, 30, 0); }, at_cell(30, 30, 1000, 1500), 17, 0},
        {"wall, toward a half step", [] { walled(30, 30, 1, 0); cell(30, 29, 6); }, at_cell(30, 30, 1000, 1000, 500),
         17, 0},
        {"wall, away from the opening", [] { walled(30, 30, 1, 0); cell(30, 29, 6); },
         at_cell(30, 30, 1000, 1000, 1500), 17, 1},
        {"border wall toward outside", none, {500, kFloorY - 1000, 21000, 0}, 17, 1},
        {"border wall toward inside", none, {1500, kFloorY - 1000, 21000, 0}, 17, 0},
        {"diagonal 2 solid side", [] { cell(30, 30, 2); }, at_cell(30, 30, 1000, 200, 1500), 17, 1},
        {"diagonal 2 open side", [] { cell(30, 30, 2); }, at_cell(30, 30, 1000, 1500, 200), 17, 0},
        {"diagonal 3 solid side", [] { cell(30, 30, 3); }, at_cell(30, 30, 1000, 1800, 1800), 17, 1},
        {"diagonal 3 open side", [] { cell(30, 30, 3); }, at_cell(30, 30, 1000, 200, 200), 17, 0},
        {"diagonal 4 solid side", [] { cell(30, 30, 4); }, at_cell(30, 30, 1000, 1500, 200), 17, 1},
        {"diagonal 4 open side", [] { cell(30, 30, 4); }, at_cell(30, 30, 1000, 200, 1500), 17, 0},
        {"diagonal 5 solid side", [] { cell(30, 30, 5); }, at_cell(30, 30, 1000, 200, 200), 17, 1},
        {"diagonal 5 open side", [] { cell(30, 30, 5); }, at_cell(30, 30, 1000, 1800, 1800), 17, 0},
        // Creatures: the player stands at (21000, 21000).
        {"hostile type finds the player", none, {21000, kFloorY - 1000, 21300, 0}, 35, 8},
        {"player's type skips the player", none, {21000, kFloorY - 1000, 21300, 0}, 17, 0},
        {"type with no creature bits always hits", none, at_cell(30, 30), 240, 10},
    };
    // Every case starts again from the cleared floor, so one case's walls never reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        floor_clear();
        // After floor_clear the player is counted in its cell again; the creature cases, where a
        // hostile type gives 8, depend on it.
        collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, +1);
        c.arrange();
        // A zeroed record with only its type set is enough to stand as the current effect for
        // these cases.
        GvEffectRecord current = {};
        current.type = c.type;
        // The record lives on the stack, so the current effect is reset to nullptr right after the
        // test; otherwise the pool would keep a pointer into a finished loop iteration.
        effect_pool_set_current(&current);
        EXPECT_EQ(collision_code(effect_map_collision(&c.point, 100)), c.expected);
        effect_pool_set_current(nullptr);
    }
}

} // namespace
