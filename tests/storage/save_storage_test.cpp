// Save storage: folder choice, slot files, the quick save's backup, side files and the
// automap file, against a real temporary folder.
#include "host/save_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bytes step by 13 from seed and wrap at 256, so each seed and size gives a distinct record.
std::vector<uint8_t> bytes_of(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 13);
    return bytes;
}

std::vector<uint8_t> file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void put_file(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Returns names, not paths, of entries ending in .tmp; the test hook below also calls it during a
// write.
std::vector<std::string> temporary_files(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".tmp"))
            names.push_back(entry.path().filename().string());
    return names;
}

// Each test gets its own fresh folder with storage started on it. TearDown clears any test hook
// before shutdown so that it cannot reach the next test.
class SaveStorage : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "gv-saves-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        ASSERT_TRUE(gv::save_storage_start(folder.c_str()));
    }
    void TearDown() override
    {
        gv::save_storage_test_hook = nullptr;
        gv::save_storage_shutdown();
        fs::remove_all(folder);
    }

    int read(gv::SaveSlot slot, std::vector<uint8_t>& out)
    {
        out.assign(gv::kSaveFileMaxBytes, 0);
        // 77 is a marker the read must overwrite, with 0 on failure; the buffer is then trimmed to
        // whatever size is reported.
        uint64_t size = 77;
        int result = gv::save_file_read(slot, out.data(), out.size(), &size);
        out.resize(size);
        return result;
    }
};

TEST_F(SaveStorage, PathsPerSlot)
{
    // Slots 1 to 3 map to slotN.gvs and slot 4 to quicksave.gvs, all inside the started folder.
    EXPECT_EQ(fs::path(gv::save_path(1)), folder / "slot1.gvs");
    EXPECT_EQ(fs::path(gv::save_path(3)), folder / "slot3.gvs");
    EXPECT_EQ(fs::path(gv::save_path(4)), folder / "quicksave.gvs");
}

TEST_F(SaveStorage, WriteThenReadEverySlot)
{
    for (gv::SaveSlot slot = 1; slot <= 4; ++slot) {
        // Sizes 1001 to 1004 and per-slot seeds make each slot's record distinct.
        std::vector<uint8_t> record = bytes_of(1000 + slot, slot);
        ASSERT_EQ(gv::save_file_write(slot, record.data(), record.size()), 0) << int(slot);
        std::vector<uint8_t> back;
        EXPECT_EQ(read(slot, back), 0);
        EXPECT_EQ(back, record);
    }
    // Limits: 1 and 16,384 bytes are written; the replaced file is the new one.
    std::vector<uint8_t> largest = bytes_of(16384, 9);
    EXPECT_EQ(gv::save_file_write(2, largest.data(), largest.size()), 0);
    // Slot 3 held 1003 bytes. Writing 1 byte over it must leave exactly 1 byte, not the old tail.
    EXPECT_EQ(gv::save_file_write(3, largest.data(), 1), 0);
    std::vector<uint8_t> back;
    EXPECT_EQ(read(2, back), 0);
    EXPECT_EQ(back, largest);
    EXPECT_EQ(read(3, back), 0);
    EXPECT_EQ(back.size(), 1u);
    EXPECT_TRUE(temporary_files(folder).empty());
}

TEST_F(SaveStorage, ReadRefusals)
{
    std::vector<uint8_t> out;
    // Result 1 means the slot has no file.
    EXPECT_EQ(read(1, out), 1); // never saved
    EXPECT_TRUE(out.empty());

    put_file(folder / "slot1.gvs", bytes_of(16385, 1));
    put_file(folder / "slot2.gvs", {});
    fs::create_directory(folder / "slot3.gvs");
    // Result 2 refuses a 16385-byte file (one over the limit), an empty file and a directory
    // alike, and the size comes back 0.
    EXPECT_EQ(read(1, out), 2);
    EXPECT_EQ(read(2, out), 2);
    EXPECT_EQ(read(3, out), 2);
    EXPECT_TRUE(out.empty());
    // Refused files are left alone.
    EXPECT_EQ(fs::file_size(folder / "slot1.gvs"), 16385u);
    EXPECT_EQ(fs::file_size(folder / "slot2.gvs"), 0u);

    // A file larger than the caller's capacity.
    put_file(folder / "quicksave.gvs", bytes_of(100, 1));
    uint8_t small[99];
    uint64_t size = 5;
    // A 100-byte file does not fit 99 bytes of capacity, so it is refused with 2 and size 0. It is
    // not read in part, as side files are below.
    EXPECT_EQ(gv::save_file_read(4, small, sizeof small, &size), 2);
    EXPECT_EQ(size, 0u);
}

