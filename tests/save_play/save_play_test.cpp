// Saving and loading in the program itself on the kit's game files, with the save folder in a
// scratch folder (--saves): the quick save and load, a restart that loads, saves killed at any
// moment of a write, and a full disk. Positions come from the per-tick trace (GV_TEST_TRACE).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "game/save_record.h"
#include "support/kit_tree.h"
#include "support/program_run.h"
#include "support/tick_trace.h"

// The process environment, copied by run_and_kill into the child's environment, because
// posix_spawn takes an explicit environment list rather than inheriting one.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

using test_support::TracedTick;
using test_support::traced_ticks;

// Runs the program on the kit tree with the intro skipped and the saves folder given.
// GV_TEST_TRACE asks for a trace of `ticks` ticks, which traced_ticks reads back from the log.
// `env` is taken by value, so setting the trace entry leaves the caller's map untouched.
Program play(const std::string& name, const fs::path& saves, int ticks, std::map<std::string, std::string> env)
{
    env["GV_TEST_TRACE"] = std::to_string(ticks);
    return run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro", "--saves", saves.string()}, env);
}

// 0 when `path` is absent or holds a whole valid record; otherwise the decode's code.
int record_state(const fs::path& path)
{
    // A missing file counts as a pass, because a kill can land before the first write of that
    // name.
    if (!fs::exists(path))
        return 0;
    const std::string bytes = test_support::read_file(path);
    static SavedGameState state;
    // Only the decode's return code is used; the decoded state is thrown away.
    return save_record_decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), state, nullptr);
}

TEST(SavePlay, QuickSaveWalkQuickLoadAndLoadAfterARestart)
{
    // Both runs below share this folder, so the second run can find the quick save that the first
    // one wrote.
    const fs::path saves = test_support::scratch_folder("save-play-quick");
    // Walking south from the entry: the save at update 9, the load at update 59.
    Program first = play("quick", saves, 62, {{"GV_TEST_INPUT", "0:up:1000"}, {"GV_TEST_QUICK", "s@10,l@60"}});
    ASSERT_EQ(first.result.status, 0) << first.log;
    EXPECT_NE(first.log.find("[quicksave] Quick saved"), std::string::npos) << first.log;
    EXPECT_NE(first.log.find("[quicksave] Quick loaded"), std::string::npos) << first.log;
    std::vector<TracedTick> ticks = traced_ticks(first.log);
    ASSERT_EQ(ticks.size(), 62u) << first.log;
    // Index 8 is the ninth traced update, which the quick save captured.
    const TracedTick saved = ticks[8];
    // Just before the load, the walk must have moved more than three rows past the saved place;
    // otherwise the load could not be told apart from standing still.
    EXPECT_GT(ticks[58].row, saved.row + 3);
    // Index 59 is the first traced update after the load, so the place is the saved one again.
    EXPECT_EQ(ticks[59].row, saved.row);
    EXPECT_EQ(ticks[59].column, saved.column);
    // Back at the saved place, then one step of a walk that starts again from rest.
    EXPECT_GT(ticks[59].z, saved.z);
    // An upper bound on z, so the move is only one step from rest and not a walk that carried on.
    EXPECT_LT(ticks[59].z, saved.z + 100);

    // A fresh process with no input and a load on its first update, so it can only get the
    // position from the file on disk.
    Program second = play("quick-restart", saves, 3, {{"GV_TEST_QUICK", "l@1"}});
    ASSERT_EQ(second.result.status, 0) << second.log;
    EXPECT_NE(second.log.find("[quicksave] Quick loaded"), std::string::npos) << second.log;
    ticks = traced_ticks(second.log);
    ASSERT_EQ(ticks.size(), 3u) << second.log;
    EXPECT_EQ(ticks[0].column, saved.column);
    EXPECT_EQ(ticks[0].row, saved.row);
    EXPECT_EQ(ticks[0].x, saved.x);
    // With no walk input in this run, the loaded z must match exactly.
    EXPECT_EQ(ticks[0].z, saved.z);
}

