// The importer's steps and the CUE sheet parser.
#include "import/disc_image.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "codecs/codec.h"

namespace gv {
namespace {

// A raw image sector is 2352 bytes; its 2048 bytes of user data start at raw_user_data_offset,
// after the 12-byte sync, the 4-byte header and the 8-byte subheader.
constexpr uint32_t raw_sector_size = 2352;
constexpr uint32_t iso_sector_size = 2048;
constexpr uint32_t raw_user_data_offset = 24;
constexpr uint32_t volume_descriptor_sector = 16;
// Sectors 0 to 16 must exist so that the volume descriptor at sector 16 can be read; with
// 2048-byte sectors that is the 34'816 bytes of disc_image_min_size.
constexpr uint32_t min_sectors = 17;

const char* const msg_incomplete_read = "Disc read was incomplete.";
const char* const msg_incomplete_sector = "Image has an incomplete data sector.";
const char* const msg_bad_sector = "Invalid data sector or allocation failure.";
const char* const msg_volume = "Unsupported ISO9660 volume; Japanese GRVN-00511 is required.";
const char* const msg_root = "Invalid ISO9660 root directory.";
const char* const msg_directory = "Invalid ISO9660 directory.";
const char* const msg_extent = "Invalid or oversized disc extent.";
const char* const msg_duplicate = "Duplicate resource name or allocation failure.";
const char* const msg_not_game = "This disc image is not Gorvane (Japan, GRVN-00511).";

using codec::le32;
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }

// Both-byte-order 32-bit field: little-endian at p, big-endian at p + 4.
bool both_orders(const uint8_t* p, uint32_t& value)
{
    // ISO 9660 stores many fields in both byte orders; a mismatch between the two copies marks the
    // structure as invalid.
    value = le32(p);
    return value == be32(p + 4);
}

// Rounds up to whole 2048-byte sectors: 0 gives 0, 2048 gives 1, 2049 gives 2.
uint64_t sectors_of(uint32_t size) { return (uint64_t(size) + iso_sector_size - 1) / iso_sector_size; }

void set_message(DiscImporter& d, const char* text)
{
    std::snprintf(d.message, sizeof d.message, "%s", text);
}

void request(DiscImporter& d, uint64_t offset, uint64_t length)
{
    d.request_offset = offset;
    // The narrowing is harmless for the lengths built here: an extent is at most 16 MiB, which is
    // 8192 sectors or about 19 MB even in a raw image.
    d.request_length = uint32_t(length);
}

// Checks the extent of a directory or file and requests its sectors.
bool request_extent(DiscImporter& d, const ExtentEntry& entry)
{
    // Example: start sector 20 and size 5000 in a raw image give count 3, offset 47'040 and a
    // request of 7056 bytes.
    uint64_t count = sectors_of(entry.size);
    uint64_t start = uint64_t(entry.start_sector) * d.sector_size;
    // The start is compared first so that `image_size - start` cannot wrap. The extent must then
    // fit inside the image and, once the volume descriptor is read, inside the volume's declared
    // sector count as well.
    bool ok = entry.size <= disc_max_extent && start <= d.image_size && count * d.sector_size <= d.image_size - start;
    if (ok && d.volume_sectors != 0)
        ok = entry.start_sector <= d.volume_sectors && count <= d.volume_sectors - entry.start_sector;
    if (!ok) {
        disc_import_fail(d, msg_extent);
        return false;
    }
    // `current` is the extent that the next `gather` and the directory parser work on, so it must
    // be set before the bytes arrive.
    d.current = entry;
    request(d, start, count * d.sector_size);
    return true;
}

// Appends the user data of the supplied sectors to `out`: `size` bytes (the unused tail of the
// last sector is dropped).
bool gather(DiscImporter& d, std::span<const uint8_t> bytes, uint32_t size, std::vector<uint8_t>& out)
{
    uint64_t count = sectors_of(size);
    // Callers pass the supplied span, which `disc_import_supply` has already matched to the
    // requested length. This guard also covers a size larger than the request.
    if (bytes.size() < count * d.sector_size) {
        disc_import_fail(d, msg_bad_sector);
        return false;
    }
    try {
        // An ISO image holds user data back to back, so the first `size` bytes are taken directly.
        if (d.sector_size == iso_sector_size) {
            out.insert(out.end(), bytes.begin(), bytes.begin() + size);
            return true;
        }
        out.reserve(out.size() + size);
    } catch (const std::bad_alloc&) {
        disc_import_fail(d, msg_bad_sector);
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* sector = bytes.data() + i * raw_sector_size;
        // Each raw sector must have mode byte 2, two equal copies of the subheader, and a submode
        // that does not mark Form 2. Otherwise it is not a Form 1 data sector.
        if (sector[15] != 2 || std::memcmp(sector + 16, sector + 20, 4) != 0 || (sector[18] & 0x20) != 0) {
            disc_import_fail(d, msg_bad_sector);
            return false;
        }
        // Every sector yields 2048 bytes except the last, which yields the remainder. For a size
        // of 5000 that is 2048, 2048 and 904.
        uint64_t take = std::min<uint64_t>(iso_sector_size, size - i * iso_sector_size);
        out.insert(out.end(), sector + raw_user_data_offset, sector + raw_user_data_offset + take);
    }
    return true;
}

// The bytes of `current` the next part of a file covers, from `file_done` on.
uint32_t file_part_size(const DiscImporter& d)
{
    // Parts are at most 32 × 2048 = 65'536 bytes. A 100'000-byte file comes in one part of 65'536
    // bytes and a final part of 34'464.
    return uint32_t(std::min<uint64_t>(d.current.size - d.file_done, uint64_t(disc_file_part_sectors) * iso_sector_size));
}

// Requests the sectors of the file's next part.
void request_file_part(DiscImporter& d)
{
    // `file_done` is a whole number of parts until the last one, so the division is exact. The
    // second part of a file starts 32 sectors after its first.
    uint64_t first = uint64_t(d.current.start_sector) + d.file_done / iso_sector_size;
    request(d, first * d.sector_size, sectors_of(file_part_size(d)) * d.sector_size);
}

void finish(DiscImporter& d)
{
    // A null `facts` falls back to the facts in force; `disc_import_start` sets them, and the
    // caller may replace them before the first supply.
    const ReleaseFacts& facts = d.facts ? *d.facts : release_facts();
    if (d.accept_any) {
        // Any classification except "digests cannot be computed" counts as success; the result
        // stays in `match` for the caller.
        d.match = assets_classify(d.assets, facts, true);
        if (d.match == disc_match_unknown) {
            disc_import_fail(d, msg_not_game);
            return;
        }
    } else if (const char* text = assets_prepare_language(d.assets, d.language, facts)) {
        disc_import_fail(d, text);
        return;
    }
    d.state = disc_state_done;
    request(d, 0, 0);
    std::snprintf(d.message, sizeof d.message, "Imported %zu resource files.", d.assets.size());
}

void start_next_file(DiscImporter& d)
{
    // Files are read only after every directory has been walked, in the order they were listed.
    // `next_file` advances before the extent check, so a failure does not retry the same file.
    if (d.next_file < d.file_count) {
        d.state = disc_state_file;
        if (!request_extent(d, d.files[d.next_file++]))
            return;
        // A file comes in parts of a few sectors, gathered into its own buffer as they arrive.
        d.file_done = 0;
        d.file_data.clear();
        try {
            // Reserving the whole file up front lets each part append without reallocating; a size
            // too large to reserve fails the import.
            d.file_data.reserve(d.current.size);
        } catch (const std::bad_alloc&) {
            disc_import_fail(d, msg_bad_sector);
            return;
        }
        request_file_part(d);
        return;
    }
    finish(d);
}

void start_next_directory(DiscImporter& d)
{
    // Once the directory stack is empty, the walk goes on to the files, or straight to the
    // completion check if no file was listed.
    if (d.directory_count == 0) {
        start_next_file(d);
        return;
    }
    d.state = disc_state_directory;
    // Popping from the top of the stack makes the walk depth first. A failed extent check has
    // already moved the importer to the failed state.
    request_extent(d, d.directories[--d.directory_count]);
}

void read_volume_descriptor(DiscImporter& d, const std::vector<uint8_t>& pvd)
{
    static const char volume_id[] = "GRVN-00511                      ";
    static_assert(sizeof volume_id == 33);
    uint32_t volume_sectors = 0;
    // This requires a primary volume descriptor of version 1 with the standard identifier and the
    // expected space-padded volume identifier. The block-size field must match as well, and the
    // volume sector count must be valid in both byte orders and fit inside the image.
    bool ok = pvd[0] == 1 && std::memcmp(pvd.data() + 1, "CD001", 5) == 0 && pvd[6] == 1 &&
              std::memcmp(pvd.data() + 40, volume_id, 32) == 0 &&
              std::memcmp(pvd.data() + 128, "\x00\x08\x08\x00", 4) == 0 && both_orders(pvd.data() + 80, volume_sectors) &&
              uint64_t(volume_sectors) * d.sector_size <= d.image_size;
    if (!ok) {
        disc_import_fail(d, msg_volume);
        return;
    }
    const uint8_t* root = pvd.data() + 156;
    uint32_t location = 0;
    uint32_t length = 0;
    // The root record at offset 156 must be at least 34 bytes and flagged as a directory. It must
    // have no extended attribute record, no file unit size and no interleave gap.
    if (root[0] < 34 || root[1] != 0 || !(root[25] & 0x02) || root[26] != 0 || root[27] != 0 ||
        !both_orders(root + 2, location) || !both_orders(root + 10, length)) {
        disc_import_fail(d, msg_root);
        return;
    }
    // This is set only now, so the root extent's own check in `request_extent` already uses the
    // declared volume size.
    d.volume_sectors = volume_sectors;
    ExtentEntry& entry = d.directories[d.directory_count++];
    entry.path[0] = '\0';
    entry.start_sector = location;
    entry.size = length;
    // The root's sector goes into `visited` so that a child record pointing back at the root is
    // refused as a loop.
    d.visited[d.visited_count++] = location;
    start_next_directory(d);
}

// One directory record's checks and its child; false (after failing) on any fault.
bool read_record(DiscImporter& d, const uint8_t* r, uint32_t length)
{
    uint32_t n = r[32];
    // A one-byte name of 0 or 1 is the "." or ".." entry. These are skipped, so the walk never
    // goes back up the tree.
    if (n == 1 && (r[33] == 0 || r[33] == 1))
        return true;
    bool is_directory = (r[25] & 0x02) != 0;
    uint32_t location = 0;
    uint32_t size = 0;
    // Multi-extent records (flag 0x80), extended attribute records, interleaving and unequal byte
    // orders are all refused, as are names that are empty or longer than 127 bytes.
    if ((r[25] & 0x80) || r[1] != 0 || r[26] != 0 || r[27] != 0 || !both_orders(r + 2, location) ||
        !both_orders(r + 10, size) || n == 0 || n > 127) {
        disc_import_fail(d, msg_directory);
        return false;
    }
    std::string_view name(reinterpret_cast<const char*>(r + 33), n);
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Only printable ASCII is allowed, and never '/' or '\', so one name cannot add extra path
        // levels.
        if (u < 0x20 || u > 0x7E || c == '/' || c == '\\') {
            disc_import_fail(d, msg_directory);
            return false;
        }
    }
    size_t semicolon = name.find(';');
    // Only a file may carry a version, and it must be exactly ";1". `asset_path` then cuts the
    // name at ';', so "DATA" and "MAP.BIN;1" become "DATA/MAP.BIN".
    if (semicolon != std::string_view::npos && (is_directory || name.substr(semicolon) != ";1")) {
        disc_import_fail(d, msg_directory);
        return false;
    }
    const char* parent = d.current.path;
    size_t parent_length = std::strlen(parent);
    char joined[256];
    size_t joined_length = parent_length + (parent_length ? 1 : 0) + n;
    ExtentEntry child{};
    // ExtentEntry paths hold 127 characters plus NUL; `joined` has room for anything that passes
    // this limit.
    if (joined_length > 127) {
        disc_import_fail(d, msg_directory);
        return false;
    }
    std::snprintf(joined, sizeof joined, "%s%s%.*s", parent, parent_length ? "/" : "", int(n), name.data());
    if (!asset_path(child.path, std::string_view(joined, joined_length))) {
        disc_import_fail(d, msg_directory);
        return false;
    }
    child.start_sector = location;
    child.size = size;
    if (is_directory) {
        // A directory whose start sector is already queued or read is refused. This stops loops
        // and shared extents from being walked twice.
        for (uint64_t i = 0; i < d.visited_count; ++i)
            if (d.visited[i] == location) {
                disc_import_fail(d, msg_directory);
                return false;
            }
        if (d.visited_count >= disc_max_directories || d.directory_count >= disc_max_directories) {
            disc_import_fail(d, msg_directory);
            return false;
        }
        d.visited[d.visited_count++] = location;
        d.directories[d.directory_count++] = child;
        return true;
    }
    // The file count is capped at 4096 and the listed sizes together at 128 MiB. `file_bytes`
    // counts only files that were accepted.
    if (d.file_count >= disc_max_files || d.file_bytes + size > disc_image_max_size) {
        disc_import_fail(d, msg_directory);
        return false;
    }
    d.file_bytes += size;
    d.files[d.file_count++] = child;
    return true;
}

