// Every refusal of the disc reader, each from a small change to a good hand-built image: the
// importer gives the exact message, the file driver prints it, and extraction leaves neither a
// tree nor a ".partial" folder behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "import/disc_image.h"
#include "import/disc_import.h"
#include "import/import_support.h"

using namespace import_test;

namespace {

using Bytes = std::vector<uint8_t>;

const char* const msg_size = "Expected an GRVN-00511 ISO or BIN image (up to 128 MiB).";
const char* const msg_incomplete_sector = "Image has an incomplete data sector.";
const char* const msg_sector = "Invalid data sector or allocation failure.";
const char* const msg_volume = "Unsupported ISO9660 volume; Japanese GRVN-00511 is required.";
const char* const msg_root = "Invalid ISO9660 root directory.";
const char* const msg_directory = "Invalid ISO9660 directory.";
const char* const msg_extent = "Invalid or oversized disc extent.";
const char* const msg_duplicate = "Duplicate resource name or allocation failure.";
const char* const msg_not_game = "This disc image is not Gorvane (Japan, GRVN-00511).";

const IsoImage& good() { return synthetic().iso; }

// The good image with `change` applied to a copy.
Bytes changed(const std::function<void(Bytes&)>& change)
{
    Bytes bytes = good().bytes;
    change(bytes);
    return bytes;
}

size_t record_of(const std::string& path) { return good().record.at(path); }

// A file's record identifier rewritten in place (same length).
Bytes renamed(const std::string& path, const std::string& identifier)
{
    return changed([&](Bytes& b) {
        size_t r = record_of(path);
        // The byte at record offset 32 holds the identifier length, and the identifier starts at
        // offset 33, so only same-length names can be written in place without moving the records
        // that follow.
        EXPECT_EQ(b[r + 32], identifier.size());
        std::memcpy(b.data() + r + 33, identifier.data(), identifier.size());
    });
}

// A directory's extent location set to `sector` in both byte orders.
Bytes relocated(const std::string& path, uint32_t sector)
{
    // Offset 2 of a directory record holds the extent location, stored in both byte orders.
    return changed([&](Bytes& b) { put_both32(b.data() + record_of(path) + 2, sector); });
}

// A directory whose records fill its first block so that the next one would cross into the
// second: that record is copied to the end of the first block's records.
Bytes crossing_record()
{
    std::vector<IsoFile> files;
    // Each name is 48 or 49 characters long, so 40 records need well over one 2048-byte block and
    // the root directory spills into a second block.
    for (int i = 0; i < 40; ++i)
        files.push_back({"F" + std::string(40, char('A' + i % 26)) + std::to_string(i) + ".DAT;1", {uint8_t(i)}});
    IsoImage image = iso_make(files);
    size_t root = size_t(image.sector.at("")) * 2048;
    size_t end_of_first = 0;
    size_t first_of_second = SIZE_MAX;
    // Skips the root's own entry and any record before the root's data, then finds where the
    // records in the first block end and where the first record of the second block starts.
    for (const auto& [path, offset] : image.record) {
        if (path.empty() || offset < root)
            continue;
        if (offset < root + 2048)
            end_of_first = std::max(end_of_first, offset + image.bytes[offset]);
        else
            first_of_second = std::min(first_of_second, offset);
    }
    EXPECT_NE(first_of_second, SIZE_MAX);
    Bytes bytes = image.bytes;
    // The copy starts just short of the block's end and runs past it; records must not cross a
    // block boundary.
    std::memcpy(bytes.data() + end_of_first, image.bytes.data() + first_of_second, image.bytes[first_of_second]);
    return bytes;
}

struct Case {
    const char* name;
    // The image the importer and the file driver read, stored in memory.
    Bytes image;
    // Passed to the importer as accept_any.
    bool accept_any;
    // The exact refusal text expected from the importer and printed by the driver.
    const char* message;
};

std::vector<Case> damaged_cases()
{
    // The same disc stored as 2352-byte raw sectors.
    const Bytes raw = raw_from_iso(good().bytes);
    const uint32_t file_sector = good().sector.at("GV/COM/STAT.DAT;1");
    // GAME.EXE spans 49 sectors: this one lies past the first part the reader asks for.
    const uint32_t late_file_sector = good().sector.at("GAME.EXE;1") + 40;
    std::vector<Case> cases = {
        {"sixteen ISO sectors", Bytes(16 * 2048), false, msg_size},
        {"raw image with a partial sector", [&] {
             // Seventeen whole raw sectors and 100 stray bytes, so the last sector is incomplete.
             Bytes b(raw.begin(), raw.begin() + 17 * 2352);
             b.resize(b.size() + 100);
             return b;
         }(), false, msg_incomplete_sector},
        {"wrong sync", [&] {
             Bytes b = raw;
             b[5] = 0xFE;  // no longer the sync pattern: read as 2048-byte sectors
             return b;
         }(), false, msg_incomplete_sector},
        {"raw image of sixteen sectors", Bytes(raw.begin(), raw.begin() + 16 * 2352), false, msg_extent},
        {"Form 2 sector in a file", raw_from_iso(good().bytes, [&](uint32_t s) {
             // Only the chosen file sector gets a different subheader byte, marking it as Form 2;
             // every other sector keeps the normal byte.
             return uint8_t(s == file_sector ? 0x28 : 0x08);
         }), false, msg_sector},
        {"Form 2 sector late in a long file", raw_from_iso(good().bytes, [&](uint32_t s) {
             return uint8_t(s == late_file_sector ? 0x28 : 0x08);
         }), false, msg_sector},
        {"mode 1 sector", [&] {
             Bytes b = raw;
             // Byte 15 of a raw sector is its mode byte; this changes it in sector 16, the first
             // sector after the system area.
             b[16 * 2352 + 15] = 1;
             return b;
         }(), false, msg_sector},
        {"subheader copies differ", [&] {
             Bytes b = raw;
             // Writes into the second of the two subheader copies of the root directory's sector,
             // so the copies no longer agree.
             b[size_t(good().sector.at("")) * 2352 + 21] = 1;
             return b;
         }(), false, msg_sector},
        {"volume id", changed([](Bytes& b) { b[pvd_offset + 49] = '2'; }), false, msg_volume},
        {"volume id padded with NULs", changed([](Bytes& b) { std::memset(b.data() + pvd_offset + 50, 0, 22); }), false,
         msg_volume},
        {"descriptor type", changed([](Bytes& b) { b[pvd_offset] = 2; }), false, msg_volume},
        {"standard identifier", changed([](Bytes& b) { b[pvd_offset + 3] = 'X'; }), false, msg_volume},
        {"block size", changed([](Bytes& b) { b[pvd_offset + 129] = 4; }), false, msg_volume},
        {"volume size byte orders differ", changed([](Bytes& b) { b[pvd_offset + 87] ^= 1; }), false, msg_volume},
        {"volume larger than the image", changed([&](Bytes& b) {
             // Claims one sector more than the volume holds.
             put_both32(b.data() + pvd_offset + 80, good().volume_sectors + 1);
         }), false, msg_volume},
        {"root not a directory", changed([](Bytes& b) { b[pvd_offset + 156 + 25] = 0; }), false, msg_root},
        {"root location byte orders differ", changed([](Bytes& b) { b[pvd_offset + 156 + 9] ^= 1; }), false, msg_root},
        {"root with extended attributes", changed([](Bytes& b) { b[pvd_offset + 156 + 1] = 1; }), false, msg_root},
        {"directory lists an ancestor", relocated("GV", good().sector.at("")), false, msg_directory},
        {"directory lists itself", relocated("GV/COM", good().sector.at("GV")), false, msg_directory},
        {"file extent above 16 MiB", changed([&](Bytes& b) {
             // Writes a file size one byte over 16 MiB, since 16 MiB is 16,777,216 bytes.
             put_both32(b.data() + record_of("COPY.TXT;1") + 10, 16'777'217);
         }), false, msg_extent},
        {"file extent past the volume", changed([&](Bytes& b) {
             // The extent starts at volume_sectors, one sector past the last sector of the volume.
             put_both32(b.data() + record_of("COPY.TXT;1") + 2, good().volume_sectors);
         }), false, msg_extent},
        {"directory extent past the image", relocated("GV", good().volume_sectors + 5), false, msg_extent},
        {"duplicate name", renamed("E0.;1", "E1.;1"), false, msg_duplicate},
        {"duplicate name by letter case", renamed("E0.;1", "e1.;1"), false, msg_duplicate},
        {"version 2", renamed("E0.;1", "E0.;2"), false, msg_directory},
        {"semicolon in a directory name", renamed("GV", "G;"), false, msg_directory},
        {"slash in a name", renamed("E0.;1", "E/.;1"), false, msg_directory},
        {"control character in a name", renamed("E0.;1", "E\x01.;1"), false, msg_directory},
        {"multi-extent file", changed([&](Bytes& b) { b[record_of("COPY.TXT;1") + 25] = 0x80; }), false,
         msg_directory},
        {"interleaved file", changed([&](Bytes& b) { b[record_of("COPY.TXT;1") + 27] = 1; }), false, msg_directory},
        {"size byte orders differ", changed([&](Bytes& b) { b[record_of("COPY.TXT;1") + 17] ^= 1; }), false,
         msg_directory},
        {"record shorter than 34 bytes", changed([&](Bytes& b) { b[record_of("COPY.TXT;1")] = 33; }), false,
         msg_directory},
        {"name longer than its record", changed([&](Bytes& b) { b[record_of("COPY.TXT;1") + 32] = 40; }), false,
         msg_directory},
        {"empty name", changed([&](Bytes& b) { b[record_of("COPY.TXT;1") + 32] = 0; }), false, msg_directory},
        {"record past the directory's data", changed([&](Bytes& b) {
             // Cuts the root's data length to 20 bytes past the start of COPY.TXT's record, which
             // is shorter than any record, so that record runs past the directory's data.
             put_both32(b.data() + pvd_offset + 156 + 10, uint32_t(record_of("COPY.TXT;1") % 2048 + 20));
         }), false, msg_directory},
        {"record crossing a block", crossing_record(), false, msg_directory},
        {"wrong file count", [] {
             // Builds a well-formed disc with one file missing; even with accept_any set it is
             // refused, as not the game.
             std::vector<IsoFile> files = synthetic().disc_files;
             files.pop_back();
             return iso_make(files).bytes;
         }(), true, msg_not_game},
    };
    return cases;
}

std::string import_message(const Bytes& image, bool accept_any)
{
    auto importer = std::make_unique<gv::DiscImporter>();
    // Starts the importer with the image size; the fields below are set after start and before any
    // data is supplied.
    gv::disc_import_start(*importer, image.size(), gv::language_japanese);
    importer->accept_any = accept_any;
    importer->facts = &synthetic().facts;
    // Works as a pull loop: while the importer is waiting, it names an offset and length, and the
    // test hands it exactly that slice of the image.
    while (gv::disc_import_waiting(*importer)) {
        // A request that runs past the end of the image is reported as its own text, so the
        // comparison with the expected message fails.
        if (importer->request_offset + importer->request_length > image.size())
            return "request past the image";
        gv::disc_import_supply(*importer, std::span(image.data() + importer->request_offset, importer->request_length));
    }
    // A refused import must leave no assets behind and end in the failed state.
    EXPECT_TRUE(importer->assets.empty());
    EXPECT_EQ(importer->state, gv::disc_state_failed);
    return importer->message;
}

TEST(DamagedImages, EachIsRefusedWithItsMessage)
{
    for (const Case& c : damaged_cases())
        EXPECT_EQ(import_message(c.image, c.accept_any), c.message) << c.name;
}

TEST(DamagedImages, TheDriverPrintsTheMessageAndExtractionLeavesNothing)
{
    fs::path folder = scratch("damaged");
    int index = 0;
    for (const Case& c : damaged_cases()) {
        fs::path image = folder / ("image" + std::to_string(index++) + ".bin");
        write_bytes(image, c.image);
        std::vector<gv::Asset> assets;
        Capture err(2);
        EXPECT_FALSE(gv::disc_import_file(image.string(), gv::language_japanese, c.accept_any, assets)) << c.name;
        // The driver prints the importer's message to standard error, followed by a newline.
        EXPECT_EQ(err.text(), std::string(c.message) + "\n") << c.name;
        // Cases that use accept_any are not extracted.
        if (c.accept_any)
            continue;
        fs::path target = folder / "tree";
        Capture quiet(2);
        // A refused extraction must leave neither the target folder nor its ".partial" working
        // folder.
        EXPECT_FALSE(gv::disc_extract(image.string(), target.string(), gv::language_japanese)) << c.name;
        EXPECT_FALSE(fs::exists(target)) << c.name;
        EXPECT_FALSE(fs::exists(folder / "tree.partial")) << c.name;
    }
}

struct CueCase {
    const char* name;
    const char* sheet;
    // The image file name the sheet should yield; null when the sheet must be refused.
    const char* file;  // null: rejected
};

TEST(CueSheets, AcceptExactlyOneRawTrack)
{
    const CueCase cases[] = {
        {"plain", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", "disc.bin"},
        {"REM, quoted blanks, CR LF", "REM made by hand\r\nFILE \"my disc (Japan).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                                      "    INDEX 01 00:00:00\r\n",
         "my disc (Japan).bin"},
        {"bare name, tabs, no final newline", "\tFILE \tdisc.bin\t BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00",
         "disc.bin"},
        {"blank lines", "\n\nFILE a.bin BINARY\n\n TRACK 01 MODE2/2352 \n INDEX 01 00:00:00\n\n", "a.bin"},
        {"INDEX 00", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nINDEX 01 00:00:02\n", nullptr},
        {"second track", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n", nullptr},
        {"second track of the same kind",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 01 MODE2/2352\n", nullptr},
        {"WAVE file", "FILE a.wav WAVE\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"folder in the name", "FILE \"dir/a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"backslash in the name", "FILE \"dir\\a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"drive in the name", "FILE \"C:a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"dot dot", "FILE .. BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"lower-case keywords", "file a.bin binary\ntrack 01 mode2/2352\nindex 01 00:00:00\n", nullptr},
        {"MODE1 track", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", nullptr},
        {"PREGAP", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nPREGAP 00:02:00\nINDEX 01 00:00:00\n", nullptr},
        {"no INDEX", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\n", nullptr},
        {"TRACK before FILE", "TRACK 01 MODE2/2352\nFILE a.bin BINARY\nINDEX 01 00:00:00\n", nullptr},
        {"two FILE lines", "FILE a.bin BINARY\nFILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"unterminated quote", "FILE \"a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"empty quoted name", "FILE \"\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"no blank before BINARY", "FILE \"a.bin\"BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"text after BINARY", "FILE a.bin BINARY x\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"REM without text", "REM\nFILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const CueCase& c : cases) {
        // Seeded with a marker so an accepted sheet can be seen to write the name.
        char name[64] = "unchanged";
        bool accepted = gv::disc_cue_image(c.sheet, name);
        EXPECT_EQ(accepted, c.file != nullptr) << c.name;
        // The name is compared only when the sheet is expected to be accepted and actually was; a
        // wrong verdict has already been reported above.
        if (c.file && accepted) {
            EXPECT_STREQ(name, c.file) << c.name;
        }
    }
    // The name must be shorter than its buffer; a line may hold 1023 characters after trimming.
    char small[6];
    // Five characters and the terminator fill the six-byte buffer; a sixth character is refused.
    EXPECT_TRUE(gv::disc_cue_image("FILE abcde BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", small));
    EXPECT_FALSE(gv::disc_cue_image("FILE abcdef BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", small));
    char big[1024];
    std::string rem(1019, 'x');
    // "REM " plus 1019 characters gives a line of 1023 characters, the most allowed; the next
    // sheet has one character more and is refused.
    std::string sheet = "REM " + rem + "\nFILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    EXPECT_TRUE(gv::disc_cue_image(sheet.c_str(), big));
    sheet = "REM x" + rem + "\nFILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    EXPECT_FALSE(gv::disc_cue_image(sheet.c_str(), big));
}

TEST(CueSheets, TheDriverResolvesTheImageBesideTheSheet)
{
    fs::path folder = scratch("cue-driver");
    write_bytes(folder / "my disc.bin", raw_from_iso(good().bytes));
    const std::string cue_message = "CUE must describe one MODE2/2352 track with INDEX 01 at 00:00:00.\n";
    const struct {
        const char* file;
        std::string sheet;
        bool ok;
        std::string err;  // with CUE standing for the sheet's path
    } cases[] = {
        {"good.CUE", "FILE \"my disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n", true, ""},
        {"index0.cue", "FILE \"my disc.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\n", false,
         cue_message + "Cannot open disc image: CUE\n"},
        {"nul.cue", std::string("FILE \"my disc.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n\0", 65), false,
         cue_message + "Cannot open disc image: CUE\n"},
        {"missing.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", false,
         "Cannot open disc image: CUE\n"},
        {"large.cue", "REM " + std::string(70'000, 'x') + "\n", false, "Cannot open disc image: CUE\n"},
    };
    for (const auto& c : cases) {
        fs::path cue = folder / c.file;
        write_bytes(cue, Bytes(c.sheet.begin(), c.sheet.end()));
        std::vector<gv::Asset> assets;
        Capture err(2);
        Capture out(1);
        // accept_any is set, so the digests of the synthetic disc do not decide the result.
        bool ok = gv::disc_import_file(cue.string(), gv::language_japanese, true, assets);
        // Drains captured standard output, which is not compared.
        out.text();
        std::string expected = c.err;
        // Only the "CUE\n" at the end is replaced by the sheet's path; the "CUE must" at the start
        // of cue_message is followed by a space, so it is not matched, and replacing three
        // characters keeps the newline.
        if (size_t at = expected.find("CUE\n"); at != std::string::npos)
            expected.replace(at, 3, cue.string());
        EXPECT_EQ(ok, c.ok) << c.file;
        EXPECT_EQ(err.text(), expected) << c.file;
        // A successful import gives the full set of 428 files; a failure gives none.
        EXPECT_EQ(assets.size(), c.ok ? 428u : 0u) << c.file;
    }
    // Any other extension is read as an image; a missing file, an empty one or a folder is
    // not an image.
    write_bytes(folder / "empty.iso", {});
    fs::create_directories(folder / "folder.iso");
    // Each of these is opened as an image, and each fails with the same "Cannot open" message.
    for (const char* name : {"nothing.iso", "empty.iso", "folder.iso"}) {
        std::vector<gv::Asset> assets;
        Capture err(2);
        EXPECT_FALSE(gv::disc_import_file((folder / name).string(), gv::language_japanese, true, assets));
        EXPECT_EQ(err.text(), "Cannot open disc image: " + (folder / name).string() + "\n");
    }
}

} // namespace
