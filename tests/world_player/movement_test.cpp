// Walking, turning and looking through whole player ticks: inertia, the combined diagonal
// speed, running and slowing, turn and pitch limits, the menu path and positions after
// scripted input.
#include "player_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/menu.h"
#include "host/host.h"
#include "support/kit_tree.h"
#include "support/processes.h"

namespace {

using namespace player_test;

struct Sample {
    int forward, strafe, x, z;
};

TEST_F(PlayerFloor, ForwardInertiaRisesInQuartersAndStopsNineTicksAfterRelease)
{
    const int z0 = player_state.position.vz;
    std::vector<int> rising;
    for (int i = 0; i < 5; ++i) {
        tick(hold_up);
        rising.push_back(player_state.forward_velocity);
    }
    EXPECT_EQ(rising, (std::vector<int>{45, 90, 135, 180, 180}));
    // Facing +z at yaw 0, x never moves. The component is f * f / sqrt(f * f) with the table
    // root one low for these squares: 46, 91, 136, 181 and 181.
    EXPECT_EQ(player_state.position.vz - z0, 46 + 91 + 136 + 181 + 181);
    EXPECT_EQ(player_state.position.vx, 21000);

    std::vector<int> falling;
    while (player_state.forward_velocity != 0 && falling.size() < 20) {
        tick(0);
        falling.push_back(player_state.forward_velocity);
    }
    EXPECT_EQ(falling, (std::vector<int>{158, 136, 114, 92, 70, 48, 26, 4, 0}));
    EXPECT_EQ(player_state.speed, 0);
}

TEST_F(PlayerFloor, BackwardAndStrafeVelocitiesAndTheirRelease)
{
    for (int i = 0; i < 4; ++i)
        tick(hold_down | hold_strafe_left);
    EXPECT_EQ(player_state.forward_velocity, -180);
    EXPECT_EQ(player_state.strafe_velocity, -180);
    std::vector<int> strafe;
    while (player_state.strafe_velocity != 0 && strafe.size() < 20) {
        tick(0);
        strafe.push_back(player_state.strafe_velocity);
    }
    EXPECT_EQ(strafe, (std::vector<int>{-135, -90, -45, 0}));
    // Up wins over down and R1 over L1.
    tick(hold_up | hold_down | hold_strafe_left | hold_strafe_right);
    EXPECT_GT(player_state.strafe_velocity, 0);
}

TEST_F(PlayerFloor, UpWithStrafeRightMovesAtTheAxisSpeedDiagonally)
{
    for (int i = 0; i < 4; ++i)
        tick(hold_up | hold_strafe_right);
    const int x0 = player_state.position.vx;
    const int z0 = player_state.position.vz;
    tick(hold_up | hold_strafe_right);
    // 180 * 180 / 254 each, not 180 each: the diagonal is as fast as one axis.
    EXPECT_EQ(player_state.position.vz - z0, 127);
    EXPECT_EQ(player_state.position.vx - x0, 127);
    EXPECT_EQ(player_state.speed, 179);
}

TEST_F(PlayerFloor, RunningAndSlowedLimits)
{
    for (int i = 0; i < 6; ++i)
        tick(hold_up | hold_run);
    EXPECT_EQ(player_movement_velocity_limit, 288);
    EXPECT_EQ(player_state.forward_velocity, 288);
    EXPECT_EQ(player_turn_step_limit, 28);

    player_state.status_flags = player_status_slowed;
    player_state.slowed_timer = 100;
    tick(hold_up | hold_run | hold_left);
    EXPECT_EQ(player_movement_velocity_limit, 36);
    EXPECT_EQ(player_turn_step_limit, 5);
    EXPECT_EQ(player_state.forward_velocity, 36);
    EXPECT_EQ(player_state.turn_velocity, 1);
}

TEST_F(PlayerFloor, TurningAcceleratesToItsLimitAndWrapsTheYaw)
{
    player_state.rotation.vy = 4090;
    std::vector<int> yaw;
    for (int i = 0; i < 5; ++i) {
        tick(hold_left);
        yaw.push_back(player_state.rotation.vy);
    }
    EXPECT_EQ(yaw, (std::vector<int>{1, 15, 36, 64, 92}));
    std::vector<int> slowing;
    for (int i = 0; i < 4; ++i) {
        tick(0);
        slowing.push_back(player_state.turn_velocity);
    }
    EXPECT_EQ(slowing, (std::vector<int>{21, 14, 7, 0}));
    tick(hold_right);
    EXPECT_EQ(player_state.turn_velocity, -7);
    EXPECT_EQ(player_state.rotation.vy, 92 + 21 + 14 + 7 - 7);
}

TEST_F(PlayerFloor, PitchIsClampedToTheLimitAndNeverRecentres)
{
    for (int i = 0; i < 40; ++i)
        tick(hold_look_down);
    EXPECT_EQ(player_state.rotation.vx, 191);
    for (int i = 0; i < 10; ++i)
        tick(0);
    EXPECT_EQ(player_state.rotation.vx, 191);
    EXPECT_EQ(player_state.pitch_velocity, 0);

    // The mouse look: far beyond the limit either way, and still no re-centring.
    gv::host.input.motion[1] = -100000.0;
    tick(0);
    EXPECT_EQ(player_state.rotation.vx, -191);
    tick(0);
    EXPECT_EQ(player_state.rotation.vx, -191);

    gv::player_pitch_limit = 400;
    gv::host.input.motion[1] = 100000.0;
    tick(0);
    EXPECT_EQ(player_state.rotation.vx, 400);
}

TEST_F(PlayerFloor, MouseYawWrapsWithinATurn)
{
    player_state.rotation.vy = 100;
    gv::host.input.motion[0] = 3000.0 / 4096.0 * 200.0; // 200 units to the right
    tick(0);
    EXPECT_EQ(player_state.rotation.vy, 4096 - 100);
}

// The root menu draws and reads the pad through a started host; its input comes from the
// action script, which the host reads once per process, so the case runs in a fresh process
// (the threadsafe death-test style re-runs this test alone).
void select_then_cancel_the_root_menu(void (*tick)(uint32_t held))
{
    // Pad reads 0 to 3 are the four walking ticks; read 4 is the select tick; the root menu's
    // three opening frames, its release wait and its first read take reads 5 to 9; back at 10.
    setenv("GV_TEST_ACTIONS", "4:up:1,4:left:1,4:inventory:1,10:back:2", 1);
    ::alarm(120); // a menu that never sees its cancel must not hang the run
    test_support::Checks checks;
    if (!checks.expect(test_support::use_kit_tree(), "kit tree is the data root") || !checks.expect(gv::host_start(), "host starts")) {
        std::fputs(checks.failures.c_str(), stderr);
        std::_Exit(1);
    }
    gv::host_free_run = true;
    menu_resources_reload();
    gv::host.input = {};
    gv::host.input_context = gv::input_context_game;

    for (int i = 0; i < 4; ++i)
        tick(hold_up);
    const VECTOR before = player_state.position;
    // Select with up and left: the menu opens, is cancelled, and the tick does nothing else.
    tick(0);
    checks.expect_eq(player_previous_input, uint32_t(pad_cross), "the tick's buttons are cross alone");
    checks.expect_eq(gv::host.input_context, uint8_t(gv::input_context_game), "back in the game's input");
    checks.expect_eq(player_state.forward_velocity, 0, "the menu clears the motion");
    checks.expect_eq(player_state.turn_velocity, 0, "no turn");
    checks.expect_eq(player_state.position.vz, before.vz, "no step");
    checks.expect_eq(player_state.rotation.vy, 0, "no yaw");
    // Still held: cross alone, not newly pressed, so the player stands and the menu stays shut.
    tick(hold_up | hold_inventory);
    checks.expect_eq(player_state.forward_velocity, 0, "select still held");
    checks.expect_eq(player_state.position.vz, before.vz, "select still held: no step");
    tick(hold_up);
    checks.expect_eq(player_state.forward_velocity, 45, "walking again");
    std::fputs(checks.failures.empty() ? "menu path checked\n" : checks.failures.c_str(), stderr);
    std::_Exit(checks.failures.empty() ? 0 : 1);
}

TEST_F(PlayerFloor, SelectOpensTheMenuPathAndIgnoresTheOtherButtons)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(select_then_cancel_the_root_menu(&PlayerFloor::tick), testing::ExitedWithCode(0), "menu path checked");
}

