// Reading a whole patch-sized file: a regular file of at most `limit` bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

inline constexpr uint64_t patch_max_size = 67'108'864;  // 64 MiB

bool patch_file_read(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes);

} // namespace gv
