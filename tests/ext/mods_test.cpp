// Mods in-process, inside the overlay in a real OpenGL ES context with real Dear ImGui frames:
// the gv and ui tables, config both ways, manifest rules, and the hostile fixtures of
// tests/data/hostile_mods (each must stop only itself, with its error, while the rest runs).
#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>

#include <SDL3/SDL.h>
#include <cJSON.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ext/mods.h"
#include "ext/mods_internal.h"
#include "ext/overlay.h"
#include "ext/settings.h"
#include "game/player.h"
#include "support/gl_context.h"

namespace {

namespace fs = std::filesystem;
using gv::ext::Mod;
using gv::ext::mods;

// Missing parent folders are created first; binary mode writes the text byte for byte and replaces
// any earlier content.
void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// cJSON_AddBoolToObject adds a key even when the object already has one, so the old "enabled" key
// is deleted first to keep a single value.
void enable(const char* id)
{
    cJSON* entry = gv::ext::settings_mod_entry(id);
    cJSON_DeleteItemFromObjectCaseSensitive(entry, "enabled");
    cJSON_AddBoolToObject(entry, "enabled", true);
}

class Mods : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 960 x 720 is a 4:3 window, which GameToScreenMapsThePictureToWindowPixels relies on.
        gv_test::GlContext& gl = gv_test::gl_context_open(960, 720);
        ASSERT_TRUE(gl.context) << SDL_GetError();
        ASSERT_TRUE(gv::ext::start(gl.window, gl.context));
        // Start from no mods at all, also when the cases share one process.
        for (const auto& listed : mods.list)
            gv::ext::mod_stop(*listed);
        // Each listed mod is stopped before the list is emptied, and its folder is removed, so a
        // scan sees only the files the case writes.
        mods.list.clear();
        fs::remove_all(mods.folder);
    }
    void TearDown() override { gv::ext::shutdown(); }
    // One game frame and one drawn frame.
    void frame()
    {
        gv::ext::game_frame(1);
        gv::ext::draw(960, 720);
    }
    Mod& mod(const std::string& id)
    {
        // A missing id throws, so the case fails rather than dereferencing a null pointer.
        Mod* found = gv::ext::mods_find(id);
        if (!found)
            throw std::runtime_error("no mod " + id);
        return *found;
    }
    // Runs a chunk in the mod's state; the error text, empty on success.
    std::string run(Mod& m, const std::string& code)
    {
        lua_State* L = m.state;
        if (!L)
            return "not running";
        // A compile error leaves its message on the stack; it is popped so the stack stays
        // balanced for the next chunk.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        std::string error;
        // The mod is marked active only for the call and is cleared afterwards, on success and on
        // failure alike.
        gv::ext::mods.active = &m;
        bool ok = gv::ext::mod_state_pcall(m, 1000, &error);
        gv::ext::mods.active = nullptr;
        return ok ? std::string() : error;
    }
    std::string global(Mod& m, const char* name)
    {
        lua_getglobal(m.state, name);
        // luaL_tolstring pushes its string on top of the global, so two values are popped; it also
        // turns nil into "nil" and numbers into their Lua text.
        std::string text = luaL_tolstring(m.state, -1, nullptr);
        lua_pop(m.state, 2);
        return text;
    }
    Mod& start_api_mod(const std::string& code = "")
    {
        // With the default empty code the mod has no callbacks and only the gv and ui tables to
        // test.
        write_file(mods.folder / "api" / "main.lua", code);
        enable("api");
        gv::ext::mods_scan();
        return mod("api");
    }
};

