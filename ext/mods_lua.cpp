// Each mod's Lua state, contained: a capped allocator, a count hook that enforces a time budget
// per call, and a reduced library set (no files, processes, native code or debug access).
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cJSON.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ext/mods_internal.h"
#include "ext/settings.h"

namespace gv::ext {
namespace {

// Monotonic nanoseconds, the clock behind every deadline_ns, so changes to the wall clock cannot
// move a deadline.
uint64_t steady_ns()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Lua's allocator for a mod's state: `ud` is the Mod given to lua_newstate, and memory_used sums
// the sizes of the live blocks so that growth stops at memory_cap.
void* capped_alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    Mod* mod = static_cast<Mod*>(ud);
    // When ptr is null, Lua passes a type tag in osize rather than a size, so a new block counts
    // as growing from zero.
    size_t old_size = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        mod->memory_used -= old_size;
        return nullptr;
    }
    // Only growth is checked; shrinking or same-size requests always go through. Example: with a
    // 64 MiB cap and 63.5 MiB in use, growing a block by 1 MiB fails because only 0.5 MiB is left.
    if (nsize > old_size && nsize - old_size > mod->memory_cap - mod->memory_used)
        return nullptr; // Lua raises "not enough memory"
    void* block = std::realloc(ptr, nsize);
    // If realloc fails, the old block is still live and its size stays counted.
    if (block)
        mod->memory_used = mod->memory_used - old_size + nsize;
    return block;
}

// The hook fires once per this many instructions, so a runaway loop is noticed within one interval
// after its deadline passes.
constexpr int kHookInstructions = 10000;

// Count hook installed on every mod state; it does nothing while deadline_ns is zero, which is the
// case outside a budgeted call.
void budget_hook(lua_State* L, lua_Debug*)
{
    Mod* mod = mods_owner(L);
    if (!mod)
        return;
    if (!mod->over_time && mod->deadline_ns && steady_ns() > mod->deadline_ns) {
        mod->over_time = true;
        // From now on every instruction checks, in this thread, the main one and every
        // coroutine made later (they take their creator's hook): no loop around a pcall or a
        // resume gets further than its next instruction.
        lua_sethook(mod->state, budget_hook, LUA_MASKCOUNT, 1);
        lua_sethook(L, budget_hook, LUA_MASKCOUNT, 1);
    }
    // Once over, every check raises again, so pcall and coroutines cannot swallow it.
    if (mod->over_time)
        luaL_error(L, "script ran past its time limit (endless loop?)");
}

// Message handler for mod_state_pcall: it turns the error value into a string and appends a stack
// traceback, so the Mods window and the log show where the script failed.
int traceback_handler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (!message) {
        // A non-string error value, such as a table, uses its __tostring result when that result
        // is a string.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            message = lua_tostring(L, -1);
        else
            message = "unknown error";
    }
    // Level 1 starts the traceback at the function that raised the error and leaves this handler
    // out.
    luaL_traceback(L, L, message, 1);
    return 1;
}

// `load` of text chunks only: the mode argument is always "t".
int safe_load(lua_State* L)
{
    // Pads or truncates the arguments to load's four parameters (chunk, chunkname, mode, env) so
    // the mode slot exists; a mod's "b" or "bt" is overwritten.
    lua_settop(L, 4);
    lua_pushstring(L, "t");
    lua_replace(L, 3);
    // The upvalue is the original load. It is moved under the arguments and called with all four,
    // and whatever it returns is passed through (the function, or nil and a message).
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 4, LUA_MULTRET);
    return lua_gettop(L);
}

