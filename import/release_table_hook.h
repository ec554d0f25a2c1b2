// Facts of the supported release: each game file's name, start sector and size, and the three
// digests that recognise the Japanese release and the English translation v1.0. The built-in
// facts are the known values of `gv::grvn00511_layout` and empty digests (unknown: they match
// nothing). The automation hook "GV_TEST_RELEASE_TABLE" names a text file whose facts replace
// the built-in ones for the whole run; it is read once, at the first call of `release_facts`.
//
// File format (UTF-8 text, lines end at LF; a CR before the LF is ignored):
//   - lines that are empty or start with '#' are comments;
//   - the first other line is exactly "gv-release-table 1";
//   - "digest KIND HEX", KIND one of "japanese" (files digest of the Japanese release),
//     "english" (files digest of the English translation v1.0) and "english-without-game-exe"
//     (the English digest over every file but "GAME.EXE"); HEX is 64 lower-case hexadecimal
//     digits; each kind exactly once;
//   - "file SECTOR SIZE NAME": SECTOR the first logical sector (decimal, 0 to 4294967295),
//     SIZE the size in bytes (decimal, 1 to 16777216), NAME the resource name as in the table
//     (the rest of the line); every one of the 428 table names exactly once, in any order.
// Fields are separated by single blanks. Anything else is an error naming the line.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "import/release_layout.h"

namespace gv {

struct ReleaseFacts {
    // The rows in table order (names in byte order); names point at the built-in table's strings.
    std::array<ReleaseLayoutRow, grvn00511_file_count> files;
    // 64 lower-case hexadecimal digits each, or empty when unknown.
    std::string japanese_digest;
    std::string english_digest;
    std::string english_without_game_exe_digest;
};

// The facts in force: the hook's file if "GV_TEST_RELEASE_TABLE" names one that parses, else the
// built-in facts. Read once (thread-safe); a file that cannot be used is reported on standard
// error as "GV_TEST_RELEASE_TABLE: REASON" and the built-in facts stay in force.
const ReleaseFacts& release_facts();

// The built-in facts.
ReleaseFacts release_facts_builtin();

// Parses the text form above into `out`; false with a one-line reason ("line N: ...") otherwise.
bool release_facts_parse(std::string_view text, ReleaseFacts& out, std::string& error);

// A field of 1 to 10 decimal digits no greater than `limit`; shared with the disc layout record.
bool release_facts_parse_decimal(std::string_view text, uint64_t limit, uint64_t& value);

// Reads and parses a file of at most 1 MiB.
bool release_facts_load(const std::string& path, ReleaseFacts& out, std::string& error);

} // namespace gv
