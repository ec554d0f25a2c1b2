// Shared by the import tests: hand-built ISO 9660 images (from the format's tables, so the
// importer is checked against the format rather than against our own writer), raw CD sectors,
// a synthetic 428-file release with its facts, captured standard streams, and the content kit's
// outputs cached across test processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import/assets.h"
#include "import/kit_cache.h"
#include "import/release_table_hook.h"

namespace import_test {

// --- ISO 9660 images -------------------------------------------------------------------------

struct IsoFile {
    std::string path;  // disc identifiers joined by '/', e.g. "GV/COM/COM.DAT;1"
    std::vector<uint8_t> data;
};

struct IsoImage {
    std::vector<uint8_t> bytes;  // 2048-byte sectors
    uint32_t volume_sectors = 0;
    // Byte offset in `bytes` of the directory record of each file or directory path (the root's
    // is in the volume descriptor), and each one's first sector.
    std::map<std::string, size_t> record;
    std::map<std::string, uint32_t> sector;
};

// Sectors 0-15 empty, 16 the primary volume descriptor ("GRVN-00511"), 17 the terminator, the
// root directory at 18, the other directories after it, then the files in the order given.
IsoImage iso_make(const std::vector<IsoFile>& files);

void put_both32(uint8_t* p, uint32_t value);  // little-endian, then big-endian
inline constexpr size_t pvd_offset = 16 * 2048;

// The raw 2352-byte-sector image of a 2048-byte-sector one: sync, header, mode 2, the
// subheader twice (submode from `submode_of`, default data), user data, zeroed error codes.
std::vector<uint8_t> raw_from_iso(const std::vector<uint8_t>& iso,
                                  const std::function<uint8_t(uint32_t)>& submode_of = {});

// --- A synthetic release ---------------------------------------------------------------------

// The table's 428 files with small contents (GAME.EXE long enough for the language mark), laid
// out on a hand-built disc, with facts that know every sector, size and digest.
struct Synthetic {
    std::vector<IsoFile> disc_files;         // as on the Japanese disc
    std::vector<gv::Asset> japanese;         // in table order
    std::vector<gv::Asset> english;          // Japanese with a few bytes changed and the mark
    gv::ReleaseFacts facts;
    IsoImage iso;                            // the Japanese disc
};
const Synthetic& synthetic();

std::vector<gv::Asset> copy_assets(const std::vector<gv::Asset>& list);

} // namespace import_test
