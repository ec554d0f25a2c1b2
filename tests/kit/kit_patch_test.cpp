// The kit's English patch: applied by an independent PPF 3.0 routine it turns the Japanese raw
// image into the English one in every layout the kit writes, and the RAR archive yields it.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>

#include <zlib.h>

#include "kit/kit_support.h"

using namespace kit_test;

namespace {

// Reads eight bytes as a little-endian unsigned value: the loop starts at the last byte and shifts
// each earlier one in below it, so bytes 01 02 00 00 00 00 00 00 give 0x0201.
uint64_t le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Outcome of apply_ppf: an empty error means every record was applied, and the flags echo the
// header so the test can compare them with the layout it asked the kit for.
struct Applied {
    std::string error;
    bool block_check = false;
    bool undo = false;
    // Starts true and turns false as soon as one record's undo bytes differ from the image bytes
    // that record replaces.
    bool undo_matches = true;
    bool has_file_id = false;
    size_t records = 0;
};

// PPF 3.0 as the format defines it: header, optional 1024-byte block check, records of
// {u64 offset, u8 length, data, undo data if flagged} up to "@BEGIN_FILE_ID.DIZ" or the end.
Applied apply_ppf(const std::vector<uint8_t>& patch, std::vector<uint8_t>& image)
{
    Applied a;
    // The fixed header is 60 bytes, so shorter input, a wrong magic or a wrong byte 5 is refused
    // before any other header byte is read.
    if (patch.size() < 60 || std::memcmp(patch.data(), "PPF30", 5) != 0 || patch[5] != 2)
        return a.error = "not PPF 3.0", a;
    a.block_check = patch[57] != 0;
    a.undo = patch[58] != 0;
    // Records start right after the header, or after the 1024 check bytes that follow it: 60 +
    // 1024 = 1084.
    size_t pos = a.block_check ? 1084 : 60;
    const char marker[] = "@BEGIN_FILE_ID.DIZ";
    size_t end = patch.size();
    // Searches for the 18 marker characters without the string's terminating NUL; if found, the
    // records end where the marker starts.
    auto found = std::search(patch.begin(), patch.end(), marker, marker + 18);
    if (found != patch.end()) {
        end = size_t(found - patch.begin());
        a.has_file_id = true;
    }
    if (a.block_check) {
        // The size checks come first so the 1024-byte comparison never reads past either buffer.
        if (patch.size() < 1084 || image.size() < 0x9320 + 1024 ||
            std::memcmp(patch.data() + 60, image.data() + 0x9320, 1024) != 0)
            return a.error = "block check does not match the image", a;
    }
    while (pos < end) {
        // Each record head is 8 offset bytes and 1 length byte, so fewer than 9 bytes left before
        // the end means a truncated record.
        if (end - pos < 9)
            return a.error = "truncated record head", a;
        uint64_t offset = le64(patch.data() + pos);
        size_t n = patch[pos + 8];
        pos += 9;
        // With undo data each record stores its new bytes and then as many original bytes: a
        // length of 3 stores 6 bytes, new ones at pos..pos+2 and undo ones at pos+3..pos+5.
        size_t stored = a.undo ? 2 * n : n;
        if (end - pos < stored || offset + n > image.size())
            return a.error = "truncated record or offset outside the image", a;
        // The undo bytes are compared before the copy below, because after it the image no longer
        // holds the original bytes.
        if (a.undo && std::memcmp(patch.data() + pos + n, image.data() + offset, n) != 0)
            a.undo_matches = false;
        std::memcpy(image.data() + offset, patch.data() + pos, n);
        pos += stored;
        ++a.records;
    }
    return a;
}

struct PatchCase {
    const char* file;
    std::vector<std::string> options;
    bool block_check;
    bool undo;
    bool file_id;
};

// Lets GoogleTest show a case by its file name in test names and failure messages instead of
// dumping the struct's bytes.
void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.file; }

class KitPatchLayouts : public ::testing::TestWithParam<PatchCase> {};

} // namespace

