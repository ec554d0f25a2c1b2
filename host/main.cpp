// The program's entry: captures the output, reads the command line, sets up the game files
// (from the command line, or on first run from the user's disc image with dialogs), starts the
// host and then alternates for ever between the opening and a game. The process ends when the
// window is closed (status 0) or through gv::host_fail (status 1).
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ext/console.h"
#include "game/playback.h"
#include "game/session.h"
#include "host/command_line.h"
#include "host/files.h"
#include "host/first_run.h"
#include "host/host.h"
#include "host/save_storage.h"
#include "import/disc_import.h"
#include "import/language_runtime.h"
#include "import/translation_patch.h"

namespace {

const char* const dialog_title = "Gorvane Enhanced";

struct FileChoice {
    std::mutex lock;
    std::string path;
    std::atomic<bool> finished{false};
};

void SDLCALL file_chosen(void* userdata, const char* const* files, int)
{
    auto* choice = static_cast<FileChoice*>(userdata);
    {
        std::lock_guard guard(choice->lock);
        if (files && files[0])
            choice->path = files[0];
    }
    choice->finished = true;
}

// The platform's open-file dialog with one filter; empty when cancelled or failed.
std::string choose_file(const char* filter_name, const char* pattern)
{
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO))
        return {};
    FileChoice choice;
    SDL_DialogFileFilter filter{filter_name, pattern};
    SDL_ShowOpenFileDialog(file_chosen, &choice, nullptr, &filter, 1, nullptr, false);
    while (!choice.finished) {
        SDL_PumpEvents();
        SDL_Delay(20);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::lock_guard guard(choice.lock);
    return choice.path;
}

void show_box(SDL_MessageBoxFlags flags, const char* text)
{
    SDL_ShowSimpleMessageBox(flags, dialog_title, text, nullptr);
}

// Builds the English folder from the translator's patch: a file, or "download".
bool add_english(const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string message;
    bool ok;
    if (source == "download") {
        std::printf("Downloading the English patch from %s\n", gv::translation_download_address);
        ok = gv::translation_download(bytes, message);
    } else {
        ok = gv::translation_read_patch(source, bytes, message);
    }
    if (ok)
        ok = gv::languages_make_english(bytes, message);
    std::puts(message.c_str());
    return ok;
}

