// Runs the built program end to end under the offscreen video driver with its own user folder
// (XDG_DATA_HOME in a scratch folder), collecting status, both streams and gv.log; and makes
// whole game-file trees with the content kit. The user folder starts with the console-look
// settings (support/settings_fixture.h) unless the caller passes other settings or none.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/processes.h"
#include "support/settings_fixture.h"

namespace test_support {

struct Program {
    std::filesystem::path scratch;
    test_support::RunResult result;
    std::string log;
};

inline Program run_gorvane(const std::string& name, const std::vector<std::string>& args,
                           std::map<std::string, std::string> env = {},
                           const std::filesystem::path& binary = GV_BINARY_DIR "/gorvane",
                           const char* settings_json = console_look_settings,
                           unsigned timeout_seconds = 60,
                           const std::function<void(const std::filesystem::path& user)>& prepare = {})
{
    Program program;
    program.scratch = test_support::scratch_folder("program-" + name);
    env["XDG_DATA_HOME"] = (program.scratch / "user").string();
    if (settings_json)
        write_user_settings(program.scratch / "user", settings_json);
    if (prepare)
        prepare(program.scratch / "user" / "Gorvane" / "GRVN00511");
    env["SDL_VIDEO_DRIVER"] = "offscreen";
    env["SDL_AUDIO_DRIVER"] = "dummy";
    // No display: an error box can never wait for a click that will not come.
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    // Shutting SDL down unloads the GL driver, whose own allocations then look like leaks.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    // GV_TEST_NO_PAUSE comes from the test environment; a run without focus must not pause.
    program.result = test_support::run_program(binary.string(), args, env, program.scratch / "run", timeout_seconds);
    program.log = test_support::read_file(program.scratch / "user" / "Gorvane" / "GRVN00511" / "gv.log");
    return program;
}

// A whole game-file tree from the content kit (the game now loads its files at session start).
inline std::filesystem::path make_tree(const std::filesystem::path& folder, bool english)
{
    static std::map<bool, std::filesystem::path> made;
    if (!made.count(english)) {
        std::filesystem::path source =
            test_support::scratch_folder(english ? "kit-tree-en" : "kit-tree-ja") / "tree";
        std::string command = std::string("'") + GV_BINARY_DIR "/gv-kit' tree '" + source.string() + "' --language "
            + (english ? "en" : "ja");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        made[english] = source;
    }
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::copy(made[english], folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return folder;
}

} // namespace test_support
