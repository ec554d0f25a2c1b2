// ISO 9660 layout and writer for the kit's discs.
#include "tools/kit/iso9660.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tools/kit/cd_sector.h"

namespace gv::kit {
namespace {

// Logical sector size. Every extent, directory size and sector number below is counted in these
// units.
constexpr uint32_t sector_bytes = 2048;
// Length of the CD-XA system use field that put_record appends when xa is set. Only its bytes 4 to
// 7 are filled; the rest stay zero.
constexpr uint32_t xa_bytes = 14;
// 1999-07-01 12:00:00, GMT+9 (offset in 15-minute units).
constexpr uint8_t record_time[7] = {99, 7, 1, 12, 0, 0, 36};
// Sixteen digits for the volume's creation and modification dates. iso_write appends the same zone
// byte as record_time to each.
constexpr char volume_time[] = "1999070112000000";

// Rounds up to whole sectors, with a floor of one so an empty file or directory still owns a
// sector: 28032 bytes gives 14, and 0 bytes gives 1.
uint32_t sectors_for(uint64_t bytes) { return uint32_t(std::max<uint64_t>(1, (bytes + sector_bytes - 1) / sector_bytes)); }

// Only uppercase letters, digits and underscore pass; valid_component counts dots on its own.
bool d_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// "NAME.EXT" split for sorting; directories have no extension.
std::pair<std::string, std::string> sort_key(const std::string& identifier)
{
    // Splits at the first dot. Comparing the pair orders by name before extension, so a directory
    // ("B", "") sorts ahead of a file "B.DAT" ("B", "DAT").
    size_t dot = identifier.find('.');
    if (dot == std::string::npos)
        return {identifier, ""};
    return {identifier.substr(0, dot), identifier.substr(dot + 1)};
}

// Every file gets version 1, so "M11." is written "M11.;1".
std::string file_identifier(const std::string& name) { return name + ";1"; }

// The size is 33 fixed bytes, the identifier, one pad byte when the identifier length is even, and
// the XA field. "COPY.TXT;1" (10 bytes) gives 33+10+1+14 = 58; the one-byte "." or ".." gives 48.
uint32_t record_size(size_t id_length) { return uint32_t(33 + id_length + (id_length % 2 == 0 ? 1 : 0) + xa_bytes); }

// Both-byte-order 16-bit field: little endian in p[0..1], then big endian in p[2..3].
void put16_both(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void put32_le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put32_be(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// Both-byte-order 32-bit field: four bytes little endian, then four bytes big endian.
void put32_both(uint8_t* p, uint32_t v)
{
    put32_le(p, v);
    put32_be(p + 4, v);
}

// The whole field is filled with spaces first. Shorter text leaves trailing spaces, longer text is
// cut at width, and an empty string gives a field of spaces.
void put_text(uint8_t* p, size_t width, const char* text)
{
    std::memset(p, ' ', width);
    std::memcpy(p, text, std::min(width, std::strlen(text)));
}

// One directory record; `xa` adds the CD-XA system use field. Returns its length.
uint32_t put_record(uint8_t* p, const std::string& identifier, uint32_t sector, uint32_t size, bool directory,
                    bool xa)
{
    size_t n = identifier.size();
    // Without xa this is record_size minus the 14-byte XA field; the descriptor's root record uses
    // this shorter form.
    uint32_t length = xa ? record_size(n) : uint32_t(33 + n + (n % 2 == 0 ? 1 : 0));
    // Zeroing first leaves every field not set below at zero, including the first four bytes of
    // the XA field.
    std::memset(p, 0, length);
    p[0] = uint8_t(length);
    put32_both(p + 2, sector);
    put32_both(p + 10, size);
    std::memcpy(p + 18, record_time, 7);
    p[25] = directory ? 0x02 : 0x00;
    put16_both(p + 28, 1);
    p[32] = uint8_t(n);
    std::memcpy(p + 33, identifier.data(), n);
    if (xa) {
        // The XA field starts right after the identifier and its pad byte, which matches the
        // length computed above.
        uint8_t* su = p + 33 + n + (n % 2 == 0 ? 1 : 0);
        uint16_t attributes = directory ? 0x8D55 : 0x0D55;
        su[4] = uint8_t(attributes >> 8);
        su[5] = uint8_t(attributes);
        su[6] = 'X';
        su[7] = 'A';
    }
    return length;
}

// One entry in a directory's record list. index points into layout.directories or layout.files,
// depending on directory.
struct Child {
    std::string identifier;  // as written in the record
    bool directory;
    int index;  // directory or file index
};

// Returns a directory's children in record order. directory_bytes and iso_write both call this, so
// the extent sized during planning holds exactly the records written later.
std::vector<Child> sorted_children(const IsoLayout& layout, const IsoLayout::Directory& dir)
{
    std::vector<Child> children;
    for (int d : dir.subdirectories)
        children.push_back({layout.directories[size_t(d)].name, true, d});
    for (int f : dir.files) {
        const std::string& path = layout.files[size_t(f)].path;
        // A file's identifier is its last path component plus ";1". For a root file rfind returns
        // npos, npos + 1 wraps to 0, and the whole path is used.
        children.push_back({file_identifier(path.substr(path.rfind('/') + 1)), false, f});
    }
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        // The ";1" suffix is stripped before comparing, so files and directories sort by the same
        // kind of key.
        std::string an = a.directory ? a.identifier : a.identifier.substr(0, a.identifier.size() - 2);
        std::string bn = b.directory ? b.identifier : b.identifier.substr(0, b.identifier.size() - 2);
        return sort_key(an) < sort_key(bn);
    });
    return children;
}

// Bytes of a directory extent: "." and ".." then the children, never crossing a sector.
uint32_t directory_bytes(const IsoLayout& layout, const IsoLayout::Directory& dir)
{
    // Simulates the placement that iso_write's add performs. The two must stay in step, or the
    // written records would run past the extent sized here.
    uint32_t offset = 0;
    auto add = [&](uint32_t length) {
        // A record that would cross a sector boundary moves to the start of the next sector, and
        // the tail of the current sector stays zero.
        if (offset % sector_bytes + length > sector_bytes)
            offset = (offset / sector_bytes + 1) * sector_bytes;
        offset += length;
    };
    add(record_size(1));
    add(record_size(1));
    for (const Child& c : sorted_children(layout, dir))
        add(record_size(c.identifier.size()));
    // The result is whole sectors, so a directory with only a few records still reports 2048
    // bytes.
    return sectors_for(offset) * sector_bytes;
}

bool valid_component(const std::string& name, bool file, size_t& dot_count)
{
    // An empty component, as produced by a leading, trailing or doubled slash, is rejected.
    if (name.empty())
        return false;
    dot_count = 0;
    size_t base = 0;
    size_t extension = 0;
    for (char c : name) {
        if (c == '.') {
            ++dot_count;
            continue;
        }
        if (!d_character(c))
            return false;
        (dot_count == 0 ? base : extension) += 1;
    }
    if (!file)
        return dot_count == 0 && base <= 8;
    // File names need exactly one dot, 1 to 8 characters before it and at most 3 after it. "M11."
    // passes with an empty extension.
    return dot_count == 1 && base >= 1 && base <= 8 && extension <= 3;
}

} // namespace

// Builds the directory tree from the paths, sorts it, rejects duplicates, numbers the path table,
// then assigns sectors. layout is reset first, so on false it holds a partial plan.
bool iso_plan(const std::vector<IsoFile>& files, const std::vector<std::string>& root_first, IsoLayout& layout,
              std::string& error)
{
    layout = IsoLayout();
    layout.files = files;
    // Directory 0 is the root: empty name, and parent 0, which is itself.
    layout.directories.push_back({});
    // Maps each directory's full path, such as "GV/B0", to its index, so a folder shared by many
    // files is created only once.
    std::map<std::string, int> directory_of_path{{"", 0}};

    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i].path;
        std::string parent;
        size_t start = 0;
        int dir = 0;
        // Walks the path one component at a time. The component after the last slash is the file;
        // each earlier one is a directory, created the first time it is seen.
        for (;;) {
            size_t slash = path.find('/', start);
            std::string component = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            size_t dots = 0;
            bool is_file = slash == std::string::npos;
            if (!valid_component(component, is_file, dots)) {
                error = "name not representable on the disc: " + path;
                return false;
            }
            if (is_file) {
                layout.directories[size_t(dir)].files.push_back(int(i));
                break;
            }
            std::string here = parent.empty() ? component : parent + "/" + component;
            auto it = directory_of_path.find(here);
            if (it == directory_of_path.end()) {
                IsoLayout::Directory d;
                d.name = component;
                d.parent = dir;
                layout.directories.push_back(d);
                int index = int(layout.directories.size() - 1);
                layout.directories[size_t(dir)].subdirectories.push_back(index);
                it = directory_of_path.emplace(here, index).first;
            }
            dir = it->second;
            parent = here;
            start = slash + 1;
        }
    }
    for (auto& d : layout.directories) {
        // Subdirectories are sorted by name. This order drives both the breadth-first path table
        // and the depth-first placement.
        std::sort(d.subdirectories.begin(), d.subdirectories.end(), [&](int a, int b) {
            return layout.directories[size_t(a)].name < layout.directories[size_t(b)].name;
        });
        // Files are sorted by full path, which is the order non-root files are placed in.
        std::sort(d.files.begin(), d.files.end(),
                  [&](int a, int b) { return layout.files[size_t(a)].path < layout.files[size_t(b)].path; });
    }
    {
        // Equal paths become adjacent in the sorted copy, so one adjacent_find catches any
        // duplicate.
        std::vector<std::string> seen;
        for (const auto& f : files)
            seen.push_back(f.path);
        std::sort(seen.begin(), seen.end());
        if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
            error = "duplicate file name";
            return false;
        }
    }

    // Path table: breadth first, subdirectories in name order (level, then parent, then name).
    layout.path_table_order.push_back(0);
    // The vector grows while it is being walked: each directory appends its subdirectories behind
    // the current level, which gives breadth-first order. Number k+1 makes the root 1.
    for (size_t k = 0; k < layout.path_table_order.size(); ++k) {
        auto& d = layout.directories[size_t(layout.path_table_order[k])];
        d.number = uint16_t(k + 1);
        for (int s : d.subdirectories)
            layout.path_table_order.push_back(s);
    }
    if (layout.path_table_order.size() > 0xFFFF) {
        error = "too many directories";
        return false;
    }
    for (int d : layout.path_table_order) {
        // The root's identifier is one zero byte. Each entry is 8 bytes, plus the identifier, plus
        // a pad byte when the identifier length is odd.
        size_t n = d == 0 ? 1 : layout.directories[size_t(d)].name.size();
        layout.path_table_size += uint32_t(8 + n + (n % 2));
    }

    // Sector 16 holds the primary descriptor and sector 17 the terminator, so the path tables
    // start at 18.
    uint64_t next = 18;
    // All four tables get the same sector count. A table under 2048 bytes puts them at 18, 19, 20
    // and 21, and the root extent at 22.
    uint32_t table_sectors = sectors_for(layout.path_table_size);
    for (uint32_t& s : layout.path_table_sectors) {
        s = uint32_t(next);
        next += table_sectors;
    }
    // directory_bytes needs only names, so every directory size is known before any sector is
    // assigned.
    layout.file_sectors.assign(files.size(), 0);
    for (auto& d : layout.directories)
        d.size = directory_bytes(layout, d);

    auto place_files = [&](const std::vector<int>& order) {
        for (int f : order) {
            layout.file_sectors[size_t(f)] = uint32_t(next);
            next += sectors_for(layout.files[size_t(f)].size);
        }
    };
    // Depth first: a directory's extent, its files, then its subdirectories.
    auto place = [&](auto& self, int index) -> void {
        auto& d = layout.directories[size_t(index)];
        d.sector = uint32_t(next);
        next += d.size / sector_bytes;
        std::vector<int> order = d.files;
        // Only the root honours root_first. Listed names that are root files go first, in list
        // order; listed names that are not root files are skipped; the other root files keep their
        // sorted order.
        if (index == 0) {
            std::vector<int> first;
            for (const std::string& name : root_first)
                for (int f : d.files)
                    if (layout.files[size_t(f)].path == name)
                        first.push_back(f);
            std::vector<int> rest;
            for (int f : d.files)
                if (std::find(first.begin(), first.end(), f) == first.end())
                    rest.push_back(f);
            order = first;
            order.insert(order.end(), rest.begin(), rest.end());
        }
        place_files(order);
        // Subdirectories come after all of this directory's files, and each one places its whole
        // subtree before the next sibling starts.
        for (int s : layout.directories[size_t(index)].subdirectories)
            self(self, s);
    };
    place(place, 0);
    // Keeps volume_sectors times 2048 within 32 bits.
    if (next > 0xFFFF'FFFFu / sector_bytes) {
        error = "volume too large";
        return false;
    }
    layout.volume_sectors = uint32_t(next);
    return true;
}

