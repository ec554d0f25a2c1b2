// The kit's release table text.
#include "tools/kit/release_table.h"

namespace gv::kit {

// Digest lines, then one file line per name in table order; sectors[i] and sizes[i] belong to
// names[i], so both vectors need at least names.size() entries.
std::string release_table_text(const KitRelease& release)
{
    std::string text;
    text += "# Facts of the gv-kit synthetic GRVN-00511 release, for GV_TEST_RELEASE_TABLE.\n";
    text += "gv-release-table 1\n";
    text += "digest japanese " + release.japanese_digest + "\n";
    text += "digest english " + release.english_digest + "\n";
    text += "digest english-without-game-exe " + release.english_without_game_exe_digest + "\n";
    text += "# file START_SECTOR SIZE NAME\n";
    // Names go out as stored, so "M11." keeps its trailing dot here.
    for (size_t i = 0; i < release.names.size(); ++i)
        text += "file " + std::to_string(release.sectors[i]) + " " + std::to_string(release.sizes[i]) + " " +
                release.names[i] + "\n";
    return text;
}

} // namespace gv::kit
