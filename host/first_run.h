// First-run housekeeping of the program's "data" folder and the search for a disc image beside
// the program. File-system work only, no dialogs, so each step can be tested on a scratch folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace gv {

// The first regular file (links followed) in `folder`, not recursing, that is a disc image:
// a ".cue" wins wherever it is listed; otherwise the first ".bin" or ".iso" listed.
std::optional<std::filesystem::path> first_run_find_disc(const std::filesystem::path& folder);

// Moves the older layout (one language's files directly in `data`) into data/`code`: data is
// renamed to data.moving, a new data is made, and data.moving becomes data/`code`. The first
// failing step stops the move and prints "Cannot move the game files into data/...". True on success.
bool first_run_move_older_layout(const std::filesystem::path& data, const char* code);

// Removes the work folders of interrupted copies and moves: ja.partial, en.partial, ja.moving
// and en.moving inside `data`, ignoring errors.
void first_run_remove_work_folders(const std::filesystem::path& data);

// A path as UTF-8 text.
std::string path_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_path(const std::string& text);

} // namespace gv