TEST_F(Mods, GvTableContextsPlayerWritesAndErrors)
{
    Mod& api = start_api_mod();
    ASSERT_NE(api.state, nullptr) << api.error;

    // Indexed by context + 1: contexts -1 and 0 read "opening", 1 "gameplay", 2 "menu", 3 and 4
    // "scripted".
    const char* contexts[] = {"opening", "opening", "gameplay", "menu", "scripted", "scripted"};
    for (int context = -1; context <= 4; ++context) {
        mods.input_context = context;
        ASSERT_EQ(run(api, "out = gv.context()"), "");
        EXPECT_EQ(global(api, "out"), contexts[context + 1]) << context;
    }

    // Each write is read back in the field's width: hp 70000 reads 4464 (70000 - 65536), gold -1
    // reads 4294967295, curse_timer 40000 reads -25536, level 261 reads 5 (261 - 256), and the
    // float 2^31 reads -2147483648; whole-number floats such as 3.0 are taken as integers.
    struct {
        const char* field;
        const char* written;
        const char* read;
    } writes[] = {
        {"hp", "70000", "4464"},          {"gold", "-1", "4294967295"}, {"curse_timer", "40000", "-25536"},
        {"level", "261", "5"},            {"experience", "2^31", "-2147483648"},
        {"max_mp", "3.0", "3"},
    };
    for (auto w : writes) {
        ASSERT_EQ(run(api, std::string("gv.player.") + w.field + " = " + w.written + "; out = gv.player." + w.field), "")
            << w.field;
        EXPECT_EQ(global(api, "out"), w.read) << w.field;
    }
    // The C struct holds the same wrapped values that Lua read back.
    EXPECT_EQ(player_state.hp, 4464);
    EXPECT_EQ(player_state.gold, 4294967295u);

    // Set from the C side so that the Lua read shows the live value.
    player_state.floor = 3;
    ASSERT_EQ(run(api, "fields = gv.player_fields(); out = #fields .. ' ' .. fields[#fields] .. ' ' .. gv.player.floor"), "");
    // 32 fields, the last of them "floor".
    EXPECT_EQ(global(api, "out"), "32 floor 3");
    ASSERT_EQ(run(api, "out = gv.api_version"), "");
    EXPECT_EQ(global(api, "out"), "0.1");

    // Errors are matched as substrings with find, so a location prefix in front of the text does
    // not matter.
    struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"gv.player.floor = 1", "gv.player.floor cannot be written"},
        {"gv.player.speed = 1", "gv.player.speed cannot be written"},
        {"local x = gv.player.nope", "gv.player has no field 'nope' (see gv.player_fields())"},
        {"gv.player.hp = 1.5", "gv.player.hp takes an integer"},
        {"gv.player.gold = 1e300", "gv.player.gold takes an integer"},
        {"gv.key_down('Nope Key')", "unknown key 'Nope Key' (use SDL key names such as \"F5\", \"G\", \"Left Shift\")"},
        {"gv.key_pressed('')", "unknown key ''"},
        {"ui.text('x')", "ui.* functions only work inside on_draw or on_settings"},
        {"ui.button('x')", "ui.* functions only work inside on_draw or on_settings"},
    };
    for (auto e : errors) {
        std::string error = run(api, e.code);
        EXPECT_NE(error.find(e.error), std::string::npos) << e.code << " gave: " << error;
    }
    // The refused write left floor unchanged.
    EXPECT_EQ(player_state.floor, 3);
}

TEST_F(Mods, GameToScreenMapsThePictureToWindowPixels)
{
    Mod& api = start_api_mod();
    frame();
    gv::ext::ViewRect view = gv::ext::original_view();
    ASSERT_GT(view.width, 0.f);
    ASSERT_EQ(run(api, "x0, y0 = ui.game_to_screen(0, 0); x1, y1 = ui.game_to_screen(320, 240);"
                       "xm, ym = ui.game_to_screen(160, 120)"),
              "");
    // The picture's corners (0, 0) and (320, 240) map exactly onto the corners of the original
    // view.
    EXPECT_EQ(std::stod(global(api, "x0")), view.x);
    EXPECT_EQ(std::stod(global(api, "y0")), view.y);
    EXPECT_EQ(std::stod(global(api, "x1")), view.x + view.width);
    EXPECT_EQ(std::stod(global(api, "y1")), view.y + view.height);
    // A 4:3 window shows the original picture whole.
    EXPECT_EQ(global(api, "xm"), "480.0");
    EXPECT_EQ(global(api, "ym"), "360.0");
}

