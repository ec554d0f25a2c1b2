// The settings record and its file: loading with type checks and clamps, the in-place save,
// the debounce on an injected clock, the Classic record and the apply rules.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cjson/cJSON.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ext/settings.h"
#include "game/audio.h"
#include "game/game_settings.h"
#include "game/projection.h"
#include "host/host.h"
#include "host/present.h"
#include "renderer/renderer.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using gv::ext::Settings;

// The clock the settings code reads once SetUp installs fake_clock; each test moves it by hand to
// drive the save debounce, and SetUp starts it at 1000.
uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now; }

// Reads the whole file as raw bytes; a missing file gives an empty string, because the failed
// stream yields an empty iterator range.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with the text as given; the temporary stream is flushed and closed at the end
// of this statement, so the file is complete before the next line runs.
void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Owns a cJSON tree parsed from a file and frees it through cJSON_Delete; root is null when the
// text does not parse, which tests check before reading. at() looks up a section and then a key
// inside it, both case-sensitively.
struct Json {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root{nullptr, &cJSON_Delete};
    explicit Json(const fs::path& path) : root(cJSON_Parse(read_text(path).c_str()), &cJSON_Delete) {}
    const cJSON* at(const char* section, const char* key) const
    {
        return cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root.get(), section), key);
    }
};

// Gives each test its own scratch folder, named after the test, and points the settings module at
// that folder and at the fake clock. TearDown clears both again, so no test leaves its folder or
// clock installed for the next one.
class SettingsFile : public ::testing::Test {
protected:
    fs::path folder;
    fs::path file;
    void SetUp() override
    {
        folder = test_support::scratch_folder(std::string("settings-")
                                              + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        file = folder / "settings.json";
        gv::ext::settings_use_folder(folder);
        fake_now = 1000;
        gv::ext::settings_use_clock(&fake_clock);
    }
    void TearDown() override
    {
        gv::ext::settings_use_clock(nullptr);
        gv::ext::settings_use_folder({});
    }
    // Writes the text as settings.json, reloads it and returns the module's live record, so every
    // call in a test reads the same record afresh.
    const Settings& load(const std::string& text)
    {
        write_text(file, text);
        gv::ext::settings_load();
        return gv::ext::settings();
    }
};

// Each case starts from defaults, which these cases show to be: fullscreen off, volume 100, aspect
// "4:3", ui_scale 1.0. Numbers are truncated toward zero and saturated to the int range. Volume is
// not clamped on load, but the map numbers are: zoom to 4..30, corner to at least 0, size to at
// most 50 and opacity to at least 20. A float that overflows keeps its default. Section names are
// matched case-sensitively, and a section that is not an object is ignored.
TEST_F(SettingsFile, LoadingKeepsDefaultsForWrongTypesAndClampsTheMapNumbers)
{
    struct Case {
        const char* json;
        std::function<bool(const Settings&)> holds;
        const char* what;
    } cases[] = {
        {R"({"display":{"fullscreen":"yes"}})", [](const Settings& s) { return !s.fullscreen; }, "string for a bool"},
        {R"({"display":{"fullscreen":true}})", [](const Settings& s) { return s.fullscreen; }, "bool taken"},
        {R"({"Display":{"fullscreen":true}})", [](const Settings& s) { return !s.fullscreen; }, "section case"},
        {R"({"display":"fullscreen"})", [](const Settings& s) { return !s.fullscreen; }, "section not an object"},
        {R"({"audio":{"volume":"50"}})", [](const Settings& s) { return s.volume == 100; }, "string for a number"},
        {R"({"audio":{"volume":42.9}})", [](const Settings& s) { return s.volume == 42; }, "truncated"},
        {R"({"audio":{"volume":-3.7}})", [](const Settings& s) { return s.volume == -3; }, "toward zero"},
        {R"({"audio":{"volume":1e300}})", [](const Settings& s) { return s.volume == INT_MAX; }, "saturated up"},
        {R"({"audio":{"volume":-1e300}})", [](const Settings& s) { return s.volume == INT_MIN; }, "saturated down"},
        {R"({"audio":{"volume":500}})", [](const Settings& s) { return s.volume == 500; }, "kept unclamped"},
        {R"({"map":{"minimap_zoom":2}})", [](const Settings& s) { return s.minimap_zoom == 4; }, "zoom low"},
        {R"({"map":{"minimap_zoom":99}})", [](const Settings& s) { return s.minimap_zoom == 30; }, "zoom high"},
        {R"({"map":{"minimap_corner":-5,"minimap_size":70,"minimap_opacity":1}})",
         [](const Settings& s) { return s.minimap_corner == 0 && s.minimap_size == 50 && s.minimap_opacity == 20; },
         "corner, size, opacity"},
        {R"({"overlay":{"ui_scale":1.25}})", [](const Settings& s) { return s.ui_scale == 1.25f; }, "float"},
        {R"({"overlay":{"ui_scale":1e300}})", [](const Settings& s) { return s.ui_scale == 1.0f; }, "float overflow"},
        {R"({"display":{"aspect":7}})", [](const Settings& s) { return s.aspect == "4:3"; }, "number for a string"},
        {R"({"gameplay":{"language":"ja","classic_mode":true}})",
         [](const Settings& s) { return s.language == "ja" && s.classic_mode; }, "gameplay"},
    };
    // The failure message names the case and its JSON, since all cases share one assertion.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(load(c.json))) << c.what << ": " << c.json;
    // Every key was read again from the defaults: nothing carries over between loads.
    EXPECT_FALSE(load("{}").classic_mode);
}

// The save writes the record into the tree that was loaded. Unknown sections and keys survive, a
// wrong-typed value is overwritten, and the non-object "map":5 becomes an object holding the
// record's map values (zoom at its default of 8). Existing mod entries are kept, and
// settings_mod_entry gives the object for a mod to fill in, created here for "clock".
TEST_F(SettingsFile, SaveUpdatesInPlaceAndKeepsUnknownContent)
{
    load(R"({"mine":{"a":[1,2]},"display":{"note":"hand","vsync":"odd","aspect":"16:9"},
             "map":5,"mods":{"lamp":{"level":3}}})");
    // Changed only in memory; settings_save_now writes at once without needing
    // settings_mark_dirty.
    gv::ext::settings().volume = 55;
    cJSON_AddNumberToObject(gv::ext::settings_mod_entry("clock"), "hour", 7);
    gv::ext::settings_save_now();