void read_directory(DiscImporter& d, const std::vector<uint8_t>& data)
{
    uint64_t offset = 0;
    while (offset < data.size()) {
        const uint8_t* r = data.data() + offset;
        uint32_t length = r[0];
        if (length == 0) {
            // A zero length byte means padding up to the next sector boundary; an offset of 2000
            // jumps to 2048.
            offset = (offset / iso_sector_size + 1) * iso_sector_size;
            continue;
        }
        // A record must hold its fixed 33 bytes plus its name, lie inside the data, and not cross
        // a 2048-byte sector boundary.
        if (length < 34 || offset + length > data.size() || offset % iso_sector_size + length > iso_sector_size ||
            33u + r[32] > length) {
            disc_import_fail(d, msg_directory);
            return;
        }
        if (!read_record(d, r, length))
            return;
        offset += length;
    }
    start_next_directory(d);
}

// One part of the current file; the whole file goes into the list after its last part.
void read_file_part(DiscImporter& d, std::span<const uint8_t> bytes)
{
    uint32_t part = file_part_size(d);
    if (!gather(d, bytes, part, d.file_data))
        return;
    d.file_done += part;
    if (d.file_done < d.current.size) {
        request_file_part(d);
        return;
    }
    std::vector<uint8_t> data;
    // The swap hands the gathered bytes to the list and leaves `file_data` empty for the next
    // file.
    data.swap(d.file_data);
    // A name that is already present, such as one that only differs in case before normalising,
    // fails the import.
    if (!assets_append(d.assets, d.current.path, std::move(data))) {
        disc_import_fail(d, msg_duplicate);
        return;
    }
    start_next_file(d);
}

} // namespace

