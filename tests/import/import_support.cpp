/*
 * Builds ISO 9660 images from a flat list of paths and contents, turns them into raw
 * 2352-byte-sector images, and assembles the synthetic release shared by the import tests.
 * iso_make groups the paths into a map of directories and sizes each directory's records with
 * directory_size. It gives sectors to the directories first, in path order, and then to the files,
 * in list order. It then writes the volume descriptors, the records (through write_record) and the
 * file data into one zeroed buffer. make_synthetic feeds iso_make with the release table's files
 * and fills the facts from the resulting sector map; synthetic() builds all this once per process.
 */
#include "import/import_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "support/processes.h"

namespace import_test {

// ISO 9660 both-endian 32-bit field: little-endian in p[0..3], big-endian in p[4..7]; 18 (0x12)
// becomes 12 00 00 00 00 00 00 12.
void put_both32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(value >> (8 * i));
        p[7 - i] = uint8_t(value >> (8 * i));
    }
}

namespace {

// The 16-bit both-endian form: little-endian in p[0..1], then big-endian in p[2..3]; 2048 (0x0800)
// becomes 00 08 08 00.
void put_both16(uint8_t* p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

// One directory during layout; sector and size are filled in once the record lengths of every
// directory are known.
struct Dir {
    std::vector<std::string> subdirs;        // full paths
    std::vector<size_t> files;               // indexes into the file list
    uint32_t sector = 0;
    uint32_t size = 0;
};

// Returns the empty string for a top-level path, which is the root's key, and also for the root
// itself, so every path climbs to the root.
std::string parent_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory record is 33 fixed bytes plus the name, padded to an even length: "COM.DAT;1" (9)
// gives 42, "M11.;1" (6) gives 40, and a one-byte name gives the 34 used for the self and parent
// entries.
uint32_t record_length(size_t name_length)
{
    uint32_t length = uint32_t(33 + name_length);
    return length + (length & 1);
}

// Writes one directory record at p; returns its length.
uint32_t write_record(uint8_t* p, const std::string& name, uint32_t sector, uint32_t size, bool directory)
{
    uint32_t length = record_length(name.size());
    // Zeroing first leaves the fields that are never set (extended attribute length, the time of
    // day, the time zone, unit and gap size) at 0, along with any pad byte.
    std::memset(p, 0, length);
    p[0] = uint8_t(length);
    put_both32(p + 2, sector);
    put_both32(p + 10, size);
    p[18] = 95;  // recording date: 1995-01-01
    p[19] = 1;
    p[20] = 1;
    // Bit 1 of the flags byte marks a directory; files carry no flags.
    p[25] = directory ? 0x02 : 0x00;
    // Volume sequence number 1, matching the single-volume set declared in the descriptor.
    put_both16(p + 28, 1);
    p[32] = uint8_t(name.size());
    std::memcpy(p + 33, name.data(), name.size());
    return length;
}

// Places `lengths` in 2048-byte blocks without crossing a block; the extent size.
uint32_t directory_size(const std::vector<uint32_t>& lengths, std::vector<uint32_t>* offsets = nullptr)
{
    uint32_t offset = 0;
    for (uint32_t length : lengths) {
        // A record may not straddle a sector boundary, so one that does not fit moves to the next
        // block: at offset 2030 a 42-byte record would end at 2072, so it starts at 2048 instead.
        if (offset % 2048 + length > 2048)
            offset = (offset / 2048 + 1) * 2048;
        if (offsets)
            offsets->push_back(offset);
        offset += length;
    }
    // A directory takes at least one whole sector and is rounded up to whole sectors: 2100 bytes
    // of records give 4096.
    return std::max<uint32_t>(2048, (offset + 2047) / 2048 * 2048);
}

} // namespace

IsoImage iso_make(const std::vector<IsoFile>& files)
{
    std::map<std::string, Dir> dirs;
    // The root always exists under the empty key, even for an empty file list.
    dirs[""];
    for (size_t i = 0; i < files.size(); ++i) {
        std::string parent = parent_of(files[i].path);
        dirs[parent].files.push_back(i);
        // Creating every ancestor here means the later loops only look up existing keys, so
        // operator[] inserts nothing while the map is being iterated.
        for (std::string d = parent; !d.empty(); d = parent_of(d))
            dirs[d];
    }
    // std::map iterates in path order, so each subdirectory list comes out sorted; file entries
    // keep the order of the input list.
    for (const auto& [path, dir] : dirs)
        if (!path.empty())
            dirs[parent_of(path)].subdirs.push_back(path);
    auto lengths_of = [&](const Dir& dir) {
        // The self ('\0') and parent ('\1') entries come first in every directory, 34 bytes each.
        std::vector<uint32_t> lengths{34, 34};
        for (const std::string& sub : dir.subdirs)
            lengths.push_back(record_length(leaf_of(sub).size()));
        for (size_t f : dir.files)
            lengths.push_back(record_length(leaf_of(files[f].path).size()));
        return lengths;
    };
    IsoImage image;
    // Sectors 16 and 17 hold the descriptors, so layout starts at 18; the root comes first because
    // the empty key sorts first.
    uint32_t next = 18;
    for (auto& [path, dir] : dirs) {
        dir.size = directory_size(lengths_of(dir));
        dir.sector = next;
        next += dir.size / 2048;
        image.sector[path] = dir.sector;
    }
    std::vector<uint32_t> file_sector(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        file_sector[i] = next;
        image.sector[files[i].path] = next;
        // An empty file takes no sectors, so it shares its start sector with the next file.
        next += uint32_t((files[i].data.size() + 2047) / 2048);
    }
    image.volume_sectors = next;
    // The buffer is exactly volume_sectors long, and every byte not written below stays zero.
    image.bytes.assign(size_t(next) * 2048, 0);
    uint8_t* pvd = image.bytes.data() + pvd_offset;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // The system and volume identifiers are space-padded 32-byte fields.
    std::memset(pvd + 8, ' ', 32);
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, "GRVN-00511", 10);
    // Volume space size in sectors, then volume set size, volume sequence number and logical block
    // size, each in both byte orders.
    put_both32(pvd + 80, next);
    put_both16(pvd + 120, 1);
    put_both16(pvd + 124, 1);
    put_both16(pvd + 128, 2048);
    // The root's own record sits at offset 156 of the primary volume descriptor, named by a single
    // zero byte.
    write_record(pvd + 156, std::string(1, '\0'), dirs[""].sector, dirs[""].size, true);
    image.record[""] = pvd_offset + 156;
    // Sector 17 is the volume descriptor set terminator, type 255, which ends the descriptor list.
    uint8_t* terminator = image.bytes.data() + 17 * 2048;
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
    terminator[6] = 1;