    Json saved(file);
    ASSERT_TRUE(saved.root);
    // The child of "mine" is the array [1,2], so its size is 2.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(saved.root.get(), "mine")->child), 2);
    EXPECT_STREQ(saved.at("display", "note")->valuestring, "hand");
    EXPECT_STREQ(saved.at("display", "aspect")->valuestring, "16:9");
    EXPECT_TRUE(cJSON_IsBool(saved.at("display", "vsync"))) << "a wrong type is replaced by the record's value";
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItem(saved.root.get(), "map")));
    EXPECT_EQ(saved.at("map", "minimap_zoom")->valueint, 8);
    EXPECT_EQ(saved.at("audio", "volume")->valueint, 55);
    EXPECT_EQ(cJSON_GetObjectItem(saved.at("mods", "lamp"), "level")->valueint, 3);
    EXPECT_EQ(cJSON_GetObjectItem(saved.at("mods", "clock"), "hour")->valueint, 7);
    // The user's own key stays first in its section: items are replaced where they stand.
    EXPECT_STREQ(cJSON_GetObjectItem(saved.root.get(), "display")->child->string, "note");
    // The temporary file used during a save is gone after a successful one.
    EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
    EXPECT_EQ(cJSON_GetObjectItem(saved.root.get(), "bindings"), nullptr) << "default bindings are not written";

    // What was saved reads back.
    EXPECT_EQ(load(read_text(file)).volume, 55);
}