void disc_import_start(DiscImporter& d, uint64_t image_size, Language language)
{
    d.state = disc_state_idle;
    d.language = language;
    d.accept_any = 0;
    d.request_offset = 0;
    d.request_length = 0;
    d.image_size = image_size;
    d.sector_size = 0;
    d.volume_sectors = 0;
    d.file_bytes = 0;
    std::memset(d.message, 0, sizeof d.message);
    std::memset(d.directories, 0, sizeof d.directories);
    d.directory_count = 0;
    std::memset(d.visited, 0, sizeof d.visited);
    d.visited_count = 0;
    std::memset(d.files, 0, sizeof d.files);
    d.file_count = 0;
    d.next_file = 0;
    std::memset(&d.current, 0, sizeof d.current);
    d.file_done = 0;
    // Swapping with an empty vector releases the capacity, not just the contents.
    std::vector<uint8_t>().swap(d.file_data);
    std::vector<Asset>().swap(d.assets);
    d.facts = &release_facts();
    d.match = disc_match_unknown;
    // The size bounds come before any request, so a refused image never asks the caller for bytes.
    if (image_size < disc_image_min_size || image_size > disc_image_max_size) {
        disc_import_fail(d, "Expected an GRVN-00511 ISO or BIN image (up to 128 MiB).");
        return;
    }
    d.state = disc_state_probing;
    // The first 2352 bytes are enough to test for the sync pattern. Even a minimal ISO image of
    // 34'816 bytes has them.
    request(d, 0, raw_sector_size);
    std::snprintf(d.message, sizeof d.message, "Verifying %s GRVN-00511 disc...", language_name(language));
}

