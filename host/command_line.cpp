/*
 * Turns the program's arguments into a CommandLine, falling back to an environment language. It
 * rejects unknown arguments and conflicting source, extraction and demo choices with distinct
 * results that match the three messages.
 */
#include "host/command_line.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace gv {

const char* const command_line_usage =
    "Usage: gorvane [--data DIRECTORY] [--data-ja DIRECTORY] [--data-en DIRECTORY] [--language ja|en] "
    "[--english-patch FILE|download] [--disc IMAGE [--extract-to NEW_DIRECTORY] [--extract-only]] "
    "[--saves DIRECTORY] [--skip-intro] [--demo]\n";

const char* const command_line_combination =
    "Use --data or --disc. To prepare an existing tree, use --data with --extract-to NEW_DIRECTORY.\n";

const char* const command_line_demo_combination =
    "The demo dungeon plays on its own: use --demo with --language, --saves or --skip-intro only.\n";

std::string lower_extension(const std::string& path)
{
    // Treats the bytes as UTF-8 so the extension comes back unchanged; "GAME.CUE" gives ".cue"
    // after lowering.
    std::u8string extension = std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())).extension().u8string();
    std::string lower(extension.begin(), extension.end());
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Matching ignores case, so "game.BIN" counts.
bool is_disc_image(const std::string& path)
{
    std::string extension = lower_extension(path);
    return extension == ".cue" || extension == ".bin" || extension == ".iso";
}

bool is_patch_file(const std::string& path)
{
    std::string extension = lower_extension(path);
    return extension == ".7z" || extension == ".ppf" || extension == ".rar" || extension == ".zip";
}

CommandLineResult command_line_parse(int argc, const char* const* argv, const char* env_language, CommandLine& out)
{
    // Starts from defaults each call, so nothing from an earlier parse remains.
    out = CommandLine();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that takes a value matches only when a further argument follows.
        bool has_value = i + 1 < argc;
        auto is = [&](const char* name) { return std::strcmp(arg, name) == 0; };

        if (is("--data") && has_value) {
            out.data = argv[++i];
        } else if ((is("--data-ja") || is("--data-en") || is("--japanese-data")) && has_value) {
            out.extra_data.push_back(argv[++i]);
        } else if (is("--language") && has_value && language_parse(argv[i + 1], out.language)) {
            out.language_given = true;
            ++i;
        } else if (is("--english-patch") && has_value) {
            out.english_patch = argv[++i];
        } else if (is("--disc") && has_value) {
            out.disc = argv[++i];
        } else if (is("--extract-to") && has_value && argv[i + 1][0] != '\0') {
            // An empty target would stage the tree in the working folder itself.
            out.extract_to = argv[++i];
        } else if (is("--extract-only")) {
            out.extract_only = true;
        } else if (is("--saves") && has_value) {
            out.saves = argv[++i];
        } else if (is("--skip-intro")) {
            out.skip_intro = true;
        } else if (is("--demo")) {
            out.demo = true;
        } else if (!out.dropped && arg[0] != '-' && (is_disc_image(arg) || is_patch_file(arg))) {
            out.dropped = arg;
        } else {
            return CommandLineResult::usage_error;
        }
    }

    // The environment language applies only when no valid --language was given.
    if (!out.language_given && language_parse(env_language, out.language))
        out.language_given = true;

    // --data-ja, --data-en and --japanese-data count as data options here.
    bool data_option = out.data || !out.extra_data.empty();
    if (out.demo && (data_option || out.disc || out.extract_to || out.extract_only || out.english_patch || out.dropped))
        return CommandLineResult::demo_combination_error;
    bool extracting = out.extract_to || out.extract_only;
    // Rejected: a disc with data options, extraction with neither a disc nor --data (extra data
    // directories alone do not count), and --data with --extract-only but no --extract-to.
    if ((out.disc && data_option) || (!out.disc && !out.data && extracting)
        || (out.data && out.extract_only && !out.extract_to))
        return CommandLineResult::combination_error;
    return CommandLineResult::ok;
}

} // namespace gv
