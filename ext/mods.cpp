// The mod list: the example mods' first copy, the scan of the mods folder (manifests,
// fingerprints, found, changed and removed mods), starting, stopping and calling mods, their
// config in settings.json, and the per-frame keyboard record the scripts read.
#include "ext/mods.h"

#include <lauxlib.h>
#include <lua.h>

#include <SDL3/SDL.h>
#include <cJSON.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "ext/mods_internal.h"
#include "ext/overlay.h"
#include "ext/settings.h"

namespace gv::ext {

ModsState mods;

namespace fs = std::filesystem;

uint64_t mods_now_ms() { return SDL_GetTicks(); }

namespace {

void print_line(const std::string& tag, const std::string& text)
{
    std::printf("[%s] %s\n", tag.c_str(), text.c_str());
    std::fflush(stdout);
}

bool holds_mod(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_regular_file(folder / "mod.json", ec) || fs::is_regular_file(folder / "main.lua", ec);
}

// Compares path components, not characters: with root /a/b, the path /a/b/c is inside while /a/bc
// is not, because "bc" differs from "b". mod_entry_path passes both paths through weakly_canonical
// first.
bool is_inside(const fs::path& root, const fs::path& path)
{
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

void read_enabled(Mod& mod)
{
    // Starts from disabled, so a mod with no settings entry, or whose "enabled" is anything but
    // JSON true, stays off, and a duplicate is never enabled.
    mod.enabled = false;
    if (mod.duplicate)
        return;
    cJSON* entry = settings_mod_entry(mod.id.c_str());
    mod.enabled = entry && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(entry, "enabled"));
}

// A folder whose id another listed folder already has never runs: both would share one
// settings entry and overwrite each other's config.
void check_duplicate(Mod& mod)
{
    // Only listed folders that are not duplicates themselves count, so of two folders with one id
    // the one already listed keeps it and the later one carries the error.
    mod.duplicate = false;
    for (const auto& other : mods.list)
        if (other.get() != &mod && !other->duplicate && other->id == mod.id) {
            mod.duplicate = true;
            mod.error = "another mod folder (" + other->folder.filename().string() + ") already has the id '" + mod.id
                + "'";
            return;
        }
}

} // namespace

// Every failure ends here: the error is kept for the Mods window, unsaved config is stored while
// the Lua state still exists, then the state is closed and has_settings cleared.
void mod_fail(Mod& mod, const std::string& error)
{
    mod.error = error;
    print_line(mod.id, "error: " + error);
    // The config can only be read out of a live state, so the save must come before
    // mod_state_close.
    if (mod.state && mod.config_dirty)
        mod_save_config(mod);
    mod_state_close(mod);
    mod.has_settings = false;
}

namespace {

bool global_is_function(lua_State* L, const char* name)
{
    bool is_function = lua_getglobal(L, name) == LUA_TFUNCTION;
    lua_pop(L, 1);
    return is_function;
}

// Runs only when the user mods folder does not exist at all; an existing empty folder gets no
// copies. The examples come from a "mods" folder beside the program.
void copy_examples()
{
    const char* base = SDL_GetBasePath();
    if (!base)
        return;
    std::error_code ec;
    fs::path examples = fs::path(base) / "mods";
    if (fs::exists(mods.folder, ec) || !fs::is_directory(examples, ec))
        return;
    fs::create_directories(mods.folder.parent_path(), ec);
    fs::copy(examples, mods.folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec)
        std::printf("[mods] copied the example mods to %s (all disabled)\n", mods.folder.string().c_str());
    std::fflush(stdout);
}

} // namespace

Mod* mods_find(const std::string& id)
{
    for (const auto& mod : mods.list)
        if (mod->id == id)
            return mod.get();
    return nullptr;
}

void mod_read_manifest(Mod& mod)
{
    // Every field is reset first, so a key removed from the manifest falls back to its default on
    // reload: the folder name as id and "main.lua" as entry.
    mod.id = mod.folder.filename().string();
    mod.version.clear();
    mod.author.clear();
    mod.description.clear();
    mod.entry = "main.lua";
    std::string name;
    std::ifstream in(mod.folder / "mod.json", std::ios::binary);
    if (in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
        if (!json) {
            mod.error = "mod.json is not valid JSON";
        } else if (cJSON_IsObject(json)) {
            auto apply = [&](const char* key, std::string& field) {
                const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, key);
                // Empty strings and non-string values are ignored, keeping the default for that
                // field.
                if (cJSON_IsString(item) && item->valuestring[0])
                    field = item->valuestring;
            };
            apply("id", mod.id);
            apply("name", name);
            apply("version", mod.version);
            apply("author", mod.author);
            apply("description", mod.description);
            apply("entry", mod.entry);
        }
        cJSON_Delete(json);
    }
    mod.name = name.empty() ? mod.id : name;
}

