// Languages: where the Japanese and English game-file trees are, which one the game reads, and
// switching between them at a point where the game can reload its files. The folders, the
// pending request and the task state are guarded by one mutex; the selected language and the
// data root change only on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

// 0 Japanese ("ja"), 1 English ("en").
using Language = uint8_t;
inline constexpr Language language_japanese = 0;
inline constexpr Language language_english = 1;

// Background task states.
inline constexpr uint8_t language_task_idle = 0;
inline constexpr uint8_t language_task_running = 1;
inline constexpr uint8_t language_task_succeeded = 2;
inline constexpr uint8_t language_task_failed = 3;

extern Language selected_language;
// The user's preferred language, English until the settings say otherwise.
extern Language language_preference;

const char* language_code(Language language);
const char* language_name(Language language);
// Accepts exactly "ja" or "en".
bool language_parse(const char* text, Language& language);

Language game_language();
void game_set_language(Language language);

// Start-up, before the host: the library folder holding library/ja and library/en.
void languages_configure(const std::string& library);
// Makes the folder the tree of its detected language, replacing an earlier one.
Language languages_add_folder(const std::string& folder);
// English when the folder's GAME.EXE carries the English patch's mark, else Japanese.
Language language_of_folder(const std::string& folder);
// Chooses the preferred language if set up, else the other; returns its folder (empty when
// neither is set up).
std::string languages_start(Language preferred);

bool language_available(Language language);
std::string language_folder(Language language);
bool language_request(Language language);
Language language_requested();
// Switches to the requested language; true only when the language changed.
bool language_apply_pending();

bool languages_add_disc(const std::string& image, Language& language, std::string& message);
bool languages_make_english(const std::vector<uint8_t>& patch, std::string& message);

void language_task_add_disc(const std::string& image);
void language_task_patch_file(const std::string& patch);
void language_task_download_english();
uint8_t language_task_state(std::string* message);
void language_task_clear();
// At host shutdown: removes the scratch English tree; without a library forgets both folders.
void language_resources_stop();

} // namespace gv