// `setmetatable` refusing metatables with a "__gc" field: only a metatable that has one when it
// is set makes a finalizer.
int safe_setmetatable(lua_State* L)
{
    // Only a table metatable is inspected, so nil (which removes a metatable) passes straight
    // through. The lookup is raw so an __index on the metatable cannot hide or fake the field.
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushstring(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            return luaL_error(L, "finalizers (__gc) are not available to mods");
        lua_pop(L, 1);
    }
    // Keeps exactly the table and the metatable for the original setmetatable, held as upvalue 1,
    // which returns the table.
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// `require`'s only file searcher: NAME.lua or NAME/init.lua inside the mod folder, text only.
int mod_folder_searcher(lua_State* L)
{
    // Receives the module name from require. It returns a loader and its path, or a string of the
    // files it tried, which require adds to its error message.
    std::string name = luaL_checkstring(L, 1);
    Mod* mod = mods_owner(L);
    if (!mod)
        return 0;
    // Refuses empty names, path separators, "..", embedded NULs and a leading dot, so the name
    // alone cannot point outside the folder.
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos
        || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos || name.front() == '.') {
        lua_pushfstring(L, "\n\tmodule name '%s' is not allowed (mod folder modules only)", name.c_str());
        return 1;
    }
    // Dots become directories: "ui.widgets" tries ui/widgets.lua, then ui/widgets/init.lua, under
    // the mod folder.
    std::string relative = name;
    for (char& c : relative)
        if (c == '.')
            c = '/';
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(mod->folder, ec);
    const std::filesystem::path candidates[] = {mod->folder / (relative + ".lua"), mod->folder / relative / "init.lua"};
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        std::filesystem::path real = std::filesystem::weakly_canonical(candidate, ec);
        // The candidate counts only if, after symbolic links and dot parts are resolved, it begins
        // with every component of the canonical mod folder. A link that leads outside the folder
        // is treated as no file.
        bool inside = !ec && std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
        if (inside && std::filesystem::is_regular_file(real, ec)) {
            // Chunk names take the form "@<mod id>/<path relative to the folder>", e.g.
            // "@mymod/ui/widgets.lua", so errors and tracebacks name the mod's own file.
            std::string chunk = "@" + mod->id + "/" + std::filesystem::relative(candidate, mod->folder, ec).generic_string();
            // A file that is found but fails to load raises at once instead of falling through to
            // the next candidate.
            if (mods_load_text_file(L, real, chunk) != LUA_OK)
                return luaL_error(L, "error loading module '%s':\n\t%s", name.c_str(), lua_tostring(L, -1));
            // require passes this second value to the loader and returns it as its own extra
            // result.
            lua_pushstring(L, real.string().c_str());
            return 2;
        }
        tried += "\n\tno file '" + candidate.generic_string() + "'";
    }
    lua_pushstring(L, tried.c_str());
    return 1;
}

// Opens one library, registers it in package.loaded and as a global, and pops the module table
// left on the stack.
void open_library(lua_State* L, const char* name, lua_CFunction open)
{
    luaL_requiref(L, name, open, 1);
    lua_pop(L, 1);
}

// Sets `table.field` to nil; the global `table` must already exist.
void remove_field(lua_State* L, const char* table, const char* field)
{
    lua_getglobal(L, table);
    lua_pushnil(L);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

// The base functions are wrapped only after luaopen_base installs them, and package's searchers
// are rewritten only after luaopen_package creates them.
void open_libraries(lua_State* L, Mod& mod)
{
    open_library(L, LUA_GNAME, luaopen_base);
    open_library(L, LUA_STRLIBNAME, luaopen_string);
    open_library(L, LUA_TABLIBNAME, luaopen_table);
    open_library(L, LUA_MATHLIBNAME, luaopen_math);
    open_library(L, LUA_UTF8LIBNAME, luaopen_utf8);
    open_library(L, LUA_COLIBNAME, luaopen_coroutine);
    open_library(L, LUA_LOADLIBNAME, luaopen_package);

    // Finalizers run with hooks off, where no time budget could end an endless one.
    lua_getglobal(L, "setmetatable");
    // The original setmetatable becomes the wrapper's upvalue.
    lua_pushcclosure(L, safe_setmetatable, 1);
    lua_setglobal(L, "setmetatable");
    // dofile and loadfile would read any path on disk, so both are removed.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushcclosure(L, safe_load, 1);
    lua_setglobal(L, "load");

    // os: the clock and calendar only.
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
    lua_newtable(L);
    for (const char* name : {"clock", "time", "date", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "os");
    // Pops the full os module.
    lua_pop(L, 1);

    // package: the preload table and the mod-folder searcher; no native loaders.
    lua_getglobal(L, "package");
    // Builds a new searchers list: slot 1 keeps the standard preload searcher and slot 2 is
    // mod_folder_searcher. The other searchers of the old list are left out.
    lua_newtable(L);
    lua_getfield(L, -2, "searchers");
    lua_rawgeti(L, -1, 1); // the preload searcher
    lua_rawseti(L, -3, 1);
    lua_pop(L, 1);
    lua_pushcfunction(L, mod_folder_searcher);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -2, "searchers");
    std::string folder = mod.folder.generic_string();
    // The same two file patterns that mod_folder_searcher tries; cpath is emptied.
    lua_pushstring(L, (folder + "/?.lua;" + folder + "/?/init.lua").c_str());
    lua_setfield(L, -2, "path");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    // loadlib opens native libraries and searchpath probes arbitrary paths, so both are removed.
    remove_field(L, "package", "loadlib");
    remove_field(L, "package", "searchpath");
}

// Passed by address, as a light userdata, to open_protected, which runs under lua_pcall.
struct OpenArgs {
    Mod* mod;
    const cJSON* config;
};

// Sets up a new state inside lua_pcall, so an allocation failure raised while opening the
// libraries, the API or the config comes back as a status instead of a longjmp through C++.
int open_protected(lua_State* L)
{
    auto* args = static_cast<OpenArgs*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, args->mod);
    // The registry key "gv.mod" holds the owning Mod as a light userdata.
    lua_setfield(L, LUA_REGISTRYINDEX, "gv.mod");
    open_libraries(L, *args->mod);
    mods_open_api(L);
    // A stored config that is missing or not an object gives an empty table, so config is a table
    // when the mod starts.
    if (args->config && cJSON_IsObject(args->config))
        mods_push_json(L, args->config);
    else
        lua_newtable(L);
    lua_setglobal(L, "config");
    return 0;
}