TEST_F(Mods, ConfigComesFromSettingsAndGoesBackWithoutFunctionsOrDepthTen)
{
    cJSON* entry = gv::ext::settings_mod_entry("api");
    cJSON* saved = cJSON_Parse(R"({"i": 3, "f": 1.5, "big": 1e300, "s": "text", "b": true,
        "list": [1, 2], "none": null, "nested": {"k": 2}})");
    cJSON_DeleteItemFromObjectCaseSensitive(entry, "config");
    cJSON_AddItemToObject(entry, "config", saved);
    Mod& api = start_api_mod();
    ASSERT_NE(api.state, nullptr) << api.error;
    ASSERT_EQ(run(api, "out = table.concat({math.type(config.i), math.type(config.f), math.type(config.big),"
                       "config.s, tostring(config.b), tostring(config.list), tostring(config.none),"
                       "config.nested.k}, ' ')"),
              "");
    // Integers and floats keep their Lua kind (1e300 is a float), while the JSON array and null
    // give nil and nested objects become tables.
    EXPECT_EQ(global(api, "out"), "integer float float text true nil nil 2");

    // Tables nest to depth 9 counting config itself; the tenth level and functions are dropped.
    ASSERT_EQ(run(api, "config = {name = 'x', fn = print, [1] = 'array part', t = {}}"
                       "local t = config.t for depth = 3, 12 do t.next = {depth = depth} t = t.next end "
                       "gv.save_config()"),
              "");
    cJSON* config = cJSON_GetObjectItemCaseSensitive(gv::ext::settings_mod_entry("api"), "config");
    ASSERT_TRUE(cJSON_IsObject(config));
    EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(config, "name")));
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(config, "fn"), nullptr);
    // fn is dropped as a function, and the [1] entry is dropped too, leaving only name and t.
    EXPECT_EQ(cJSON_GetArraySize(config), 2) << "name and t";
    // Starts at 1 for config itself and counts t and each next; 9 means the table with depth 9 is
    // the deepest kept and depth 10 is cut.
    int deepest = 1;
    for (cJSON* t = cJSON_GetObjectItemCaseSensitive(config, "t"); t; t = cJSON_GetObjectItemCaseSensitive(t, "next"))
        ++deepest;
    EXPECT_EQ(deepest, 9);

    // Across a restart only config survives.
    ASSERT_EQ(run(api, "config = {kept = 7}; other = 1; gv.save_config()"), "");
    // A restart drops every global; only the config saved just before comes back.
    gv::ext::mod_start(api);
    ASSERT_EQ(run(api, "out = tostring(config.kept) .. ' ' .. tostring(other)"), "");
    EXPECT_EQ(global(api, "out"), "7 nil");
}

TEST_F(Mods, ManifestRules)
{
    write_file(mods.folder / "plain" / "main.lua", "");
    write_file(mods.folder / "empty_id" / "mod.json", R"({"id": "", "name": "Zed", "version": "2"})");
    write_file(mods.folder / "named" / "mod.json", R"({"id": "alpha", "name": "Alpha", "author": "me"})");
    write_file(mods.folder / "broken" / "mod.json", "{not json");
    write_file(mods.folder / "nothing" / "readme.txt", "no mod here");
    gv::ext::mods_scan();
    // "nothing" has neither main.lua nor mod.json, so only four folders become mods.
    ASSERT_EQ(mods.list.size(), 4u);
    EXPECT_EQ(gv::ext::mods_find("nothing"), nullptr);
    EXPECT_EQ(mod("plain").name, "plain");
    // An empty id falls back to the folder name, while the name and version still come from the
    // manifest.
    EXPECT_EQ(mod("empty_id").name, "Zed");
    EXPECT_EQ(mod("empty_id").version, "2");
    // A manifest id replaces the folder name as the mod's id.
    EXPECT_EQ(mod("alpha").folder.filename(), "named");
    // A broken manifest still lists the mod, with the error and the default entry.
    EXPECT_EQ(mod("broken").error, "mod.json is not valid JSON");
    EXPECT_EQ(mod("broken").entry, "main.lua");
    // Sorted by name in byte order: "Alpha", "Zed", "broken", "plain".
    EXPECT_EQ(mods.list[0]->name, "Alpha");
    EXPECT_EQ(mods.list[1]->name, "Zed");
    EXPECT_EQ(mods.list[2]->name, "broken");
    EXPECT_FALSE(mod("plain").enabled) << "a mod without an entry is disabled";
}

