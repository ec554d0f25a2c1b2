/*
 * Prints test-trace lines only when GV_TEST_TRACE is set in the environment. A map event prints
 * its kind, stage, page and countdown whenever that tuple differs from the snapshot kept for its
 * pool slot, and a floor flag prints as it is written. map_trace_events_forget clears the
 * snapshots so every slot prints again.
 */
#include "game/map_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/map_events.h"

namespace {

bool map_trace_enabled()
{
    static const bool enabled = std::getenv("GV_TEST_TRACE") != nullptr;
    return enabled;
}

struct TracedEvent {
    uint8_t kind, stage, page, countdown;
};
TracedEvent traced_events[kMapEventPoolSize];
bool traced_valid[kMapEventPoolSize];

} // namespace

void map_trace_events()
{
    if (!map_trace_enabled())
        return;
    for (int i = 0; i < kMapEventPoolSize; ++i) {
        const GvMapEvent& e = map_runtime_state.events[i];
        TracedEvent now = {e.kind, e.stage, e.page, e.countdown};
        if (traced_valid[i] && std::memcmp(&now, &traced_events[i], sizeof now) == 0)
            continue;
        traced_events[i] = now;
        traced_valid[i] = true;
        // The snapshot is stored even for an empty slot, so a slot that empties prints nothing,
        // but a later refill prints again.
        if (e.kind == kMapEventEmpty)
            continue;
        std::printf("[test] event %d kind %u stage %u page %u countdown %u\n", i, unsigned(e.kind), unsigned(e.stage),
                    unsigned(e.page), unsigned(e.countdown));
    }
}

void map_trace_events_forget() { std::memset(traced_valid, 0, sizeof traced_valid); }

void map_trace_flag(int floor, int byte, uint8_t value)
{
    if (map_trace_enabled())
        std::printf("[test] flag %d %d %u\n", floor, byte, unsigned(value));
}