TEST_F(SettingsFile, InvalidJsonIsKeptAsideAndAMissingFileIsSilent)
{
    for (const char* text : {"{\"display\": {", "[1, 2]"}) {
        fs::remove(folder / "settings.json.bad");
        testing::internal::CaptureStdout();
        const Settings& s = load(text);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[settings] settings.json is not valid JSON; starting from defaults"), std::string::npos);
        EXPECT_NE(out.find("settings.json.bad"), std::string::npos) << out;
        EXPECT_EQ(read_text(folder / "settings.json.bad"), text);
        EXPECT_EQ(s.volume, 100);
        // The next save must produce valid JSON and leave the kept .bad copy untouched.
        gv::ext::settings_save_now();
        EXPECT_TRUE(Json(file).root) << "the next save writes a fresh file";
        EXPECT_EQ(read_text(folder / "settings.json.bad"), text) << "and leaves the kept one alone";
    }
    // With no file at all, loading prints nothing.
    fs::remove(file);
    testing::internal::CaptureStdout();
    gv::ext::settings_load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Ten changes, 30 ms apart, run from 1000 to 1270, and save_if_dirty is called after each. The
// deadline is 500 ms after the first change (1500), not after the latest, so at 1499 there is
// still no file. At 1500 the last value, 9, is written. The file is removed first so that its
// existence shows whether a write happened.
TEST_F(SettingsFile, ABurstOfChangesIsWrittenOnceHalfASecondAfterItsFirstChange)
{
    load("{}");
    fs::remove(file);
    for (int i = 0; i < 10; ++i) {
        fake_now = 1000 + uint64_t(i) * 30;
        gv::ext::settings().volume = i;
        gv::ext::settings_mark_dirty();
        gv::ext::settings_save_if_dirty();
    }
    fake_now = 1499;
    gv::ext::settings_save_if_dirty();
    EXPECT_FALSE(fs::exists(file)) << "not before 500 ms";
    fake_now = 1500;
    gv::ext::settings_save_if_dirty();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Json(file).at("audio", "volume")->valueint, 9);
    fs::remove(file);
    // The dirty flag was cleared by the write, so even long past the deadline nothing more is
    // written.
    fake_now = 5000;
    gv::ext::settings_save_if_dirty();
    EXPECT_FALSE(fs::exists(file)) << "one write per burst";
}

// Making a directory at the temporary path makes the save fail: a message is printed, the old file
// stays byte for byte, and the in-memory record keeps the new value.
TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile)
{
    load(R"({"audio":{"volume":30}})");
    // A folder where the temporary file would go: opening it for writing fails.
    fs::create_directory(folder / "settings.json.tmp");
    gv::ext::settings().volume = 80;
    testing::internal::CaptureStdout();
    gv::ext::settings_save_now();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[settings] cannot save settings.json: "), std::string::npos) << out;
    EXPECT_EQ(read_text(file), R"({"audio":{"volume":30}})");
    EXPECT_EQ(gv::ext::settings().volume, 80) << "the record is unaffected";
    fs::remove(folder / "settings.json.tmp");
    // Once the obstacle is gone, a fresh mark_dirty and a 600 ms step (past the 500 ms delay) make
    // save_if_dirty write the value that failed before.
    gv::ext::settings_mark_dirty();
    fake_now += 600;
    gv::ext::settings_save_if_dirty();
    EXPECT_EQ(Json(file).at("audio", "volume")->valueint, 80) << "the next change tries again";
}

// Angles at or below 17 degrees all give 191, and at or above 85 all give 967. Between them the
// limit rises with the angle, for example 18 gives 204 and 70 gives 796.
TEST(SettingsRules, LookLimitToPitch)
{
    struct {
        int degrees;
        int32_t pitch;
    } cases[] = {{-40, 191}, {10, 191}, {16, 191}, {17, 191}, {18, 204}, {70, 796}, {85, 967}, {86, 967}, {90, 967}};
    for (auto c : cases)
        EXPECT_EQ(gv::ext::settings_pitch_limit(c.degrees), c.pitch) << c.degrees;
}

