// The GV_TEST_* input hooks as the program reads them from its environment. Each is read once
// per process, so every case runs in a forked child that sets the variables first.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/game_settings.h"
#include "host/host.h"
#include "host/host_state.h"
#include "host/save_storage.h"
#include "import/language_runtime.h"
#include "support/processes.h"
#include "support/settings_fixture.h"

namespace {

using test_support::Checks;

// Runs body in a forked child after setting env there. Each hook therefore reads its variables on
// first use in a fresh process, and the parent's environment is untouched. Returns the child's
// failure text, which is empty when every check passed.
std::string in_child(const std::map<std::string, std::string>& env, const std::function<void(Checks&)>& body)
{
    return test_support::run_in_child([&] {
        Checks checks;
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        body(checks);
        return checks.failures;
    });
}

TEST(InputHooks, ScriptedInputHoldsActionsForCountedReads)
{
    std::filesystem::path folder = test_support::scratch_folder("input-hooks");
    // Settings are written under the folder that XDG_DATA_HOME points the child to.
    test_support::write_user_settings(folder, test_support::console_look_settings);
    // "nonsense" fits no entry form; it is skipped without spoiling the entries around it.
    std::string failures = in_child({{"GV_TEST_INPUT", "1:up:2,2:inventory:1,nonsense,3:attack:1,4:back:1"},
                                     {"XDG_DATA_HOME", folder.string()}},
                                    [](Checks& checks) {
        if (!checks.expect(gv::host_start(), "host starts"))
            return;
        // Selects the game-context bits for the pad words read below.
        gv::host_set_input_context(gv::input_context_game);
        // One expected pad word per read. Read 2 holds up 0x1000 and inventory 0x0100 together,
        // giving 0x1100.
        const uint32_t expected[] = {0, 0x1000, 0x1100, 0, 0x0040, 0};
        for (size_t read = 0; read < std::size(expected); ++read)
            checks.expect_eq(gv::host_read_buttons(), expected[read], "read " + std::to_string(read));
        // The script adds held actions, never edges: nothing for the game to latch.
        checks.expect_eq(gv::host.input.pressed, 0u, "no edges");
        gv::host_shutdown();
    });
    EXPECT_EQ(failures, "");
}

TEST(InputHooks, ScriptedQuickAnswersItsCallBeforeRealRequests)
{
    std::string failures = in_child({{"GV_TEST_QUICK", "s@2"}}, [](Checks& checks) {
        // A real quick load is pending. host_take_quick_request answers it with 2, where 1 means
        // save and 0 means nothing.
        gv::host.quick_request = gv::action_bit(18);
        checks.expect_eq(gv::host_take_quick_request(), 2, "call 1: the real load");
        gv::host.quick_request = gv::action_bit(18);
        // Call 2 answers with the script's save even though a real request is pending.
        checks.expect_eq(gv::host_take_quick_request(), 1, "call 2: the scripted save");
        checks.expect_eq(gv::host_take_quick_request(), 2, "call 3: the real load, kept meanwhile");
        checks.expect_eq(gv::host_take_quick_request(), 0, "call 4: nothing");
    });
    EXPECT_EQ(failures, "");
    failures = in_child({{"GV_TEST_QUICK", "l@1"}}, [](Checks& checks) {
        checks.expect_eq(gv::host_take_quick_request(), 2, "any letter but s loads");
        checks.expect_eq(gv::host_take_quick_request(), 0, "only once");
    });
    EXPECT_EQ(failures, "");
    // Without "@call" the entry is malformed.
    failures = in_child({{"GV_TEST_QUICK", "s"}}, [](Checks& checks) {
        checks.expect_eq(gv::host_take_quick_request(), 0, "malformed: ignored");
    });
    EXPECT_EQ(failures, "");
    // A list answers each of its calls; a malformed entry does not spoil the others.
    failures = in_child({{"GV_TEST_QUICK", "s@2,x,l@4"}}, [](Checks& checks) {
        // Call 2 gives the save and call 4 the load; the "x" entry is dropped.
        const int expected[] = {0, 1, 0, 2, 0};
        for (int call = 0; call < 5; ++call)
            checks.expect_eq(gv::host_take_quick_request(), expected[call], "call " + std::to_string(call + 1));
    });
    EXPECT_EQ(failures, "");
}

TEST(InputHooks, ScriptedLanguageIsRequestedOnItsCall)
{
    std::filesystem::path japanese = test_support::scratch_folder("input-hooks-ja");
    // Both hooks count the same calls of host_take_quick_request, so the language switches on call
    // 2.
    std::string failures = in_child({{"GV_TEST_LANGUAGE", "ja@2"}, {"GV_TEST_QUICK", "s@2"}}, [&](Checks& checks) {
        gv::languages_add_folder(japanese.string()); // no marked GAME.EXE: a Japanese tree
        checks.expect_eq(int(gv::language_requested()), int(gv::language_english), "English requested at first");
        gv::host_take_quick_request();
        checks.expect_eq(int(gv::language_requested()), int(gv::language_english), "not on call 1");
        // The call that switches the language still returns its scripted save.
        checks.expect_eq(gv::host_take_quick_request(), 1, "the call goes on as usual");
        checks.expect_eq(int(gv::language_requested()), int(gv::language_japanese), "Japanese requested on call 2");
    });
    EXPECT_EQ(failures, "");
}

TEST(InputHooks, RunSpinAndTiltApplyOnEveryRead)
{
    std::filesystem::path folder = test_support::scratch_folder("input-hooks-run");
    test_support::write_user_settings(folder, test_support::console_look_settings);
    std::string failures = in_child({{"GV_TEST_RUN", "1"}, {"GV_TEST_SPIN", "1500"}, {"GV_TEST_TILT", "-0.75"},
                                     {"XDG_DATA_HOME", folder.string()}},
                                    [](Checks& checks) {
        if (!checks.expect(gv::host_start(), "host starts"))
            return;
        checks.expect(gv::host_run_held(), "run held without a key");
        // GV_TEST_RUN keeps run held whatever the toggle setting.
        gv::player_run_toggle = true;
        checks.expect(gv::host_run_held(), "and with toggling on");
        int64_t pitch = 0;
        for (int i = 0; i < 4; ++i) {
            gv::LookDelta delta = gv::host_take_look();
            // A GV_TEST_SPIN of 1500 gives -2048 of yaw on every take.
            checks.expect_eq(delta.yaw, -2048, "half a turn per take");
            pitch += delta.pitch;
        }
        // A tilt of -0.75 over four takes is -3 counts, and the takes' pitch adds up to -4.
        checks.expect_eq(pitch, int64_t(-4), "3 counts of tilt are 4 units");
        gv::host_shutdown();
    });
    EXPECT_EQ(failures, "");
}

TEST(InputHooks, TitleLoadIsOneShot)
{
    std::filesystem::path folder = test_support::scratch_folder("input-hooks-title");
    std::string failures = in_child({{"GV_TEST_TITLE_LOAD", "1"}}, [&](Checks& checks) {
        // The opening quick load needs a quick-save record in storage, which is written next.
        checks.expect(gv::save_storage_start(folder.c_str()), "save storage");
        const uint8_t record[] = {1, 2, 3, 4};
        checks.expect_eq(gv::save_file_write(gv::kQuickSaveSlot, record, sizeof record), 0, "quick save");
        checks.expect(gv::host_opening_quick_load(), "the scripted request loads");
        checks.expect_eq(gv::host_take_quick_request(), 2, "as a quick load");
        checks.expect(!gv::host_opening_quick_load(), "once only");
        gv::save_storage_shutdown();
    });
    EXPECT_EQ(failures, "");
    failures = in_child({{"GV_TEST_TITLE_LOAD", "1"}}, [&](Checks& checks) {
        // Classic mode turns the scripted request down, and clearing it afterwards does not bring
        // the request back.
        gv::classic_mode = true;
        checks.expect(!gv::host_opening_quick_load(), "classic mode refuses it");
        gv::classic_mode = false;
        checks.expect(!gv::host_opening_quick_load(), "and it is spent");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
