// Mouse look: 3000 counts make a full turn of 4096 angle units, however the motion is split
// between reads, and the leftover survives every read until a context switch drops it.
#include <gtest/gtest.h>

#include "host/host_state.h"
#include "host/input.h"

namespace {

struct Turned {
    int64_t yaw = 0;
    int64_t pitch = 0;
};

// Feeds `total` counts on both axes in steps of `step` (the last step may be shorter), taking
// the look after each; returns the summed deltas.
Turned turn_in_steps(double total, double step)
{
    gv::host = gv::HostState();
    Turned turned;
    double left = total;
    while (left != 0.0) {
        double m = std::abs(left) < std::abs(step) ? left : step;
        left -= m;
        gv::input_motion(gv::host.input, m, m);
        gv::LookDelta delta = gv::host_take_look();
        turned.yaw += delta.yaw;
        turned.pitch += delta.pitch;
    }
    return turned;
}

TEST(InputLook, ThreeThousandCountsTurnExactlyOnceHoweverTheyAreSplit)
{
    const double steps[] = {1, 2, 3, 5, 7, 11, 13, 37, 299, 1000, 1500, 3000, 0.5, 0.25, 0.125, -1, -7, -1000};
    for (double step : steps) {
        double total = step < 0 ? -3000.0 : 3000.0;
        Turned turned = turn_in_steps(total, step);
        int64_t turn = step < 0 ? 4096 : -4096;
        EXPECT_EQ(turned.yaw, turn) << "yaw turns against the mouse, step " << step;
        EXPECT_EQ(turned.pitch, -turn) << "pitch follows the mouse, step " << step;
    }
    // Ten turns in one-count steps: still exact.
    EXPECT_EQ(turn_in_steps(30000.0, 1.0).yaw, -40960);
}

TEST(InputLook, ALeftoverIsKeptUntilItMakesAWholeUnit)
{
    gv::host = gv::HostState();
    // One count is 1.365 units; the running totals 1.37, 2.73, 4.10, 5.46, 6.83 give 1, 2, 4, 5, 6.
    const int32_t expected[] = {-1, -1, -2, -1, -1};
    int64_t sum = 0;
    for (int32_t e : expected) {
        gv::input_motion(gv::host.input, 1.0, 0.0);
        gv::LookDelta delta = gv::host_take_look();
        EXPECT_EQ(delta.yaw, e);
        EXPECT_EQ(delta.pitch, 0);
        sum += delta.yaw;
    }
    EXPECT_EQ(sum, -6) << "5 counts are 6.83 units";
    EXPECT_EQ(gv::host.input.motion[0], 0.0) << "the take consumes the motion";
    EXPECT_EQ(gv::host_take_look().yaw, 0) << "no motion, no turn";

    // A context switch drops the leftover: 0.7 counts before it never add up with 0.7 after.
    gv::host = gv::HostState();
    gv::input_motion(gv::host.input, 0.7, 0.0);
    EXPECT_EQ(gv::host_take_look().yaw, 0);
    gv::host_set_input_context(gv::input_context_menu);
    gv::host_set_input_context(gv::input_context_game);
    gv::input_motion(gv::host.input, 0.7, 0.0);
    EXPECT_EQ(gv::host_take_look().yaw, 0);
    gv::host = gv::HostState();
}

TEST(InputLook, LargeMotionStaysWithinRange)
{
    gv::host = gv::HostState();
    gv::input_motion(gv::host.input, 1e9, -1e9);
    gv::LookDelta delta = gv::host_take_look();
    EXPECT_EQ(delta.yaw, -1365333) << "clamped to a million counts";
    EXPECT_EQ(delta.pitch, -1365333);
    gv::host = gv::HostState();
}

} // namespace
