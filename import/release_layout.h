// The fixed table of the GRVN-00511 release's 428 game files, sorted by resource name in byte
// order (names as normalised resource names, trailing dots kept). Each row holds the file's
// first logical sector (2048-byte blocks) and size in bytes as the Japanese release's ISO 9660
// directory has them; values not known to this build are 0. The facts in force for a run,
// which an automated run may replace, come from `gv::release_facts` (release_table_hook.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gv {

struct ReleaseLayoutRow {
    const char* name;       // normalised resource name
    uint32_t start_sector;  // first logical sector on the disc; 0 when unknown
    uint32_t size;          // size in bytes; 0 when unknown
};

inline constexpr std::size_t grvn00511_file_count = 428;
// Sum of the sizes of the release's files.
inline constexpr uint64_t grvn00511_total_bytes = 25'371'001;

extern const std::array<ReleaseLayoutRow, grvn00511_file_count> grvn00511_layout;

// The row of an exact (normalised) name, or null.
const ReleaseLayoutRow* release_layout_find(std::string_view name);
// The row index of an exact name, or grvn00511_file_count when the table lacks it.
std::size_t release_layout_index(std::string_view name);

} // namespace gv
