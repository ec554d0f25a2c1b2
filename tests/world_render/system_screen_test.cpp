// System pictures with a started host and the kit's tree: the pause screen waits for all
// buttons up, a press and all buttons up again before the game goes on; the other screens
// start at the press; a missing picture ends the program. The scripted input hook is read
// once per process, so each case runs this program again with its own script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "game/memory_arena.h"
#include "game/render_state.h"
#include "host/host.h"
#include "host/input.h"
#include "support/kit_tree.h"
#include "support/processes.h"

namespace {

test_support::RunResult show(const std::string& screen, const std::string& root)
{
    std::filesystem::path scratch = test_support::scratch_folder("system-screen-" + screen);
    // Confirm held for reads 0..2 and 5..6; back held at read 8.
    return test_support::run_program("/proc/self/exe", {"--gtest_filter=SystemScreenChild.*"},
                                     {{"GV_TEST_INPUT", "0:confirm:3,5:confirm:2,8:back:1"},
                                      {"GV_SYSTEM_SCREEN_CHILD", screen},
                                      {"GV_SYSTEM_SCREEN_ROOT", root},
                                      {"ASAN_OPTIONS", "detect_leaks=0"},
                                      {"XDG_DATA_HOME", (scratch / "user").string()}},
                                     scratch);
}

TEST(SystemScreen, PauseNeedsReleaseThenPressThenRelease)
{
    const std::string root = test_support::kit_tree().string();
    test_support::RunResult pause = show("3", root);
    ASSERT_EQ(pause.status, 0) << pause.out << pause.err;
    // Reads 0..7 were taken by the waits: the next read is the held back button.
    EXPECT_NE(pause.out.find("[test] next read held 1 context 1\n"), std::string::npos) << pause.out;

    test_support::RunResult title = show("0", root);
    ASSERT_EQ(title.status, 0) << title.out << title.err;
    // The held confirm counts as the press at once; after its release the next read is 4.
    EXPECT_NE(title.out.find("[test] next read held 0 context 1\n"), std::string::npos) << title.out;
}

TEST(SystemScreen, MissingPictureEndsTheProgram)
{
    std::filesystem::path empty = test_support::scratch_folder("system-screen-empty");
    test_support::RunResult missing = show("2", empty.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Cannot load system screen."), std::string::npos) << missing.err;
}

TEST(SystemScreenChild, Show)
{
    const char* screen = std::getenv("GV_SYSTEM_SCREEN_CHILD");
    if (!screen)
        GTEST_SKIP() << "run by SystemScreen";
    ASSERT_TRUE(gv::data_files_set_root(std::getenv("GV_SYSTEM_SCREEN_ROOT")));
    ASSERT_TRUE(gv::host_start());
    gv::host_set_input_context(gv::input_context_game);
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
    display_initialize();
    display_show_system_screen(GvSystemScreen(std::atoi(screen)));
    const uint32_t next = gv::host_read_buttons();
    const gv::InputContext context = gv::host_set_input_context(gv::input_context_game);
    std::printf("[test] next read held %d context %d\n", next != 0 ? 1 : 0, int(context));
    std::fflush(stdout);
    gv::host_shutdown();
    std::_Exit(0);
}

} // namespace
