// PPF 3.0 application to game files in memory. A PPF addresses a raw image of 2352-byte sectors;
// the sector map says which file each sector's user data (bytes 24 to 2071) belongs to, so each
// patched byte lands in its file or, outside every file's data, is dropped.
//
// Layout (little-endian): "PPF30", encoding 2, 50-byte description, image type, block-check
// flag, undo flag, reserved; then 1024 bytes of block-check data when flagged; then records of
// a 64-bit image offset, a length n, n data bytes and (with the undo flag) n undo bytes, up to
// the "@BEGIN_FILE_ID.DIZ" marker of a description block or the end of the patch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "import/assets.h"
#include "import/disc_layout.h"

namespace gv {

struct PatchSectorMap {
    struct File {
        Asset* asset;
        uint32_t start_sector;
    };
    std::vector<File> files;
    std::vector<uint16_t> sector_file;  // index into files by sector, or no_file
    static constexpr uint16_t no_file = 0xFFFF;
};

// Sectors beyond this many cannot belong to a disc image of at most 128 MiB.
inline constexpr uint32_t patch_max_sectors = 65'536;

// Maps every row's sectors to its asset, which must be in the list with exactly the row's size.
// False when one is missing or mis-sized, or a row lies beyond the largest image.
bool patch_sector_map_build(std::vector<Asset>& list, const ReleaseRows& rows, PatchSectorMap& map);

enum class PpfResult { ok, not_ppf, truncated };

struct PpfOutcome {
    PpfResult result = PpfResult::ok;
    bool empty_area = false;  // no record bytes at all
    uint64_t written = 0;     // data bytes that landed in a file
};

// Applies the records through the map (files may be partly changed on a truncation).
PpfOutcome ppf_apply(std::span<const uint8_t> patch, const PatchSectorMap& map);

// Patches the Japanese game files in place into the English translation v1.0, against the facts
// in force (and a record of the Japanese disc's layout for rows the facts lack). False with a
// message for the user on any failure; the list may then be partly changed.
bool translation_apply_ppf(std::vector<Asset>& list, const std::vector<uint8_t>& patch, std::string& message);
bool translation_apply_ppf(std::vector<Asset>& list, std::span<const uint8_t> patch, std::string& message,
                           const ReleaseFacts& facts, const DiscLayout* record);

} // namespace gv
