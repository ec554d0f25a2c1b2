// Taking the patch out of an archive (RAR, ZIP or 7z), read in-process with libarchive: among
// the regular entries whose name ends in ".ppf" (any case) the largest is taken, the first one
// met winning a tie. Nothing is written to disk, so no name inside the archive can reach a path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

// False with "Cannot open that archive. ...", "That archive holds no .ppf patch." or "Cannot read
// the patch in that archive." (the largest patch is above 64 MiB).
bool patch_archive_extract(const std::string& path, std::vector<uint8_t>& bytes, std::string& message);

} // namespace gv
