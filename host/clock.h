// The arithmetic of the game clock, its pauses, the waits and the fixed-rate pacer, as pure
// functions of the times they are given, so the host's waits stay thin loops around them.
// Seconds and remainders are split so 64-bit nanosecond values never overflow.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "sound/sound.h"

namespace gv {

inline constexpr uint64_t ns_per_second = 1000000000ull;
inline constexpr uint64_t ticks_per_second = 60;
// Longest single sleep of a wait, so input, sound and overlay are served at least this often.
inline constexpr uint64_t wait_max_sleep_ns = 8000000ull;

// floor(ns * 60 / 10^9).
uint64_t clock_tick_of_ns(uint64_t ns);
// ceil(tick * 10^9 / 60): the first clock nanosecond of the tick.
uint64_t clock_tick_start_ns(uint64_t tick);

// The platform time the game clock reads: frozen at the start of a pause.
uint64_t clock_platform_now(bool paused, uint64_t pause_started_ns, uint64_t platform_ns);
uint64_t clock_game_ns(uint64_t now, uint64_t clock_origin_ns, uint64_t paused_ns);

// Pause level: 2 when focus pauses and the window is unfocused; else 2 (1 when music keeps
// playing) while the overlay asks for a pause; else 0.
SoundPause pause_level(bool focus_pauses, bool focused, bool overlay_requests, bool keeps_music);
// Enters or leaves the pause for `level` at platform time `now`; the time paused adds up in
// paused_ns when the pause ends.
void pause_transition(bool& paused, uint64_t& paused_ns, uint64_t& pause_started_ns, SoundPause level,
                      uint64_t now);

// One round of a wait for `target` (clock ns): done, draw an interpolated frame now, or sleep.
struct WaitStep {
    bool done = false;
    bool draw_now = false;
    uint64_t sleep_ns = 0;
};
WaitStep wait_step(uint64_t now, uint64_t target, bool smoothing_may_draw, uint64_t next_present_ns);

bool pacer_frequency_valid(uint32_t frequency);
// Moves the pacer's target on by one period: floor(10^9 / f) ns, plus 1 ns each time the carried
// remainder reaches f, so f updates take exactly one second.
void pacer_advance(UpdatePacer& pacer);
// After waiting for the target: a clock at least one period (ceil(10^9 / f)) past it restarts
// the pacer from `now`, dropping the missed updates. True when it restarted.
bool pacer_settle(UpdatePacer& pacer, uint64_t now);

} // namespace gv
