// The kit's release: the 428 files of the release table in both languages, sized alike, laid
// out on the disc, and the facts (start sectors, sizes, digests) that describe it. Sizes keep
// what is known of the real release (fixed sizes, the total, the largest file); the rest of the
// total is spread over files whose readers ignore trailing bytes, as plausible sizes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/content.h"
#include "tools/kit/iso9660.h"

namespace gv::kit {

struct KitRelease {
    std::vector<std::string> names;  // table order (byte order of names)
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> sectors;
    std::array<std::vector<std::vector<uint8_t>>, 2> files;  // [KitLanguage][row]
    IsoLayout layout;                                         // files in table order
    std::string japanese_digest;
    std::string english_digest;
    std::string english_without_game_exe_digest;
};

// Makes both languages' content, sizes and lays it out; false with a reason when the content
// cannot be fitted to the release's facts.
bool kit_release_build(KitRelease& release, std::string& error);

// The release digest over a list of (name, bytes) in table order, optionally without GAME.EXE.
std::string kit_files_digest(const std::vector<std::string>& names, const std::vector<std::vector<uint8_t>>& files,
                             bool without_game_exe);

} // namespace gv::kit
