// The program's entry: captures the output, reads the command line, sets up the game files
// (from the command line, on first run from the user's disc image with dialogs, or the kit's
// demo dungeon), starts the host and then alternates for ever between the opening and a game.
// The process ends when the window is closed (status 0) or through gv::host_fail (status 1).
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ext/console.h"
#include "ext/user_dir.h"
#include "game/playback.h"
#include "game/session.h"
#include "host/command_line.h"
#include "host/demo.h"
#include "host/files.h"
#include "host/first_run.h"
#include "host/host.h"
#include "host/save_storage.h"
#include "host/version.h"
#include "import/disc_import.h"
#include "import/language_runtime.h"
#include "import/translation_patch.h"

namespace {

const char* const dialog_title = "Gorvane Enhanced";

struct FileChoice {
    std::mutex lock;
    std::string path;
    std::string error;
    std::atomic<bool> finished{false};
};

void SDLCALL file_chosen(void* userdata, const char* const* files, int)
{
    auto* choice = static_cast<FileChoice*>(userdata);
    {
        std::lock_guard guard(choice->lock);
        if (files && files[0])
            choice->path = files[0];
        else if (!files)
            choice->error = SDL_GetError(); // the dialog failed; an empty list is a cancel
    }
    choice->finished = true;
}

// The platform's open-file dialog with one filter; empty when cancelled or failed, and then
// `error` holds SDL's reason for a failure (empty for a cancel).
std::string choose_file(const char* filter_name, const char* pattern, std::string& error)
{
    error.clear();
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        error = SDL_GetError();
        return {};
    }
    FileChoice choice;
    SDL_DialogFileFilter filter{filter_name, pattern};
    SDL_ShowOpenFileDialog(file_chosen, &choice, nullptr, &filter, 1, nullptr, false);
    while (!choice.finished) {
        SDL_PumpEvents();
        SDL_Delay(20);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::lock_guard guard(choice.lock);
    error = choice.error;
    return choice.path;
}

// A box that cannot be shown (no display) leaves its text in the log instead.
void show_box(SDL_MessageBoxFlags flags, const char* text)
{
    if (!SDL_ShowSimpleMessageBox(flags, dialog_title, text, nullptr))
        std::fprintf(stderr, "%s\n", text);
}

// Where gv.log and the saves are: SDL's preference path for this program.
std::string user_folder_text()
{
    std::string text = gv::path_utf8(gv::ext::user_dir());
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string details_in_log() { return "Details are in gv.log in " + user_folder_text() + "."; }

// How to go on when no dialog can help.
const char* const how_to_go_on =
    "Start Gorvane with --disc IMAGE to copy the game files from your disc image, or with --demo to play "
    "the demo dungeon.";

// The file chooser could not open: says why, on standard error (so in gv.log) and in a box.
void report_chooser_failure(const std::string& error)
{
    std::string text = "The file chooser could not be opened: " + error + "\n\n" + how_to_go_on;
    std::fprintf(stderr, "%s\n", text.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, dialog_title, text.c_str(), nullptr);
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
            std::string error;
            source = choose_file("English patch", "rar;ppf;zip;7z", error);
            if (!error.empty())
                report_chooser_failure(error);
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

enum class FirstRun { play, demo, quit };

// The first-run box's buttons.
enum FirstRunButton { button_choose_disc = 0, button_demo = 1, button_quit = 2 };

// GV_TEST_FIRST_RUN presses a button of the first-run box without showing it: "disc", "demo" or
// "quit". Read once.
int first_run_test_button()
{
    static const int button = [] {
        const char* value = std::getenv("GV_TEST_FIRST_RUN");
        if (!value)
            return -1;
        std::string text = value;
        return text == "disc" ? int(button_choose_disc) : text == "demo" ? int(button_demo)
                                                     : text == "quit" ? int(button_quit)
                                                                      : -1;
    }();
    return button;
}

// Asks for the disc image, or offers the demo. The chosen image, or nothing with `result` set
// to the demo or to the end of start-up.
std::optional<std::string> ask_for_disc(FirstRun& result)
{
    static const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, button_choose_disc, "Choose disc image..."},
        {0, button_demo, "Play the demo dungeon"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, button_quit, "Quit"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = dialog_title;
    box.message =
        "Choose your Gorvane (Japan) disc image: the original, or with the English patch applied "
        "(.cue, .bin or .iso).\n\nThe game files are copied out of it once, into the \"data\" folder "
        "beside the game. The image itself is not changed.\n\n"
        "Without a disc, play the demo dungeon: a small made-up dungeon that shows how the game plays.";
    box.numbuttons = 3;
    box.buttons = buttons;
    int id = first_run_test_button();
    if (id < 0 && !SDL_ShowMessageBox(&box, &id)) {
        std::fprintf(stderr, "Cannot show the first-run dialog: %s\n%s\n", SDL_GetError(), how_to_go_on);
        result = FirstRun::quit;
        return std::nullopt;
    }
    if (id == button_demo) {
        result = FirstRun::demo;
        return std::nullopt;
    }
    if (id != button_choose_disc) {
        result = FirstRun::quit;
        return std::nullopt;
    }
    std::string error;
    std::string chosen = choose_file("Disc images", "cue;bin;iso", error);
    if (!error.empty())
        report_chooser_failure(error);
    if (chosen.empty()) {
        result = FirstRun::quit;
        return std::nullopt;
    }
    return chosen;
}

// First run: sets up the "data" folder beside the program, importing a disc if there is no
// game to play yet, or chooses the demo.
FirstRun first_run(const std::filesystem::path& base, const std::filesystem::path& data,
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
            show_box(SDL_MESSAGEBOX_ERROR, ("That patch could not be applied. " + details_in_log()).c_str());
    } else if (dropped) {
        disc = dropped;
    }

    if (!available && !disc) {
        if (auto found = gv::first_run_find_disc(base))
            disc = gv::path_utf8(*found);
    }
    if (!available && !disc) {
        FirstRun result = FirstRun::play;
        disc = ask_for_disc(result);
        if (!disc)
            return result;
    }
    if (!disc)
        return FirstRun::play;

    std::printf("Copying game files from %s\n", disc->c_str());
    gv::Language disc_language = gv::language_japanese;
    std::string message;
    if (!gv::languages_add_disc(*disc, disc_language, message)) {
        std::puts(message.c_str());
        if (available) {
            show_box(SDL_MESSAGEBOX_ERROR, message.c_str());
            return FirstRun::play;
        }
        std::string text = "That disc image could not be read as Gorvane (Japan, GRVN-00511).\n\nUse the Japanese "
                           "disc, original or with the English patch applied, as a .cue/.bin pair or an .iso. " +
                           details_in_log();
        show_box(SDL_MESSAGEBOX_ERROR, text.c_str());
        return FirstRun::quit;
    }
    if (disc_language != gv::language_english && !gv::language_available(gv::language_english))
        offer_english();
    return FirstRun::play;
}

// The demo dungeon: its trees in the user folder, written by the kit on first use, and its own
// saves folder (unless --saves names one). False when the trees cannot be written.
bool demo_set_up(std::optional<std::string>& saves)
{
    std::filesystem::path folder = gv::ext::user_dir() / "demo";
    if (!gv::demo_prepare(folder))
        return false;
    gv::languages_configure(gv::path_utf8(folder));
    if (!saves) {
        saves = gv::path_utf8(gv::demo_saves_folder(folder));
        std::printf("The demo's saves are kept in %s\n", saves->c_str());
    }
    gv::program_plays_demo = true;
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
    case gv::CommandLineResult::demo_combination_error:
        std::fputs(gv::command_line_demo_combination, stderr);
        return 1;
    case gv::CommandLineResult::ok:
        break;
    }

    // Without a language named, a disc or a tree named on the command line plays in its own
    // language rather than in the default one of the folders beside the program.
    gv::Language language = options.language;
    bool language_given = options.language_given;
    bool tree_named = false;

    std::optional<std::string> working = options.data;
    if (options.disc) {
        std::string target = options.extract_to.value_or("data");
        bool extracted = language_given ? gv::disc_extract(*options.disc, target, language)
                                        : gv::disc_extract_own_language(*options.disc, target, language);
        if (!extracted)
            return 1;
        if (options.extract_only)
            return 0;
        working = target;
    } else if (options.extract_to && working) {
        // An existing tree is verified into a new folder. After --disc the extraction has
        // already written the verified tree there, so it is not prepared onto itself.
        gv::Language prepared = language_given ? language : gv::language_of_folder(*working);
        if (!gv::disc_prepare_directory(*working, *options.extract_to, prepared))
            return 1;
        if (options.extract_only)
            return 0;
        working = options.extract_to;
    }
    if (working) {
        gv::Language own = gv::languages_add_folder(*working);
        if (!language_given) {
            language = own;
            tree_named = true;
        }
    }
    for (const std::string& folder : options.extra_data)
        gv::languages_add_folder(folder);

    std::filesystem::path base = ".";
    if (const char* base_path = SDL_GetBasePath())
        base = gv::utf8_path(base_path);
    std::filesystem::path data = base / "data";
    std::optional<std::string> saves = options.saves;
    bool demo = options.demo;
    bool explicit_mode = options.disc || options.data || !options.extra_data.empty();
    if (explicit_mode) {
        gv::languages_configure(gv::path_utf8(data));
    } else if (!demo) {
        FirstRun result = first_run(base, data, options.dropped);
        if (result == FirstRun::quit)
            return 1;
        demo = result == FirstRun::demo;
    }
    if (demo && !demo_set_up(saves))
        return 1;

    if (options.english_patch && !gv::language_available(gv::language_english) && !add_english(*options.english_patch))
        return 1;

    std::string folder = gv::languages_start(language_given || tree_named ? language : gv::language_english);
    if (folder.empty()) {
        std::fputs("No game files are set up.\n", stderr);
        return 1;
    }
    if (!gv::data_files_set_root(folder.c_str()) || !gv::host_start())
        return 1;

    if (!language_given && !tree_named) {
        gv::Language preference = gv::language_preference;
        if (preference != gv::game_language() && gv::language_available(preference)) {
            gv::language_request(preference);
            gv::language_apply_pending();
        }
    }
    std::printf("Starting Gorvane (%s).\n", gv::language_name(gv::game_language()));

    if (!gv::save_storage_start(saves ? saves->c_str() : nullptr))
        gv::host_fail("Cannot initialize save storage. Check browser storage permissions or the selected save "
                      "directory.");

    if (!options.skip_intro)
        cutscene_play(0);
    for (;;) {
        int32_t result = game_play();
        cutscene_play(result == 2 ? 1 : 0);
    }
}