TEST_F(SaveStorage, ArgumentChecks)
{
    uint8_t buffer[16] = {};
    uint64_t size = 5;
    struct ReadCase {
        gv::SaveSlot slot;
        uint8_t* buffer;
        uint64_t capacity;
        uint64_t* size;
    };
    // Out-of-range slots 0 and 5, a null buffer, a null size pointer, zero capacity and capacity
    // above 16384 are each refused with 2.
    for (ReadCase c : {ReadCase{0, buffer, 16, &size}, ReadCase{5, buffer, 16, &size}, ReadCase{1, nullptr, 16, &size},
                       ReadCase{1, buffer, 16, nullptr}, ReadCase{1, buffer, 0, &size},
                       ReadCase{1, buffer, 16385, &size}}) {
        size = 5;
        EXPECT_EQ(gv::save_file_read(c.slot, c.buffer, c.capacity, c.size), 2);
        // The size is zeroed whenever a pointer is given, so it stays 5 only in the null-size
        // case.
        EXPECT_EQ(size, c.size ? 0u : 5u);
    }
    struct WriteCase {
        gv::SaveSlot slot;
        const uint8_t* data;
        uint64_t length;
    };
    // Writes refuse slots 0, 5 and 255, null data, empty data and 16385 bytes, and none of them
    // creates a file.
    for (WriteCase c : {WriteCase{0, buffer, 16}, WriteCase{5, buffer, 16}, WriteCase{255, buffer, 16},
                        WriteCase{1, nullptr, 16}, WriteCase{1, buffer, 0}, WriteCase{1, buffer, 16385}})
        EXPECT_EQ(gv::save_file_write(c.slot, c.data, c.length), 2);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SaveStorage, EverythingIsUnavailableWithoutAFolder)
{
    gv::save_storage_shutdown();
    uint8_t buffer[16] = {};
    uint64_t size = 5;
    // Result 5 means no folder is set; the size is still zeroed.
    EXPECT_EQ(gv::save_file_read(1, buffer, 16, &size), 5);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(gv::save_file_write(1, buffer, 16), 5);
    EXPECT_EQ(gv::save_side_read(1, ".map", buffer, 16, &size), 5);
    EXPECT_EQ(gv::save_side_write(1, ".map", buffer, 16), 5);
    testing::internal::CaptureStdout();
    gv::automap_save_explored(1, std::vector<uint8_t>(gv::kAutomapExploredBytes).data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // 5 is not reported
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SaveStorage, StartRequiresAnExistingFolder)
{
    std::string missing = (folder / "nope").string();
    put_file(folder / "plain", {1});
    std::string plain = (folder / "plain").string();
    for (const std::string& path : {missing, plain}) {
        testing::internal::CaptureStderr();
        // A missing path and a plain file are both refused with this exact message.
        EXPECT_FALSE(gv::save_storage_start(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open save directory: " + path + "\n");
        EXPECT_FALSE(fs::exists(missing)); // a given folder is not created
        uint8_t b = 0;
        // A failed start also drops the folder set up in SetUp, so writes find no folder.
        EXPECT_EQ(gv::save_file_write(1, &b, 1), 5);
    }
}

TEST_F(SaveStorage, DefaultFolderIsThePreferencePath)
{
    // SDL builds the preference path under XDG_DATA_HOME and creates it.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // A null folder asks for SDL's preference path, which lies two levels below XDG_DATA_HOME here
    // and is created by SDL.
    ASSERT_TRUE(gv::save_storage_start(nullptr));
    // The trailing empty element makes the expected path end in a separator, as the folder string
    // does.
    EXPECT_EQ(fs::path(gv::save_storage_folder()), folder / "Gorvane" / "GRVN00511" / "");
    EXPECT_TRUE(fs::is_directory(folder / "Gorvane" / "GRVN00511"));
    uint8_t b = 1;
    EXPECT_EQ(gv::save_file_write(1, &b, 1), 0);
    EXPECT_TRUE(fs::exists(folder / "Gorvane" / "GRVN00511" / "slot1.gvs"));
    unsetenv("XDG_DATA_HOME");
}

std::vector<std::string> seen_temporary_names;
// Hook point 1 comes while the temporary file exists, so its name can be recorded.
void record_temporary_names(int point)
{
    if (point == 1)
        for (const std::string& name : temporary_files(gv::save_storage_folder()))
            seen_temporary_names.push_back(name);
}

TEST_F(SaveStorage, TemporaryNamesAreUniqueAndHidden)
{
    seen_temporary_names.clear();
    gv::save_storage_test_hook = record_temporary_names;
    uint8_t b = 1;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(gv::save_file_write(2, &b, 1), 0);
    ASSERT_EQ(seen_temporary_names.size(), 3u);
    // A hidden name (leading dot), the slot file's stem, a hex field and a decimal write count,
    // ending in .tmp.
    const std::regex form(R"(\.slot2\.[0-9a-f]+\.([0-9]+)\.tmp)");
    unsigned previous = 0;
    for (const std::string& name : seen_temporary_names) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, form)) << name;
        unsigned count = unsigned(std::stoul(match[1]));
        // The write count tells apart two writes in the same clock tick.
        if (previous != 0) {
            // Three writes in a row must give counts n, n + 1 and n + 2.
            EXPECT_EQ(count, previous + 1);
        }
        previous = count;
    }
    // Every temporary was renamed away by the end.
    EXPECT_TRUE(temporary_files(folder).empty());
}

