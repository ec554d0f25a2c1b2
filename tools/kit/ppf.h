// PPF 3.0 patch writer: records every byte range in which two raw disc images of equal size
// differ, against the first image's offsets, from the stretches of both images that may differ. Options add the 1024-byte block check (the first
// image's bytes at 0x9320, as for a BIN image), undo bytes (the first image's bytes) in every
// record, and a FILE_ID.DIZ description block at the end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gv::kit {

inline constexpr uint64_t ppf_block_check_offset = 0x9320;
inline constexpr size_t ppf_block_check_size = 1024;

struct PpfOptions {
    bool block_check = false;
    bool undo = false;
    bool file_id = false;
};

// One stretch of both images at the same offset; regions ascend and do not overlap. Bytes
// outside every region are equal in both images.
struct PpfRegion {
    uint64_t offset = 0;
    std::span<const uint8_t> from;
    std::span<const uint8_t> to;  // as long as `from`
};

// `block_check` holds the first image's 1024 bytes at ppf_block_check_offset (used with the
// block check option).
std::vector<uint8_t> ppf_build(const std::vector<PpfRegion>& regions, std::span<const uint8_t> block_check,
                               const PpfOptions& options);

} // namespace gv::kit
