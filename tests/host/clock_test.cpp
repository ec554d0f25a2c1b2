// The game clock's arithmetic, pauses, wait steps and the fixed-rate pacer, driven with given
// times so nothing waits.
#include <gtest/gtest.h>

#include <vector>

#include "host/clock.h"

namespace {

TEST(Clock, TickBoundaries)
{
    EXPECT_EQ(gv::clock_tick_start_ns(0), 0u);
    EXPECT_EQ(gv::clock_tick_start_ns(1), 16666667u);
    EXPECT_EQ(gv::clock_tick_start_ns(2), 33333334u);
    EXPECT_EQ(gv::clock_tick_start_ns(3), 50000000u);
    EXPECT_EQ(gv::clock_tick_start_ns(60), 1000000000u);
    EXPECT_EQ(gv::clock_tick_start_ns(61), 1016666667u);

    EXPECT_EQ(gv::clock_tick_of_ns(0), 0u);
    EXPECT_EQ(gv::clock_tick_of_ns(16666666), 0u);
    EXPECT_EQ(gv::clock_tick_of_ns(16666667), 1u);
    EXPECT_EQ(gv::clock_tick_of_ns(999999999), 59u);
    EXPECT_EQ(gv::clock_tick_of_ns(1000000000), 60u);
}

TEST(Clock, TickStartAndTickOfAgreeOverHoursWithoutOverflow)
{
    // Around a year of uptime, where ns * 60 would overflow 64 bits if multiplied directly.
    for (uint64_t tick : {uint64_t(1), uint64_t(59), uint64_t(216000), uint64_t(1892160000), uint64_t(1892160059)}) {
        uint64_t start = gv::clock_tick_start_ns(tick);
        EXPECT_EQ(gv::clock_tick_of_ns(start), tick) << tick;
        EXPECT_EQ(gv::clock_tick_of_ns(start - 1), tick - 1) << tick;
    }
    uint64_t huge = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_EQ(gv::clock_tick_of_ns(huge), (huge / 1000000000) * 60 + ((huge % 1000000000) * 60) / 1000000000);
}

TEST(Clock, PauseFreezesTheGameClockAndResumesWhereItStopped)
{
    const uint64_t origin = 5000000000; // platform time at host start
    bool paused = false;
    uint64_t paused_ns = 0, pause_started_ns = 0;
    auto game_clock = [&](uint64_t platform) {
        return gv::clock_game_ns(gv::clock_platform_now(paused, pause_started_ns, platform), origin, paused_ns);
    };

    EXPECT_EQ(game_clock(origin + 1000000000), 1000000000u);
    gv::pause_transition(paused, paused_ns, pause_started_ns, 2, origin + 1000000000);
    EXPECT_TRUE(paused);
    // While paused the platform time moves on but the game clock does not.
    EXPECT_EQ(game_clock(origin + 1500000000), 1000000000u);
    EXPECT_EQ(game_clock(origin + 9000000000), 1000000000u);
    // A change of level inside the pause does not restart it.
    gv::pause_transition(paused, paused_ns, pause_started_ns, 1, origin + 2000000000);
    EXPECT_EQ(pause_started_ns, origin + 1000000000);

    gv::pause_transition(paused, paused_ns, pause_started_ns, 0, origin + 3000000000);
    EXPECT_FALSE(paused);
    EXPECT_EQ(paused_ns, 2000000000u);
    EXPECT_EQ(game_clock(origin + 3000000000), 1000000000u);
    EXPECT_EQ(game_clock(origin + 3016666667), 1016666667u);
    EXPECT_EQ(gv::clock_tick_of_ns(game_clock(origin + 3016666667)), 61u);

    // A second pause adds to the total.
    gv::pause_transition(paused, paused_ns, pause_started_ns, 2, origin + 4000000000);
    gv::pause_transition(paused, paused_ns, pause_started_ns, 0, origin + 4500000000);
    EXPECT_EQ(paused_ns, 2500000000u);
}

TEST(Clock, PauseLevels)
{
    struct Case {
        bool focus_pauses, focused, overlay_requests, keeps_music;
        gv::SoundPause level;
    };
    const Case cases[] = {
        {true, true, false, false, 0},
        {true, false, false, false, 2},  // unfocused window pauses everything
        {false, false, false, false, 0}, // GV_TEST_NO_PAUSE: losing focus does not pause
        {false, false, true, true, 1},
        {true, true, true, false, 2},
        {true, true, true, true, 1},     // the overlay's pause with music playing on
        {true, false, true, true, 2},    // focus loss outranks the music exception
    };
    for (const Case& c : cases)
        EXPECT_EQ(gv::pause_level(c.focus_pauses, c.focused, c.overlay_requests, c.keeps_music), c.level)
            << c.focus_pauses << c.focused << c.overlay_requests << c.keeps_music;
}

TEST(Clock, WaitStepsSleepAtMost8msAndWakeForInterpolatedFrames)
{
    struct Case {
        uint64_t now, target;
        bool smoothing;
        uint64_t next_present;
        bool done, draw;
        uint64_t sleep;
    };
    const Case cases[] = {
        {100, 100, false, 0, true, false, 0},
        {200, 100, true, 0, true, false, 0},
        {0, 16666667, false, 0, false, false, 8000000},
        {10000000, 16666667, false, 0, false, false, 6666667},
        {0, 16666667, true, 3000000, false, false, 3000000},    // wakes for the due frame
        {0, 16666667, true, 12000000, false, false, 8000000},   // frame due after the longest sleep
        {5000000, 16666667, true, 5000000, false, true, 0},     // frame due now: draw, no sleep
        {5000000, 16666667, true, 1000000, false, true, 0},
    };
    for (const Case& c : cases) {
        gv::WaitStep step = gv::wait_step(c.now, c.target, c.smoothing, c.next_present);
        EXPECT_EQ(step.done, c.done) << c.now << " " << c.target;
        EXPECT_EQ(step.draw_now, c.draw) << c.now << " " << c.target;
        EXPECT_EQ(step.sleep_ns, c.sleep) << c.now << " " << c.target;
    }
}

TEST(Pacer, TwentyTwoUpdatesTakeExactlyOneSecond)
{
    gv::UpdatePacer pacer{1000, 22, 0};
    std::vector<uint64_t> steps;
    uint64_t previous = pacer.next_ns;
    for (int i = 0; i < 22; ++i) {
        gv::pacer_advance(pacer);
        steps.push_back(pacer.next_ns - previous);
        previous = pacer.next_ns;
    }
    EXPECT_EQ(pacer.next_ns, 1000u + 1000000000u);
    int long_steps = 0;
    for (uint64_t step : steps) {
        EXPECT_TRUE(step == 45454545 || step == 45454546) << step;
        long_steps += step == 45454546;
    }
    EXPECT_EQ(long_steps, 10); // 10^9 mod 22
    // The extra nanosecond comes each time the carried remainder reaches 22: updates 3, 5, 7, ...
    EXPECT_EQ(steps[0], 45454545u);
    EXPECT_EQ(steps[1], 45454545u);
    EXPECT_EQ(steps[2], 45454546u);
    EXPECT_EQ(pacer.remainder, 0u);
}

TEST(Pacer, FrequencyExtremes)
{
    EXPECT_FALSE(gv::pacer_frequency_valid(0));
    EXPECT_TRUE(gv::pacer_frequency_valid(1));
    EXPECT_TRUE(gv::pacer_frequency_valid(1000000000));
    EXPECT_FALSE(gv::pacer_frequency_valid(1000000001));

    gv::UpdatePacer second{0, 1, 0};
    gv::pacer_advance(second);
    EXPECT_EQ(second.next_ns, 1000000000u);
    gv::UpdatePacer fastest{0, 1000000000, 0};
    gv::pacer_advance(fastest);
    EXPECT_EQ(fastest.next_ns, 1u);

    // 60 Hz: 10^9 mod 60 = 40 carried per update; one second is still exactly 10^9.
    gv::UpdatePacer sixty{0, 60, 0};
    for (int i = 0; i < 60; ++i)
        gv::pacer_advance(sixty);
    EXPECT_EQ(sixty.next_ns, 1000000000u);
}

TEST(Pacer, AnOverrunRestartsFromNowInsteadOfCatchingUp)
{
    gv::UpdatePacer pacer{0, 22, 0};
    gv::pacer_advance(pacer);
    gv::pacer_advance(pacer);
    gv::pacer_advance(pacer);
    ASSERT_EQ(pacer.next_ns, 136363636u);
    ASSERT_EQ(pacer.remainder, 8u);

    // On time or late by less than one period (ceil(10^9 / 22) = 45454546): the schedule stays.
    EXPECT_FALSE(gv::pacer_settle(pacer, 136363636));
    EXPECT_FALSE(gv::pacer_settle(pacer, 136363636 + 45454545));
    EXPECT_EQ(pacer.next_ns, 136363636u);
    EXPECT_EQ(pacer.remainder, 8u);

    // A full period late: the missed updates are dropped and the next one is a period from now.
    uint64_t now = 136363636 + 45454546;
    EXPECT_TRUE(gv::pacer_settle(pacer, now));
    EXPECT_EQ(pacer.next_ns, now);
    EXPECT_EQ(pacer.remainder, 0u);
    gv::pacer_advance(pacer);
    EXPECT_EQ(pacer.next_ns, now + 45454545);
}

} // namespace