// ---- hostile mods ----

struct Hostile {
    // The fixture folder's name, used to find the mod since two fixtures share an id.
    const char* folder;
    const char* error; // empty: keeps running
};

// A non-empty error is a substring the stopped mod's error must contain; an empty one means the
// mod must still run after five frames.
const Hostile hostile_mods[] = {
    {"syntax_error", "main.lua:1: unexpected symbol near '='"},
    {"load_error", "on_load: "},
    {"frame_error", "on_frame: "},
    {"endless_entry", "ran past its time limit"},
    {"endless_pcall", "on_frame: "},
    {"endless_coroutine", "on_frame: "},
    {"huge_string", "string too large"},
    {"table_growth", "not enough memory"},
    {"io_open", "global 'io'"},
    {"os_execute", "field 'execute'"},
    {"package_loadlib", "field 'loadlib'"},
    {"dofile_call", "global 'dofile'"},
    {"binary_chunk", "binary chunk"},
    {"require_outside", "module 'outside' not found"},
    {"window_left_open", "on_draw: ui.begin_window without ui.end_window"},
    {"window_error", "boom inside a window"},
    {"end_window_alone", "ui.end_window without ui.begin_window"},
    {"slider_format", ""},
    {"slider_infinite", "bad argument #3"},
    {"entry_parent", "entry '../outside.lua' must be a file inside the mod folder"},
    {"entry_absolute", "entry '/etc/hostname' must be a file inside the mod folder"},
    {"symlink_loop", ""},
    {"duplicate_a", ""},
    {"duplicate_b", "another mod folder (duplicate_a) already has the id 'twin'"},
    {"endless_unload", ""},
    {"endless_finalizer", "finalizers (__gc) are not available to mods"},
    {"extreme_player", ""},
    {"good", ""},
};

TEST_F(Mods, HostileModsStopOnlyThemselves)
{
    // copy_symlinks copies links as links, so the symlink_loop fixture keeps its link instead of
    // having it followed.
    fs::copy(GV_TEST_DATA_DIR "/hostile_mods", mods.folder,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const Hostile& h : hostile_mods)
        enable(h.folder);
    // The duplicate fixtures share the id "twin", and settings go by id, so it is enabled on its
    // own.
    enable("twin");
    gv::ext::mods_scan();
    // Five frames give the good mod five on_frame calls next to every failing one.
    for (int i = 0; i < 5; ++i)
        frame();
    for (const Hostile& h : hostile_mods) {
        std::string id = std::strncmp(h.folder, "duplicate", 9) == 0 ? "twin" : h.folder;
        Mod* m = nullptr;
        // The lookup goes by folder name, because duplicate_a and duplicate_b have the same id.
        for (const auto& listed : mods.list)
            if (listed->folder.filename() == h.folder)
                m = listed.get();
        ASSERT_NE(m, nullptr) << h.folder;
        if (*h.error) {
            EXPECT_EQ(m->state, nullptr) << h.folder;
            EXPECT_NE(m->error.find(h.error), std::string::npos) << h.folder << " gave: " << m->error;
        } else {
            EXPECT_NE(m->state, nullptr) << h.folder << " gave: " << m->error;
            EXPECT_EQ(m->error, "") << h.folder;
        }
    }
    // Neither the working folder nor the mods folder gained a file of this name after all fixtures
    // ran.
    EXPECT_FALSE(fs::exists("written_by_a_mod.txt"));
    EXPECT_FALSE(fs::exists(mods.folder / "written_by_a_mod.txt"));
    Mod& good = mod("good");
    // The good mod counted all five frames, so no other mod's failure cost it a call.
    ASSERT_EQ(run(good, "out = frames"), "");
    EXPECT_EQ(global(good, "out"), "5");

    // An endless on_unload ends with the budget when the mod stops.
    for (const char* id : {"endless_unload"}) {
        auto started = std::chrono::steady_clock::now();
        gv::ext::mod_stop(mod(id));
        EXPECT_EQ(mod(id).state, nullptr);
        // Stopping must return within 20 s and leave the state closed.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << id;
    }
    EXPECT_NE(mod("endless_unload").error.find("on_unload: "), std::string::npos) << mod("endless_unload").error;
    // Stopping another mod left the good one running.
    EXPECT_NE(good.state, nullptr);
}