TEST_F(SaveStorage, QuickSaveKeepsThePreviousCopy)
{
    std::vector<uint8_t> first = bytes_of(300, 1), second = bytes_of(400, 2), third = bytes_of(500, 3);
    ASSERT_EQ(gv::save_file_write(4, first.data(), first.size()), 0);
    // The first quick save has nothing to back up.
    EXPECT_FALSE(fs::exists(folder / "quicksave.gvs.bak"));
    ASSERT_EQ(gv::save_file_write(4, second.data(), second.size()), 0);
    // Each later quick save first keeps the file it replaces as quicksave.gvs.bak, one copy deep.
    EXPECT_EQ(file_bytes(folder / "quicksave.gvs.bak"), first);
    ASSERT_EQ(gv::save_file_write(4, third.data(), third.size()), 0);
    EXPECT_EQ(file_bytes(folder / "quicksave.gvs.bak"), second);
    EXPECT_EQ(file_bytes(folder / "quicksave.gvs"), third);
    // Slots 1 to 3 keep no copy.
    ASSERT_EQ(gv::save_file_write(1, first.data(), first.size()), 0);
    ASSERT_EQ(gv::save_file_write(1, second.data(), second.size()), 0);
    EXPECT_FALSE(fs::exists(folder / "slot1.gvs.bak"));
}

TEST_F(SaveStorage, FailedRenameKeepsTheOldSaveAndRemovesTheTemporary)
{
    // A folder in the slot's place cannot be replaced by the rename.
    fs::create_directory(folder / "slot1.gvs");
    put_file(folder / "slot1.gvs" / "inside", {1});
    uint8_t b[10] = {};
    // Result 3 is the failed rename: the directory is untouched and the temporary removed.
    EXPECT_EQ(gv::save_file_write(1, b, sizeof b), 3);
    EXPECT_TRUE(fs::is_directory(folder / "slot1.gvs"));
    EXPECT_TRUE(temporary_files(folder).empty());
}

