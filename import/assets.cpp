// Resource names, the asset list, the release digests and the checks built on them.
#include "import/assets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "import/sha256.h"

namespace gv {
namespace {

// Used by language_of_game_exe, which compares the little-endian 32-bit word at this offset in
// GAME.EXE against english_mark.
constexpr size_t english_mark_offset = 93'180;
constexpr uint32_t english_mark = 0x34020000;
constexpr char game_exe[] = "GAME.EXE";

// Uppercases the ASCII lowercase letters of a and compares them with b, which must already be
// uppercase. Both must end at the same point, so "cdrom" matches "CDROM" but "cdro" does not.
// Reading b stops at its terminator, so a shorter b is never read past.
bool upper_equal(std::string_view a, const char* b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (b[i] == '\0' || c != b[i])
            return false;
    }
    return b[a.size()] == '\0';
}

// Plain strcmp byte order, so digests do not depend on the order in which files were added.
bool name_less(const Asset& a, const Asset& b) { return std::strcmp(a.name, b.name) < 0; }

// One digest over the list in its current order: for each file an 8-byte head (name length,
// data size, both 32-bit little-endian), the name and the data.
void digest_pass(const std::vector<Asset>& list, bool with_game_exe, char (&digest)[65])
{
    Sha256 state;
    sha256_init(state);
    for (const Asset& asset : list) {
        if (!with_game_exe && std::strcmp(asset.name, game_exe) == 0)
            continue;
        uint32_t name_length = uint32_t(std::strlen(asset.name));
        uint32_t size = uint32_t(asset.data.size());
        uint8_t head[8];
        // Both fields are little-endian; a name of length 5 gives the bytes 05 00 00 00.
        for (int i = 0; i < 4; ++i) {
            head[i] = uint8_t(name_length >> (8 * i));
            head[4 + i] = uint8_t(size >> (8 * i));
        }
        sha256_update(state, head);
        sha256_update(state, std::span(reinterpret_cast<const uint8_t*>(asset.name), name_length));
        sha256_update(state, asset.data);
    }
    sha256_finish(state, digest);
}

// Sorts the list when its digests can be computed (428 files, at most 128 MiB).
bool digests_possible(std::vector<Asset>& list)
{
    // A list that passes is sorted in place, which also changes the caller's order. The size sum
    // stops as soon as it exceeds the limit.
    if (list.size() != grvn00511_file_count)
        return false;
    uint64_t total = 0;
    for (const Asset& asset : list) {
        total += asset.data.size();
        if (total > assets_max_total_bytes)
            return false;
    }
    std::sort(list.begin(), list.end(), name_less);
    return true;
}

// What the digests say about a list; the digest without "GAME.EXE" is computed only when the
// files digest matched neither release and the facts know the English one to compare with.
struct Verdict {
    bool possible = false;
    bool japanese = false;
    bool english = false;
    char files[65] = {};
};

Verdict verdict_of(std::vector<Asset>& list, const ReleaseFacts& facts)
{
    Verdict v;
    if (!digests_possible(list))
        return v;
    v.possible = true;
    digest_pass(list, true, v.files);
    v.japanese = sha256_equal(v.files, facts.japanese_digest);
    v.english = sha256_equal(v.files, facts.english_digest);
    // The second pass runs only when neither whole-list digest matched and the facts hold a digest
    // that leaves out GAME.EXE.
    if (!v.japanese && !v.english && sha256_is_digest(facts.english_without_game_exe_digest)) {
        char without[65];
        digest_pass(list, false, without);
        v.english = sha256_equal(without, facts.english_without_game_exe_digest);
    }
    return v;
}

bool digest_known(Language language, const ReleaseFacts& facts)
{
    if (language == language_japanese)
        return sha256_is_digest(facts.japanese_digest);
    // English counts as known if either of its two digests is known.
    return sha256_is_digest(facts.english_digest) || sha256_is_digest(facts.english_without_game_exe_digest);
}

// confirmed becomes true only through a digest match. If the language's digest is known but did
// not match, the result is false. If it is unknown, the answer is yes only when the list is the
// complete release set and GAME.EXE carries that language's mark.
bool is_language(std::vector<Asset>& list, const Verdict& v, Language language, const ReleaseFacts& facts,
                 bool& confirmed)
{
    confirmed = false;
    if (!v.possible)
        return false;
    if (language == language_japanese ? v.japanese : v.english) {
        confirmed = true;
        return true;
    }
    return !digest_known(language, facts) && assets_complete_set(list, facts) &&
           assets_game_exe_language(list) == language;
}

void print_unconfirmed(Language language, const char* files_digest)
{
    std::printf("The %s release could not be confirmed: this build does not know its digest. Using the files "
                "as they are.\nFiles digest: %s\n",
                language_name(language), files_digest);
}

} // namespace