// Sums a folder up as the newest write time and the count of its mod.json and .lua files;
// mods_scan treats a change in either as a change on disk, so an edit moves the time and a deleted
// script lowers the count.
void mod_fingerprint(const fs::path& folder, int64_t* newest_write, int* file_count)
{
    // The file clock's epoch may lie after today (times before it are negative).
    *newest_write = std::numeric_limits<int64_t>::min();
    *file_count = 0;
    std::error_code ec;
    // Links are never followed (a link back up the tree would never end); a file is a
    // regular file seen as such, without following.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        fs::file_status status = it->symlink_status(ec);
        if (ec || !fs::is_regular_file(status))
            continue;
        fs::path name = it->path().filename();
        if (name != "mod.json" && it->path().extension() != ".lua")
            continue;
        auto written = it->last_write_time(ec);
        if (ec)
            continue;
        int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
        *newest_write = std::max(*newest_write, ns);
        ++*file_count;
    }
}

fs::path mod_entry_path(const Mod& mod, std::string* error)
{
    // Rejected before any file access: absolute paths, root or drive names and any ".." component,
    // e.g. "../other/main.lua".
    fs::path entry(mod.entry);
    bool escapes = entry.is_absolute() || entry.has_root_name() || entry.has_root_directory();
    for (const fs::path& part : entry)
        escapes = escapes || part == "..";
    std::error_code ec;
    fs::path root = fs::weakly_canonical(mod.folder, ec);
    // weakly_canonical also resolves links, so an entry such as "lib/main.lua" whose lib links out
    // of the folder fails the is_inside test.
    fs::path real = escapes ? fs::path() : fs::weakly_canonical(mod.folder / entry, ec);
    if (escapes || ec || !is_inside(root, real)) {
        *error = "entry '" + mod.entry + "' must be a file inside the mod folder";
        return {};
    }
    return real;
}

void mod_save_config(Mod& mod)
{
    // A closed state has no config to read, and a duplicate would overwrite the settings entry of
    // the mod that owns the id.
    if (!mod.state || mod.duplicate)
        return;
    cJSON* json = mod_state_config_json(mod);
    if (!json)
        return;
    cJSON* entry = settings_mod_entry(mod.id.c_str());
    if (!entry) {
        cJSON_Delete(json);
        return;
    }
    // Replaces any earlier "config"; the entry then owns json, which is why only the failure path
    // above deletes it.
    cJSON_DeleteItemFromObjectCaseSensitive(entry, "config");
    cJSON_AddItemToObject(entry, "config", json);
    settings_mark_dirty();
    mod.config_dirty = false;
}

void mod_stop(Mod& mod)
{
    if (!mod.state)
        return;
    // on_unload may itself fail, and mod_fail then closes the state, hence the second check of
    // mod.state.
    mod_call(mod, "on_unload");
    if (mod.state && mod.config_dirty)
        mod_save_config(mod);
    mod_state_close(mod);
    mod.has_settings = false;
}

