// The kit's disc images: raw sectors, the ISO 9660 volume as the game's disc reader checks it,
// and agreement with independent tools (isoinfo, xorriso) and the resource tree.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "import/release_table_hook.h"
#include "kit/kit_support.h"

using namespace kit_test;

namespace {

// Start sector and byte length of a file or directory as recorded in the volume.
struct Extent {
    uint32_t sector = 0;
    uint32_t size = 0;
};

// These read a 32-bit value least significant byte first or most significant first; ISO 9660
// records store many fields in both orders, and the walk requires the two copies to agree.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }

// GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, by log tables built from the generator alpha = 2.
struct Field {
    // exp is written twice over so exp[i] and exp[i + 255] agree; mul_alpha_power still reduces
    // the exponent modulo 255.
    std::array<uint8_t, 512> exp{};
    std::array<int, 256> log{};
    Field()
    {
        // Successive powers of alpha come from doubling; when the bit above the byte is set, XOR
        // with 0x11D reduces by the field polynomial, so 0x80 doubles to 0x100 and becomes 0x1D.
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[size_t(i)] = uint8_t(x);
            exp[size_t(i + 255)] = uint8_t(x);
            log[size_t(x)] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
    }
    // Multiplies v by alpha^power as exp[(log v + power) mod 255]; zero has no logarithm, so it is
    // returned directly.
    uint8_t mul_alpha_power(uint8_t v, int power) const
    {
        return v == 0 ? 0 : exp[size_t((log[v] + power) % 255)];
    }
};

// Syndromes of one parity family: codeword k takes `count` data bytes starting at
// (k/2)*step_major + (k&1), stepping `step_minor` modulo count*majors, then its two parity bytes.
bool parity_holds(const Field& f, const uint8_t* block, const uint8_t* parity, int majors, int count, int step_major,
                  int step_minor)
{
    // size is the length of the region the family covers and n is the codeword length, data plus
    // two parity bytes.
    int size = majors * count;
    int n = count + 2;
    for (int k = 0; k < majors; ++k) {
        uint8_t s0 = 0;
        uint8_t s1 = 0;
        // For P (step_major 2, step_minor 86) codeword k starts at byte k and reads 0, 86, 172 and
        // so on for k = 0; for Q (step_major 86, step_minor 88) codewords start at 0, 1, 86, 87,
        // wrapping modulo 2236.
        int index = (k / 2) * step_major + (k & 1);
        for (int m = 0; m < count; ++m) {
            uint8_t v = block[index];
            // s0 is the plain XOR of the codeword; s1 weights data byte m by alpha^(n-1-m), which
            // leaves alpha^1 for the first parity byte and alpha^0 for the second.
            s0 ^= v;
            s1 ^= f.mul_alpha_power(v, n - 1 - m);
            index = (index + step_minor) % size;
        }
        // The two parity bytes of codeword k sit majors apart; a valid codeword leaves both
        // syndromes zero.
        s0 ^= parity[k] ^ parity[k + majors];
        s1 ^= f.mul_alpha_power(parity[k], 1) ^ parity[k + majors];
        if (s0 != 0 || s1 != 0)
            return false;
    }
    return true;
}

// CD-ROM EDC: CRC-32 of x^32+x^31+x^16+x^15+x^4+x^3+x+1, bit-reflected, bit by bit.
uint32_t edc_bitwise(const uint8_t* data, size_t size)
{
    // The CRC starts at zero with no final inversion and takes each byte low bit first with the
    // reflected polynomial 0xD8018001.
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}

// Packs 0 to 99 as two decimal digits, so 42 becomes 0x42.
uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Walks a 2048-byte-sector volume with the disc reader's checks; files by normalised name.
struct Volume {
    // Paths are joined with '/' and file names have their ';1' version removed; data holds each
    // file's bytes copied from the image.
    std::map<std::string, Extent> files;
    std::map<std::string, std::vector<uint8_t>> data;
    // Holds the first failure reason, or stays empty when the walk succeeded.
    std::string error;
};

Volume walk_volume(const std::vector<uint8_t>& image)
{
    Volume v;
    // Only the first reason is kept; every caller returns v right after calling it, so the walk
    // stops at the first failure.
    auto fail = [&](const std::string& why) {
        if (v.error.empty())
            v.error = why;
    };
    // The image must be whole 2048-byte sectors and at least 17 of them, because the primary
    // volume descriptor is read from sector 16.
    size_t sectors = image.size() / 2048;
    if (image.size() % 2048 != 0 || sectors < 17)
        return fail("image size"), v;
    const uint8_t* pvd = image.data() + 16 * 2048;
    std::string volume_id(reinterpret_cast<const char*>(pvd + 40), 32);
    // The descriptor's type, standard identifier and version, the exact space-padded volume id and
    // the bytes at offset 128 are checked, and the both-order volume size must agree and fit in
    // the image.
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0 || pvd[6] != 1 ||
        volume_id != "GRVN-00511" + std::string(22, ' ') || std::memcmp(pvd + 128, "\x00\x08\x08\x00", 4) != 0 ||
        le32(pvd + 80) != be32(pvd + 84) || le32(pvd + 80) > sectors)
        return fail("primary volume descriptor"), v;
    uint32_t volume_sectors = le32(pvd + 80);
    const uint8_t* root = pvd + 156;
    // The root record at offset 156 must be at least 34 bytes, have no extended attribute, carry
    // the directory flag, not interleave, and hold agreeing copies of its extent and length.
    if (root[0] < 34 || root[1] != 0 || !(root[25] & 2) || root[26] != 0 || root[27] != 0 ||
        le32(root + 2) != be32(root + 6) || le32(root + 10) != be32(root + 14))
        return fail("root record"), v;

