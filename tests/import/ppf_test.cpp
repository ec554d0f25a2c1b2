// PPF 3.0 application on hand-built patches: records placed by raw-image offsets through the
// sector map, the bytes that belong to no file, the optional header parts, and each refusal.
#include <gtest/gtest.h>

#include <cstring>

#include "import/import_support.h"
#include "import/ppf_apply.h"

using namespace import_test;

namespace {

using Bytes = std::vector<uint8_t>;

// One patch record. make_patch writes the offset as eight little-endian bytes and the size of data
// as a single byte, so data must stay at or below 255 bytes.
struct Record {
    uint64_t offset;
    Bytes data;
};

// Header choices for make_patch. The defaults give a well-formed PPF 3.0 patch with neither
// block-check data nor undo bytes.
struct PatchOptions {
    bool block_check = false;
    bool undo = false;
    std::string file_id;  // appended after the records
    // make_patch copies exactly five bytes from this, so any replacement must have at least five
    // characters.
    const char* magic = "PPF30";
    uint8_t encoding = 2;
};

// Lays out a 60-byte header, then the block-check bytes, then the records, then file_id. The
// header holds the magic at 0, the encoding at 5, the description from 6, the block-check flag at
// 57 and the undo flag at 58. Block-check data is 1024 bytes and appears only when asked for. Each
// record is its offset, a size byte, its data and, with undo, as many undo bytes. For example, a
// 3-byte record takes 8 + 1 + 3 = 12 bytes, or 15 with undo.
Bytes make_patch(const std::vector<Record>& records, const PatchOptions& o = {})
{
    // Zero-filled, so the rest of the description field and byte 59 stay zero.
    Bytes p(60, 0);
    std::memcpy(p.data(), o.magic, 5);
    p[5] = o.encoding;
    std::memcpy(p.data() + 6, "Hand-built test patch", 21);
    p[57] = o.block_check;
    p[58] = o.undo;
    // The fill value is arbitrary; the applier has to step over all 1024 of these bytes.
    if (o.block_check)
        p.insert(p.end(), 1024, 0xAB);
    for (const Record& r : records) {
        for (int i = 0; i < 8; ++i)
            p.push_back(uint8_t(r.offset >> (8 * i)));
        p.push_back(uint8_t(r.data.size()));
        p.insert(p.end(), r.data.begin(), r.data.end());
        // Undo bytes follow the data. A reader that ignored the undo flag would take these 0xEE
        // bytes as the next record's offset.
        if (o.undo)
            p.insert(p.end(), r.data.size(), 0xEE);
    }
    // Written raw with no markers of its own; callers wrap the text in the FILE_ID.DIZ markers
    // when they want them.
    p.insert(p.end(), o.file_id.begin(), o.file_id.end());
    return p;
}

// The raw-image offset of byte `index` of a file, from the synthetic facts.
uint64_t raw_offset(const char* name, size_t index)
{
    const gv::ReleaseLayoutRow& row = synthetic().facts.files[gv::release_layout_index(name)];
    // Each sector carries 2048 bytes of file data, so the byte sits in the file's sector index /
    // 2048.
    uint64_t sector = row.start_sector + index / 2048;
    // Raw sectors are 2352 bytes, with user data starting 24 bytes in. For index 5000 of a file
    // starting at sector 100: 5000 / 2048 gives sector 102, and 102 * 2352 + 24 + 904 = 240832.
    return sector * 2352 + 24 + index % 2048;
}

// Records turning the synthetic Japanese files into the English ones, one per changed byte.
std::vector<Record> translation_records()
{
    std::vector<Record> records;
    // Pairs the two lists by position and reads to[k] for every k of the Japanese file. The lists
    // must therefore line up file by file, with data of equal length.
    for (size_t i = 0; i < synthetic().japanese.size(); ++i) {
        const Bytes& from = synthetic().japanese[i].data;
        const Bytes& to = synthetic().english[i].data;
        for (size_t k = 0; k < from.size(); ++k)
            if (from[k] != to[k])
                records.push_back({raw_offset(synthetic().japanese[i].name, k), {to[k]}});
    }
    return records;
}

// What one application left behind. list is the asset list after the call, whether or not the call
// succeeded.
struct Applied {
    bool ok;
    std::string message;
    std::vector<gv::Asset> list;
};

// Each call works on its own copy of the assets. By default that is the Japanese files, the
// synthetic facts and no disc record.
Applied apply(const Bytes& patch, std::vector<gv::Asset> list = copy_assets(synthetic().japanese),
              const gv::ReleaseFacts& facts = synthetic().facts, const gv::DiscLayout* record = nullptr)
{
    Applied a;
    a.ok = gv::translation_apply_ppf(list, std::span<const uint8_t>(patch), a.message, facts, record);
    // Moved out only after the call, so the test sees the list as the applier left it.
    a.list = std::move(list);
    return a;
}

// True when the list has as many files as the English set and each one, found by name, holds the
// English bytes.
bool is_english(const std::vector<gv::Asset>& list)
{
    if (list.size() != synthetic().english.size())
        return false;
    for (const gv::Asset& asset : list) {
        const gv::Asset* expected = gv::assets_find(synthetic().english, asset.name);
        if (!expected || expected->data != asset.data)
            return false;
    }
    return true;
}

TEST(PpfApply, TurnsTheJapaneseFilesIntoTheTranslation)
{
    Applied a = apply(make_patch(translation_records()));
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_TRUE(is_english(a.list));
}

TEST(PpfApply, BytesOutsideEveryFileAreDroppedWithoutError)
{
    std::vector<Record> records = translation_records();
    const gv::ReleaseLayoutRow& stat = synthetic().facts.files[gv::release_layout_index("GV/COM/STAT.DAT")];
    // (stat.size - 1) / 2048 is the sector that holds the file's last byte. A 4096-byte file ends
    // in its second sector, start + 1.
    uint64_t stat_last_sector = stat.start_sector + (stat.size - 1) / 2048;
    // The root directory's sector, keyed by the empty path in the image map.
    uint32_t root = synthetic().iso.sector.at("");
    Bytes noise(40, 0x99);
    // Placed ahead of the translation records, each of these lands on bytes no file owns. They
    // cover the 24 lead-in bytes, the area from 24 + 2048 = 2072 on, the root directory, the byte
    // just past the file's last data byte, a sector past the volume, and an offset whose end
    // overflows 64 bits. Applying must still succeed and leave the files exactly English.
    records.insert(records.begin(), {
        {stat_last_sector * 2352, Bytes(24, 0x99)},                          // sync, header, subheader
        {stat_last_sector * 2352 + 2072, Bytes(255, 0x99)},                  // error codes of the sector
        {uint64_t(root) * 2352 + 24, noise},                                 // the root directory
        {stat_last_sector * 2352 + 24 + (stat.size - 1) % 2048 + 1, noise},  // past the file's end
        {uint64_t(synthetic().iso.volume_sectors + 10) * 2352, noise},       // past the disc
        {UINT64_MAX - 1, Bytes(5, 0x99)},                                    // wraps around
    });
    Applied a = apply(make_patch(records));
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_TRUE(is_english(a.list));
}

TEST(PpfApply, SkipsBlockCheckDataUndoBytesAndTheDescriptionBlock)
{
    PatchOptions options;
    options.block_check = true;
    options.undo = true;
    // Bytes after the marker would be read as a record that spoils COPY.TXT.
    Bytes spoiler = make_patch({{raw_offset("COPY.TXT", 0), Bytes(20, 0)}});
    // After its 60-byte header, the spoiler holds one valid record that writes 20 zeros at the
    // start of COPY.TXT. If the applier read records past the end marker, COPY.TXT would no longer
    // match the English file.
    options.file_id = "@BEGIN_FILE_ID.DIZ" + std::string(spoiler.begin() + 60, spoiler.end()) + "@END_FILE_ID.DIZ";
    // Block-check data and undo bytes are both present. The record reader must skip 1024 bytes
    // after the header and the undo copy after each record.
    Applied a = apply(make_patch(translation_records(), options));
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_TRUE(is_english(a.list));
}

TEST(PpfApply, RefusesWithTheReason)
{
    const std::string not_ppf = "That file is not a PPF 3.0 patch.";
    const std::string truncated = "The patch is truncated.";
    const std::string not_japanese = "The English patch applies to the untouched Japanese game files.";
    const std::string not_translation =
        "That patch did not produce the English translation v1.0. Choose the translator's v1.0 patch "
        "(Gorvane_Jap_to_Eng_v1.0.ppf).";
    PatchOptions ppf2;
    ppf2.magic = "PPF20";
    ppf2.encoding = 1;
    // The PPF30 magic alone is not enough; encoding 1 is refused as well.
    PatchOptions encoding;
    encoding.encoding = 1;
    PatchOptions block_check;
    block_check.block_check = true;
    Bytes good = make_patch(translation_records());
    // The header plus five of the first record's eight offset bytes.
    Bytes head_cut(good.begin(), good.begin() + 60 + 5);
    // A 3-byte record whose last data byte is then dropped, so the size byte promises one byte
    // more than the patch holds.
    Bytes data_cut = make_patch({{raw_offset("GAME.EXE", 93'183), {0x34, 0x00, 0x00}}});
    data_cut.pop_back();
    // 60 + 1024 bytes. Cut at 1000 below, a patch ending inside the block-check data is not called
    // truncated; it just has no records.
    Bytes block_check_only = make_patch({}, block_check);
    std::vector<Record> partial = translation_records();
    // Dropping any one record leaves a byte Japanese, so the result is not the translation.
    partial.pop_back();
    const struct {
        const char* name;
        Bytes patch;
        std::vector<gv::Asset> list;
        std::string message;
    } cases[] = {
        {"PPF 2.0", make_patch(translation_records(), ppf2), copy_assets(synthetic().japanese), not_ppf},
        {"encoding 1", make_patch(translation_records(), encoding), copy_assets(synthetic().japanese), not_ppf},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 59), copy_assets(synthetic().japanese), not_ppf},
        {"record head cut", head_cut, copy_assets(synthetic().japanese), truncated},
        {"record data cut", data_cut, copy_assets(synthetic().japanese), truncated},
        {"no records", make_patch({}), copy_assets(synthetic().japanese), not_translation},
        {"block check without records", make_patch({}, block_check), copy_assets(synthetic().japanese),
         not_translation},
        {"header cut inside the block check", Bytes(block_check_only.begin(), block_check_only.begin() + 1000),
         copy_assets(synthetic().japanese), not_translation},
        {"only bytes outside files", make_patch({{uint64_t(synthetic().iso.sector.at("")) * 2352 + 24, Bytes(10, 1)}}),
         copy_assets(synthetic().japanese), not_translation},
        {"part of the translation", make_patch(partial), copy_assets(synthetic().japanese), not_translation},
        {"files already English", good, copy_assets(synthetic().english), not_japanese},
        {"a file missing", good, [] {
             // The Japanese files without their last one, which do not count as the untouched
             // Japanese files.
             std::vector<gv::Asset> list = copy_assets(synthetic().japanese);
             list.pop_back();
             return list;
         }(), not_japanese},
    };
    for (const auto& c : cases) {
        // cases is const, so each application gets a fresh mutable copy of its list.
        Applied a = apply(c.patch, copy_assets(c.list));
        EXPECT_FALSE(a.ok) << c.name;
        EXPECT_EQ(a.message, c.message) << c.name;
    }
}

// With the release's digests, sectors and sizes unknown, the Japanese disc's own record places
// the patch and the English mark of the patched GAME.EXE confirms it.
TEST(PpfApply, UnknownFactsUseTheDiscRecordAndTheEnglishMark)
{
    gv::ReleaseFacts facts = gv::release_facts_builtin();
    gv::DiscLayout record;
    for (const gv::ReleaseLayoutRow& row : synthetic().facts.files)
        record.push_back({row.name, row.start_sector, row.size});
    // The built-in facts know a few real sizes; the synthetic files do not have them.
    for (gv::ReleaseLayoutRow& row : facts.files) {
        // A zero sector and size mark every row unknown, so each record can be placed only through
        // the disc record.
        row.start_sector = 0;
        row.size = 0;
    }
    Applied a = apply(make_patch(translation_records()), copy_assets(synthetic().japanese), facts, &record);
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_TRUE(is_english(a.list));

    // Without a disc record the rows cannot be resolved, and the message asks for the Japanese
    // disc again.
    Applied no_record = apply(make_patch(translation_records()), copy_assets(synthetic().japanese), facts, nullptr);
    EXPECT_FALSE(no_record.ok);
    EXPECT_EQ(no_record.message,
              "The disc sectors of the Japanese game files are not known. Add the Japanese disc again so that its "
              "layout is recorded.");

    gv::DiscLayout wrong = record;
    // One byte more than the first file really holds. The record's size must match the file, so
    // the files count as incomplete.
    wrong[0].size += 1;
    Applied mis_sized = apply(make_patch(translation_records()), copy_assets(synthetic().japanese), facts, &wrong);
    EXPECT_EQ(mis_sized.message, "The Japanese game files are incomplete.");

    // A patch that does not set the English mark is not taken as the translation.
    std::vector<Record> no_mark;
    // Keeps every record except the one at byte 93183 of GAME.EXE.
    for (const Record& r : translation_records())
        if (r.offset != raw_offset("GAME.EXE", 93'183))
            no_mark.push_back(r);
    Applied unmarked = apply(make_patch(no_mark), copy_assets(synthetic().japanese), facts, &record);
    EXPECT_FALSE(unmarked.ok);
}

} // namespace