void mod_call(Mod& mod, const char* name)
{
    if (!mod.state)
        return;
    if (!global_is_function(mod.state, name))
        return;
    lua_getglobal(mod.state, name);
    // Restoring the previous active mod afterwards keeps a call made during another mod's call
    // from leaving the wrong mod active for the ui checks.
    Mod* previous = mods.active;
    mods.active = &mod;
    std::string error;
    bool ok = mod_state_pcall(mod, kModCallbackBudgetMs, &error);
    mods.active = previous;
    if (!ok)
        mod_fail(mod, std::string(name) + ": " + error);
}

void mod_start(Mod& mod)
{
    // Stopping first makes a restart run the old state's on_unload and save its config before the
    // new state loads.
    mod_stop(mod);
    mod.error.clear();
    auto started = std::chrono::steady_clock::now();
    // A duplicate is checked again because the folder that held the id may since have been
    // removed; if it is still listed, this mod stays off.
    if (mod.duplicate) {
        check_duplicate(mod);
        if (mod.duplicate) {
            print_line(mod.id, "error: " + mod.error);
            return;
        }
    }
    std::string error;
    fs::path entry = mod_entry_path(mod, &error);
    if (entry.empty()) {
        mod_fail(mod, error);
        return;
    }
    lua_State* L = mod_state_open(mod, &error);
    if (!L) {
        mod_fail(mod, error);
        return;
    }
    mod.config_dirty = false;
    Mod* previous = mods.active;
    mods.active = &mod;
    // The chunk name "@id/entry" makes Lua error messages name the mod's file, e.g.
    // "@mymod/main.lua".
    bool ok = mods_load_text_file(L, entry, "@" + mod.id + "/" + fs::path(mod.entry).generic_string()) == LUA_OK;
    if (!ok)
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
    else
        ok = mod_state_pcall(mod, kModLoadBudgetMs, &error);
    if (ok && global_is_function(L, "on_load")) {
        lua_getglobal(L, "on_load");
        ok = mod_state_pcall(mod, kModLoadBudgetMs, &error);
        if (!ok)
            error = "on_load: " + error;
    }
    mods.active = previous;
    if (!ok) {
        mod_fail(mod, error);
        return;
    }
    mod.has_settings = global_is_function(L, "on_settings");
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char line[64];
    std::snprintf(line, sizeof line, " (%.1f ms)", ms);
    print_line(mod.id, "loaded " + mod.name + " " + mod.version + line);
}

