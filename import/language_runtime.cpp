// Language folders, detection and switching. Adding a disc, building English from the patch
// and the background tasks are stand-ins that report they are not available yet.
#include "import/language_runtime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "host/files.h"
#include "host/host.h"

namespace gv {

Language selected_language = language_english;
Language language_preference = language_english;

namespace {

// The English patch's program file carries this word at this offset.
constexpr size_t english_mark_offset = 93180;
constexpr uint32_t english_mark = 0x34020000;
constexpr size_t detection_read_limit = 524288;

const char* const not_available = "Adding game files is not available yet.";

std::mutex lock;
std::string library;
std::string folders[2];
Language requested = language_english;
uint8_t task_state = language_task_idle;
std::string task_message;

bool is_language(Language language) { return language == language_japanese || language == language_english; }

bool has_game_exe(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "GAME.EXE", error);
}

std::filesystem::path as_path(const std::string& utf8)
{
    return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str()));
}

std::string as_utf8(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void task_fail_now(const char* message)
{
    std::lock_guard guard(lock);
    if (task_state == language_task_running)
        return;
    task_state = language_task_failed;
    task_message = message;
}

} // namespace

const char* language_code(Language language)
{
    return language == language_japanese ? "ja" : "en";
}

const char* language_name(Language language)
{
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
        std::filesystem::path tree = as_path(library_path) / language_code(language);
        if (folders[language].empty() && has_game_exe(tree))
            folders[language] = as_utf8(tree);
    }
}

Language language_of_folder(const std::string& folder)
{
    std::ifstream file(as_path(folder) / "GAME.EXE", std::ios::binary);
    if (!file)
        return language_japanese;
    std::vector<unsigned char> head(detection_read_limit);
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    size_t got = size_t(file.gcount());
    if (got < english_mark_offset + 4)
        return language_japanese;
    const unsigned char* p = head.data() + english_mark_offset;
    uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return word == english_mark ? language_english : language_japanese;
}

Language languages_add_folder(const std::string& folder)
{
    Language language = language_of_folder(folder);
    std::lock_guard guard(lock);
    folders[language] = folder;
    return language;
}

std::string languages_start(Language preferred)
{
    std::lock_guard guard(lock);
    Language chosen = is_language(preferred) ? preferred : language_english;
    if (folders[chosen].empty())
        chosen = chosen == language_japanese ? language_english : language_japanese;
    requested = chosen;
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
        folder = folders[target];
    }
    if (!folder.empty() && data_files_set_root(folder.c_str())) {
        selected_language = target;
        std::printf("Language: %s (%s)\n", language_name(target), folder.c_str());
        return true;
    }
    std::fprintf(stderr, "Cannot switch to the %s game files%s%s\n", language_name(target),
                 folder.empty() ? "" : " in ", folder.c_str());
    std::string current = language_folder(selected_language);
    if (!current.empty())
        data_files_set_root(current.c_str());
    std::lock_guard guard(lock);
    requested = selected_language;
    return false;
}

bool languages_add_disc(const std::string&, Language&, std::string& message)
{
    message = not_available;
    return false;
}

bool languages_make_english(const std::vector<uint8_t>&, std::string& message)
{
    message = not_available;
    return false;
}

void language_task_add_disc(const std::string&) { task_fail_now(not_available); }
void language_task_patch_file(const std::string&) { task_fail_now(not_available); }
void language_task_download_english() { task_fail_now(not_available); }

uint8_t language_task_state(std::string* message)
{
    std::lock_guard guard(lock);
    if (message)
        *message = task_message;
    return task_state;
}

void language_task_clear()
{
    std::lock_guard guard(lock);
    if (task_state == language_task_running)
        return;
    task_state = language_task_idle;
    task_message.clear();
}

void language_resources_stop()
{
    std::lock_guard guard(lock);
    if (library.empty()) {
        folders[0].clear();
        folders[1].clear();
    }
}

} // namespace gv