    struct Pending {
        std::string path;
        Extent extent;
    };
    // Directories still to read form a stack, so the tree is walked depth first, starting at the
    // root with an empty path.
    std::vector<Pending> directories{{"", {le32(root + 2), le32(root + 10)}}};
    // Holds the sector of every directory queued so far; a second directory record pointing at one
    // of them is reported as a loop instead of being walked forever.
    std::vector<uint32_t> visited{le32(root + 2)};
    auto extent_ok = [&](const Extent& e) {
        // Sectors needed are rounded up, so a 2049-byte extent takes 2; an extent must be at most
        // 16 MiB and end within the volume size.
        uint64_t count = (uint64_t(e.size) + 2047) / 2048;
        return e.size <= 16777216 && e.sector + count <= volume_sectors;
    };
    while (!directories.empty()) {
        Pending dir = directories.back();
        directories.pop_back();
        if (!extent_ok(dir.extent))
            return fail("directory extent " + dir.path), v;
        const uint8_t* base = image.data() + size_t(dir.extent.sector) * 2048;
        uint32_t offset = 0;
        while (offset < dir.extent.size) {
            const uint8_t* r = base + offset;
            // A zero length byte pads the rest of a sector because records never cross a sector,
            // so the offset jumps to the next boundary, as 2100 becomes 4096.
            if (r[0] == 0) {
                offset = (offset / 2048 + 1) * 2048;
                continue;
            }
            uint32_t length = r[0];
            uint32_t n = r[32];
            // A record must hold its fixed 33 bytes plus the name, and stay inside both the extent
            // and one sector.
            if (length < 34 || offset + length > dir.extent.size || offset % 2048 + length > 2048 || 33 + n > length)
                return fail("record bounds in " + dir.path), v;
            offset += length;
            // One-byte names 0 and 1 are the directory's own entry and its parent's, skipped so
            // they are neither listed nor walked again.
            if (n == 1 && (r[33] == 0 || r[33] == 1))
                continue;
            bool directory = r[25] & 2;
            std::string name(reinterpret_cast<const char*>(r + 33), n);
            // Rejected here are multi-extent records, extended attributes, interleaving,
            // disagreeing both-order fields and empty or over-long names.
            if ((r[25] & 0x80) || r[1] != 0 || r[26] != 0 || r[27] != 0 || le32(r + 2) != be32(r + 6) ||
                le32(r + 10) != be32(r + 14) || n == 0 || n > 127)
                return fail("record fields of " + name), v;
            for (char c : name)
                if (c < 0x20 || c > 0x7E || c == '/' || c == '\\')
                    return fail("name character in " + name), v;
            size_t semicolon = name.find(';');
            // Files must end in exactly ";1" and directory names must have no ';'; a file's
            // version is then cut off its name.
            if (directory ? semicolon != std::string::npos
                          : (semicolon == std::string::npos || name.substr(semicolon) != ";1"))
                return fail("version suffix of " + name), v;
            if (!directory)
                name.resize(semicolon);
            std::string path = dir.path.empty() ? name : dir.path + "/" + name;
            Extent e{le32(r + 2), le32(r + 10)};
            if (directory) {
                for (uint32_t s : visited)
                    if (s == e.sector)
                        return fail("directory loop at " + path), v;
                visited.push_back(e.sector);
                directories.push_back({path, e});
            } else {
                if (!extent_ok(e))
                    return fail("file extent " + path), v;
                v.files[path] = e;
                // Bytes are copied straight from the extent, which extent_ok has already kept
                // inside the volume.
                v.data[path].assign(image.begin() + std::ptrdiff_t(size_t(e.sector) * 2048),
                                    image.begin() + std::ptrdiff_t(size_t(e.sector) * 2048 + e.size));
            }
        }
    }
    return v;
}

