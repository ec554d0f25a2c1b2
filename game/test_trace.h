// The "GV_TEST_TRACE" lines of automated runs. Once per update test_trace_tick prints the
// player's line (floor, cell, position, yaw, vitals, level, experience, reaction and status)
// and then one line for every actor, map object (drops included) and carried item that changed
// since the previous update. Other modules report events as they happen: notifications and
// full-screen pictures. With the variable unset nothing is printed. Main thread only.
#pragma once

#include <cstdint>

// True when "GV_TEST_TRACE" is set (read once).
bool test_trace_enabled();
// The number of the update running now, counting from 0.
uint32_t test_trace_update_number();
// End of an update: the per-update line and the changed entities; after the last traced
// update the window is asked to close.
void test_trace_tick();
// "[test] notify ID VALUE".
void test_trace_notify(int id, int value);
// "[test] picture NAME".
void test_trace_picture(const char* name);