TEST_F(PlayerFloor, ScriptedWalkEndsAgainstTheWallAndKeepsItsOccupancy)
{
    // Walls at row 13: walking +z from row 10 stops in row 12 however long up is held.
    for (int column = 1; column < kMapGridSide - 1; ++column)
        map_collision_grid[13][column] = 0;
    for (int i = 0; i < 60; ++i)
        tick(hold_up);
    EXPECT_EQ(player_state.cell_row, 12);
    EXPECT_EQ(player_state.cell_column, 10);
    EXPECT_GT(player_state.position.vz, 25800);
    EXPECT_LT(player_state.position.vz, 26000);
    // Only the player's own +1 is left, in the 5 x 5 block round its cell.
    EXPECT_EQ(map_collision_flag_grid[12][10] & 0x1F, 1);
    EXPECT_EQ(map_collision_flag_grid[14][12] & 0x1F, 1);
    EXPECT_EQ(map_collision_flag_grid[10][10] & 0x1F, 1);
    EXPECT_EQ(map_collision_flag_grid[9][10] & 0x1F, 0);
    EXPECT_EQ(map_collision_flag_grid[12][13] & 0x1F, 0);
}

TEST_F(PlayerFloor, ViewBobFollowsTheSpeedOnlyOnTheFloor)
{
    for (int i = 0; i < 4; ++i)
        tick(hold_up);
    // Phases 90, 270, 540, 900: the bob is sin / 64.
    EXPECT_EQ(player_state.bob_phase, 900);
    EXPECT_EQ(player_state.view_bob, gv::angle_sine(900) >> 6);
    EXPECT_EQ(player_state.position.vy, -5000 + player_state.view_bob - 1500);
}

} // namespace