TEST_P(KitPatchLayouts, TurnsTheJapaneseImageIntoTheEnglishOne)
{
    const PatchCase& c = GetParam();
    std::vector<uint8_t> patch = read_file(kit_output("patch", c.file, c.options));
    std::vector<uint8_t> image = read_file(kit_output("disc", "ja.bin"));
    const std::vector<uint8_t> english = read_file(kit_output("disc", "en.bin", {"--language", "en"}));
    // The two images must differ before patching, so the final equality proves the patch changed
    // them.
    ASSERT_EQ(image.size(), english.size());
    ASSERT_FALSE(image == english);
    Applied a = apply_ppf(patch, image);
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.block_check, c.block_check);
    EXPECT_EQ(a.undo, c.undo);
    EXPECT_TRUE(a.undo_matches);
    EXPECT_EQ(a.has_file_id, c.file_id);
    EXPECT_GT(a.records, 0u);
    EXPECT_TRUE(image == english);
    if (c.file_id) {
        const char end_marker[] = "@END_FILE_ID.DIZ";
        ASSERT_GE(patch.size(), 18u);
        // The file ID block ends with the 16-character end marker and a two-byte little-endian
        // length, 18 bytes in all, so the last byte is the high one.
        size_t length = patch[patch.size() - 2] | patch[patch.size() - 1] << 8;
        EXPECT_EQ(std::memcmp(patch.data() + patch.size() - 18, end_marker, 16), 0);
        EXPECT_GT(length, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KitPatchLayouts,
    ::testing::Values(PatchCase{"plain.ppf", {}, false, false, false},
                      PatchCase{"check.ppf", {"--block-check"}, true, false, false},
                      PatchCase{"undo.ppf", {"--undo"}, false, true, false},
                      PatchCase{"full.ppf", {"--block-check", "--undo", "--file-id"}, true, true, true}),
    [](const ::testing::TestParamInfo<PatchCase>& info) {
        // Names each instance after its file without the extension, so plain.ppf becomes plain.
        std::string file = info.param.file;
        return file.substr(0, file.find('.'));
    });

TEST(KitPatch, RarArchiveStoresThePatchForLibarchive)
{
    std::vector<uint8_t> ppf = read_file(kit_output("patch", "plain.ppf"));
    std::vector<uint8_t> rar = read_file(kit_output("patch", "Gorvane.rar"));
    ASSERT_GT(rar.size(), ppf.size());
    EXPECT_EQ(std::memcmp(rar.data(), "Rar!\x1a\x07\x00", 7), 0);

    archive* a = archive_read_new();
    ASSERT_NE(a, nullptr);
    archive_read_support_format_rar(a);
    ASSERT_EQ(archive_read_open_memory(a, rar.data(), rar.size()), ARCHIVE_OK) << archive_error_string(a);
    std::map<std::string, std::vector<uint8_t>> entries;
    archive_entry* entry = nullptr;
    int status;
    // Reads every entry in full; a short read fails the test with libarchive's message for that
    // entry.
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry);
        std::vector<uint8_t> data(size_t(archive_entry_size(entry)));
        la_ssize_t got = archive_read_data(a, data.data(), data.size());
        EXPECT_EQ(got, la_ssize_t(data.size())) << name << ": " << (archive_error_string(a) ? archive_error_string(a) : "");
        char probe;
        EXPECT_EQ(archive_read_data(a, &probe, 1), 0) << name;  // end of data, CRC checked
        entries[name] = data;
    }
    EXPECT_EQ(status, ARCHIVE_EOF) << archive_error_string(a);
    archive_read_free(a);

    // The patch must be stored under this name with exactly the bytes of plain.ppf, and the
    // archive holds one other entry besides it.
    ASSERT_EQ(entries.count("Gorvane_Jap_to_Eng_v1.0.ppf"), 1u);
    EXPECT_TRUE(entries["Gorvane_Jap_to_Eng_v1.0.ppf"] == ppf);
    EXPECT_EQ(entries.size(), 2u);

    // The file header's CRC-32 is the patch's (libarchive does not check it for stored files),
    // and an unrar-style reader (7-Zip) accepts every CRC; a flipped data byte fails it.
    const uint8_t* head = rar.data() + 7 + 13;
    // head skips the 7-byte signature checked above and the next 13 bytes; its byte 2 is checked
    // before its bytes 16 to 19 are read as a little-endian CRC-32.
    ASSERT_EQ(head[2], 0x74);
    uint32_t stored_crc = uint32_t(head[16]) | uint32_t(head[17]) << 8 | uint32_t(head[18]) << 16 |
                          uint32_t(head[19]) << 24;
    EXPECT_EQ(stored_crc, uint32_t(crc32(0, ppf.data(), uInt(ppf.size()))));
    status = -1;
    std::string out = capture("7z t " + quote(kit_output("patch", "Gorvane.rar")) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
    // Finds the stored patch by its first 64 bytes; if they are not found, at equals the archive
    // size and the assertion below stops the test before any write.
    size_t at = size_t(std::search(rar.begin(), rar.end(), ppf.begin(), ppf.begin() + 64) - rar.begin());
    ASSERT_LT(at + 100, rar.size());
    // Flipping one data byte keeps the archive's structure intact, so only the data CRC can make
    // 7z reject it.
    rar[at + 100] ^= 0xFF;
    std::string bad = scratch() + "/bad.rar";
    write_file(bad, rar);
    capture("7z t " + quote(bad) + " 2>&1", &status);
    EXPECT_NE(status, 0);

    // A changed file header no longer matches its header CRC.
    rar[at + 100] ^= 0xFF;
    // The data byte was restored just above, so the changed name is the only difference and the
    // header CRC mismatch alone makes reading that header fatal.
    rar[7 + 13 + 32] ^= 0x01;  // first byte of the file name
    a = archive_read_new();
    archive_read_support_format_rar(a);
    ASSERT_EQ(archive_read_open_memory(a, rar.data(), rar.size()), ARCHIVE_OK);
    EXPECT_EQ(archive_read_next_header(a, &entry), ARCHIVE_FATAL);
    archive_read_free(a);
}