bool disc_import_waiting(const DiscImporter& d)
{
    // These are the four reading states (probing, volume, directory, file); idle, done and failed
    // take no bytes.
    return d.state >= disc_state_probing && d.state <= disc_state_file;
}

void disc_import_supply(DiscImporter& d, std::span<const uint8_t> bytes)
{
    if (!disc_import_waiting(d))
        return;
    // The caller must supply exactly the requested length; a short read fails instead of being
    // parsed.
    if (bytes.size() != d.request_length) {
        disc_import_fail(d, msg_incomplete_read);
        return;
    }
    if (d.state == disc_state_probing) {
        static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        // An image that starts with the CD sync pattern is taken as raw; anything else is treated
        // as 2048-byte ISO sectors.
        d.sector_size = std::memcmp(bytes.data(), sync, sizeof sync) == 0 ? raw_sector_size : iso_sector_size;
        if (d.image_size % d.sector_size != 0) {
            disc_import_fail(d, msg_incomplete_sector);
            return;
        }
        if (d.image_size < uint64_t(min_sectors) * d.sector_size) {
            disc_import_fail(d, msg_extent);
            return;
        }
        d.state = disc_state_volume;
        // The descriptor is read through the same `gather` path as a one-sector extent of 2048
        // bytes at sector 16.
        d.current = ExtentEntry{{}, volume_descriptor_sector, iso_sector_size};
        request(d, uint64_t(volume_descriptor_sector) * d.sector_size, d.sector_size);
        return;
    }
    if (d.state == disc_state_file) {
        read_file_part(d, bytes);
        return;
    }
    // In the volume and directory states, the user data of `current` is gathered into a fresh
    // buffer and then parsed.
    std::vector<uint8_t> data;
    if (!gather(d, bytes, d.current.size, data))
        return;
    if (d.state == disc_state_volume)
        read_volume_descriptor(d, data);
    else
        read_directory(d, data);
}

