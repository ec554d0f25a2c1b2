// ISO 9660 volume of a PlayStation disc: lays out a file set in 2048-byte logical sectors and
// writes the image. Layout: system area (0-15), primary volume descriptor (16), terminator
// (17), the path tables (L, optional L, M, optional M), the root directory, then the root's
// files in the caller's order, then each subdirectory depth first (its directory extent, its
// files in name order, its subdirectories in name order). Directory records carry CD-XA system
// use fields; file identifiers are written "NAME.EXT;1" ("NAME.;1" for names that end in a dot).
// Fixed timestamps make the image the same bytes on every run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gv::kit {

struct IsoFile {
    std::string path;  // resource name, '/' between folders, e.g. "GV/MAP/M11."
    uint32_t size = 0;
};

struct IsoLayout {
    std::vector<IsoFile> files;
    std::vector<uint32_t> file_sectors;  // first sector of files[i]
    uint32_t volume_sectors = 0;

    struct Directory {
        std::string name;  // component name; empty for the root
        int parent = 0;    // index in directories (the root is its own parent)
        std::vector<int> subdirectories;
        std::vector<int> files;
        uint32_t sector = 0;
        uint32_t size = 0;  // bytes, whole sectors
        uint16_t number = 0;  // path table number, from 1
    };
    std::vector<Directory> directories;  // index 0 is the root
    std::vector<int> path_table_order;   // directories in path table order
    uint32_t path_table_size = 0;
    uint32_t path_table_sectors[4] = {};  // L, optional L, M, optional M
};

// Plans the volume; `root_first` lists root files placed first, in that order (the rest follow
// in name order). False with a reason for names or sizes the volume cannot hold.
bool iso_plan(const std::vector<IsoFile>& files, const std::vector<std::string>& root_first,
              IsoLayout& layout, std::string& error);

// Writes the planned volume: `data[i]` holds files[i]'s bytes (exactly its size). `submodes`
// receives each sector's CD-XA submode (end of record and end of file on each extent's last
// sector) for raw images.
std::vector<uint8_t> iso_write(const IsoLayout& layout, const std::vector<std::span<const uint8_t>>& data,
                               std::vector<uint8_t>& submodes);

} // namespace gv::kit
