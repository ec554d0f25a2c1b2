// The release facts in force and the reader of the "GV_TEST_RELEASE_TABLE" hook's file.
#include "import/release_table_hook.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace gv {
namespace {

constexpr uint64_t max_file_size = 16'777'216;
constexpr uint64_t max_hook_bytes = 1 << 20;

bool is_digest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Splits off the text before the first blank; `rest` is what follows that blank.
std::string_view take_field(std::string_view& rest)
{
    size_t blank = rest.find(' ');
    std::string_view field = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return field;
}

} // namespace

bool release_facts_parse_decimal(std::string_view text, uint64_t limit, uint64_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > limit)
        return false;
    value = v;
    return true;
}

ReleaseFacts release_facts_builtin()
{
    ReleaseFacts facts;
    facts.files = grvn00511_layout;
    return facts;
}

bool release_facts_parse(std::string_view text, ReleaseFacts& out, std::string& error)
{
    ReleaseFacts facts = release_facts_builtin();
    std::vector<bool> seen(grvn00511_file_count, false);
    size_t files_seen = 0;
    bool header = false;
    std::string* digests[3] = {&facts.japanese_digest, &facts.english_digest,
                               &facts.english_without_game_exe_digest};
    const char* kinds[3] = {"japanese", "english", "english-without-game-exe"};

    size_t line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto fail = [&](const char* reason) {
            error = "line " + std::to_string(line_number) + ": " + reason;
            return false;
        };
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return fail("control or non-ASCII character");
        if (line.empty() || line.front() == '#')
            continue;
        if (!header) {
            if (line != "gv-release-table 1")
                return fail("expected \"gv-release-table 1\"");
            header = true;
            continue;
        }
        std::string_view rest = line;
        std::string_view keyword = take_field(rest);
        if (keyword == "digest") {
            std::string_view kind = take_field(rest);
            int index = -1;
            for (int i = 0; i < 3; ++i)
                if (kind == kinds[i])
                    index = i;
            if (index < 0)
                return fail("unknown digest kind");
            if (!digests[index]->empty())
                return fail("digest given twice");
            if (!is_digest(rest))
                return fail("digest is not 64 lower-case hexadecimal digits");
            digests[index]->assign(rest);
        } else if (keyword == "file") {
            uint64_t sector = 0;
            uint64_t size = 0;
            if (!release_facts_parse_decimal(take_field(rest), 0xFFFF'FFFFu, sector))
                return fail("invalid start sector");
            if (!release_facts_parse_decimal(take_field(rest), max_file_size, size) || size == 0)
                return fail("invalid size (1 to 16777216 bytes)");
            size_t index = release_layout_index(rest);
            if (index == grvn00511_file_count)
                return fail("name is not a file of the release");
            if (seen[index])
                return fail("file given twice");
            seen[index] = true;
            ++files_seen;
            facts.files[index].start_sector = uint32_t(sector);
            facts.files[index].size = uint32_t(size);
        } else {
            return fail("unknown line");
        }
    }
    if (!header) {
        error = "empty table";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        if (digests[i]->empty()) {
            error = std::string("missing digest ") + kinds[i];
            return false;
        }
    if (files_seen != grvn00511_file_count) {
        for (size_t i = 0; i < grvn00511_file_count; ++i)
            if (!seen[i]) {
                error = std::string("missing file ") + grvn00511_layout[i].name;
                return false;
            }
    }
    out = std::move(facts);
    return true;
}

bool release_facts_load(const std::string& path, ReleaseFacts& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > max_hook_bytes) {
            error = path + " is larger than 1 MiB";
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (!release_facts_parse(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

const ReleaseFacts& release_facts()
{
    static const ReleaseFacts facts = [] {
        ReleaseFacts result = release_facts_builtin();
        const char* path = std::getenv("GV_TEST_RELEASE_TABLE");
        if (path == nullptr || *path == '\0')
            return result;
        std::string error;
        if (!release_facts_load(path, result, error)) {
            std::fprintf(stderr, "GV_TEST_RELEASE_TABLE: %s\n", error.c_str());
            result = release_facts_builtin();
        }
        return result;
    }();
    return facts;
}

} // namespace gv
