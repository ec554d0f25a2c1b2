// A named pipe where the program expects a file: every reader and writer that may meet one
// opens without blocking, sees that it is not a regular file and reports it as an unreadable
// file, instead of waiting for ever for a writer or reader that never comes. Each case runs in a
// child that an alarm kills if it hangs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "host/files.h"
#include "host/save_storage.h"
#include "import/language_runtime.h"
#include "import/translation_patch.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Checks;

// mkfifo does not create missing folders, so they are made first; the pipe gets mode 0644.
void make_pipe(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Returns the text of every failed check in the child; an empty string means all checks passed.
std::string in_child(const std::function<void(Checks&)>& body)
{
    return test_support::run_in_child(
        [&] {
            Checks checks;
            body(checks);
            return checks.failures;
        },
        20);
}

TEST(NamedPipe, ReadersAndWritersRefuseAPipeWithoutWaiting)
{
    fs::path root = test_support::scratch_folder("named-pipes");
    // name labels the trace, pipes are created before the child starts, and body runs the checks
    // inside the child.
    const struct Case {
        const char* name;
        std::vector<fs::path> pipes;
        std::function<void(Checks&)> body;
    } cases[] = {
        {"a game file",
         {root / "tree" / "GV" / "COM" / "MIX.TIM"},
         [&](Checks& c) {
             // The pipe stands where the game file GV/COM/MIX.TIM would be, so the read has to
             // report io_failed rather than wait for a writer.
             c.expect(gv::data_files_set_root((root / "tree").c_str()), "root");
             uint8_t buffer[16];
             c.expect_eq(int(gv::data_file_read_into("GV/COM/MIX.TIM", buffer, sizeof buffer, nullptr)),
                         int(gv::FileResult::io_failed), "read result");
         }},
        {"GAME.EXE of a language folder",
         {root / "exe" / "GAME.EXE"},
         [&](Checks& c) {
             // GAME.EXE is a pipe here, and the expected language is still language_japanese.
             c.expect_eq(int(gv::language_of_folder((root / "exe").string())), int(gv::language_japanese),
                         "language");
         }},
        {"the patch file and archive",
         {root / "patch" / "p.ppf", root / "patch" / "p.rar"},
         [&](Checks& c) {
             std::vector<uint8_t> bytes;
             std::string message;
             // Reading the .ppf pipe fails with the general message that the patch cannot be read.
             c.expect(!gv::translation_read_patch((root / "patch" / "p.ppf").string(), bytes, message), "ppf");
             c.expect_eq(message, std::string("Cannot read the patch file."), "ppf message");
             // The .rar pipe fails with the archive message instead, so the two pipes differ only
             // by extension and each gets its own text.
             c.expect(!gv::translation_read_patch((root / "patch" / "p.rar").string(), bytes, message), "rar");
             c.expect_eq(message,
                         std::string("Cannot open that archive. Extract the .ppf patch from it and choose that "
                                     "instead."),
                         "rar message");
         }},
        {"the quick save's backup and a side file's staging name",
         {root / "saves" / "quicksave.gvs.bak", root / "saves" / "slot1.gvs.map.tmp", root / "saves" / "slot2.gvs.map"},
         [&](Checks& c) {
             // The saves folder already holds three pipes under names the save code uses: a
             // backup, a staging name and a side file.
             c.expect(gv::save_storage_start((root / "saves").c_str()), "start");
             const uint8_t save[32] = {1, 2, 3};
             c.expect_eq(gv::save_file_write(gv::kQuickSaveSlot, save, sizeof save), int(gv::kSaveOk), "first");
             // The second quick save copies the first to ".bak" before replacing it.
             c.expect_eq(gv::save_file_write(gv::kQuickSaveSlot, save, sizeof save), int(gv::kSaveOk), "second");
             // Slot 1's side write goes through the staging name slot1.gvs.map.tmp, which is a
             // pipe, so it fails with kSaveIoFailed.
             c.expect_eq(gv::save_side_write(1, ".map", save, sizeof save), int(gv::kSaveIoFailed), "side write");
             uint8_t buffer[64];
             uint64_t size = 0;
             // Slot 2's side file itself is the pipe, so reading it fails the same way instead of
             // blocking.
             c.expect_eq(gv::save_side_read(2, ".map", buffer, sizeof buffer, &size), int(gv::kSaveIoFailed),
                         "side read");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipes are made in the parent, so they already exist when the child forks.
        for (const fs::path& pipe : c.pipes)
            make_pipe(pipe);
        EXPECT_EQ(in_child(c.body), "");
    }
}

TEST(NamedPipe, TheProgramRunsWhenGvLogIsAPipe)
{
    // A game tree in a folder named ja, which the program reports as Japanese when it starts.
    fs::path tree = test_support::make_tree(test_support::scratch_folder("pipe-log-tree") / "ja", false);
    fs::path scratch = test_support::scratch_folder("program-pipe-log");
    // gv.log sits in the user data folder that XDG_DATA_HOME points to below.
    make_pipe(scratch / "user" / "Gorvane" / "GRVN00511" / "gv.log");
    // Offscreen video, dummy audio and empty display variables run the program with no desktop;
    // the quit hook stops it after one tick.
    test_support::RunResult run = test_support::run_program(
        GV_BINARY_DIR "/gorvane", {"--data", tree.string(), "--skip-intro"},
        {{"XDG_DATA_HOME", (scratch / "user").string()}, {"SDL_VIDEO_DRIVER", "offscreen"},
         {"SDL_AUDIO_DRIVER", "dummy"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"},
         {"GV_TEST_QUIT_AFTER_TICKS", "1"}},
        scratch / "run");
    // Status 0 shows that the pipe at the log's path neither blocked nor stopped startup.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The start line still reaches standard output, even though the log file could not be used.
    EXPECT_NE(run.out.find("Starting Gorvane (Japanese).\n"), std::string::npos) << run.out;
}

} // namespace
