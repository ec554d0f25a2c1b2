// Quick save and load requests inside the player's tick, and a walk over the kit's first floor.
#include "player_fixture.h"

#include <string>

#include "game/floors.h"
#include "tools/kit/content_maps.h"

namespace {

using namespace player_test;

class Quick : public PlayerFloor {
protected:
    // One tick with a latched request; returns what the tick printed.
    static std::string tick_with_request(gv::Action action, uint32_t held = 0)
    {
        gv::host.quick_request = gv::action_bit(action);
        testing::internal::CaptureStdout();
        tick(held);
        return testing::internal::GetCapturedStdout();
    }
};

constexpr gv::Action kQuickSave = 17;
constexpr gv::Action kQuickLoad = 18;

TEST_F(Quick, SaveIsRefusedUnlessThePlayerIsNormal)
{
    player_state.reaction_state = 3;
    EXPECT_NE(tick_with_request(kQuickSave).find("[quicksave] Cannot quick save right now"), std::string::npos);
    player_state.reaction_state = 0;
    // Nothing writes the quick save record yet: the failure is reported, the tick goes on.
    const std::string out = tick_with_request(kQuickSave, hold_up);
    EXPECT_NE(out.find("[quicksave] Quick save failed"), std::string::npos);
    EXPECT_EQ(player_state.forward_velocity, 45);
}

TEST_F(Quick, LoadWithoutASaveKeepsTheOccupancyAndGoesOn)
{
    const std::string out = tick_with_request(kQuickLoad, hold_up);
    EXPECT_NE(out.find("[quicksave] No quick save to load (F2 saves)"), std::string::npos);
    EXPECT_EQ(player_state.forward_velocity, 45);
    EXPECT_EQ(map_collision_flag_grid[10][10] & 0x1F, 1);
}

TEST_F(Quick, ClassicModeIgnoresRequests)
{
    gv::classic_mode = true;
    EXPECT_EQ(tick_with_request(kQuickLoad).find("[quicksave]"), std::string::npos);
}

TEST_F(Quick, WhileRevivingALoadIsDroppedAndOnlyTheFadeRuns)
{
    player_state.reaction_state = player_reaction_reviving;
    player_state.death_fade = 0;
    const std::string out = tick_with_request(kQuickLoad, hold_up);
    EXPECT_EQ(out.find("[quicksave]"), std::string::npos);
    EXPECT_EQ(player_state.death_fade, 100);
    EXPECT_EQ(player_state.forward_velocity, 0);
    // Dying: the tick is the death step alone.
    player_state.reaction_state = player_reaction_dying;
    tick(hold_up);
    EXPECT_EQ(player_state.forward_velocity, 0);
    EXPECT_EQ(player_state.death_fade, 200);
}

// The kit's floor 1: from the entry cell north (+z) down the corridor into the hall, until
// the hall's far wall stops the player.
TEST_F(Quick, WalkOnTheKitFirstFloorStopsAtTheHallWall)
{
    const gv::kit::FloorGrids& grids = gv::kit::floor_plan(1).grids;
    std::memcpy(map_cell_attribute_grid, grids.attribute.data(), 10000);
    std::memcpy(map_floor_height_grid, grids.height.data(), 10000);
    std::memcpy(map_cell_orientation_grid, grids.orientation.data(), 10000);
    std::memcpy(map_collision_flag_grid, grids.flags.data(), 10000);
    std::memcpy(map_collision_grid, grids.collision.data(), 10000);
    const int column = floor_entry_cells[0][0];
    const int row = floor_entry_cells[0][1];
    int last_open = row;
    while (last_open + 1 < kMapGridSide && grids.collision[size_t((last_open + 1) * 100 + column)] != 0)
        ++last_open;
    ASSERT_GT(last_open, row + 3);

    player_place(column * 2000 + 1000, row * 2000 + 1000);
    EXPECT_EQ(player_state.foot_y, -100 * grids.height[size_t(row * 100 + column)]);
    const int ticks = (last_open - row + 2) * 2000 / 180 + 10;
    for (int i = 0; i < ticks; ++i)
        tick(hold_up);
    EXPECT_EQ(player_state.cell_row, last_open);
    EXPECT_EQ(player_state.cell_column, column);
    EXPECT_GE(player_state.position.vz, (last_open + 1) * 2000 - 180);
    EXPECT_EQ(player_state.foot_y, -100 * grids.height[size_t(last_open * 100 + column)]);
    EXPECT_EQ(player_state.vertical_state, player_vertical_on_floor);
}

} // namespace