// The "window" aspect follows the window's shape, with columns held between 320 (a tall 100x4000
// window) and 640 (a wide 4000x100 window). Fixed aspects ignore the window shape: 16:9 gives 428
// even at 800x600. An unknown aspect gives the same 320 columns as 4:3. Scale never drops below 1,
// even for a 1x1 window, and resolution and supersample raise it, as in the "bogus" case that
// gives 16.
TEST(SettingsRules, RenderColumnsAndScale)
{
    struct {
        const char* aspect;
        int resolution, supersample, width, height;
        int columns, scale;
    } cases[] = {
        {"window", 0, 1, 1920, 1080, 428, 5}, {"4:3", 0, 1, 960, 720, 320, 3},   {"4:3", 0, 1, 980, 740, 320, 4},
        {"16:9", 2, 2, 800, 600, 428, 4},     {"16:10", 0, 1, 1280, 800, 384, 4}, {"21:9", 1, 1, 100, 100, 570, 1},
        {"window", 0, 1, 4000, 100, 640, 1},  {"window", 0, 1, 100, 4000, 320, 1}, {"bogus", 8, 3, 640, 480, 320, 16},
        {"4:3", 0, 1, 1, 1, 320, 1},
    };
    for (auto c : cases) {
        // A default record, so only aspect and resolution differ. The function takes the record as
        // an argument instead of using the module's own.
        Settings s;
        s.aspect = c.aspect;
        s.resolution = c.resolution;
        gv::ext::RenderTarget t = gv::ext::settings_render_target(s, c.supersample, c.width, c.height);
        EXPECT_EQ(t.columns, c.columns) << c.aspect << " " << c.width << "x" << c.height;
        EXPECT_EQ(t.scale, c.scale) << c.aspect << " " << c.width << "x" << c.height;
    }
}

// With Classic on, the apply calls set the live globals from the console choices and ignore the
// user's run speed 200, look limit 60, frame rate 144 and shadows. effective_settings shows the
// record as applied: the volume stays the user's, while the minimap and item descriptions are off.
// The file keeps what the user chose. Turning Classic off and applying again restores the user's
// values: speed 200, pitch 682 for 60 degrees, frame limit 144, and shadows at 0.7 for "true".
TEST_F(SettingsFile, ClassicModeSwapsInTheConsoleChoicesAndKeepsTheUsers)
{
    load(R"({"display":{"frame_rate":144,"aspect":"16:9","shadows":true},"controls":{"run_speed":200,"look_limit":60},
             "audio":{"volume":40},"gameplay":{"classic_mode":true}})");
    // Control settings are applied before render settings, and both read the record's
    // classic_mode.
    gv::ext::apply_control_settings();
    gv::ext::apply_render_settings();
    EXPECT_TRUE(gv::classic_mode);
    EXPECT_EQ(gv::player_run_speed, 100);
    EXPECT_EQ(gv::player_pitch_limit, 191);
    EXPECT_FALSE(gv::auto_use_keys);
    EXPECT_FALSE(gv::fix_actor_ceiling_fall);
    EXPECT_FALSE(gv::fix_spatial_panning);
    EXPECT_FALSE(gv::render_smoothing);
    EXPECT_EQ(gv::render_frame_limit, 0);
    EXPECT_FALSE(gv::render_subpixel || gv::render_perspective || gv::render_true_color || gv::render_fxaa
                 || gv::render_dynamic_lights || gv::render_ambient_occlusion);
    EXPECT_EQ(gv::render_shadows, 0.f);
    EXPECT_EQ(gv::render_glow, 0.f);
    const Settings& effective = gv::ext::effective_settings();
    EXPECT_EQ(effective.volume, 40) << "volume is the user's";
    EXPECT_FALSE(effective.minimap);
    EXPECT_FALSE(effective.item_descriptions);

    // The saved file must still hold the user's 144 and "16:9", not the Classic choices.
    gv::ext::settings_save_now();
    EXPECT_EQ(Json(file).at("display", "frame_rate")->valueint, 144);
    EXPECT_STREQ(Json(file).at("display", "aspect")->valuestring, "16:9");

    gv::ext::settings().classic_mode = false;
    gv::ext::apply_control_settings();
    gv::ext::apply_render_settings();
    EXPECT_FALSE(gv::classic_mode);
    EXPECT_EQ(gv::player_run_speed, 200);
    EXPECT_EQ(gv::player_pitch_limit, 682);
    EXPECT_TRUE(gv::render_smoothing);
    EXPECT_EQ(gv::render_frame_limit, 144);
    EXPECT_FLOAT_EQ(gv::render_shadows, 0.7f);
    EXPECT_TRUE(gv::render_subpixel && gv::render_true_color && gv::render_fxaa);
}

