// The disc image importer: a state machine that reads a GRVN-00511 disc image without touching a
// file. It names the byte range of the image it needs next (request_offset, request_length); the
// caller reads exactly that range by any means and hands it to `disc_import_supply`. Raw images
// (2352-byte Mode 2 Form 1 sectors) and ISO images (2048-byte sectors) are told apart by the CD
// sync pattern. The ISO 9660 tree is walked depth first with every structure checked; each file
// is read in parts of a few sectors into `assets`; a completion check against the release facts
// ends the import.
// Also here: the CUE sheet parser, which accepts exactly one MODE2/2352 track of one BINARY file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "import/assets.h"

namespace gv {

inline constexpr uint8_t disc_state_idle = 0;
inline constexpr uint8_t disc_state_probing = 1;
inline constexpr uint8_t disc_state_volume = 2;
inline constexpr uint8_t disc_state_directory = 3;
inline constexpr uint8_t disc_state_file = 4;
inline constexpr uint8_t disc_state_done = 5;
inline constexpr uint8_t disc_state_failed = 6;

inline constexpr uint64_t disc_image_min_size = 34'816;        // 17 sectors of 2048 bytes
inline constexpr uint64_t disc_image_max_size = 134'217'728;   // 128 MiB
inline constexpr uint32_t disc_max_extent = 16'777'216;        // 16 MiB in one extent
inline constexpr size_t disc_max_directories = 128;
inline constexpr size_t disc_max_files = 4096;
// A file's sectors are requested in parts of at most this many, so that a reader needs only a
// small buffer, reused from part to part, whatever the size of the file.
inline constexpr uint32_t disc_file_part_sectors = 32;

struct ExtentEntry {
    char path[128];         // normalised resource name; empty for the root directory
    uint32_t start_sector;  // logical block address
    uint32_t size;          // bytes
};

// One import's whole state; large (fixed tables), so allocate it on the heap.
struct DiscImporter {
    uint8_t state;
    Language language;   // the language the import must yield when accept_any is 0
    uint8_t accept_any;  // 1: any complete set of the disc's files, classified afterwards
    uint64_t request_offset;
    uint32_t request_length;
    uint64_t image_size;
    uint32_t sector_size;     // 2352 or 2048
    uint32_t volume_sectors;  // from the primary volume descriptor; 0 until read
    uint64_t file_bytes;      // sum of the sizes of the files listed so far
    char message[256];
    ExtentEntry directories[disc_max_directories];  // waiting to be read (a stack)
    uint64_t directory_count;
    uint32_t visited[disc_max_directories];  // start sectors of every directory queued
    uint64_t visited_count;
    ExtentEntry files[disc_max_files];  // every file listed, in the order met
    uint64_t file_count;
    uint64_t next_file;
    ExtentEntry current;
    uint32_t file_done;                // bytes of the current file gathered so far
    std::vector<uint8_t> file_data;    // those bytes
    std::vector<Asset> assets;
    // The facts the completion check uses; `disc_import_start` sets the facts in force.
    const ReleaseFacts* facts;
    // With accept_any, the classification the completion check found.
    DiscMatch match;
};

void disc_import_start(DiscImporter& importer, uint64_t image_size, Language language);
bool disc_import_waiting(const DiscImporter& importer);
// Hands over the bytes of the range last requested; ignored unless waiting.
void disc_import_supply(DiscImporter& importer, std::span<const uint8_t> bytes);
void disc_import_fail(DiscImporter& importer, const char* text);
double disc_import_progress(const DiscImporter& importer);

// Parses a NUL-terminated CUE sheet; on acceptance copies the FILE name into `name`.
bool disc_cue_image(const char* text, std::span<char> name);

} // namespace gv
