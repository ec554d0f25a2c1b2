// The game's resource files: game files under the folder prefix "GV/" of the data root, read
// whole into the resource arena or a caller's buffer. A required file that cannot be read ends
// the program ("Cannot load required resource GV/NAME."). Also the index of the 80 item model
// files shown by the item menus. Main thread only.
#pragma once

#include "game/memory_arena.h"
#include "host/files.h"

#include <cstdint>

inline constexpr int kItemModelFileCount = 80;

struct GvItemModelFile {
    char path[32]; // "ITEM%d/I%03d.TMD", NUL-terminated
    uint64_t size; // 0 when the file is absent
};

extern GvItemModelFile item_model_files[kItemModelFileCount];

// Opens "GV/" + name; names that make the prefixed path longer than 127 characters are refused.
gv::FileResult resource_file_open(gv::DataFile& file, const char* name);

// Reads "GV/" + name into a new allocation of `arena`. 0 on success; on failure reports the
// error, leaves the arena as it was and returns 1. Both outputs are cleared first.
int resource_file_try_load_allocated(GvMemoryArena& arena, uint8_t** data_out, const char* name,
                                     uint64_t* size_out);
// The same, but a failure ends the program.
int resource_file_load_allocated(GvMemoryArena& arena, uint8_t** data_out, const char* name, uint64_t* size_out);
// Reads "GV/" + name into a caller's buffer: 0 on success, 1 after reporting a failure.
int resource_file_load_into(void* destination, uint64_t capacity, const char* name, uint64_t* size_out);
[[noreturn]] void resource_file_fail(const char* name);

// Fills `item_model_files` with each model's path and size (0 when missing).
void resource_file_index_item_models();
// Loads item model `index` (0 to 79) into `memory_arena`; 1 without a message when unknown.
int resource_file_load_item_model(uint8_t** data_out, int index, uint64_t* size_out);

void resource_file_reset_module_state();
