// The disc layout record: text form, reading, and merging with the release facts.
#include "import/disc_layout.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "import/assets.h"
#include "import/release_table_hook.h"
#include "host/first_run.h"

namespace gv {
namespace {

// The largest file size a record line may give, 16 MiB.
constexpr uint64_t max_extent = 16'777'216;
// Records over 1 MiB are refused without being read.
constexpr uint64_t max_record_bytes = 1 << 20;

// Both limits passed here fit in 32 bits, so the narrowing keeps the parsed value.
bool parse_number(std::string_view text, uint64_t limit, uint32_t& value)
{
    uint64_t v = 0;
    if (!release_facts_parse_decimal(text, limit, v))
        return false;
    value = uint32_t(v);
    return true;
}

} // namespace

// Writes the header, then one "SECTOR SIZE NAME" line per entry in the layout's order, which is
// the form disc_layout_parse reads back.
std::string disc_layout_text(const DiscLayout& layout)
{
    std::string text = "gv-disc-layout 1\n";
    for (const DiscLayoutEntry& entry : layout)
        text += std::to_string(entry.start_sector) + " " + std::to_string(entry.size) + " " + entry.name + "\n";
    return text;
}

// Builds into a local and assigns only at the end, so on any failure `layout` keeps its old value.
// Every line, the last included, must end in LF. The first line must be the header, and empty text
// fails.
bool disc_layout_parse(std::string_view text, DiscLayout& layout)
{
    DiscLayout result;
    std::unordered_set<std::string> names;
    bool header = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!header) {
            if (line != "gv-disc-layout 1")
                return false;
            header = true;
            continue;
        }
        size_t first = line.find(' ');
        // A line needs at least two blanks. Any further blanks stay in the name, which asset_path
        // must then accept.
        size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos)
            return false;
        DiscLayoutEntry entry;
        if (!parse_number(line.substr(0, first), 0xFFFF'FFFFu, entry.start_sector) ||
            !parse_number(line.substr(first + 1, second - first - 1), max_extent, entry.size))
            return false;
        std::string_view name = line.substr(second + 1);
        char normalised[128];
        // The name must already be normalised (asset_path's output equals the input), and each
        // name may appear only once.
        if (!asset_path(normalised, name) || name != normalised || !names.insert(entry.name = normalised).second)
            return false;
        result.push_back(std::move(entry));
    }
    if (!header)
        return false;
    layout = std::move(result);
    return true;
}

bool disc_layout_read(const std::string& folder, DiscLayout& layout)
{
    std::error_code error;
    std::filesystem::path path = utf8_path(folder) / disc_layout_file_name;
    uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file, a size over the limit or a non-regular path all return false before any
    // read.
    if (error || size > max_record_bytes || !std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string text(size_t(size), '\0');
    if (!in.read(text.data(), std::streamsize(size)))
        return false;
    return disc_layout_parse(text, layout);
}

// Starts from the facts' rows. A row lacking a sector or size takes it from the record entry with
// the same name, and values the facts have are never overwritten. It fails when the record is
// absent, lacks the name, or itself gives zero.
bool release_rows_resolve(const ReleaseFacts& facts, const DiscLayout* record, ReleaseRows& rows)
{
    rows = facts.files;
    for (ReleaseLayoutRow& row : rows) {
        if (row.start_sector != 0 && row.size != 0)
            continue;
        const DiscLayoutEntry* found = nullptr;
        if (record)
            for (const DiscLayoutEntry& entry : *record)
                if (entry.name == row.name) {
                    found = &entry;
                    break;
                }
        if (!found)
            return false;
        if (row.start_sector == 0)
            row.start_sector = found->start_sector;
        if (row.size == 0)
            row.size = found->size;
        if (row.start_sector == 0 || row.size == 0)
            return false;
    }
    return true;
}

} // namespace gv
