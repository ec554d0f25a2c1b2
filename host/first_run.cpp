/*
 * Converts paths to and from UTF-8 text, looks for a disc image in one folder, and moves or
 * removes folders inside the data folder. The folder functions take file-system errors as
 * error_code values instead of exceptions, so a missing or unreadable folder ends the search or
 * the move without throwing.
 */
#include "host/first_run.h"

#include <cstdio>
#include <system_error>

#include "host/command_line.h"

namespace gv {

// The char8_t bytes are copied unchanged into a std::string for printf and the extension checks.
std::string path_utf8(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The inverse of path_utf8: the bytes are always taken as UTF-8.
std::filesystem::path utf8_path(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::filesystem::path> first_run_find_disc(const std::filesystem::path& folder)
{
    std::optional<std::filesystem::path> other;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    // An error from increment ends the loop, and whatever was found so far is returned.
    for (; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::error_code status_error;
        // A separate error code means a file whose status cannot be read is skipped without ending
        // the listing.
        if (!std::filesystem::is_regular_file(path, status_error))
            continue;
        std::string name = path_utf8(path);
        if (!is_disc_image(name))
            continue;
        if (lower_extension(name) == ".cue")
            return path;
        // Only the first .bin or .iso is kept; the loop continues in case a .cue is listed later.
        if (!other)
            other = path;
    }
    return other;
}

bool first_run_move_older_layout(const std::filesystem::path& data, const char* code)
{
    std::filesystem::path moving = data;
    moving += ".moving";
    std::error_code error;
    // Each step runs only if the one before it succeeded, so the printed message is that of the
    // first failing step.
    std::filesystem::rename(data, moving, error);
    if (!error)
        std::filesystem::create_directory(data, error);
    if (!error)
        std::filesystem::rename(moving, data / code, error);
    if (error) {
        std::printf("Cannot move the game files into data/%s: %s\n", code, error.message().c_str());
        return false;
    }
    return true;
}

void first_run_remove_work_folders(const std::filesystem::path& data)
{
    // Each name has its own error code, so failing to remove one does not stop the others.
    for (const char* name : {"ja.partial", "en.partial", "ja.moving", "en.moving"}) {
        std::error_code error;
        std::filesystem::remove_all(data / name, error);
    }
}

} // namespace gv
