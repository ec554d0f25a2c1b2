// PPF 3.0 records through the sector map, and the checks around them.
#include "import/ppf_apply.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace gv {
namespace {

constexpr size_t header_size = 60;
constexpr size_t block_check_size = 1024;
constexpr uint64_t raw_sector = 2352;
constexpr uint64_t user_data_start = 24;
constexpr uint64_t user_data_end = 24 + 2048;
constexpr std::string_view file_id_marker = "@BEGIN_FILE_ID.DIZ";

bool is_ppf3(std::span<const uint8_t> patch)
{
    return patch.size() >= header_size && std::memcmp(patch.data(), "PPF30", 5) == 0 && patch[5] == 2;
}

uint64_t le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void write_byte(const PatchSectorMap& map, uint64_t offset, uint8_t value, uint64_t& written)
{
    uint64_t sector = offset / raw_sector;
    uint64_t within = offset % raw_sector;
    if (sector >= map.sector_file.size() || within < user_data_start || within >= user_data_end)
        return;
    uint16_t index = map.sector_file[size_t(sector)];
    if (index == PatchSectorMap::no_file)
        return;
    const PatchSectorMap::File& file = map.files[index];
    uint64_t at = (sector - file.start_sector) * 2048 + (within - user_data_start);
    if (at >= file.asset->data.size())
        return;
    file.asset->data[size_t(at)] = value;
    ++written;
}

const char* const msg_not_japanese = "The English patch applies to the untouched Japanese game files.";
const char* const msg_not_ppf = "That file is not a PPF 3.0 patch.";
const char* const msg_incomplete = "The Japanese game files are incomplete.";
const char* const msg_layout_unknown =
    "The disc sectors of the Japanese game files are not known. Add the Japanese disc again so that its layout "
    "is recorded.";
const char* const msg_truncated = "The patch is truncated.";
const char* const msg_not_translation =
    "That patch did not produce the English translation v1.0. Choose the translator's v1.0 patch "
    "(Gorvane_Jap_to_Eng_v1.0.ppf).";

} // namespace

bool patch_sector_map_build(std::vector<Asset>& list, const ReleaseRows& rows, PatchSectorMap& map)
{
    map.files.clear();
    map.sector_file.clear();
    uint64_t end = 0;
    for (const ReleaseLayoutRow& row : rows) {
        Asset* asset = assets_find(list, row.name);
        if (!asset || asset->data.size() != row.size)
            return false;
        uint64_t count = std::max<uint64_t>(1, (uint64_t(row.size) + 2047) / 2048);
        uint64_t row_end = uint64_t(row.start_sector) + count;
        if (row_end > patch_max_sectors)
            return false;
        end = std::max(end, row_end);
        map.files.push_back({asset, row.start_sector});
    }
    try {
        map.sector_file.assign(size_t(end), PatchSectorMap::no_file);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        uint64_t count = std::max<uint64_t>(1, (uint64_t(rows[i].size) + 2047) / 2048);
        for (uint64_t s = rows[i].start_sector; s < rows[i].start_sector + count; ++s)
            map.sector_file[size_t(s)] = uint16_t(i);
    }
    return true;
}

PpfOutcome ppf_apply(std::span<const uint8_t> patch, const PatchSectorMap& map)
{
    PpfOutcome outcome;
    if (!is_ppf3(patch)) {
        outcome.result = PpfResult::not_ppf;
        return outcome;
    }
    bool undo = patch[58] != 0;
    size_t position = patch[57] != 0 ? header_size + block_check_size : header_size;
    std::string_view text(reinterpret_cast<const char*>(patch.data()), patch.size());
    size_t end = position < patch.size() ? text.find(file_id_marker, position) : std::string_view::npos;
    if (end == std::string_view::npos)
        end = patch.size();
    outcome.empty_area = position >= end;
    while (position < end) {
        if (end - position < 9) {
            outcome.result = PpfResult::truncated;
            return outcome;
        }
        uint64_t offset = le64(patch.data() + position);
        size_t length = patch[position + 8];
        position += 9;
        if (end - position < length) {
            outcome.result = PpfResult::truncated;
            return outcome;
        }
        // An offset whose bytes would wrap around 2^64 lies past every file.
        if (offset <= UINT64_MAX - length)
            for (size_t i = 0; i < length; ++i)
                write_byte(map, offset + i, patch[position + i], outcome.written);
        position += undo ? 2 * length : length;
    }
    return outcome;
}

bool translation_apply_ppf(std::vector<Asset>& list, std::span<const uint8_t> patch, std::string& message,
                           const ReleaseFacts& facts, const DiscLayout* record)
{
    bool confirmed = false;
    if (!assets_is_language(list, language_japanese, facts, confirmed)) {
        message = msg_not_japanese;
        return false;
    }
    if (!is_ppf3(patch)) {
        message = msg_not_ppf;
        return false;
    }
    ReleaseRows rows;
    if (!release_rows_resolve(facts, record, rows)) {
        message = msg_layout_unknown;
        return false;
    }
    PatchSectorMap map;
    if (!patch_sector_map_build(list, rows, map)) {
        message = msg_incomplete;
        return false;
    }
    PpfOutcome outcome = ppf_apply(patch, map);
    if (outcome.result == PpfResult::truncated) {
        message = msg_truncated;
        return false;
    }
    if (outcome.empty_area || outcome.written == 0 ||
        !assets_is_language(list, language_english, facts, confirmed)) {
        message = msg_not_translation;
        return false;
    }
    return true;
}

bool translation_apply_ppf(std::vector<Asset>& list, const std::vector<uint8_t>& patch, std::string& message)
{
    return translation_apply_ppf(list, std::span<const uint8_t>(patch), message, release_facts(), nullptr);
}

} // namespace gv
