// Language folders, detection, adding trees (from a disc image or by patching), the background
// tasks and switching.
#include "import/language_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/files.h"
#include "host/first_run.h"
#include "host/host.h"
#include "import/assets.h"
#include "import/disc_import.h"
#include "import/ppf_apply.h"
#include "import/resource_tree.h"
#include "import/translation_patch.h"

namespace gv {

// Read and written without the lock, which holds only because changes happen on the main thread.
Language selected_language = language_english;
Language language_preference = language_english;

namespace {

namespace fs = std::filesystem;

// Guards every variable below, since background task threads read and write them.
std::mutex lock;
std::string library;
// Indexed by Language: each language's tree folder, empty when it is not set up.
std::string folders[2];
// The scratch folder once made, empty until then and again after language_resources_stop.
std::string temporary_root;
// The language asked for, which language_apply_pending makes the selected one.
Language requested = language_english;
uint8_t task_state = language_task_idle;
std::string task_message;

// Only 0 and 1 index `folders`, so public entry points check with this before indexing.
bool is_language(Language language) { return language == language_japanese || language == language_english; }

// A folder counts as a tree only when GAME.EXE is a regular file in it.
bool has_game_exe(const fs::path& folder)
{
    std::error_code error;
    return fs::is_regular_file(folder / "GAME.EXE", error);
}

// FNV-1a, 64-bit: a stable name for this installation's scratch folder.
uint64_t path_hash(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The scratch folder for an English tree built without a library, emptied on first use. Called
// under the lock; empty when it cannot be made.
std::string scratch_root_locked()
{
    // Made once per run and reused until language_resources_stop clears it.
    if (!temporary_root.empty())
        return temporary_root;
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error)
        return {};
    fs::path cwd = fs::current_path(error);
    fs::path root = temp / ("gorvane-language" + std::to_string(path_hash(path_utf8(cwd))));
    // Anything left at that path from an earlier run is removed before use. A failed creation
    // gives an empty result.
    fs::remove_all(root, error);
    if (!fs::create_directories(root, error) || error)
        return {};
    temporary_root = path_utf8(root);
    return temporary_root;
}

// Where a new tree of `language` goes: library/code, or without a library the scratch folder
// for English and nothing for Japanese. Called under the lock.
std::string target_locked(Language language)
{
    // With a library, every language goes to library/ja or library/en.
    if (!library.empty())
        return path_utf8(utf8_path(library) / language_code(language));
    if (language != language_english)
        return {};
    std::string root = scratch_root_locked();
    return root.empty() ? root : path_utf8(utf8_path(root) / language_code(language));
}

void set_task_message(const char* text)
{
    // Takes the lock itself, so it must not be called while the lock is held.
    std::lock_guard guard(lock);
    task_message = text;
}

// Starts `job` on a detached thread unless a task runs; its result sets the task's end state.
void run_task(std::function<bool(std::string&)> job)
{
    {
        std::lock_guard guard(lock);
        // Only one task runs at a time, and a call made while one runs is ignored without a
        // message.
        if (task_state == language_task_running)
            return;
        task_state = language_task_running;
        task_message = "Working...";
    }
    try {
        // The job runs outside the lock and writes its final message into `result`. The end state
        // and the message are then set together under the lock.
        std::thread([job = std::move(job)] {
            std::string result;
            bool ok = job(result);
            std::lock_guard guard(lock);
            task_state = ok ? language_task_succeeded : language_task_failed;
            task_message = result;
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard guard(lock);
        // When no thread can be made, the task fails at once instead of staying in the running
        // state.
        task_state = language_task_failed;
        task_message = "Cannot start a background task.";
    }
}

bool patch_and_make_english(bool download, const std::string& path, std::string& result)
{
    std::vector<uint8_t> bytes;
    // Each stage sets its progress message as it starts. The final message comes from the fetch
    // step or from languages_make_english.
    set_task_message(download ? "Downloading the English patch..." : "Reading the patch...");
    bool ok = download ? translation_download(bytes, result) : translation_read_patch(path, bytes, result);
    if (!ok)
        return false;
    set_task_message("Applying the English patch...");
    return languages_make_english(bytes, result);
}

} // namespace

const char* language_code(Language language)
{
    return language == language_japanese ? "ja" : "en";
}

const char* language_name(Language language)
{
    // Any value other than Japanese is named English.
    return language == language_japanese ? "Japanese" : "English v1.0";
}

bool language_parse(const char* text, Language& language)
{
    if (!text)
        return false;
    if (std::strcmp(text, "ja") == 0) {
        language = language_japanese;
        return true;
    }
    if (std::strcmp(text, "en") == 0) {
        language = language_english;
        return true;
    }
    return false;
}

Language game_language() { return selected_language; }

void game_set_language(Language language) { selected_language = language; }

void languages_configure(const std::string& library_path)
{
    std::lock_guard guard(lock);
    library = library_path;
    for (Language language : {language_japanese, language_english}) {
        fs::path tree = utf8_path(library_path) / language_code(language);
        // A tree found in library/ja or library/en is taken only when that language has no folder
        // yet, so a folder added earlier wins.
        if (folders[language].empty() && has_game_exe(tree))
            folders[language] = path_utf8(tree);
    }
}

Language language_of_folder(const std::string& folder)
{
    // Opened without blocking and read only when it is a regular file: a pipe in its place
    // must not stall start-up.
    std::string path = path_utf8(utf8_path(folder) / "GAME.EXE");
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A GAME.EXE that cannot be opened gives Japanese.
    if (fd < 0)
        return language_japanese;
    // Reads up to game_exe_detection_bytes. A short or non-regular file leaves fewer bytes,
    // possibly none, and language_of_game_exe judges from what was read.
    std::vector<uint8_t> head(game_exe_detection_bytes);
    size_t got = 0;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (got < head.size()) {
            ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    ::close(fd);
    head.resize(got);
    return language_of_game_exe(head);
}

Language languages_add_folder(const std::string& folder)
{
    // Detection runs outside the lock. The folder then replaces any earlier one for that language.
    Language language = language_of_folder(folder);
    std::lock_guard guard(lock);
    folders[language] = folder;
    return language;
}

std::string languages_start(Language preferred)
{
    std::lock_guard guard(lock);
    // An out-of-range preference counts as English. When the chosen language has no folder, the
    // other is taken, which may be empty too.
    Language chosen = is_language(preferred) ? preferred : language_english;
    if (folders[chosen].empty())
        chosen = chosen == language_japanese ? language_english : language_japanese;
    requested = chosen;
    // Both are set, so no switch is pending after start-up.
    selected_language = chosen;
    return folders[chosen];
}

bool language_available(Language language)
{
    if (!is_language(language))
        return false;
    std::lock_guard guard(lock);
    return !folders[language].empty();
}

std::string language_folder(Language language)
{
    if (!is_language(language))
        return {};
    std::lock_guard guard(lock);
    return folders[language];
}

bool language_request(Language language)
{
    if (!language_available(language)) {
        host_language_status(language == language_japanese
                                 ? "Japanese game files are not set up. Add the Japanese disc in F1 > Settings > Language."
                                 : "English game files are not set up. Add them in F1 > Settings > Language.");
        return false;
    }
    std::lock_guard guard(lock);
    // Only records the request; the switch itself happens in language_apply_pending.
    requested = language;
    return true;
}

Language language_requested()
{
    std::lock_guard guard(lock);
    return requested;
}

bool language_apply_pending()
{
    Language target;
    std::string folder;
    {
        std::lock_guard guard(lock);
        target = requested;
        if (target == selected_language)
            return false;
        // The folder is copied under the lock, and the data root changes outside it.
        folder = folders[target];
    }
    if (!folder.empty() && data_files_set_root(folder.c_str())) {
        selected_language = target;
        std::printf("Language: %s (%s)\n", language_name(target), folder.c_str());
        return true;
    }
    std::fprintf(stderr, "Cannot switch to the %s game files%s%s\n", language_name(target),
                 folder.empty() ? "" : " in ", folder.c_str());
    // On failure the root goes back to the current language's folder, and the request is reset so
    // the failed switch is not tried again on every call.
    std::string current = language_folder(selected_language);
    if (!current.empty())
        data_files_set_root(current.c_str());
    std::lock_guard guard(lock);
    requested = selected_language;
    return false;
}

bool languages_add_disc(const std::string& image, Language& language, std::string& message)
{
    std::vector<Asset> assets;
    DiscMatch match = disc_match_unknown;
    DiscLayout layout;
    // The disc is imported with accept_any, so either language's disc is taken and classified.
    if (!disc_import_image(image, assets, match, layout)) {
        message = "That file could not be read as Gorvane (Japan, GRVN-00511).";
        return false;
    }
    Language disc_language = match == disc_match_japanese  ? language_japanese
                             : match == disc_match_english ? language_english
                                                           : assets_game_exe_language(assets);
    std::string target;
    {
        std::lock_guard guard(lock);
        // A language that already has a folder is refused. The lock is released before the write
        // and taken again to record the new folder, which is set only after the write succeeds.
        if (!folders[disc_language].empty()) {
            message = std::string("The ") + language_name(disc_language) + " game files are already set up.";
            return false;
        }
        target = target_locked(disc_language);
    }
    if (target.empty()) {
        message = "There is no folder to copy the game files to.";
        return false;
    }
    if (!resource_tree_write(assets, target, disc_layout_to_record(layout))) {
        message = "The game files could not be written to " + target + ".";
        return false;
    }
    {
        std::lock_guard guard(lock);
        folders[disc_language] = target;
    }
    language = disc_language;
    message = std::string(language_name(disc_language)) + " is ready.";
    return true;
}

// Needs a Japanese tree and no English one. It reads the Japanese files against the facts, patches
// them, verifies them as English, and writes them to the English target.
bool languages_make_english(const std::vector<uint8_t>& patch, std::string& message)
{
    std::string japanese;
    std::string target;
    {
        std::lock_guard guard(lock);
        japanese = folders[language_japanese];
        if (japanese.empty()) {
            message = "The English patch needs the Japanese game files. Add your Japanese disc first.";
            return false;
        }
        if (!folders[language_english].empty()) {
            message = "English is already set up.";
            return false;
        }
        target = target_locked(language_english);
    }
    if (target.empty()) {
        message = "There is no folder to write the English game files to.";
        return false;
    }
    const ReleaseFacts& facts = release_facts();
    std::vector<Asset> assets;
    if (!resource_tree_read(japanese, assets, facts)) {
        message = "The Japanese game files in " + japanese + " are incomplete.";
        return false;
    }
    // An empty patch skips patching, so the Japanese files go straight to the English
    // verification.
    if (!patch.empty()) {
        // Rows the facts lack are placed by the record the Japanese disc left in its tree.
        DiscLayout record;
        bool have_record = !release_facts_complete(facts) && disc_layout_read(japanese, record);
        if (!translation_apply_ppf(assets, patch, message, facts, have_record ? &record : nullptr))
            return false;
    }
    if (const char* text = assets_prepare_language(assets, language_english, facts)) {
        message = text;
        return false;
    }
    // The English tree is written without a layout record.
    if (!resource_tree_write(assets, target)) {
        message = "The English game files could not be written to " + target + ".";
        return false;
    }
    {
        std::lock_guard guard(lock);
        folders[language_english] = target;
    }
    message = "English is ready.";
    return true;
}

void language_task_add_disc(const std::string& image)
{
    run_task([image](std::string& result) {
        set_task_message("Copying the game files from the disc image...");
        // The language result is discarded; only the message reaches the task state.
        Language language = language_japanese;
        return languages_add_disc(image, language, result);
    });
}

void language_task_patch_file(const std::string& patch)
{
    run_task([patch](std::string& result) { return patch_and_make_english(false, patch, result); });
}

void language_task_download_english()
{
    run_task([](std::string& result) { return patch_and_make_english(true, {}, result); });
}

uint8_t language_task_state(std::string* message)
{
    std::lock_guard guard(lock);
    // The message is copied under the same lock as the state, so the two always belong together.
    if (message)
        *message = task_message;
    return task_state;
}

void language_task_clear()
{
    std::lock_guard guard(lock);
    // A running task's state cannot be cleared.
    if (task_state == language_task_running)
        return;
    task_state = language_task_idle;
    task_message.clear();
}

void language_resources_stop()
{
    std::lock_guard guard(lock);
    if (!temporary_root.empty()) {
        std::error_code error;
        fs::remove_all(utf8_path(temporary_root), error);
        // The English folder is forgotten when its path starts with the scratch folder's path.
        if (folders[language_english].rfind(temporary_root, 0) == 0)
            folders[language_english].clear();
        temporary_root.clear();
    }
    // Without a library, both folders are forgotten.
    if (library.empty()) {
        folders[language_japanese].clear();
        folders[language_english].clear();
    }
}

} // namespace gv
