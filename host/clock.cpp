/*
 * Pure time arithmetic for the host: tick conversions at 60 per second, pause accounting that
 * freezes the game clock, the sleep-or-draw choice of each wait round, and a fixed-rate pacer that
 * carries nanosecond remainders.
 */
#include "host/clock.h"

namespace gv {

uint64_t clock_tick_of_ns(uint64_t ns)
{
    // 1.5e9 ns gives 1*60 + (5e8*60)/1e9 = 90.
    return (ns / ns_per_second) * ticks_per_second + ((ns % ns_per_second) * ticks_per_second) / ns_per_second;
}

uint64_t clock_tick_start_ns(uint64_t tick)
{
    uint64_t part = (tick % ticks_per_second) * ns_per_second;
    // Tick 1 gives ceil(1e9/60) = 16666667.
    return (tick / ticks_per_second) * ns_per_second + (part + ticks_per_second - 1) / ticks_per_second;
}

uint64_t clock_platform_now(bool paused, uint64_t pause_started_ns, uint64_t platform_ns)
{
    return paused ? pause_started_ns : platform_ns;
}

uint64_t clock_game_ns(uint64_t now, uint64_t clock_origin_ns, uint64_t paused_ns)
{
    return now - clock_origin_ns - paused_ns;
}

SoundPause pause_level(bool focus_pauses, bool focused, bool overlay_requests, bool keeps_music)
{
    if (focus_pauses && !focused)
        return 2;
    if (overlay_requests)
        return keeps_music ? 1 : 2;
    return 0;
}

void pause_transition(bool& paused, uint64_t& paused_ns, uint64_t& pause_started_ns, SoundPause level,
                      uint64_t now)
{
    // Only changes of state act, so levels 1 and 2 both keep one pause running, and its length
    // adds to paused_ns once.
    if (level == 0 && paused) {
        paused_ns += now - pause_started_ns;
        paused = false;
    } else if (level != 0 && !paused) {
        pause_started_ns = now;
        paused = true;
    }
}

WaitStep wait_step(uint64_t now, uint64_t target, bool smoothing_may_draw, uint64_t next_present_ns)
{
    WaitStep step;
    if (now >= target) {
        step.done = true;
        return step;
    }
    // Caps the sleep at wait_max_sleep_ns, then shortens it so an interpolated frame is never
    // late.
    step.sleep_ns = target - now < wait_max_sleep_ns ? target - now : wait_max_sleep_ns;
    if (smoothing_may_draw) {
        if (now >= next_present_ns) {
            step.draw_now = true;
            step.sleep_ns = 0;
        } else if (next_present_ns - now < step.sleep_ns) {
            step.sleep_ns = next_present_ns - now;
        }
    }
    return step;
}

bool pacer_frequency_valid(uint32_t frequency)
{
    return frequency >= 1 && frequency <= ns_per_second;
}

void pacer_advance(UpdatePacer& pacer)
{
    pacer.next_ns += ns_per_second / pacer.frequency;
    pacer.remainder += uint32_t(ns_per_second % pacer.frequency);
    // At 60 Hz each step adds 16666666 ns and 40 to the remainder; over 60 steps the extra
    // nanoseconds total 40, making exactly 1e9.
    if (pacer.remainder >= pacer.frequency) {
        pacer.remainder -= pacer.frequency;
        pacer.next_ns += 1;
    }
}

bool pacer_settle(UpdatePacer& pacer, uint64_t now)
{
    uint64_t period = (ns_per_second + pacer.frequency - 1) / pacer.frequency;
    // A clock behind the target, or late by less than one period, keeps its schedule.
    if (now < pacer.next_ns || now - pacer.next_ns < period)
        return false;
    pacer.next_ns = now;
    pacer.remainder = 0;
    return true;
}

} // namespace gv
