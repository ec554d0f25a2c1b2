// State shared by the mods' source files: the mod list and its records (mods.cpp: scan,
// manifest, fingerprint, lifecycle), each mod's contained Lua state (mods_lua.cpp), the `gv`
// and `ui` tables (mods_api.cpp) and the Mods window (mods_window.cpp). Tests include it to
// drive mods in-process; nothing else does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace gv::ext {

struct Mod {
    std::filesystem::path folder;
    std::string id, name, version, author, description, entry;
    bool enabled = false;
    lua_State* state = nullptr;
    std::string error;
    int64_t newest_write = 0;
    int file_count = 0;
    bool config_dirty = false;
    bool has_settings = false;
    // Another listed folder already has this id: the mod never runs.
    bool duplicate = false;

    // Containment: bytes the state holds and its cap; the time budget of the running call
    // (steady nanoseconds) and whether it was overrun, after which every hook check raises.
    size_t memory_used = 0;
    size_t memory_cap = 0;
    uint64_t deadline_ns = 0;
    bool over_time = false;
    // Windows the running callback opened with ui.begin_window and has not ended.
    int open_windows = 0;
};

struct ModsState {
    std::vector<std::unique_ptr<Mod>> list;
    std::filesystem::path folder;
    uint64_t last_scan = 0;
    uint64_t frame_counter = 0;
    int input_context = 0;
    uint8_t keys_now[512] = {};
    uint8_t keys_before[512] = {};
    // Keys held by the events seen so far, and keys pressed since the last game frame (a tap
    // shorter than a frame still counts once).
    uint8_t keys_held[512] = {};
    uint8_t keys_latched[512] = {};
    bool in_imgui_frame = false;
    Mod* active = nullptr;
    bool started = false;
};

extern ModsState mods;

// Containment limits.
inline constexpr size_t kModMemoryCap = 64u << 20;
inline constexpr int kModLoadBudgetMs = 2000;     // entry file and on_load
inline constexpr int kModCallbackBudgetMs = 250;  // every other callback

uint64_t mods_now_ms();

// mods.cpp: the lifecycle.
void mod_start(Mod& mod);
void mod_stop(Mod& mod);
// Stops the mod with `error` (printed, shown in the Mods window), saving a changed config.
void mod_fail(Mod& mod, const std::string& error);
// Calls the global function `name` if the mod runs and defines it; an error stops the mod.
void mod_call(Mod& mod, const char* name);
// Stores the mod's `config` into its settings entry (a no-op when it does not run).
void mod_save_config(Mod& mod);
// The scan: folders, fingerprints, manifests, found/changed/removed mods.
void mods_scan();
// Reads mod.json into the record (defaults first).
void mod_read_manifest(Mod& mod);
// Latest write time (ns since the epoch) and count of the ".lua" and "mod.json" files under
// `folder`, symbolic links never followed.
void mod_fingerprint(const std::filesystem::path& folder, int64_t* newest_write, int* file_count);
// The entry file's path when it lies inside the mod folder, else empty with `error` set.
std::filesystem::path mod_entry_path(const Mod& mod, std::string* error);
Mod* mods_find(const std::string& id);

// mods_lua.cpp: the contained state.
// A new state with the allowed libraries, the containment hooks and the mod's config; null
// with `error` set when it cannot be made.
lua_State* mod_state_open(Mod& mod, std::string* error);
void mod_state_close(Mod& mod);
// Runs the function on top of the stack (no arguments) under the traceback handler and the
// given time budget; false with the message in `error` when it failed.
bool mod_state_pcall(Mod& mod, int budget_ms, std::string* error);
// Converts the global `config` to JSON (depth 9, string keys only) under protection; null
// when it is not a table or the conversion failed.
struct cJSON* mod_state_config_json(Mod& mod);
// Pushes the JSON object as a table (arrays and nulls become nil); raises on memory errors.
void mods_push_json(lua_State* L, const struct cJSON* value);
// Loads a Lua text file as a chunk (no binary chunks); returns Lua's load status.
int mods_load_text_file(lua_State* L, const std::filesystem::path& file, const std::string& chunk_name);
Mod* mods_owner(lua_State* L);

// mods_api.cpp: the `gv` and `ui` tables in the state's globals.
void mods_open_api(lua_State* L);
// Accepts a slider format with exactly one float conversion, else "%.2f".
std::string mods_float_format(const char* format);
// After a callback that may draw: windows the mod left open are ended; when it returned
// normally, leaving them open is its error (the mod stops).
void mod_windows_end(Mod& mod, const char* callback);

} // namespace gv::ext
