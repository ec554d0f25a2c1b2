// Writes a save record with the kit's own writer (`gv-kit save`), for runs that start from a
// prepared game: OPTIONS are the command's, e.g. "--floor 1 --cell 15,3 --magic 0".
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// The command run; empty when it succeeded.
inline std::string kit_save_write(const std::filesystem::path& out, const std::string& options)
{
    const std::string command = std::string("'") + GV_BINARY_DIR "/gv-kit' save '" + out.string() + "' " + options;
    return std::system(command.c_str()) == 0 ? std::string() : command;
}

} // namespace test_support