// Out-of-range values are clamped only when applied. Light and glow are capped at 2.0, shadows at
// 1.0, ambient occlusion is held at no less than 0, the texture filter at 2, and run speed at 250.
// An antialiasing value of 3 becomes supersample 3 with FXAA off. The save still writes the raw
// 900 and 250.
TEST_F(SettingsFile, AppliedValuesAreClampedWhileTheFileKeepsTheUsers)
{
    load(R"({"display":{"light_strength":900,"ao_strength":-20,"glow_strength":300,"shadow_strength":150,
             "texture_filter":7,"antialiasing":3},"controls":{"run_speed":999},"audio":{"volume":250}})");
    gv::ext::apply_control_settings();
    gv::ext::apply_render_settings();
    gv::ext::apply_audio_settings();
    EXPECT_FLOAT_EQ(gv::render_light_strength, 2.f);
    EXPECT_FLOAT_EQ(gv::render_ao_strength, 0.f);
    EXPECT_FLOAT_EQ(gv::render_glow, 2.f);
    EXPECT_FLOAT_EQ(gv::render_shadows, 1.f);
    EXPECT_EQ(gv::render_texture_filter, 2);
    EXPECT_EQ(gv::render_supersample, 3);
    EXPECT_FALSE(gv::render_fxaa);
    EXPECT_EQ(gv::player_run_speed, 250);
    gv::ext::settings_save_now();
    EXPECT_EQ(Json(file).at("display", "light_strength")->valueint, 900);
    EXPECT_EQ(Json(file).at("audio", "volume")->valueint, 250);
}

// Keyboard keys use their key names, mouse buttons read as "Mouse left" and "Mouse right" or as
// "Mouse" plus a number, and gamepad codes map to button, stick-direction (100 to 103) and trigger
// (109, 111) names. Each name must parse back to the same device and code.
TEST(SettingsBindings, ControlNamesRoundTrip)
{
    using gv::Control;
    struct {
        Control control;
        const char* name;
    } cases[] = {
        {{gv::input_keyboard, SDLK_W}, "W"},
        {{gv::input_keyboard, SDLK_LSHIFT}, "Left Shift"},
        {{gv::input_keyboard, SDLK_PAGEUP}, "PageUp"},
        {{gv::input_keyboard, SDLK_SPACE}, "Space"},
        {{gv::input_mouse, 1}, "Mouse left"},
        {{gv::input_mouse, 3}, "Mouse right"},
        {{gv::input_mouse, 5}, "Mouse 5"},
        {{gv::input_gamepad, 11}, "D-pad up"},
        {{gv::input_gamepad, 0}, "South button"},
        {{gv::input_gamepad, 100}, "Left stick left"},
        {{gv::input_gamepad, 103}, "Left stick down"},
        {{gv::input_gamepad, 109}, "Left trigger"},
        {{gv::input_gamepad, 111}, "Right trigger"},
    };
    for (auto c : cases) {
        EXPECT_EQ(gv::input_control_name(c.control), c.name);
        Control back;
        ASSERT_TRUE(gv::input_control_parse(c.name, back)) << c.name;
        EXPECT_EQ(back.device, c.control.device) << c.name;
        EXPECT_EQ(back.code, c.control.code) << c.name;
    }
    // Every default binding has a name that reads back as itself.
    for (const gv::InputBinding& b : gv::input_default_bindings()) {
        Control back;
        std::string name = gv::input_control_name(b.control);
        ASSERT_TRUE(gv::input_control_parse(name.c_str(), back)) << name;
        EXPECT_TRUE(back.device == b.control.device && back.code == b.control.code) << name;
    }
    Control unused;
    // An empty name, an unknown mouse button number, an unknown stick direction and an unknown key
    // all fail to parse. Gamepad code 108 has no name, and F1 and F11 are reserved.
    for (const char* bad : {"", "Mouse 99", "Left stick sideways", "NoSuchKey"})
        EXPECT_FALSE(gv::input_control_parse(bad, unused)) << bad;
    EXPECT_EQ(gv::input_control_name(Control{gv::input_gamepad, 108}), "");
    EXPECT_TRUE(gv::input_control_reserved(Control{gv::input_keyboard, SDLK_F1}));
    EXPECT_TRUE(gv::input_control_reserved(Control{gv::input_keyboard, SDLK_F11}));
}

