// PPF 3.0 writer (see ppf.h). Layout: "PPF30", encoding 2, 50-byte description, image type 0
// (BIN), block-check flag, undo flag, a reserved byte, the optional block check, then records
// {64-bit offset, 8-bit length, data, undo data}; all numbers little-endian.
#include "tools/kit/ppf.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gv::kit {
namespace {

// Equal bytes inside a record cost less than a new record head (9 bytes) up to this gap.
constexpr size_t merge_gap = 8;
constexpr char description[] = "Gorvane content kit: Japanese to English";
constexpr char file_id_text[] =
    "Gorvane content kit\r\nEnglish patch of the synthetic GRVN-00511 disc image.\r\n";

void put_records(const PpfRegion& region, bool undo, std::vector<uint8_t>& out)
{
    size_t n = std::min(region.from.size(), region.to.size());
    const uint8_t* from = region.from.data();
    const uint8_t* to = region.to.data();
    size_t i = 0;
    while (i < n) {
        if (from[i] == to[i]) {
            ++i;
            continue;
        }
        size_t start = i;
        size_t end = i + 1;
        for (size_t j = i + 1; j < n && j - start < 255; ++j) {
            if (from[j] != to[j])
                end = j + 1;
            else if (j - end >= merge_gap)
                break;
        }
        uint64_t offset = region.offset + start;
        for (int k = 0; k < 8; ++k)
            out.push_back(uint8_t(offset >> (8 * k)));
        out.push_back(uint8_t(end - start));
        out.insert(out.end(), to + start, to + end);
        if (undo)
            out.insert(out.end(), from + start, from + end);
        i = end;
    }
}

} // namespace

std::vector<uint8_t> ppf_build(const std::vector<PpfRegion>& regions, std::span<const uint8_t> block_check,
                               const PpfOptions& options)
{
    std::vector<uint8_t> out(60, 0);
    std::memcpy(out.data(), "PPF30", 5);
    out[5] = 2;
    std::memset(out.data() + 6, ' ', 50);
    std::memcpy(out.data() + 6, description, std::strlen(description));
    out[56] = 0;
    out[57] = options.block_check ? 1 : 0;
    out[58] = options.undo ? 1 : 0;
    out[59] = 0;
    if (options.block_check) {
        std::vector<uint8_t> block(ppf_block_check_size, 0);
        std::memcpy(block.data(), block_check.data(), std::min(block.size(), block_check.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    for (const PpfRegion& region : regions)
        put_records(region, options.undo, out);
    if (options.file_id) {
        const std::string begin = "@BEGIN_FILE_ID.DIZ";
        const std::string finish = "@END_FILE_ID.DIZ";
        size_t length = std::strlen(file_id_text);
        out.insert(out.end(), begin.begin(), begin.end());
        out.insert(out.end(), file_id_text, file_id_text + length);
        out.insert(out.end(), finish.begin(), finish.end());
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
    }
    return out;
}

} // namespace gv::kit