// Example: "cdrom:\DATA\file.bin;1" loses "cdrom:" and the leading backslash, turns backslashes
// into '/', uppercases letters and stops at ';', giving "DATA/FILE.BIN".
bool asset_path(std::span<char> out, std::string_view name)
{
    if (out.empty())
        return false;
    if (name.size() >= 6 && upper_equal(name.substr(0, 5), "CDROM") && name[5] == ':')
        name.remove_prefix(6);
    while (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        name.remove_prefix(1);
    size_t length = 0;
    for (char c : name) {
        if (c == ';')
            break;
        unsigned char u = static_cast<unsigned char>(c);
        // A colon anywhere past the prefix, a control character or a non-ASCII byte rejects the
        // name.
        if (c == ':' || u < 0x20 || u > 0x7E)
            return false;
        // One byte is kept back for the terminator, so a 128-byte buffer holds at most 127
        // characters.
        if (length + 1 >= out.size())
            return false;
        if (c == '\\')
            c = '/';
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        out[length++] = c;
    }
    if (length == 0)
        return false;
    out[length] = '\0';
    std::string_view result(out.data(), length);
    size_t start = 0;
    for (;;) {
        size_t slash = result.find('/', start);
        std::string_view component = result.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // Empty components, as in "A//B" or a trailing slash, are rejected, and so are "." and
        // "..".
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// Duplicates are found after normalising, so "a.bin" and "A.BIN" collide. The data is moved only
// once the element is in the list, so on every false return the caller's vector is untouched.
bool assets_append(std::vector<Asset>& list, std::string_view name, std::vector<uint8_t>&& data)
{
    Asset asset;
    if (!asset_path(asset.name, name))
        return false;
    for (const Asset& existing : list)
        if (std::strcmp(existing.name, asset.name) == 0)
            return false;
    try {
        list.push_back(std::move(asset));
    } catch (const std::bad_alloc&) {
        return false;
    }
    list.back().data = std::move(data);
    return true;
}

// A name that fails to normalise into the 128-byte buffer finds nothing. The search is linear.
const Asset* assets_find(const std::vector<Asset>& list, std::string_view name)
{
    char normalised[128];
    if (!asset_path(normalised, name))
        return nullptr;
    for (const Asset& asset : list)
        if (std::strcmp(asset.name, normalised) == 0)
            return &asset;
    return nullptr;
}

Asset* assets_find(std::vector<Asset>& list, std::string_view name)
{
    return const_cast<Asset*>(assets_find(static_cast<const std::vector<Asset>&>(list), name));
}

// On failure both outputs are empty strings. On success the list is left sorted.
bool assets_digests(std::vector<Asset>& list, char (&files)[65], char (&without_game_exe)[65])
{
    files[0] = without_game_exe[0] = '\0';
    if (!digests_possible(list))
        return false;
    digest_pass(list, true, files);
    digest_pass(list, false, without_game_exe);
    return true;
}

DiscMatch assets_classify(std::vector<Asset>& list, const ReleaseFacts& facts, bool print_note)
{
    Verdict v = verdict_of(list, facts);
    if (!v.possible)
        return disc_match_unknown;
    // If both digests matched, the Japanese result wins.
    if (v.japanese)
        return disc_match_japanese;
    if (v.english)
        return disc_match_english;
    if (print_note) {
        if (digest_known(language_japanese, facts) && digest_known(language_english, facts))
            std::printf("Disc files differ from the Japanese release and the English translation v1.0; using them "
                        "as they are.\nFiles digest: %s\n",
                        v.files);
        else
            std::printf("The release could not be confirmed: this build does not know the release digests. Using "
                        "the disc's files as they are.\nFiles digest: %s\n",
                        v.files);
    }
    return disc_match_other;
}

bool assets_match_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts)
{
    Verdict v = verdict_of(list, facts);
    return language == language_japanese ? v.japanese : v.english;
}

bool assets_is_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts, bool& confirmed)
{
    Verdict v = verdict_of(list, facts);
    return is_language(list, v, language, facts, confirmed);
}

// Returns null when the list can be used, after printing a note if the match rests only on the
// fallback. Otherwise it returns a message, and a Japanese set offered for an English request gets
// a message of its own.
const char* assets_prepare_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts)
{
    Verdict v = verdict_of(list, facts);
    bool confirmed = false;
    if (is_language(list, v, language, facts, confirmed)) {
        if (!confirmed)
            print_unconfirmed(language, v.files);
        return nullptr;
    }
    if (language == language_english && is_language(list, v, language_japanese, facts, confirmed))
        return "English translation data is not included in this build. Japanese remains available.";
    return "Resources do not match the supported Japanese GRVN-00511 disc or selected language.";
}