void mods_scan()
{
    std::error_code ec;
    fs::create_directories(mods.folder, ec);
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(mods.folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && holds_mod(it->path()))
            folders.push_back(it->path());
    // Sorting makes new folders join the list in path order whatever order the directory lists
    // them in.
    std::sort(folders.begin(), folders.end());

    // Mods whose folder vanished are stopped and dropped; i advances only when nothing was erased,
    // since erase moves the next mod into slot i.
    for (size_t i = 0; i < mods.list.size();) {
        Mod& mod = *mods.list[i];
        if (std::find(folders.begin(), folders.end(), mod.folder) != folders.end()) {
            ++i;
            continue;
        }
        mod_stop(mod);
        std::printf("[mods] %s removed\n", mod.id.c_str());
        std::fflush(stdout);
        mods.list.erase(mods.list.begin() + std::ptrdiff_t(i));
    }

    for (const fs::path& folder : folders) {
        int64_t newest = 0;
        int count = 0;
        mod_fingerprint(folder, &newest, &count);
        auto listed = std::find_if(mods.list.begin(), mods.list.end(),
                                   [&](const auto& mod) { return mod->folder == folder; });
        if (listed == mods.list.end()) {
            auto mod = std::make_unique<Mod>();
            mod->folder = folder;
            mod_read_manifest(*mod);
            mod->newest_write = newest;
            mod->file_count = count;
            // The duplicate test must come before read_enabled, which leaves duplicates disabled.
            check_duplicate(*mod);
            read_enabled(*mod);
            std::printf("[mods] found %s%s\n", mod->id.c_str(), mod->enabled ? " (enabled)" : "");
            std::fflush(stdout);
            if (mod->duplicate)
                print_line(mod->id, "error: " + mod->error);
            mods.list.push_back(std::move(mod));
            if (mods.list.back()->enabled)
                mod_start(*mods.list.back());
        } else if ((*listed)->newest_write != newest || (*listed)->file_count != count) {
            Mod& mod = **listed;
            mod.newest_write = newest;
            mod.file_count = count;
            mod_read_manifest(mod);
            check_duplicate(mod);
            read_enabled(mod);
            print_line(mod.id, "changed on disk");
            if (mod.enabled)
                mod_start(mod);
            else
                mod_stop(mod);
        }
    }
    // stable_sort keeps mods of equal name in their existing order, so they do not swap places
    // between scans.
    std::stable_sort(mods.list.begin(), mods.list.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    mods.last_scan = mods_now_ms();
}

void mods_start()
{
    if (mods.started)
        return;
    mods.started = true;
    mods.folder = mods_dir();
    copy_examples();
    mods_scan();
}

void mods_shutdown()
{
    for (const auto& mod : mods.list)
        mod_stop(*mod);
    mods.list.clear();
    mods.started = false;
    // Clearing held and latched keys keeps keys from before a shutdown from reading as down after
    // a later start.
    std::memset(mods.keys_held, 0, sizeof mods.keys_held);
    std::memset(mods.keys_latched, 0, sizeof mods.keys_latched);
}

void mods_poll()
{
    if (mods.started && mods_now_ms() - mods.last_scan >= 500)
        mods_scan();
}

void mods_key_event(int scancode, bool down)
{
    // Codes outside the 512 entries that mods_frame copies are dropped.
    if (scancode < 0 || scancode >= 512)
        return;
    mods.keys_held[scancode] = down;
    // The latch is set on press only, so a key pressed and released between two frames still reads
    // as down for one frame.
    if (down)
        mods.keys_latched[scancode] = 1;
}

void mods_frame(uint8_t input_context)
{
    ++mods.frame_counter;
    mods.input_context = input_context;
    // keys_before keeps the previous frame's keys so gv.key_pressed can see a key go from up to
    // down.
    std::memcpy(mods.keys_before, mods.keys_now, sizeof mods.keys_now);
    for (int i = 0; i < 512; ++i)
        mods.keys_now[i] = mods.keys_held[i] | mods.keys_latched[i];
    // Cleared each frame: a tap down and up within one frame gives keys_now 1 for exactly this
    // frame and 0 in the next.
    std::memset(mods.keys_latched, 0, sizeof mods.keys_latched);
    for (const auto& mod : mods.list)
        mod_call(*mod, "on_frame");
}

void mods_draw_hud()
{
    // Mods draw at their own pixel sizes, whatever the interface scale.
    ImGui::PushFont(nullptr, 18.f / std::max(ImGui::GetStyle().FontScaleMain, 0.01f));
    mods.in_imgui_frame = true;
    for (const auto& mod : mods.list) {
        if (!mod->state)
            continue;
        ImGui::PushID(mod->id.c_str());
        // Reset per draw so mod_windows_end can close windows the mod left open.
        mod->open_windows = 0;
        mod_call(*mod, "on_draw");
        // Runs even when on_draw failed or is missing, keeping Dear ImGui's Begin and End calls
        // paired.
        mod_windows_end(*mod, "on_draw");
        ImGui::PopID();
    }
    mods.in_imgui_frame = false;
    ImGui::PopFont();
}

// Counts mods with a live state, so failed, duplicate and disabled mods are left out.
int mods_loaded_count()
{
    int count = 0;
    for (const auto& mod : mods.list)
        count += mod->state != nullptr;
    return count;
}

} // namespace gv::ext