// Starts the program and kills it (SIGKILL) `delay` after its first save line.
void run_and_kill(const fs::path& saves, const std::string& slot, std::chrono::milliseconds delay, const fs::path& out)
{
    // Builds the child's environment by hand: everything inherited, then the test settings, with
    // held up and left input so the program keeps running, and the slot number for
    // GV_TEST_SAVE_LOOP.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.push_back(*e);
    for (std::string extra : {"SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=",
                              "ASAN_OPTIONS=detect_leaks=0", "GV_TEST_NO_PAUSE=1", "GV_TEST_INPUT=0:up:100000,0:left:100000"})
        env_text.push_back(extra);
    env_text.push_back("GV_TEST_SAVE_LOOP=" + slot);
    // Points the user data home into the scratch root, beside the saves folder.
    env_text.push_back("XDG_DATA_HOME=" + (saves.parent_path() / "user").string());
    std::vector<char*> envp;
    for (auto& text : env_text)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {GV_BINARY_DIR "/gorvane", "--data", program_kit_tree().string(), "--skip-intro",
                                     "--saves", saves.string()};
    std::vector<char*> argv;
    for (auto& text : args)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout is truncated into `out` each round, so the poll below sees only this run's lines.
    // Stderr is discarded.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // ASSERT and FAIL here return only from this helper, and the calling test then goes on to
    // check the files.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // A cap of 60 seconds. If no save line appears by then, the loop ends and the kill still goes
    // ahead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (test_support::read_file(out).find("[test] saved slot") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG polls without blocking, so a child that exits before its first save is reported
        // instead of being waited on forever.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the program ended before saving: " << test_support::read_file(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The random delay moves the kill to a different moment of the saving each round.
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    // Reaps the killed child, so the next round starts only after this one is gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(SavePlay, SavesKilledAtAnyMomentLeaveWholeRecords)
{
    const fs::path root = test_support::scratch_folder("save-play-kill");
    const fs::path saves = root / "saves";
    fs::create_directories(saves);
    // Seeded from the device, so the delays differ from run to run. The failure message prints the
    // delay so a case can be repeated.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 6; ++round) {
        // Rounds alternate between slots: even rounds use "2" and odd rounds use "4".
        const std::string slot = round % 2 ? "4" : "2";
        const auto delay = std::chrono::milliseconds(random() % 400);
        run_and_kill(saves, slot, delay, root / "out.txt");
        // After every kill, each file that may be mid-write must be absent or hold a whole record.
        for (const char* name : {"slot2.gvs", "quicksave.gvs", "quicksave.gvs.bak"})
            EXPECT_EQ(record_state(saves / name), 0) << name << " after round " << round << ", killed "
                                                     << delay.count() << " ms after the first save";
    }
    // The next run loads what the last kill left.
    Program next = play("kill-next", saves, 2, {{"GV_TEST_QUICK", "l@1"}});
    EXPECT_NE(next.log.find("[quicksave] Quick loaded"), std::string::npos) << next.log;
}

TEST(SavePlay, AFullDiskKeepsTheOldSavesWhole)
{
    // Mounting a file system needs root, so other users skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path saves = test_support::scratch_folder("save-play-full");
    // A 64 KiB tmpfs over the scratch folder, so the disk can be filled in a few writes.
    if (::mount("tmpfs", saves.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Detaches the mount on every way out of the test, failed ASSERTs included. MNT_DETACH
    // unmounts even while the folder is still in use.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{saves};

    // Writes good saves to both slots while space is left; these are the records that must
    // survive.
    Program first = play("full-first", saves, 2, {{"GV_TEST_SAVE_LOOP", "2"}});
    Program quick = play("full-quick", saves, 2, {{"GV_TEST_SAVE_LOOP", "4"}});
    ASSERT_EQ(record_state(saves / "slot2.gvs"), 0);
    ASSERT_EQ(record_state(saves / "quicksave.gvs"), 0);
    // A byte snapshot of every file, by name, to compare after the failed saves.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(saves))
        before[entry.path().filename().string()] = test_support::read_file(entry.path());
    {
        // Fill what is left of the file system.
        FILE* filler = std::fopen((saves / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::vector<char> block(4096, 'x');
        // Writes 4 KiB blocks until a write or flush comes up short. The flush pushes buffered
        // data to the file system, so running out of space shows up here and not only at fclose.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    Program slot = play("full-slot", saves, 2, {{"GV_TEST_SAVE_LOOP", "2"}});
    EXPECT_NE(slot.log.find("Write save failed (4)"), std::string::npos) << slot.log;
    Program quick_full = play("full-quick-again", saves, 2, {{"GV_TEST_SAVE_LOOP", "4"}});
    // Each save path must report its failure in its own log message.
    EXPECT_NE(quick_full.log.find("[quicksave] save failed (4)"), std::string::npos) << quick_full.log;
    // Every file from before the fill must be unchanged byte for byte.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(test_support::read_file(saves / name), bytes) << name;
    // The failed writes must leave no temporary file behind.
    for (const auto& entry : fs::directory_iterator(saves))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

} // namespace
