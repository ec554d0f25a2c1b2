// Automation hooks of the game session, read once from the environment:
// "GV_TEST_START=F,C,R,YAW" places a new game's player on floor F in cell (C, R) facing YAW;
// "GV_TEST_USE=ID@N,..." uses carried item ID at update N as if it had been chosen in the root
// menu. Main thread only.
#pragma once

#include <cstdint>

// Before a new game's first floor load: the start floor, cell and yaw of "GV_TEST_START".
void test_hooks_apply_start();
// Before the player's part of update `update`: the items "GV_TEST_USE" uses at it.
void test_hooks_before_update(uint32_t update);

struct GvTestStart {
    int floor, column, row, yaw;
};
// Parses "F,C,R,YAW" (floor 1..5, cells 0..99); false for anything else.
bool test_start_parse(const char* text, GvTestStart& out);