void disc_import_fail(DiscImporter& d, const char* text)
{
    // The text is copied into the 256-byte `message` and cut short if longer; a null text leaves
    // the message empty.
    set_message(d, text ? text : "");
    d.state = disc_state_failed;
    request(d, 0, 0);
    // Gathered data and any assets are released, so a failed import holds no file data.
    std::vector<uint8_t>().swap(d.file_data);
    std::vector<Asset>().swap(d.assets);
}

double disc_import_progress(const DiscImporter& d)
{
    if (d.image_size == 0)
        return 0.0;
    if (d.state == disc_state_done)
        return 1.0;
    // 0.1 stands for the walk before any file is listed. After that the fraction of listed files
    // imported fills the rest: 107 of 428 gives 0.325.
    if (d.file_count == 0)
        return 0.1;
    return 0.1 + 0.9 * double(d.assets.size()) / double(d.file_count);
}

bool disc_cue_image(const char* text, std::span<char> name)
{
    if (!text || name.empty())
        return false;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    bool file_seen = false;
    bool track_seen = false;
    bool index_seen = false;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!line.empty() && is_space(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && is_space(line.back()))
            line.remove_suffix(1);
        // Each line is trimmed of surrounding whitespace first. Lines longer than 1023 characters
        // refuse the whole sheet.
        if (line.size() > 1023)
            return false;
        // Only "REM " with a following space is skipped. A bare "REM" falls through to the final
        // branch and is refused.
        if (line.empty() || line.starts_with("REM "))
            continue;
        if (line.starts_with("FILE ")) {
            // Only one FILE line is accepted, and it must come before TRACK and INDEX.
            if (file_seen || track_seen || index_seen)
                return false;
            std::string_view s = line.substr(5);
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            std::string_view file;
            // The name may be quoted, which allows spaces, or bare, which ends at the first space
            // or tab.
            if (!s.empty() && s.front() == '"') {
                size_t close = s.find('"', 1);
                if (close == std::string_view::npos)
                    return false;
                file = s.substr(1, close - 1);
                s.remove_prefix(close + 1);
            } else {
                size_t stop = s.find_first_of(" \t");
                file = s.substr(0, stop);
                s.remove_prefix(stop == std::string_view::npos ? s.size() : stop);
            }
            // An empty name, or a name not followed by whitespace and a type, is refused.
            if (file.empty() || s.empty() || (s.front() != ' ' && s.front() != '\t'))
                return false;
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            // The type must be exactly "BINARY". The name must fit in `name` together with its NUL
            // and must not be "." or "..".
            if (s != "BINARY" || file.size() >= name.size() || file == "." || file == "..")
                return false;
            for (char c : file)
                if (c == '/' || c == ':' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                    return false;
            // `name` is written here, so it may hold this name even when a later line refuses the
            // sheet.
            std::memcpy(name.data(), file.data(), file.size());
            name[file.size()] = '\0';
            file_seen = true;
            track_seen = false;
            index_seen = false;
        } else if (line == "TRACK 01 MODE2/2352") {
            if (!file_seen || track_seen || index_seen)
                return false;
            track_seen = true;
        } else if (line == "INDEX 01 00:00:00") {
            if (!track_seen || index_seen)
                return false;
            index_seen = true;
        } else {
            return false;
        }
    }
    // The sheet is accepted only if it holds all three lines.
    return file_seen && track_seen && index_seen;
}

} // namespace gv