// Expects a successful iso_plan result and one data entry per file. The image is zero-filled, so
// any bytes that are not written stay zero.
std::vector<uint8_t> iso_write(const IsoLayout& layout, const std::vector<std::span<const uint8_t>>& data,
                               std::vector<uint8_t>& submodes)
{
    std::vector<uint8_t> image(size_t(layout.volume_sectors) * sector_bytes, 0);
    // Every sector starts with the plain data submode; end_extent then adds the end flags to the
    // last sector of each extent.
    submodes.assign(layout.volume_sectors, cd_submode_data);
    auto end_extent = [&](uint32_t sector, uint32_t bytes) {
        // Marks the last sector of the extent. A 28032-byte file at sector 23 marks 23+14-1 = 36;
        // a zero-byte extent marks its own first sector.
        submodes[sector + sectors_for(bytes) - 1] |= cd_submode_end_of_record | cd_submode_end_of_file;
    };
    const auto& root = layout.directories[0];

    // Primary volume descriptor and terminator.
    uint8_t* pvd = image.data() + 16 * sector_bytes;
    // Descriptor type 1 (primary), then the standard identifier and version 1.
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    put_text(pvd + 8, 32, "PLAYSTATION");
    put_text(pvd + 40, 32, "GRVN-00511");
    put32_both(pvd + 80, layout.volume_sectors);
    put16_both(pvd + 120, 1);
    put16_both(pvd + 124, 1);
    put16_both(pvd + 128, sector_bytes);
    // Path table size is the byte length of one table, not a sector count.
    put32_both(pvd + 132, layout.path_table_size);
    // The little-endian fields point at the L tables and the big-endian fields at the M tables.
    put32_le(pvd + 140, layout.path_table_sectors[0]);
    put32_le(pvd + 144, layout.path_table_sectors[1]);
    put32_be(pvd + 148, layout.path_table_sectors[2]);
    put32_be(pvd + 152, layout.path_table_sectors[3]);
    // The root record inside the descriptor uses the 34-byte form, without the XA field.
    put_record(pvd + 156, std::string(1, '\0'), root.sector, root.size, true, false);
    put_text(pvd + 190, 128, "");
    put_text(pvd + 318, 128, "");
    put_text(pvd + 446, 128, "");
    put_text(pvd + 574, 128, "PLAYSTATION");
    put_text(pvd + 702, 37, "");
    put_text(pvd + 739, 37, "");
    put_text(pvd + 776, 37, "");
    // Four 17-byte date fields start at offset 813. Creation and modification get the fixed time
    // and zone byte; expiration and effective are digit zeros with a zero zone byte.
    for (int k = 0; k < 4; ++k) {
        uint8_t* date = pvd + 813 + 17 * k;
        if (k == 0 || k == 1) {
            std::memcpy(date, volume_time, 16);
            date[16] = record_time[6];
        } else {
            std::memset(date, '0', 16);
        }
    }
    pvd[881] = 1;
    // Application use starts at byte 883, so this signature lands at byte 1024 of the descriptor.
    std::memcpy(pvd + 883 + 141, "CD-XA001", 8);
    uint8_t* terminator = image.data() + 17 * sector_bytes;
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
    terminator[6] = 1;
    end_extent(17, sector_bytes);

    // Path tables.
    for (int t = 0; t < 4; ++t) {
        // Tables 0 and 1 are little endian and tables 2 and 3 big endian; all four list the
        // directories in path_table_order.
        uint8_t* p = image.data() + size_t(layout.path_table_sectors[t]) * sector_bytes;
        bool big = t >= 2;
        for (int index : layout.path_table_order) {
            const auto& d = layout.directories[size_t(index)];
            std::string id = index == 0 ? std::string(1, '\0') : d.name;
            p[0] = uint8_t(id.size());
            p[1] = 0;
            // The parent is referenced by its path table number, so iso_plan must already have set
            // number. The root refers to itself as 1.
            uint16_t parent = layout.directories[size_t(d.parent)].number;
            if (big) {
                put32_be(p + 2, d.sector);
                p[6] = uint8_t(parent >> 8);
                p[7] = uint8_t(parent);
            } else {
                put32_le(p + 2, d.sector);
                p[6] = uint8_t(parent);
                p[7] = uint8_t(parent >> 8);
            }
            std::memcpy(p + 8, id.data(), id.size());
            // Advances by the same padded length that iso_plan summed into path_table_size.
            p += 8 + id.size() + id.size() % 2;
        }
        end_extent(layout.path_table_sectors[t], layout.path_table_size);
    }

    // Directories and files.
    for (size_t i = 0; i < layout.directories.size(); ++i) {
        const auto& d = layout.directories[i];
        const auto& parent = layout.directories[size_t(d.parent)];
        uint8_t* base = image.data() + size_t(d.sector) * sector_bytes;
        uint32_t offset = 0;
        auto add = [&](const std::string& id, uint32_t sector, uint32_t size, bool directory) {
            uint32_t length = record_size(id.size());
            // Uses the same sector-boundary rule as directory_bytes, so the records end within
            // d.size.
            if (offset % sector_bytes + length > sector_bytes)
                offset = (offset / sector_bytes + 1) * sector_bytes;
            put_record(base + offset, id, sector, size, directory, true);
            offset += length;
        };
        // "." points at the directory itself and ".." at its parent; for the root, both point at
        // the root.
        add(std::string(1, '\0'), d.sector, d.size, true);
        add(std::string(1, '\1'), parent.sector, parent.size, true);
        for (const Child& c : sorted_children(layout, d)) {
            if (c.directory) {
                const auto& s = layout.directories[size_t(c.index)];
                add(c.identifier, s.sector, s.size, true);
            } else {
                add(c.identifier, layout.file_sectors[size_t(c.index)], layout.files[size_t(c.index)].size, false);
            }
        }
        end_extent(d.sector, d.size);
    }
    for (size_t i = 0; i < layout.files.size(); ++i) {
        uint32_t sector = layout.file_sectors[i];
        // Copies at most the planned size. A shorter span leaves the rest of the file zero; bytes
        // beyond the planned size are dropped.
        std::memcpy(image.data() + size_t(sector) * sector_bytes, data[i].data(),
                    std::min<size_t>(data[i].size(), layout.files[i].size));
        end_extent(sector, layout.files[i].size);
    }
    return image;
}

} // namespace gv::kit