const gv::ReleaseFacts& kit_facts()
{
    // Loaded once per process on first use; a failed load is recorded as a test failure and
    // whatever f then holds is still returned.
    static gv::ReleaseFacts facts = [] {
        gv::ReleaseFacts f;
        std::string error;
        EXPECT_TRUE(gv::release_facts_load(kit_output("release", "release.txt"), f, error)) << error;
        return f;
    }();
    return facts;
}

std::string tree_name(std::string name)
{
    // Drops one trailing dot, so a volume name such as "README." matches the tree's "README".
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// isoinfo's long listing as path -> extent.
std::map<std::string, Extent> isoinfo_listing(const std::string& image)
{
    int status = 0;
    // A nonzero exit status is recorded as a failure, but the output is still parsed.
    std::string text = capture("isoinfo -l -i " + quote(image), &status);
    EXPECT_EQ(status, 0);
    std::map<std::string, Extent> files;
    std::regex directory_line("^Directory listing of /(.*)$");
    // Captures the size (group 1), the start sector inside the brackets (group 2) and the name
    // without ";1" (group 3); directory lines start with 'd' and do not match.
    std::regex file_line(R"(^-\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+\d+\]\s+(\S+);1\s*$)");
    std::string folder;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        // The folder text after the leading slash is joined to file names with no separator added,
        // so files in the root get bare names.
        if (std::regex_match(line, m, directory_line))
            folder = m[1];
        else if (std::regex_match(line, m, file_line))
            files[folder + m[3].str()] = {uint32_t(std::stoul(m[2])), uint32_t(std::stoul(m[1]))};
    }
    return files;
}

} // namespace

