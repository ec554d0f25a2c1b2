// The command line: options read left to right into plain values, then the checks of which
// options may go together. Pure functions of the arguments and the GV_LANGUAGE value, so the
// start-up's decisions can be tested without starting anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/language_runtime.h"

namespace gv {

struct CommandLine {
    std::optional<std::string> data;
    std::vector<std::string> extra_data; // --data-ja, --data-en, --japanese-data, in order
    Language language = language_english;
    bool language_given = false;
    std::optional<std::string> english_patch; // a file or "download"
    std::optional<std::string> disc;
    std::optional<std::string> extract_to;
    bool extract_only = false;
    std::optional<std::string> saves;
    bool skip_intro = false;
    std::optional<std::string> dropped; // a disc image or patch file named without an option
    bool demo = false;                  // play the built-in demo dungeon
};

enum class CommandLineResult { ok, usage_error, combination_error, demo_combination_error };

extern const char* const command_line_usage;
extern const char* const command_line_combination;
// --demo goes only with --language, --saves and --skip-intro.
extern const char* const command_line_demo_combination;

// Reads argv[1..]; `env_language` is the value of GV_LANGUAGE or null.
CommandLineResult command_line_parse(int argc, const char* const* argv, const char* env_language, CommandLine& out);

// The extension with its dot, lower-cased byte by byte.
std::string lower_extension(const std::string& path);
// .cue, .bin or .iso.
bool is_disc_image(const std::string& path);
// .7z, .ppf, .rar or .zip.
bool is_patch_file(const std::string& path);

} // namespace gv