// Unknown controls, including the reserved F1, and unknown actions are each printed and skipped.
// The four bindings left (I, K, Mouse left and South button) still count as custom.
TEST_F(SettingsFile, BindingsAreStoredByNameAndUnknownNamesAreSkipped)
{
    testing::internal::CaptureStdout();
    const Settings& s = load(R"({"bindings":{"up":["I","Teleporter"],"down":["K","F1"],"warp":["J"],
                                 "attack":["Mouse left","South button"]}})");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[settings] unknown control in bindings: Teleporter"), std::string::npos) << out;
    EXPECT_NE(out.find("[settings] unknown control in bindings: F1"), std::string::npos) << out;
    EXPECT_NE(out.find("[settings] unknown action in bindings: warp"), std::string::npos) << out;
    ASSERT_TRUE(s.custom_bindings);
    ASSERT_EQ(s.bindings.size(), 4u);
    // Classic mode is turned on to show that it does not replace custom bindings; live[0] is the
    // "up" binding on I, with action 0.
    gv::ext::settings().classic_mode = true;
    gv::ext::apply_control_settings();
    std::vector<gv::InputBinding> live = gv::host_bindings();
    ASSERT_EQ(live.size(), 4u) << "Classic mode leaves the bindings alone";
    EXPECT_EQ(live[0].control.code, uint32_t(SDLK_I));
    EXPECT_EQ(live[0].action, 0);

    // Every action gets an array when saving, empty if nothing is bound, and the skipped names are
    // gone.
    gv::ext::settings_save_now();
    Json saved(file);
    const cJSON* up = saved.at("bindings", "up");
    ASSERT_EQ(cJSON_GetArraySize(up), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(up, 0)->valuestring, "I");
    EXPECT_EQ(cJSON_GetArraySize(saved.at("bindings", "attack")), 2);
    EXPECT_EQ(cJSON_GetArraySize(saved.at("bindings", "quick_load")), 0) << "every action is listed";

    // A bindings section with nothing usable falls back to the defaults and prints a message.
    // Reloading the kept file brings the custom bindings back.
    const std::string kept = read_text(file);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load(R"({"bindings":{"up":["Nothing"]}})").custom_bindings) << "nothing usable: the defaults";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[settings] no usable bindings"), std::string::npos);
    load(kept);
    EXPECT_TRUE(gv::ext::settings().custom_bindings);

    // After a reset, the live bindings match the defaults and the save drops the bindings section
    // entirely.
    gv::ext::settings_reset_bindings();
    gv::ext::apply_control_settings();
    EXPECT_EQ(gv::host_bindings().size(), gv::input_default_bindings().size());
    gv::ext::settings_save_now();
    EXPECT_EQ(cJSON_GetObjectItem(Json(file).root.get(), "bindings"), nullptr);
}

} // namespace