bool json_number_is_integer(double value, lua_Integer* out)
{
    if (!std::isfinite(value) || value != std::floor(value) || value < -9223372036854775808.0
        || value >= 9223372036854775808.0)
        return false;
    *out = lua_Integer(value);
    return true;
}

constexpr int kConfigDepth = 9;

// Converts the table at `index` recursively; `depth` is that table's own level, with config at 1.
cJSON* table_to_json(lua_State* L, int index, int depth)
{
    cJSON* object = cJSON_CreateObject();
    if (!object)
        return nullptr;
    index = lua_absindex(L, index);
    // Each level needs the key, the value and room for a nested level's work; a raise here ends
    // config_protected.
    luaL_checkstack(L, 3, "config too deep");
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // Keys that are not strings are skipped. Skipping them also keeps lua_tostring from
        // converting a number key in place, which would break lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(L, -2);
            cJSON* item = nullptr;
            switch (lua_type(L, -1)) {
            case LUA_TBOOLEAN: item = cJSON_CreateBool(lua_toboolean(L, -1)); break;
            case LUA_TNUMBER:
                // Integers are stored as doubles, the only number type cJSON holds.
                if (lua_isinteger(L, -1))
                    item = cJSON_CreateNumber(double(lua_tointeger(L, -1)));
                else if (std::isfinite(lua_tonumber(L, -1)))
                    item = cJSON_CreateNumber(lua_tonumber(L, -1));
                break;
            case LUA_TSTRING: item = cJSON_CreateString(lua_tostring(L, -1)); break;
            case LUA_TTABLE:
                // Recursion happens only while depth < 9, so config plus eight nested levels are
                // saved. Deeper tables, functions and userdata are left out without an error.
                if (depth < kConfigDepth)
                    item = table_to_json(L, -1, depth + 1);
                break;
            default: break;
            }
            // If a cJSON allocation fails, only that field is lost.
            if (item)
                cJSON_AddItemToObject(object, key, item);
        }
        lua_pop(L, 1);
    }
    return object;
}

// Runs under lua_pcall with a cJSON** as argument 1. The result is stored only after table_to_json
// returns, so a raise leaves it null.
int config_protected(lua_State* L)
{
    auto** out = static_cast<cJSON**>(lua_touserdata(L, 1));
    lua_getglobal(L, "config");
    if (lua_type(L, -1) == LUA_TTABLE)
        *out = table_to_json(L, -1, 1);
    return 0;
}

} // namespace

// Every thread of a state shares the allocator userdata, which is the Mod given to lua_newstate,
// so any coroutine's L finds its mod.
Mod* mods_owner(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<Mod*>(ud);
}

void mods_push_json(lua_State* L, const cJSON* value)
{
    // Four slots per level: the nested table, the value being built and room for lua_setfield.
    luaL_checkstack(L, 4, "config too deep");
    if (cJSON_IsBool(value)) {
        lua_pushboolean(L, cJSON_IsTrue(value));
    } else if (cJSON_IsNumber(value)) {
        lua_Integer integer = 0;
        // Integral numbers become Lua integers, so a saved 3 reads back as 3, not 3.0.
        if (json_number_is_integer(value->valuedouble, &integer))
            lua_pushinteger(L, integer);
        else
            lua_pushnumber(L, value->valuedouble);
    } else if (cJSON_IsString(value)) {
        lua_pushstring(L, value->valuestring);
    } else if (cJSON_IsObject(value)) {
        lua_newtable(L);
        for (const cJSON* item = value->child; item; item = item->next) {
            if (!item->string)
                continue;
            mods_push_json(L, item);
            // Arrays and nulls push nil, and assigning nil leaves the key absent.
            lua_setfield(L, -2, item->string);
        }
    } else {
        lua_pushnil(L);
    }
}

