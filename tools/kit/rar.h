// RAR 4.x archive writer in the stored (uncompressed) method: marker block, main archive header,
// one file header plus data per entry and the end-of-archive block, with the header CRCs (low
// 16 bits of CRC-32) and file CRC-32 that RAR readers check. Fixed timestamps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gv::kit {

struct RarEntry {
    std::string name;  // plain ASCII file name, no folders
    std::span<const uint8_t> data;
};

// False when an entry is too large for a 32-bit size or its name is empty or too long.
bool rar_store(const std::vector<RarEntry>& entries, std::vector<uint8_t>& out);

} // namespace gv::kit