// These overloads use release_facts(), and classification always prints its note.
DiscMatch assets_classify(std::vector<Asset>& list) { return assets_classify(list, release_facts(), true); }

bool assets_match_language(std::vector<Asset>& list, Language language)
{
    return assets_match_language(list, language, release_facts());
}

const char* assets_prepare_language(std::vector<Asset>& list, Language language)
{
    return assets_prepare_language(list, language, release_facts());
}

// The count must match and no layout row may be seen twice, so every row is covered exactly once.
// A size of 0 in the facts leaves that file's size unchecked.
bool assets_complete_set(const std::vector<Asset>& list, const ReleaseFacts& facts)
{
    if (list.size() != grvn00511_file_count)
        return false;
    std::vector<bool> seen(grvn00511_file_count, false);
    for (const Asset& asset : list) {
        size_t index = release_layout_index(asset.name);
        if (index == grvn00511_file_count || seen[index])
            return false;
        seen[index] = true;
        uint32_t size = facts.files[index].size;
        if (size != 0 && asset.data.size() != size)
            return false;
    }
    return true;
}

Language language_of_game_exe(std::span<const uint8_t> head)
{
    // Only the first game_exe_detection_bytes are examined. A head too short to reach the mark
    // counts as Japanese.
    if (head.size() > game_exe_detection_bytes)
        head = head.first(game_exe_detection_bytes);
    if (head.size() < english_mark_offset + 4)
        return language_japanese;
    const uint8_t* p = head.data() + english_mark_offset;
    uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return word == english_mark ? language_english : language_japanese;
}

Language assets_game_exe_language(const std::vector<Asset>& list)
{
    const Asset* exe = assets_find(list, game_exe);
    // A list without GAME.EXE counts as Japanese.
    return exe ? language_of_game_exe(exe->data) : language_japanese;
}

// Complete only when every row has a non-zero start sector and size.
bool release_facts_complete(const ReleaseFacts& facts)
{
    for (const ReleaseLayoutRow& row : facts.files)
        if (row.start_sector == 0 || row.size == 0)
            return false;
    return true;
}

} // namespace gv
