// For game tests linked with the kit's generators (test folders named world*): runs a check in a
// forked child with the kit tree as the game-file root, a user folder of its own and a started
// host on the free-running clock (every wait returns at once), optionally with a session set up
// to its first update. Failures come back as the text of support/processes.h's run_in_child.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "game/session.h"
#include "game/session_modules.h"
#include "host/files.h"
#include "host/host.h"
#include "host/input.h"
#include "support/kit_tree.h"
#include "support/processes.h"
#include "support/settings_fixture.h"

namespace test_support {

// Runs `body` in a child with a started host; the child's user folder is the scratch folder
// `user_name`, holding `settings_json` as its settings when given (else the host's defaults).
inline std::string with_kit_host(const std::string& user_name, const std::function<void(Checks&)>& body,
                                 const char* settings_json = nullptr)
{
    const std::filesystem::path& tree = kit_tree();
    std::filesystem::path user = scratch_folder(user_name);
    if (settings_json)
        write_user_settings(user, settings_json);
    return run_in_child(
        [&] {
            Checks checks;
            setenv("XDG_DATA_HOME", user.c_str(), 1);
            if (!checks.expect(gv::data_files_set_root(tree.c_str()), "kit tree is the data root")
                || !checks.expect(gv::host_start(), "host starts"))
                return checks.failures;
            gv::host_free_run = true;
            body(checks);
            gv::host_shutdown();
            return checks.failures;
        },
        300);
}

// As with_kit_host, with the game's input context and a new session set up to its first update.
inline std::string with_kit_session(const std::string& user_name, const std::function<void(Checks&)>& body,
                                    const char* settings_json = nullptr)
{
    return with_kit_host(
        user_name,
        [&](Checks& checks) {
            gv::host_set_input_context(gv::input_context_game);
            session_reset_modules();
            game_session_begin();
            body(checks);
        },
        settings_json);
}

} // namespace test_support
