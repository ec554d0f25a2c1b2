// The game files as one in-memory list: normalised resource names, adding and finding files, the
// digests that recognise the two supported releases (the Japanese release and the English
// translation v1.0), and the checks built on them. Names are unique within a list; the list owns
// all file data.
//
// The release facts in force (`gv::release_facts`) may lack a digest. A check that needs an
// unknown digest falls back to what the files themselves show: a complete set (the table's 428
// names, every known size matching) whose "GAME.EXE" carries the language's mark is taken as
// that language, with a note on standard output that the release could not be confirmed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "import/language_runtime.h"
#include "import/release_table_hook.h"

namespace gv {

struct Asset {
    char name[128] = {};        // normalised resource name, NUL-terminated
    std::vector<uint8_t> data;  // the file's contents
};

// 0 the Japanese release, 1 the English translation v1.0, 2 a complete set that is neither,
// 3 files whose digests cannot be computed.
using DiscMatch = uint32_t;
inline constexpr DiscMatch disc_match_japanese = 0;
inline constexpr DiscMatch disc_match_english = 1;
inline constexpr DiscMatch disc_match_other = 2;
inline constexpr DiscMatch disc_match_unknown = 3;

// Most file data a list's digests (and one disc) may hold.
inline constexpr uint64_t assets_max_total_bytes = 134'217'728;

// Normalises `name` into `out` (NUL-terminated): drops a "CDROM:" prefix and leading slashes,
// stops at ';', turns '\' into '/' and a-z into A-Z. False when refused or too long.
bool asset_path(std::span<char> out, std::string_view name);

// Adds `data` under the normalised name; false (list unchanged) when the name is refused, already
// present, or memory runs out.
bool assets_append(std::vector<Asset>& list, std::string_view name, std::vector<uint8_t>&& data);

// The asset of the normalised name, or null.
Asset* assets_find(std::vector<Asset>& list, std::string_view name);
const Asset* assets_find(const std::vector<Asset>& list, std::string_view name);

// Sorts the list by name and computes the files digest and the digest without "GAME.EXE". False
// (nothing sorted) unless the list holds exactly 428 files of at most 128 MiB in all.
bool assets_digests(std::vector<Asset>& list, char (&files)[65], char (&without_game_exe)[65]);

// Against the release facts in force. `assets_classify` prints a note for a set that is neither.
DiscMatch assets_classify(std::vector<Asset>& list);
bool assets_match_language(std::vector<Asset>& list, Language language);
// Null when the list is the release of `language` (or, with its digest unknown, a complete set
// of that language), else a constant error text.
const char* assets_prepare_language(std::vector<Asset>& list, Language language);

// The same checks against given facts. `print_note` chooses whether a set that is neither
// release is reported.
DiscMatch assets_classify(std::vector<Asset>& list, const ReleaseFacts& facts, bool print_note);
bool assets_match_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts);
const char* assets_prepare_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts);

// True (and `confirmed` set) when the list is that language's release; also true, with
// `confirmed` false, when the language's digest is unknown and the list is a complete set whose
// "GAME.EXE" carries that language's mark. Prints nothing.
bool assets_is_language(std::vector<Asset>& list, Language language, const ReleaseFacts& facts, bool& confirmed);

// Exactly the table's 428 names, every size that the facts know matching.
bool assets_complete_set(const std::vector<Asset>& list, const ReleaseFacts& facts);

// English when the start of a "GAME.EXE" (its first 512 KiB or less) carries the English patch's
// program mark, else Japanese. A list without "GAME.EXE" is Japanese.
Language language_of_game_exe(std::span<const uint8_t> head);
Language assets_game_exe_language(const std::vector<Asset>& list);
inline constexpr uint64_t game_exe_detection_bytes = 524'288;

// The facts know every file's start sector and size.
bool release_facts_complete(const ReleaseFacts& facts);

} // namespace gv
