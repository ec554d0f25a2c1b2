// Saves under real failure: a full file system (a tiny tmpfs, mounted when running as root)
// and a process killed at any moment of a write. The previous save must survive both.
#include "host/save_storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bytes step by 31 from seed and wrap at 256. Seed 1 gives 1, 32, 63, 94 and so on, so different
// seeds give different records.
std::vector<uint8_t> bytes_of(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 31);
    return bytes;
}

// Reads a slot into a buffer of the largest save size and trims it to the size the read reports;
// the read's result code goes to result.
std::vector<uint8_t> read_slot(gv::SaveSlot slot, int* result)
{
    std::vector<uint8_t> out(gv::kSaveFileMaxBytes);
    uint64_t size = 0;
    *result = gv::save_file_read(slot, out.data(), out.size(), &size);
    out.resize(size);
    return out;
}

bool has_temporary_files(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".tmp"))
            return true;
    return false;
}

// mkdtemp replaces the six X's with unique characters and creates the folder. It edits the
// pattern's own storage in place, so data() must be writable.
fs::path make_temp_folder(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / stem).string() + "-XXXXXX";
    return mkdtemp(pattern.data());
}

// A 64 KiB tmpfs mounted over a fresh temp folder gives a real out-of-space error. Without root or
// mount permission the test is skipped, but TearDown still runs, so it unmounts only when mounted
// is set.
class FullDisk : public ::testing::Test {
protected:
    fs::path folder;
    bool mounted = false;

    void SetUp() override
    {
        folder = make_temp_folder("gv-fulldisk");
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root; full-disk behaviour not exercised";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        mounted = true;
        ASSERT_TRUE(gv::save_storage_start(folder.c_str()));
    }
    void TearDown() override
    {
        gv::save_storage_shutdown();
        // MNT_DETACH unmounts even if something still holds the folder open.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Fills the file system, then frees `leave` bytes again.
    void fill(uint64_t leave)
    {
        // O_TRUNC empties a filler left by an earlier call, so each fill starts from the same free
        // space.
        int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> block(4096, 0xFF);
        uint64_t total = 0;
        for (;;) {
            ssize_t n = ::write(fd, block.data(), block.size());
            // The loop ends on the first write that stores nothing or fails, which on the full
            // tmpfs means out of space.
            if (n <= 0)
                break;
            total += uint64_t(n);
        }
        // Shrinking the filler frees leave bytes; when total is at or below leave, the filler is
        // emptied.
        ASSERT_EQ(::ftruncate(fd, off_t(total > leave ? total - leave : 0)), 0);
        ::close(fd);
    }
};

TEST_F(FullDisk, WriteReturnsDiskFullAndKeepsThePreviousSave)
{
    std::vector<uint8_t> old_save = bytes_of(8000, 1);
    ASSERT_EQ(gv::save_file_write(1, old_save.data(), old_save.size()), 0);
    std::vector<uint8_t> old_quick = bytes_of(6000, 2);
    ASSERT_EQ(gv::save_file_write(4, old_quick.data(), old_quick.size()), 0);

    std::vector<uint8_t> next = bytes_of(16384, 3);
    // No room at all, then room for part of the record only.
    for (uint64_t leave : {uint64_t(0), uint64_t(8192)}) {
        // With 8192 bytes free, half the 16384-byte record fits, so the write fails part way
        // rather than at once.
        fill(leave);
        for (gv::SaveSlot slot : {gv::SaveSlot(1), gv::kQuickSaveSlot}) {
            // 4 is the disk-full result.
            EXPECT_EQ(gv::save_file_write(slot, next.data(), next.size()), 4) << int(slot) << " leave " << leave;
            int result = -1;
            // After the failed write the slot still reads back the old record with result 0, and
            // no temporary file is left.
            EXPECT_EQ(read_slot(slot, &result), slot == 1 ? old_save : old_quick);
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(has_temporary_files(folder));
        }
    }
    // With room again the same write succeeds.
    fs::remove(folder / "filler");
    EXPECT_EQ(gv::save_file_write(1, next.data(), next.size()), 0);
    int result = -1;
    EXPECT_EQ(read_slot(1, &result), next);
}

class KilledWrite : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override
    {
        folder = make_temp_folder("gv-killed");
        ASSERT_TRUE(gv::save_storage_start(folder.c_str()));
    }
    void TearDown() override
    {
        gv::save_storage_test_hook = nullptr;
        gv::save_storage_shutdown();
        fs::remove_all(folder);
    }
};

int kill_at_point = 0;
void kill_self_at(int point)
{
    if (point == kill_at_point)
        ::raise(SIGKILL);
}

TEST_F(KilledWrite, AtEachPointOfTheWrite)
{
    const std::vector<uint8_t> old_save = bytes_of(5000, 1);
    const std::vector<uint8_t> new_save = bytes_of(12000, 2);
    struct Case {
        gv::SaveSlot slot;
        int point; // where the writer dies
        bool new_in_place;
    };
    // Only a kill at point 4 finds the new record already in place; at points 1 to 3 the old one
    // must still read back. Both the first slot and the quick-save slot 4 are covered.
    const Case cases[] = {{1, 1, false}, {1, 2, false}, {1, 3, false}, {1, 4, true},
                          {4, 1, false}, {4, 2, false}, {4, 3, false}, {4, 4, true}};
    for (Case c : cases) {
        // Each case first writes the old record in the parent, because a case killed at point 4
        // leaves the new one behind.
        ASSERT_EQ(gv::save_file_write(c.slot, old_save.data(), old_save.size()), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // This is set only in the child's copy of memory, so the parent's own writes run with
            // no hook.
            kill_at_point = c.point;
            gv::save_storage_test_hook = kill_self_at;
            gv::save_file_write(c.slot, new_save.data(), new_save.size());
            _exit(0); // not reached: the hook kills the writer
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Death by SIGKILL proves the hook reached the chosen point.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "point " << c.point;

        int result = -1;
        EXPECT_EQ(read_slot(c.slot, &result), c.new_in_place ? new_save : old_save)
            << "slot " << int(c.slot) << " point " << c.point;
        EXPECT_EQ(result, 0);
    }
}

TEST_F(KilledWrite, AtRandomMoments)
{
    const std::vector<uint8_t> a = bytes_of(3000, 1);
    const std::vector<uint8_t> b = bytes_of(16384, 2);
    ASSERT_EQ(gv::save_file_write(1, a.data(), a.size()), 0);
    // A fixed seed gives the same kill delays on each run.
    std::mt19937 random(511);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes b first (at i = 0), then alternates with a until killed, so the kill lands
            // anywhere inside a write of either size.
            for (uint64_t i = 0;; ++i) {
                const std::vector<uint8_t>& data = i % 2 ? a : b;
                gv::save_file_write(1, data.data(), data.size());
            }
        }
        ::usleep(useconds_t(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        int result = -1;
        std::vector<uint8_t> now = read_slot(1, &result);
        ASSERT_EQ(result, 0) << "round " << round;
        // Whatever moment the kill hit, the slot holds one whole record, never a mix or a
        // truncated file.
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": damaged save of " << now.size() << " bytes";
    }
}

} // namespace