// A format with exactly one float conversion is kept ("%g%%" counts "%%" as text); anything else,
// such as "%d", two conversions, "%lf", "%999f", "%.100f" or a lone "%", becomes "%.2f".
TEST(ModsFormat, SliderFormatsKeepOneFloatConversion)
{
    struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"%.3f", "%.3f"},   {"%5.1f m", "%5.1f m"}, {"%g%%", "%g%%"},  {"%s%n", "%.2f"},
        {"%d", "%.2f"},     {"%f %f", "%.2f"},      {"plain", "%.2f"}, {"%999f", "%.2f"},
        {"%.100f", "%.2f"}, {"%", "%.2f"},          {"%lf", "%.2f"},
    };
    for (auto c : cases)
        EXPECT_EQ(gv::ext::mods_float_format(c.given), c.used) << c.given;
}

} // namespace

namespace {

TEST_F(Mods, EditsReloadEnabledModsOnlyAndDeletionUnloads)
{
    // on_unload logs, so the captured output shows when the old code is unloaded.
    write_file(mods.folder / "live" / "main.lua", "function on_unload() gv.log('unloading') end");
    write_file(mods.folder / "idle" / "main.lua", "");
    enable("live");
    gv::ext::mods_scan();
    ASSERT_NE(mod("live").state, nullptr);
    // The saved config must survive the reload.
    ASSERT_EQ(run(mod("live"), "config.kept = 5; gv.save_config()"), "");

    write_file(mods.folder / "live" / "main.lua", "version = 2 function on_unload() gv.log('unloading') end");
    write_file(mods.folder / "idle" / "main.lua", "x = 1");
    // Both write times are moved 2 s ahead, so the change shows even if the rewrite falls within
    // the same timestamp as the first write.
    fs::last_write_time(mods.folder / "live" / "main.lua", fs::file_time_type::clock::now() + std::chrono::seconds(2));
    fs::last_write_time(mods.folder / "idle" / "main.lua", fs::file_time_type::clock::now() + std::chrono::seconds(2));
    int64_t newest = 0;
    int files = 0;
    // The fresh fingerprint differs from the one stored at load, which is what makes the next scan
    // reload the mod.
    gv::ext::mod_fingerprint(mods.folder / "live", &newest, &files);
    EXPECT_NE(newest, mod("live").newest_write) << files << " " << mod("live").file_count;
    testing::internal::CaptureStdout();
    gv::ext::mods_scan();
    std::string out = testing::internal::GetCapturedStdout();
    // A reload reports the change, then runs the old on_unload, then loads the new code.
    EXPECT_NE(out.find("[live] changed on disk\n[live] unloading\n[live] loaded live "), std::string::npos) << out;
    EXPECT_NE(out.find("[idle] changed on disk\n"), std::string::npos) << out;
    // idle was never enabled, so its change is reported but it is not loaded.
    EXPECT_EQ(out.find("[idle] loaded"), std::string::npos) << out;
    EXPECT_EQ(mod("idle").state, nullptr);
    ASSERT_EQ(run(mod("live"), "out = version .. ' ' .. config.kept"), "");
    // "2 5": the new code ran and config.kept survived the reload.
    EXPECT_EQ(global(mod("live"), "out"), "2 5");

    fs::remove_all(mods.folder / "live");
    testing::internal::CaptureStdout();
    gv::ext::mods_scan();
    out = testing::internal::GetCapturedStdout();
    // A deleted folder unloads the mod and reports the removal, without a "changed on disk" line.
    EXPECT_EQ(out, "[live] unloading\n[mods] live removed\n");
    EXPECT_EQ(gv::ext::mods_find("live"), nullptr);
}

} // namespace
