// Trace lines of the world's scripted state for automated runs ("GV_TEST_TRACE" set): a map
// event's dialogue state and a floor flag byte, each printed when it changes.
#pragma once

#include <cstdint>

// "[test] event I kind K stage S page P countdown N" for every event whose values differ from
// the last line printed for it.
void map_trace_events();
// "[test] flag F K V" when floor F's flag byte K became V.
void map_trace_flag(int floor, int byte, uint8_t value);
// Forgets the events' last printed values (a new floor's events print again).
void map_trace_events_forget();