TEST(KitDisc, RawSectorsAreModeTwoFormOneWithValidErrorCodes)
{
    std::vector<uint8_t> raw = read_file(kit_output("disc", "ja.bin"));
    ASSERT_EQ(raw.size() % 2352, 0u);
    ASSERT_GT(raw.size(), 17u * 2352);
    Field field;
    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    size_t bad = 0;
    // Scanning stops after five bad sectors to bound the output, and each bad sector reports only
    // its first fault.
    for (size_t lba = 0; lba < raw.size() / 2352 && bad < 5; ++lba) {
        const uint8_t* s = raw.data() + lba * 2352;
        // Addresses count from 150 frames, two seconds at 75 frames a second, so LBA 0 expects
        // minute 0, second 2, frame 0 as bytes 0x00 0x02 0x00, followed by mode byte 2.
        uint32_t frames = uint32_t(lba) + 150;
        std::vector<std::string> faults;
        if (std::memcmp(s, sync, 12) != 0)
            faults.push_back("sync");
        if (s[12] != bcd(frames / 4500) || s[13] != bcd(frames / 75 % 60) || s[14] != bcd(frames % 75) || s[15] != 2)
            faults.push_back("header");
        // The subheader's two four-byte copies must match, with bit 0x20 of the submode clear for
        // form 1 and bit 0x08 set.
        if (std::memcmp(s + 16, s + 20, 4) != 0 || (s[18] & 0x20) || !(s[18] & 0x08))
            faults.push_back("subheader");
        // EDC covers the subheader and the 2048 data bytes, 2056 bytes from offset 16, and is
        // stored little-endian at 2072.
        if (le32(s + 2072) != edc_bitwise(s + 16, 2056))
            faults.push_back("EDC");
        // A copy is used so the header can be zeroed without touching the image.
        uint8_t copy[2352];
        std::memcpy(copy, s, 2352);
        std::memset(copy + 12, 0, 4);  // Mode 2 parity is computed over a zero header
        // P uses 86 codewords of 24 bytes over header and data (2064 bytes), while Q's 52
        // codewords of 43 bytes cover 2236 bytes, which also takes in the 172 P parity bytes.
        if (!parity_holds(field, copy + 12, copy + 2076, 86, 24, 2, 86))
            faults.push_back("P parity");
        if (!parity_holds(field, copy + 12, copy + 2248, 52, 43, 86, 88))
            faults.push_back("Q parity");
        if (!faults.empty()) {
            ++bad;
            ADD_FAILURE() << "sector " << lba << ": " << faults.front();
        }
    }
    // The 2048-byte image must equal raw_to_iso's conversion of the raw image.
    EXPECT_TRUE(raw_to_iso(raw) == read_file(kit_output("disc", "ja.iso")));
}

TEST(KitDisc, VolumeMeetsTheDiscReaderChecksAndHoldsTheTree)
{
    const std::vector<uint8_t> iso = read_file(kit_output("disc", "ja.iso"));
    Volume v = walk_volume(iso);
    ASSERT_EQ(v.error, "");
    auto tree = read_tree(kit_output("tree", "tree-ja"));
    const gv::ReleaseFacts& facts = kit_facts();
    // The counts must match, so once every row is found below the volume has no missing or extra
    // file.
    ASSERT_EQ(v.files.size(), facts.files.size());
    for (const gv::ReleaseLayoutRow& row : facts.files) {
        auto it = v.files.find(row.name);
        ASSERT_NE(it, v.files.end()) << row.name;
        EXPECT_EQ(it->second.sector, row.start_sector) << row.name;
        EXPECT_EQ(it->second.size, row.size) << row.name;
        // Contents must equal the tree's file under the name with any trailing dot removed.
        EXPECT_TRUE(v.data[row.name] == tree[tree_name(row.name)]) << row.name;
    }
    // Extent ends of files and directories carry end of record and end of file in raw images.
    std::vector<uint8_t> raw = read_file(kit_output("disc", "ja.bin"));
    for (const auto& [name, e] : v.files) {
        // This is the last sector of the extent, so a 4096-byte file at sector 100 ends at 101;
        // byte 18 of that raw sector is the first submode byte.
        uint32_t last = e.sector + (e.size + 2047) / 2048 - 1;
        EXPECT_EQ(raw[size_t(last) * 2352 + 18], 0x89) << name;
    }
}