// Offers to add English to a freshly imported Japanese disc until the player settles it.
void offer_english()
{
    static const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Download"},
        {0, 1, "Choose file..."},
        {0, 2, "Play in Japanese"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = dialog_title;
    box.message =
        "This is the unpatched Japanese disc.\n\n"
        "Gorvane can add the English fan translation (v1.0) to it and keep Japanese as well. "
        "The translator's patch can be downloaded from a public web archive (about 6 MB), "
        "or you can choose the patch file (.rar or .ppf).\n\n"
        "You can also do this later in F1 > Settings > Language.";
    box.numbuttons = 3;
    box.buttons = buttons;
    for (;;) {
        int id = -1;
        if (!SDL_ShowMessageBox(&box, &id))
            id = -1;
        std::string source;
        if (id == 0) {
            source = "download";
        } else if (id == 1) {
            source = choose_file("English patch", "rar;ppf;zip;7z");
            if (source.empty())
                continue;
        } else {
            return;
        }
        std::vector<uint8_t> bytes;
        std::string message;
        bool ok = source == "download" ? gv::translation_download(bytes, message)
                                       : gv::translation_read_patch(source, bytes, message);
        if (ok)
            ok = gv::languages_make_english(bytes, message);
        if (ok)
            return;
        show_box(SDL_MESSAGEBOX_ERROR, message.c_str());
    }
}

// First run: sets up the "data" folder beside the program, importing a disc if there is no
// game to play yet. False ends start-up with status 1.
bool first_run(const std::filesystem::path& base, const std::filesystem::path& data,
               const std::optional<std::string>& dropped)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(data / "GAME.EXE", error)) {
        gv::Language older = gv::language_of_folder(gv::path_utf8(data));
        gv::first_run_move_older_layout(data, gv::language_code(older));
    }
    gv::languages_configure(gv::path_utf8(data));
    gv::first_run_remove_work_folders(data);
    bool available = gv::language_available(gv::language_japanese) || gv::language_available(gv::language_english);

    std::optional<std::string> disc;
    if (dropped && gv::is_patch_file(*dropped)) {
        if (!add_english(*dropped))
            show_box(SDL_MESSAGEBOX_ERROR,
                     "That patch could not be applied. Details are in gv.log in %APPDATA%\\Gorvane\\GRVN00511.");
    } else if (dropped) {
        disc = dropped;
    }

    if (!available && !disc) {
        if (auto found = gv::first_run_find_disc(base))
            disc = gv::path_utf8(*found);
    }
    if (!available && !disc) {
        show_box(SDL_MESSAGEBOX_INFORMATION,
                 "Choose your Gorvane (Japan) disc image: the original, or with the English patch applied "
                 "(.cue, .bin or .iso).\n\nThe game files are copied out of it once, into the \"data\" folder "
                 "beside the game. The image itself is not changed.");
        std::string chosen = choose_file("Disc images", "cue;bin;iso");
        if (chosen.empty())
            return false;
        disc = chosen;
    }
    if (!disc)
        return true;

    std::printf("Copying game files from %s\n", disc->c_str());
    gv::Language disc_language = gv::language_japanese;
    std::string message;
    if (!gv::languages_add_disc(*disc, disc_language, message)) {
        std::puts(message.c_str());
        if (available) {
            show_box(SDL_MESSAGEBOX_ERROR, message.c_str());
            return true;
        }
        show_box(SDL_MESSAGEBOX_ERROR,
                 "That disc image could not be read as Gorvane (Japan, GRVN-00511).\n\nUse the Japanese disc, "
                 "original or with the English patch applied, as a .cue/.bin pair or an .iso. Details are in "
                 "gv.log in %APPDATA%\\Gorvane\\GRVN00511.");
        return false;
    }
    if (disc_language != gv::language_english && !gv::language_available(gv::language_english))
        offer_english();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    gv::ext::console_start();

    gv::CommandLine options;
    switch (gv::command_line_parse(argc, argv, std::getenv("GV_LANGUAGE"), options)) {
    case gv::CommandLineResult::usage_error:
        std::fputs(gv::command_line_usage, stderr);
        return 1;
    case gv::CommandLineResult::combination_error:
        std::fputs(gv::command_line_combination, stderr);
        return 1;
    case gv::CommandLineResult::ok:
        break;
    }

    std::optional<std::string> working = options.data;
    if (options.disc) {
        std::string target = options.extract_to.value_or("data");
        if (!gv::disc_extract(*options.disc, target, options.language))
            return 1;
        if (options.extract_only)
            return 0;
        working = target;
    } else if (options.extract_to && working) {
        // An existing tree is verified into a new folder. After --disc the extraction has
        // already written the verified tree there, so it is not prepared onto itself.
        if (!gv::disc_prepare_directory(*working, *options.extract_to, options.language))
            return 1;
        if (options.extract_only)
            return 0;
        working = options.extract_to;
    }
    if (working)
        gv::languages_add_folder(*working);
    for (const std::string& folder : options.extra_data)
        gv::languages_add_folder(folder);

    std::filesystem::path base = ".";
    if (const char* base_path = SDL_GetBasePath())
        base = gv::utf8_path(base_path);
    std::filesystem::path data = base / "data";
    bool explicit_mode = options.disc || options.data || !options.extra_data.empty();
    if (explicit_mode)
        gv::languages_configure(gv::path_utf8(data));
    else if (!first_run(base, data, options.dropped))
        return 1;

    if (options.english_patch && !gv::language_available(gv::language_english) && !add_english(*options.english_patch))
        return 1;

    std::string folder = gv::languages_start(options.language_given ? options.language : gv::language_english);
    if (folder.empty()) {
        std::fputs("No game files are set up.\n", stderr);
        return 1;
    }
    if (!gv::data_files_set_root(folder.c_str()) || !gv::host_start())
        return 1;

    if (!options.language_given) {
        gv::Language preference = gv::language_preference;
        if (preference != gv::game_language() && gv::language_available(preference)) {
            gv::language_request(preference);
            gv::language_apply_pending();
        }
    }
    std::printf("Starting Gorvane (%s).\n", gv::language_name(gv::game_language()));

    if (!gv::save_storage_start(options.saves ? options.saves->c_str() : nullptr))
        gv::host_fail("Cannot initialize save storage. Check browser storage permissions or the selected save "
                      "directory.");

    if (!options.skip_intro)
        cutscene_play(0);
    for (;;) {
        int32_t result = game_play();
        cutscene_play(result == 2 ? 1 : 0);
    }
}