    for (auto& [path, dir] : dirs) {
        std::vector<uint32_t> offsets;
        directory_size(lengths_of(dir), &offsets);
        uint8_t* base = image.bytes.data() + size_t(dir.sector) * 2048;
        // For the root, parent_of gives the empty key again, so the root's parent entry points at
        // the root itself.
        const Dir& parent = dirs[parent_of(path)];
        size_t k = 0;
        // The second directory_size pass recomputes the offsets of the sizing pass, so the records
        // land where the extent size allowed for them; k walks them in the same order as
        // lengths_of.
        write_record(base + offsets[k++], std::string(1, '\0'), dir.sector, dir.size, true);
        write_record(base + offsets[k++], std::string(1, '\1'), parent.sector, parent.size, true);
        for (const std::string& sub : dir.subdirs) {
            // The absolute byte offset of each entry's record is kept so the record can be found
            // and altered in bytes.
            image.record[sub] = size_t(dir.sector) * 2048 + offsets[k];
            write_record(base + offsets[k++], leaf_of(sub), dirs[sub].sector, dirs[sub].size, true);
        }
        for (size_t f : dir.files) {
            image.record[files[f].path] = size_t(dir.sector) * 2048 + offsets[k];
            write_record(base + offsets[k++], leaf_of(files[f].path), file_sector[f], uint32_t(files[f].data.size()),
                         false);
        }
    }
    // Empty files are skipped, since they have no bytes to copy and their start sector is the next
    // file's.
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].data.empty())
            std::memcpy(image.bytes.data() + size_t(file_sector[i]) * 2048, files[i].data.data(), files[i].data.size());
    return image;
}

std::vector<uint8_t> raw_from_iso(const std::vector<uint8_t>& iso, const std::function<uint8_t(uint32_t)>& submode_of)
{
    // Integer division drops any trailing partial sector of the input.
    size_t sectors = iso.size() / 2048;
    std::vector<uint8_t> raw(sectors * 2352, 0);
    for (size_t s = 0; s < sectors; ++s) {
        uint8_t* out = raw.data() + s * 2352;
        out[0] = 0;
        // Sync pattern: one zero byte, ten 0xFF bytes, then one zero byte.
        std::memset(out + 1, 0xFF, 10);
        out[11] = 0;
        // The header address is minute, second and frame in BCD, at 75 frames a second and 4500 a
        // minute, after the standard 150-frame offset: sector 0 gives 150, i.e. 00:02:00, and
        // sector 16 gives 166, i.e. bytes 0x00 0x02 0x16.
        uint32_t lba = uint32_t(s) + 150;
        auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
        out[12] = bcd(lba / 4500);
        out[13] = bcd(lba / 75 % 60);
        out[14] = bcd(lba % 75);
        // Mode 2 sectors carry an 8-byte subheader at bytes 16 to 23, its four bytes written
        // twice; only the submode byte is set in each copy, and user data follows at 24.
        out[15] = 2;
        // Without a callback every sector gets submode 0x08; the callback receives the sector
        // index, so the submode can vary from sector to sector.
        uint8_t submode = submode_of ? submode_of(uint32_t(s)) : 0x08;
        out[18] = out[22] = submode;
        // The bytes after the 2048 of user data, the error detection and correction area, stay
        // zero.
        std::memcpy(out + 24, iso.data() + s * 2048, 2048);
    }
    return raw;
}