TEST_F(SaveStorage, SideFiles)
{
    std::vector<uint8_t> data = bytes_of(50, 4);
    ASSERT_EQ(gv::save_side_write(4, ".map", data.data(), data.size()), 0);
    // A side file is named after the slot file plus the suffix, and lands by renaming that name
    // plus .tmp.
    EXPECT_EQ(file_bytes(folder / "quicksave.gvs.map"), data);
    EXPECT_FALSE(fs::exists(folder / "quicksave.gvs.map.tmp"));

    uint8_t buffer[64];
    uint64_t size = 0;
    EXPECT_EQ(gv::save_side_read(4, ".map", buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(size, 50u);
    // A side read stops at capacity and still succeeds, here with 20 of 50 bytes.
    EXPECT_EQ(gv::save_side_read(4, ".map", buffer, 20, &size), 0); // up to capacity
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 20), std::vector<uint8_t>(data.begin(), data.begin() + 20));
    EXPECT_EQ(gv::save_side_read(2, ".map", buffer, sizeof buffer, &size), 1);
    EXPECT_EQ(size, 0u);
    for (gv::SaveSlot slot : {0, 5}) {
        // Out-of-range slots give 5 for side files, where slot files give 2.
        EXPECT_EQ(gv::save_side_read(slot, ".map", buffer, sizeof buffer, &size), 5);
        EXPECT_EQ(gv::save_side_write(slot, ".map", buffer, sizeof buffer), 5);
    }

    // A folder where the side file goes: the rename fails, the temporary stays.
    fs::create_directories(folder / "slot1.gvs.map" / "x");
    EXPECT_EQ(gv::save_side_write(1, ".map", data.data(), data.size()), 3);
    // The failed side rename leaves its fixed-name temporary behind with the full data.
    EXPECT_EQ(file_bytes(folder / "slot1.gvs.map.tmp"), data);
}

class AutomapFile : public SaveStorage {
protected:
    // 6250 bytes of explored map, as the file size below shows.
    std::vector<uint8_t> explored = bytes_of(gv::kAutomapExploredBytes, 5);

    std::string load(gv::SaveSlot slot, std::vector<uint8_t>& into)
    {
        // The buffer is filled with 0xFF first, so a load must write every byte to pass. The
        // captured stdout is returned for the message checks.
        into.assign(gv::kAutomapExploredBytes, 0xFF);
        testing::internal::CaptureStdout();
        gv::automap_load_explored(slot, into.data());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(AutomapFile, RoundTripAndLayout)
{
    gv::automap_save_explored(1, explored.data());
    std::vector<uint8_t> file = file_bytes(folder / "slot1.gvs.map");
    // 4 magic bytes + 1 version byte + 6250 explored bytes = 6255.
    ASSERT_EQ(file.size(), 6255u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "GVAM");
    EXPECT_EQ(file[4], 1);
    EXPECT_TRUE(std::equal(explored.begin(), explored.end(), file.begin() + 5));

    std::vector<uint8_t> loaded;
    EXPECT_EQ(load(1, loaded), "");
    EXPECT_EQ(loaded, explored);
}

TEST_F(AutomapFile, InvalidFilesLoadUnexplored)
{
    std::vector<uint8_t> valid(5);
    std::memcpy(valid.data(), "GVAM\x01", 5);
    valid.insert(valid.end(), explored.begin(), explored.end());

    // One byte short, one byte long, version 2 and a wrong magic each fail validation, print the
    // message and load all zeros.
    std::vector<uint8_t> short_file(valid.begin(), valid.end() - 1);
    std::vector<uint8_t> long_file = valid;
    long_file.push_back(0);
    std::vector<uint8_t> version2 = valid;
    version2[4] = 2;
    std::vector<uint8_t> magic = valid;
    magic[0] = 'X';
    const std::string message = "[automap] explored map file is not valid; starting unexplored\n";
    const std::vector<uint8_t> clear(gv::kAutomapExploredBytes, 0);
    for (const std::vector<uint8_t>* bad : {&short_file, &long_file, &version2, &magic}) {
        put_file(folder / "slot2.gvs.map", *bad);
        std::vector<uint8_t> loaded;
        EXPECT_EQ(load(2, loaded), message) << bad->size();
        EXPECT_EQ(loaded, clear);
    }
    std::vector<uint8_t> loaded;
    EXPECT_EQ(load(3, loaded), ""); // missing: silent
    EXPECT_EQ(loaded, clear);
}

TEST_F(AutomapFile, SaveFailureIsReported)
{
    // A directory where slot3.gvs.map goes makes the rename fail, and the save prints the failure
    // code 3.
    fs::create_directories(folder / "slot3.gvs.map" / "x");
    testing::internal::CaptureStdout();
    gv::automap_save_explored(3, explored.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[automap] cannot save explored map (3)\n");
}

} // namespace
