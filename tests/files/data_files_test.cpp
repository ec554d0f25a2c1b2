// The data-file layer: root, path rules, whole-file reads and the error texts.
#include "host/files.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

using gv::FileResult;

namespace {

// Fixture that gives each test a fresh temporary tree as the data root. `gv::data_root` is a
// global string, so TearDown empties it and no later test starts with this tree's root.
class DataFiles : public ::testing::Test {
protected:
    TempTree tree;
    void SetUp() override { ASSERT_TRUE(gv::data_files_set_root(tree.root.c_str())); }
    void TearDown() override { gv::data_root.clear(); }

    // Opens `path` and checks that the handle is set exactly when the result is ok. Every refusal
    // or failure must therefore leave `file.handle` null as well as return a non-ok code.
    FileResult open(const char* path)
    {
        gv::DataFile file;
        FileResult result = gv::data_file_open(file, path);
        EXPECT_EQ(result == FileResult::ok, file.handle != nullptr) << path;
        return result;
    }
};

// A regular file, a missing path and null are each refused with one stderr line naming what was
// passed. The root set in SetUp stays in place each time; only an existing directory replaces it.
TEST_F(DataFiles, SetRootAcceptsOnlyDirectories)
{
    tree.put("plain", {1});
    std::string old_root = gv::data_root;

    struct Case {
        std::string path;
        bool null;
        const char* printed;
    };
    std::string plain = (tree.root / "plain").string();
    std::string missing = (tree.root / "missing").string();
    // For the third case `c.null` makes the call receive nullptr, and the expected text shows null
    // printed as "(null)".
    for (const Case& c : {Case{plain, false, plain.c_str()}, Case{missing, false, missing.c_str()},
                          Case{"", true, "(null)"}}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(gv::data_files_set_root(c.null ? nullptr : c.path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Resource directory is unavailable: ") + c.printed + "\n");
        EXPECT_EQ(gv::data_root, old_root);
    }

    std::filesystem::create_directories(tree.root / "ja");
    std::string ja = (tree.root / "ja").string();
    EXPECT_TRUE(gv::data_files_set_root(ja.c_str()));
    EXPECT_EQ(gv::data_root, ja);
}

// Each refused path must come back as invalid_path. The list covers the empty path, absolute and
// drive-style paths, a trailing or doubled slash, "." and ".." segments, ':' ';' and '\\' in a
// name, and control bytes such as tab, 0x01 and newline.
TEST_F(DataFiles, RefusedPathsNeverReachTheFileSystem)
{
    // Every target below exists, so any path that got through to the file system would open.
    tree.put("F", {1});
    tree.put("sub/F", {1});
    tree.put("sub/x:y", {1});
    tree.put("sub/x;y", {1});
    tree.put("sub/x\\y", {1});
    tree.put("sub/a\tb", {1});
    tree.put("sub/a\x7f" "b", {1});
    const char* refused[] = {
        "",          "/F",           "sub/",        "sub//F",      "./F",         "sub/./F",    "sub/../F",
        "..",        ".",            "sub/..",      "...",         "sub/...",     "sub/x:y",    "sub/x;y",
        "sub/x\\y",  "sub\\F",       "sub/a\tb",    "sub/\x01" "F", "C:/F",       "sub/F\n",
    };
    for (const char* path : refused)
        EXPECT_EQ(open(path), FileResult::invalid_path) << '"' << path << '"';
    // A null path gets the same invalid_path result as a malformed one.
    EXPECT_EQ(open(nullptr), FileResult::invalid_path);

    // DEL and bytes of 0x80 and above are ordinary name bytes; "..." is an ordinary middle segment.
    EXPECT_EQ(open("sub/a\x7f" "b"), FileResult::ok);
    tree.put("sub/\xe3\x81\x82", {1});
    EXPECT_EQ(open("sub/\xe3\x81\x82"), FileResult::ok);
    tree.put(".../F", {1});
    // Together with the refused "..." and "sub/..." above, this shows that "..." is refused only
    // as a final segment.
    EXPECT_EQ(open(".../F"), FileResult::ok);

    // With no root every open is refused, even of a path that exists in the working folder.
    gv::data_root.clear();
    // An empty root refuses the open outright rather than resolving "F" against the working
    // folder.
    EXPECT_EQ(open("F"), FileResult::invalid_path);
}

// One trailing dot on the whole path is dropped before lookup, so "B0/MIXA0." opens B0/MIXA0. A
// dot ending a folder segment is kept: "B0./X" opens the folder named "B0.", and "B0/X" is not
// found.
TEST_F(DataFiles, FinalDotNamesTheFileWithoutIt)
{
    tree.put("B0/MIXA0", pattern_bytes(5));
    tree.put("B0./X", {1});
    struct Case {
        const char* path;
        FileResult result;
    };
    for (Case c : {Case{"B0/MIXA0.", FileResult::ok}, Case{"B0/MIXA0", FileResult::ok},
                   Case{"B0/MIXA0..", FileResult::not_found}, // only one dot is dropped
                   Case{"b0/mixa0.", FileResult::not_found},  // case is passed through
                   Case{"B0./X", FileResult::ok}, Case{"B0/X", FileResult::not_found}})
        EXPECT_EQ(open(c.path), c.result) << c.path;
}

// A directory gives io_failed, kept apart from not_found for a missing name. 2^31 = 2,147,483,648
// bytes fails, while 2^31 − 1 is the largest size that opens.
TEST_F(DataFiles, OpenRefusesWhatIsNotARegularFile)
{
    std::filesystem::create_directories(tree.root / "DIR");
    EXPECT_EQ(open("DIR"), FileResult::io_failed);
    EXPECT_EQ(open("NOPE"), FileResult::not_found);

    // A file of 2 GiB does not fit the 32-bit size.
    std::filesystem::path big = tree.put("BIG", {});
    std::filesystem::resize_file(big, uint64_t(1) << 31);
    EXPECT_EQ(open("BIG"), FileResult::io_failed);
    std::filesystem::resize_file(big, (uint64_t(1) << 31) - 1);
    EXPECT_EQ(open("BIG"), FileResult::ok);
}

// The buffer is prefilled with 0xEE, so buffer[10] still holding 0xEE shows a read writes only the
// file's 10 bytes. A capacity equal to the size succeeds, and one byte less gives too_large. An
// empty file fails with io_failed even with room to spare.
TEST_F(DataFiles, ReadSizes)
{
    tree.put("EMPTY", {});
    tree.put("TEN", pattern_bytes(10));
    struct Case {
        const char* path;
        uint64_t capacity;
        FileResult result;
    };
    for (Case c : {Case{"EMPTY", 4096, FileResult::io_failed}, Case{"TEN", 10, FileResult::ok},
                   Case{"TEN", 9, FileResult::too_large}, Case{"TEN", 4096, FileResult::ok}}) {
        std::vector<uint8_t> buffer(4096, 0xEE);
        gv::DataFile file;
        // Each case opens the file again, so nothing from an earlier read carries over.
        ASSERT_EQ(gv::data_file_open(file, c.path), FileResult::ok);
        EXPECT_EQ(gv::data_file_read(file, buffer.data(), c.capacity), c.result) << c.path << " " << c.capacity;
        if (c.result == FileResult::ok) {
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, pattern_bytes(10).begin()));
            EXPECT_EQ(buffer[10], 0xEE);
        }
    }
}

// A read checks the file against the size recorded at open. One byte appended after the open makes
// the read fail with io_failed.
TEST_F(DataFiles, ReadRefusesAFileThatGrewOrAClosedRecord)
{
    std::filesystem::path path = tree.put("GROW", pattern_bytes(8));
    std::vector<uint8_t> buffer(64);
    gv::DataFile file;
    ASSERT_EQ(gv::data_file_open(file, "GROW"), FileResult::ok);
    std::ofstream(path, std::ios::binary | std::ios::app).put('x');
    EXPECT_EQ(gv::data_file_read(file, buffer.data(), buffer.size()), FileResult::io_failed);
    // This call runs on the same grown file, so it fails whether or not a null destination is
    // checked on its own.
    EXPECT_EQ(gv::data_file_read(file, nullptr, buffer.size()), FileResult::io_failed);

    // Closing zeroes both handle and size. Closing a second time and reading afterwards are both
    // handled without touching a stale handle.
    gv::data_file_close(file);
    EXPECT_EQ(file.handle, nullptr);
    EXPECT_EQ(file.size, 0u);
    gv::data_file_close(file); // a cleared record closes again safely
    EXPECT_EQ(gv::data_file_read(file, buffer.data(), buffer.size()), FileResult::io_failed);
}

// `data_file_read_into` opens, reads and closes in one call. It writes `*size` on success and on
// failure (99 becomes 12, then 0), and the size pointer may be null. It reports each failure under
// the name exactly as given, and a success prints nothing.
TEST_F(DataFiles, ReadIntoReportsWithTheGivenName)
{
    tree.put("SYS/SCREEN.TIM", pattern_bytes(12));
    std::vector<uint8_t> buffer(12);
    uint64_t size = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv::data_file_read_into("SYS/SCREEN.TIM", buffer.data(), 12, &size), FileResult::ok);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(gv::data_file_read_into("SYS/SCREEN.TIM", buffer.data(), 11, &size), FileResult::too_large);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(gv::data_file_read_into("SYS/NONE", buffer.data(), 12, nullptr), FileResult::not_found);
    EXPECT_EQ(gv::data_file_read_into("../x", buffer.data(), 12, nullptr), FileResult::invalid_path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Resource SYS/SCREEN.TIM: file exceeds destination capacity\n"
              "Resource SYS/NONE: not found\n"
              "Resource ../x: invalid relative path or unconfigured resource directory\n");
}

// The casts pin the numeric codes: 0 is ok and prints nothing, 1 to 5 each have a text, and any
// other value, here 6 and -1, prints "unknown error".
TEST(DataFileReport, Texts)
{
    struct Case {
        int code;
        const char* printed;
    };
    for (Case c : {Case{0, ""}, Case{1, "Resource N: not found\n"},
                   Case{2, "Resource N: invalid relative path or unconfigured resource directory\n"},
                   Case{3, "Resource N: file I/O failed\n"}, Case{4, "Resource N: file exceeds destination capacity\n"},
                   Case{5, "Resource N: out of memory\n"}, Case{6, "Resource N: unknown error\n"},
                   Case{-1, "Resource N: unknown error\n"}}) {
        testing::internal::CaptureStderr();
        gv::data_file_report_error(FileResult(c.code), "N");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.code;
    }
    testing::internal::CaptureStderr();
    gv::data_file_report_error(FileResult::not_found, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resource (null): not found\n");
}

} // namespace
