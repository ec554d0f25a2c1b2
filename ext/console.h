// The log console: captures standard output and standard error from the program's first moment.
// Every byte goes to "gv.log" in the user folder and on to the original standard output; whole
// lines are kept (the newest 8000) for the overlay's Console window. A reader thread does all
// the writing, so printing never waits on the disk; one mutex guards the line queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gv::ext {

struct ConsoleLine {
    std::string text; // without the line feed and a carriage return before it
    uint64_t serial = 0; // 1 for the first line captured, then one more per line
};

inline constexpr size_t console_max_lines = 8000;

// Starts the capture; later calls do nothing. At process exit the streams are handed back to
// their original descriptors and the reader is given a moment to write out what is queued.
void console_start();
// Prints the text and a line feed to standard output, where it is captured like any output.
void console_line(const char* text);
// Appends copies of the stored lines newer than `after`, oldest first; returns the newest
// serial, to be passed back next time.
uint64_t console_copy(uint64_t after, std::vector<ConsoleLine>& out);
// Forgets the stored lines; serials keep counting.
void console_clear();
// Per-frame hook; the reader thread does the work.
void console_pump();
// "gv.log" in the user folder.
std::filesystem::path console_log_path();

} // namespace gv::ext