TEST(KitDisc, IsoinfoListsTheReleaseInBothImageForms)
{
    // The raw image is converted to 2048-byte sectors so isoinfo reads both image forms.
    std::string converted = scratch() + "/ja-from-raw.iso";
    write_file(converted, raw_to_iso(read_file(kit_output("disc", "ja.bin"))));
    const gv::ReleaseFacts& facts = kit_facts();
    for (const std::string& image : {kit_output("disc", "ja.iso"), converted}) {
        auto listing = isoinfo_listing(image);
        ASSERT_EQ(listing.size(), facts.files.size()) << image;
        for (const gv::ReleaseLayoutRow& row : facts.files) {
            auto it = listing.find(row.name);
            ASSERT_NE(it, listing.end()) << row.name;
            EXPECT_EQ(it->second.sector, row.start_sector) << row.name;
            EXPECT_EQ(it->second.size, row.size) << row.name;
        }
        int status = 0;
        std::string info = capture("isoinfo -d -i " + quote(image), &status);
        // isoinfo must report the same volume id that the walk requires.
        EXPECT_NE(info.find("Volume id: GRVN-00511\n"), std::string::npos) << info;
    }
}

TEST(KitDisc, XorrisoExtractsTheTreeFromBothImageForms)
{
    std::string converted = scratch() + "/ja-from-raw-x.iso";
    write_file(converted, raw_to_iso(read_file(kit_output("disc", "ja.bin"))));
    auto tree = read_tree(kit_output("tree", "tree-ja"));
    // The tree must hold 428 files before comparing, so an empty or partial tree cannot pass.
    ASSERT_EQ(tree.size(), 428u);
    int n = 0;
    for (const std::string& image : {kit_output("disc", "ja.iso"), converted}) {
        // Each image extracts into its own folder so the two extractions cannot mix.
        std::string folder = scratch() + "/xorriso-" + std::to_string(n++);
        int status = 0;
        capture("xorriso -osirrox on -indev " + quote(image) + " -extract / " + quote(folder) + " 2>&1", &status);
        ASSERT_EQ(status, 0) << image;
        auto extracted = read_tree(folder);
        ASSERT_EQ(extracted.size(), tree.size()) << image;
        for (const auto& [name, bytes] : tree)
            EXPECT_TRUE(extracted[name] == bytes) << name << " from " << image;
    }
}

TEST(KitDisc, CueSheetNamesTheRawImageBesideIt)
{
    std::vector<uint8_t> sheet = read_file(kit_output("disc", "sheet.cue"));
    // The sheet must name sheet.bin, the raw image stored beside it, instead of ja.bin.
    std::string expected = "FILE \"sheet.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), expected);
    std::string beside = std::filesystem::path(kit_output("disc", "sheet.cue")).replace_filename("sheet.bin");
    EXPECT_TRUE(read_file(beside) == read_file(kit_output("disc", "ja.bin")));
}

TEST(KitDisc, EnglishDiscHasTheSameLayoutAndTheEnglishMark)
{
    Volume ja = walk_volume(read_file(kit_output("disc", "ja.iso")));
    // Built with --language en; both volumes must pass the same walk and match in sector and size
    // file by file.
    Volume en = walk_volume(read_file(kit_output("disc", "en.iso", {"--language", "en"})));
    ASSERT_EQ(en.error, "");
    ASSERT_EQ(en.files.size(), ja.files.size());
    size_t differing = 0;
    for (const auto& [name, e] : ja.files) {
        EXPECT_EQ(en.files[name].sector, e.sector) << name;
        EXPECT_EQ(en.files[name].size, e.size) << name;
        // Counts files whose bytes differ between the two languages; more than one must.
        differing += en.data[name] != ja.data[name];
    }
    EXPECT_GT(differing, 1u);  // GAME.EXE and the text images
    // Reads a 32-bit little-endian value at offset 93180 of GAME.EXE, or 0 when the file is
    // shorter than 93184 bytes, so a short file fails the check instead of reading out of range.
    auto mark = [](const std::vector<uint8_t>& exe) { return exe.size() >= 93184 ? le32(exe.data() + 93180) : 0; };
    EXPECT_EQ(mark(en.data["GAME.EXE"]), 0x34020000u);
    EXPECT_NE(mark(ja.data["GAME.EXE"]), 0x34020000u);
}