std::vector<gv::Asset> copy_assets(const std::vector<gv::Asset>& list)
{
    std::vector<gv::Asset> copy;
    for (const gv::Asset& asset : list) {
        gv::Asset a;
        // The whole fixed-size name array is copied, including any bytes after the terminator.
        std::memcpy(a.name, asset.name, sizeof a.name);
        a.data = asset.data;
        copy.push_back(std::move(a));
    }
    return copy;
}

namespace {

Synthetic make_synthetic()
{
    Synthetic s;
    for (size_t i = 0; i < gv::grvn00511_layout.size(); ++i) {
        std::string name = gv::grvn00511_layout[i].name;
        // Sizes cycle below 3001 bytes and are never zero: index 0 gives 1 byte, and index 100
        // gives 1 + 3700 % 3000 = 701.
        size_t size = 1 + (i * 37) % 3000;
        // GAME.EXE gets 100'000 bytes, enough to hold the four-byte mark written at offset 93'180.
        if (name == "GAME.EXE")
            size = 100'000;
        std::vector<uint8_t> data(size);
        // Contents depend on the index, so files of equal size still differ.
        for (size_t k = 0; k < size; ++k)
            data[k] = uint8_t(i * 7 + k * 13);
        if (name == "GAME.EXE") {
            const uint8_t japanese_mark[4] = {0x00, 0x00, 0x02, 0x24};
            std::memcpy(data.data() + 93'180, japanese_mark, 4);
        }
        // Disc paths carry the ;1 version suffix, while asset names keep the bare name.
        s.disc_files.push_back({name + ";1", data});
        gv::Asset asset;
        std::snprintf(asset.name, sizeof asset.name, "%s", name.c_str());
        asset.data = data;
        s.japanese.push_back(std::move(asset));
    }
    // The English set starts as a copy of the Japanese one and differs only in GAME.EXE and the
    // last byte of GV/COM/STAT.DAT.
    s.english = copy_assets(s.japanese);
    for (gv::Asset& asset : s.english) {
        if (std::strcmp(asset.name, "GAME.EXE") == 0) {
            const uint8_t english_mark[4] = {0x00, 0x00, 0x02, 0x34};
            std::memcpy(asset.data.data() + 93'180, english_mark, 4);
            asset.data[5000] ^= 0x5A;  // second sector of the file
        } else if (std::strcmp(asset.name, "GV/COM/STAT.DAT") == 0) {
            asset.data.back() ^= 0xFF;
        }
    }
    s.iso = iso_make(s.disc_files);
    s.facts = gv::release_facts_builtin();
    // Facts files are paired with disc_files by index, so this relies on the built-in table
    // listing files in grvn00511_layout order; each one takes its sector and size from this image,
    // and at() throws for a path the image lacks.
    for (size_t i = 0; i < s.facts.files.size(); ++i) {
        s.facts.files[i].start_sector = s.iso.sector.at(s.disc_files[i].path);
        s.facts.files[i].size = uint32_t(s.disc_files[i].data.size());
    }
    // 64 hex digits plus the terminator.
    char files[65];
    char without[65];
    std::vector<gv::Asset> list = copy_assets(s.japanese);
    // For the Japanese set only the full digest is kept; the English pass also stores the second
    // digest as english_without_game_exe_digest.
    gv::assets_digests(list, files, without);
    s.facts.japanese_digest = files;
    list = copy_assets(s.english);
    gv::assets_digests(list, files, without);
    s.facts.english_digest = files;
    s.facts.english_without_game_exe_digest = without;
    return s;
}

} // namespace

const Synthetic& synthetic()
{
    // Built on the first call and shared by every test in the process; C++ initialises a
    // function-local static once, even with concurrent callers.
    static const Synthetic s = make_synthetic();
    return s;
}

} // namespace import_test
