// Save storage: one file per save slot in the save folder, written to an exclusive temporary
// name, made durable and renamed over the old file, so a crash or a full disk never leaves a
// damaged save in place; plus side files that belong to a slot (the automap's ".map" file).
// Knows nothing of the records' contents. Every operation returns a code:
// 0 success, 1 no such file, 2 invalid arguments / not a regular file / size out of limits,
// 3 I/O failure, 4 disk full (writes), 5 storage unavailable (no folder; side files: bad slot).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace gv {

// 1 to 3 the game's save slots, 4 the quick save.
using SaveSlot = uint8_t;
inline constexpr SaveSlot kQuickSaveSlot = 4;

inline constexpr uint64_t kSaveFileMaxBytes = 16384;

enum : int {
    kSaveOk = 0,
    kSaveNotFound = 1,
    kSaveInvalid = 2,
    kSaveIoFailed = 3,
    kSaveDiskFull = 4,
    kSaveUnavailable = 5,
};

// Chooses the save folder: `folder` if given (must exist; not created), else the per-user
// preference folder. Prints "Cannot open save directory: ..." and returns false on failure.
bool save_storage_start(const char* folder_or_null);

// Forgets the folder; every operation returns 5 afterwards.
void save_storage_shutdown();

// The save folder ("" while storage is unavailable).
const std::string& save_storage_folder();

// Folder + "quicksave.gvs" for slot 4, folder + "slot%u.gvs" otherwise.
std::string save_path(SaveSlot slot);

int save_file_read(SaveSlot slot, uint8_t* buffer, uint64_t capacity, uint64_t* out_size);
int save_file_write(SaveSlot slot, const uint8_t* data, uint64_t length);

// Side files: the slot's file name with `suffix` appended.
int save_side_read(SaveSlot slot, const char* suffix, uint8_t* buffer, uint64_t capacity, uint64_t* out_size);
int save_side_write(SaveSlot slot, const char* suffix, const uint8_t* data, uint64_t length);

// The automap side file: "GVAM", version 1, then 5 floors x 1250 bytes of explored-cell bits.
inline constexpr size_t kAutomapExploredBytes = 6250;
inline constexpr size_t kAutomapFileBytes = 4 + 1 + kAutomapExploredBytes;

// Writes `explored` as the slot's ".map" file; prints a note on failures other than 5.
void automap_save_explored(SaveSlot slot, const uint8_t* explored);
// Clears `explored`, then fills it from the slot's ".map" file if that file is valid.
void automap_load_explored(SaveSlot slot, uint8_t* explored);

// The automap's explored-cell bits, kAutomapExploredBytes long; defined by the automap module.
uint8_t* automap_explored_bits();

// The same over the automap's own explored bits.
void automap_save(SaveSlot slot);
void automap_load(SaveSlot slot);

// Test hook, null in the program: called by `save_file_write` at 1 once the temporary file is
// created, 2 when half the bytes are written, 3 when all are written, synced and closed,
// 4 after the rename (before the folder is synced).
extern void (*save_storage_test_hook)(int point);

} // namespace gv