int mods_load_text_file(lua_State* L, const std::filesystem::path& file, const std::string& chunk_name)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        lua_pushfstring(L, "cannot open %s", file.generic_string().c_str());
        // Like luaL_loadfile, this leaves a message on top and returns LUA_ERRFILE, so callers
        // read the top of the stack in every failure case.
        return LUA_ERRFILE;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Mode "t" makes a precompiled chunk a load error.
    return luaL_loadbufferx(L, text.data(), text.size(), chunk_name.c_str(), "t");
}

lua_State* mod_state_open(Mod& mod, std::string* error)
{
    // The counters are reset before lua_newstate because the allocator counts from the state's
    // first allocation.
    mod.memory_used = 0;
    mod.memory_cap = kModMemoryCap;
    mod.over_time = false;
    mod.deadline_ns = 0;
    lua_State* L = lua_newstate(capped_alloc, &mod);
    if (!L) {
        *error = "not enough memory";
        return nullptr;
    }
    // The hook is installed before any library opens, so setup is counted too; with deadline_ns at
    // zero it checks nothing yet.
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, kHookInstructions);
    // Set before open_protected runs because budget_hook and mod_state_close read mod.state.
    mod.state = L;
    // A duplicate mod gets no stored config; the settings entry belongs to the id.
    cJSON* entry = mod.duplicate ? nullptr : settings_mod_entry(mod.id.c_str());
    OpenArgs args{&mod, entry ? cJSON_GetObjectItemCaseSensitive(entry, "config") : nullptr};
    lua_pushcfunction(L, open_protected);
    lua_pushlightuserdata(L, &args);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        // Frees the half-built state and clears mod.state.
        mod_state_close(mod);
        return nullptr;
    }
    return L;
}

void mod_state_close(Mod& mod)
{
    if (!mod.state)
        return;
    // Finalizers run here; a budget already overrun stays overrun, so none can loop forever.
    if (!mod.over_time)
        mod.deadline_ns = steady_ns() + uint64_t(kModCallbackBudgetMs) * 1000000u;
    lua_close(mod.state);
    mod.state = nullptr;
    // Cleared so the next state opened for this record starts with no deadline and no overrun.
    mod.deadline_ns = 0;
    mod.over_time = false;
}

bool mod_state_pcall(Mod& mod, int budget_ms, std::string* error)
{
    lua_State* L = mod.state;
    // The function is on top; the handler is inserted beneath it, at the function's index.
    int function = lua_gettop(L);
    lua_pushcfunction(L, traceback_handler);
    lua_insert(L, function);
    uint64_t saved_deadline = mod.deadline_ns;
    // A nested call, such as a callback inside another, keeps the outer deadline; only an
    // outermost call sets one. Example: a budget of 250 ms sets the deadline to now + 250,000,000
    // ns.
    if (!mod.over_time && !saved_deadline)
        mod.deadline_ns = steady_ns() + uint64_t(budget_ms) * 1000000u;
    int status = lua_pcall(L, 0, 0, function);
    // After an overrun the deadline and over_time stay set, so budget_hook keeps raising until the
    // state is closed.
    if (!mod.over_time)
        mod.deadline_ns = saved_deadline;
    if (status != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        *error = message ? message : "unknown error";
        // Removes the handler and whatever the call left, returning the stack to its height before
        // the function was pushed.
        lua_settop(L, function - 1);
        return false;
    }
    lua_settop(L, function - 1);
    return true;
}

cJSON* mod_state_config_json(Mod& mod)
{
    if (!mod.state)
        return nullptr;
    cJSON* json = nullptr;
    lua_State* L = mod.state;
    // Saved so the stack can be restored to this height after the call, including when it fails.
    int top = lua_gettop(L);
    lua_pushcfunction(L, config_protected);
    lua_pushlightuserdata(L, &json);
    // Inside a callback (gv.save_config) the callback's own budget goes on.
    uint64_t saved_deadline = mod.deadline_ns;
    if (!mod.over_time && !saved_deadline)
        mod.deadline_ns = steady_ns() + uint64_t(kModCallbackBudgetMs) * 1000000u;
    // Again no message handler: any failure just means no JSON.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        cJSON_Delete(json);
        json = nullptr;
    }
    if (!mod.over_time)
        mod.deadline_ns = saved_deadline;
    lua_settop(L, top);
    return json;
}

} // namespace gv::ext
