// Raw CD-ROM XA sectors: turns 2048 bytes of user data into a 2352-byte Mode 2 Form 1 sector
// with sync pattern, header (BCD address with the 2-second lead-in, mode 2), the subheader
// written twice, EDC and the P/Q Reed-Solomon parity, as a CD drive returns it raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gv::kit {

inline constexpr size_t cd_raw_sector_size = 2352;
inline constexpr size_t cd_user_data_size = 2048;

// Subheader submode bits.
inline constexpr uint8_t cd_submode_data = 0x08;
inline constexpr uint8_t cd_submode_end_of_record = 0x01;
inline constexpr uint8_t cd_submode_end_of_file = 0x80;

// Writes one sector of logical block `lba` into `out` (2352 bytes).
void cd_sector_encode(uint32_t lba, uint8_t submode, const uint8_t* user_data, uint8_t* out);

// The raw image of a 2048-byte-sector image; submodes[i] is sector i's submode.
std::vector<uint8_t> cd_raw_image(std::span<const uint8_t> image, std::span<const uint8_t> submodes);

} // namespace gv::kit
