/*
 * Loads and saves the user's settings as settings.json, keeping the whole parsed document in
 * memory so keys the record does not know, such as mod entries, are written back with it. A table
 * of keys ties each section and name to one member of the Settings record: settings_load reads
 * them into the current record, and write_file writes them back into the same document before
 * saving it through a temporary file, fsync and rename. Saves are debounced: settings_mark_dirty
 * stamps the time of the first change and settings_save_if_dirty writes once save_delay_ms has
 * passed. Classic mode is derived on read by effective_settings, and the apply_* functions push
 * values into the window, mixer, game and renderer. Saves do nothing until a document exists,
 * which settings_load always creates.
 */
#include "ext/settings.h"

#include <SDL3/SDL.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ext/overlay.h"
#include "game/audio.h"
#include "game/game_settings.h"
#include "game/projection.h"
#include "host/host.h"
#include "host/present.h"
#include "import/language_runtime.h"
#include "renderer/renderer.h"
#include "sound/sound.h"

namespace gv::ext {

namespace {

// A save waits until this many milliseconds have passed since the first unsaved change, so a run
// of quick edits costs one write.
constexpr uint64_t save_delay_ms = 500;

struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};

// current is what the user edits and the file stores; classic is scratch space that
// effective_settings overwrites on each call in classic mode.
Settings current;
Settings classic;
// Null until settings_load or settings_mod_entry creates it; it owns every item placed in it.
std::unique_ptr<cJSON, JsonDeleter> document;
bool dirty = false;
// Clock time of the first change since the last save; later marks do not move it.
uint64_t dirty_since = 0;
// Empty means the settings live in user_dir().
std::filesystem::path folder_override;
uint64_t (*clock_ms)() = [] { return uint64_t(SDL_GetTicks()); };

enum class Kind { boolean, integer, real, text };

// One key of the file: its section and name, where it lives in the record, and for the map
// numbers the range they are clamped to when read.
struct Key {
    const char* section;
    const char* name;
    Kind kind;
    // Only the member pointer matching kind is set; the others stay null, so read_key and
    // key_value must dispatch on kind.
    bool Settings::* flag = nullptr;
    int Settings::* number = nullptr;
    float Settings::* real = nullptr;
    std::string Settings::* text = nullptr;
    // The range is applied only to integer keys, and only when reading.
    int low = INT_MIN;
    int high = INT_MAX;
};

Key flag(const char* section, const char* name, bool Settings::* member)
{
    // The remaining fields take their defaults: the other pointers null and the range unbounded.
    return Key{section, name, Kind::boolean, member};
}
Key number(const char* section, const char* name, int Settings::* member, int low = INT_MIN, int high = INT_MAX)
{
    return Key{section, name, Kind::integer, nullptr, member, nullptr, nullptr, low, high};
}
Key text(const char* section, const char* name, std::string Settings::* member)
{
    return Key{section, name, Kind::text, nullptr, nullptr, nullptr, member};
}

// In the record's order, which is also the order new keys are added to the file.
const Key keys[] = {
    flag("gameplay", "classic_mode", &Settings::classic_mode),
    flag("display", "fullscreen", &Settings::fullscreen),
    flag("display", "vsync", &Settings::vsync),
    flag("overlay", "pause_when_open", &Settings::pause_when_open),
    flag("display", "show_fps", &Settings::show_fps),
    number("audio", "volume", &Settings::volume),
    text("display", "aspect", &Settings::aspect),
    number("display", "resolution", &Settings::resolution),
    flag("display", "subpixel", &Settings::subpixel),
    flag("display", "perspective", &Settings::perspective),
    flag("display", "depth_buffer", &Settings::depth_buffer),
    flag("display", "true_color", &Settings::true_color),
    flag("display", "dynamic_lights", &Settings::dynamic_lights),
    number("display", "light_strength", &Settings::light_strength),
    flag("display", "light_occlusion", &Settings::light_occlusion),
    flag("display", "ambient_occlusion", &Settings::ambient_occlusion),
    number("display", "ao_strength", &Settings::ao_strength),
    number("display", "texture_filter", &Settings::texture_filter),
    number("display", "antialiasing", &Settings::antialiasing),
    flag("display", "flame_glow", &Settings::flame_glow),
    flag("display", "shadows", &Settings::shadows),
    number("display", "shadow_strength", &Settings::shadow_strength),
    number("display", "glow_strength", &Settings::glow_strength),
    number("display", "frame_rate", &Settings::frame_rate),
    number("controls", "run_speed", &Settings::run_speed),
    flag("controls", "run_toggle", &Settings::run_toggle),
    number("controls", "look_limit", &Settings::look_limit),
    text("gameplay", "language", &Settings::language),
    flag("gameplay", "auto_use_keys", &Settings::auto_use_keys),
    flag("gameplay", "fix_ceiling_fall", &Settings::fix_ceiling_fall),
    flag("gameplay", "fix_spatial_panning", &Settings::fix_spatial_panning),
    flag("map", "minimap", &Settings::minimap),
    number("map", "minimap_corner", &Settings::minimap_corner, 0, 3),
    number("map", "minimap_size", &Settings::minimap_size, 10, 50),
    number("map", "minimap_zoom", &Settings::minimap_zoom, 4, 30),
    number("map", "minimap_opacity", &Settings::minimap_opacity, 20, 100),
    flag("map", "fog_of_war", &Settings::fog_of_war),
    flag("map", "pause_game", &Settings::pause_game),
    flag("map", "keep_music", &Settings::keep_music),
    flag("map", "show_items", &Settings::show_items),
    flag("map", "show_chests", &Settings::show_chests),
    flag("map", "show_enemies", &Settings::show_enemies),
    flag("map", "key_hints", &Settings::key_hints),
    Key{"overlay", "ui_scale", Kind::real, nullptr, nullptr, &Settings::ui_scale},
    flag("overlay", "item_descriptions", &Settings::item_descriptions),
    text("overlay", "font", &Settings::font),
};

std::filesystem::path settings_folder()
{
    return folder_override.empty() ? user_dir() : folder_override;
}

// Truncated toward zero and saturated: a number beyond the integer range must not convert
// with undefined behaviour.
int json_integer(double value)
{
    // NaN has no integer value, and casting an out-of-range double is undefined; for example 1e12
    // gives INT_MAX and -3.7 gives -3.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// A missing section, missing key or value of the wrong JSON type leaves the record's default
// untouched; integers saturate, then clamp, so a minimap_size of 75 reads as 50.
void read_key(const cJSON* root, const Key& key, Settings& record)
{
    const cJSON* section = cJSON_GetObjectItemCaseSensitive(root, key.section);
    const cJSON* item = cJSON_IsObject(section) ? cJSON_GetObjectItemCaseSensitive(section, key.name) : nullptr;
    if (!item)
        return;
    switch (key.kind) {
    case Kind::boolean:
        if (cJSON_IsBool(item))
            record.*key.flag = cJSON_IsTrue(item);
        break;
    case Kind::integer:
        if (cJSON_IsNumber(item))
            record.*key.number = std::clamp(json_integer(item->valuedouble), key.low, key.high);
        break;
    case Kind::real:
        // The check is made after converting, since a finite double beyond the float range becomes
        // infinity.
        if (cJSON_IsNumber(item) && std::isfinite(float(item->valuedouble)))
            record.*key.real = float(item->valuedouble);
        break;
    case Kind::text:
        if (cJSON_IsString(item))
            record.*key.text = item->valuestring;
        break;
    }
}

// Returns a new item that the caller must attach to the document or delete; the null item is
// reached only for a kind outside the enum.
cJSON* key_value(const Key& key, const Settings& record)
{
    switch (key.kind) {
    case Kind::boolean:
        return cJSON_CreateBool(record.*key.flag);
    case Kind::integer:
        return cJSON_CreateNumber(record.*key.number);
    case Kind::real:
        return cJSON_CreateNumber(double(record.*key.real));
    case Kind::text:
        return cJSON_CreateString((record.*key.text).c_str());
    }
    return cJSON_CreateNull();
}

// The section object, made anew when missing or not an object.
cJSON* section_of(cJSON* root, const char* name)
{
    cJSON* section = cJSON_GetObjectItemCaseSensitive(root, name);
    if (cJSON_IsObject(section))
        return section;
    cJSON* fresh = cJSON_CreateObject();
    // Replacing frees the old value, so a section that held, say, a string is lost.
    if (section)
        cJSON_ReplaceItemInObjectCaseSensitive(root, name, fresh);
    else
        cJSON_AddItemToObject(root, name, fresh);
    return fresh;
}

// Takes ownership of value; an existing item is freed and replaced in its place, and a new name is
// appended at the end of the object.
void put(cJSON* object, const char* name, cJSON* value)
{
    if (cJSON_GetObjectItemCaseSensitive(object, name))
        cJSON_ReplaceItemInObjectCaseSensitive(object, name, value);
    else
        cJSON_AddItemToObject(object, name, value);
}

// Any bindings object switches the record to custom bindings and discards the old list; each
// member names an action and holds control names, and bad names are logged and skipped.
void read_bindings(const cJSON* root, Settings& record)
{
    const cJSON* section = cJSON_GetObjectItemCaseSensitive(root, "bindings");
    if (!cJSON_IsObject(section))
        return;
    record.custom_bindings = true;
    record.bindings.clear();
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, section)
    {
        Action action = 0;
        if (!input_action_parse(entry->string, action)) {
            std::printf("[settings] unknown action in bindings: %s\n", entry->string ? entry->string : "");
            continue;
        }
        const cJSON* name = nullptr;
        // Over a member that is not an array or object this loop visits nothing, so the action
        // simply gets no controls.
        cJSON_ArrayForEach(name, entry)
        {
            Control control;
            if (!cJSON_IsString(name) || !input_control_parse(name->valuestring, control)
                || input_control_reserved(control)) {
                std::printf("[settings] unknown control in bindings: %s\n",
                            cJSON_IsString(name) ? name->valuestring : "(not a name)");
                continue;
            }
            // Controls past input_max_bindings in total are dropped without a message.
            if (record.bindings.size() < input_max_bindings)
                record.bindings.push_back(InputBinding{control, action, 0});
        }
    }
    // A section with nothing usable would leave the game without controls.
    if (record.bindings.empty()) {
        std::printf("[settings] no usable bindings; using the default controls\n");
        record.custom_bindings = false;
    }
}

// Default bindings delete the section; custom ones rebuild it whole on every save, one array per
// action in action order.
void write_bindings(cJSON* root, const Settings& record)
{
    if (!record.custom_bindings) {
        cJSON_DeleteItemFromObjectCaseSensitive(root, "bindings");
        return;
    }
    cJSON* section = cJSON_CreateObject();
    for (Action action = 0; action < action_count; ++action) {
        // An action with no binding still gets an empty array, which reads back as nothing.
        cJSON* names = cJSON_CreateArray();
        for (const InputBinding& binding : record.bindings)
            if (binding.action == action)
                cJSON_AddItemToArray(names, cJSON_CreateString(input_control_name(binding.control).c_str()));
        cJSON_AddItemToObject(section, input_action_name(action), names);
    }
    put(root, "bindings", section);
}

// Makes a rename inside the folder survive a crash.
void sync_folder(const std::filesystem::path& folder)
{
    // Failure to open the folder, or of fsync, is ignored.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Stores every key of current into the document, then writes it; on any failure the temporary file
// is removed and the old settings.json stays as it was, but the in-memory document keeps the new
// values.
void write_file()
{
    if (!document)
        return;
    cJSON* root = document.get();
    for (const Key& key : keys)
        put(section_of(root, key.section), key.name, key_value(key, current));
    write_bindings(root, current);

    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(root), &cJSON_free);
    std::filesystem::path folder = settings_folder();
    std::filesystem::path target = folder / "settings.json";
    std::filesystem::path temporary = folder / "settings.json.tmp";
    std::error_code ignored;
    // Errors are ignored here; a folder that cannot be made shows up as an open failure below.
    std::filesystem::create_directories(folder, ignored);
    const char* failure = nullptr;
    int error = 0;
    // cJSON_Print returns null when it cannot allocate, which is reported as ENOMEM.
    int fd = printed ? ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (fd < 0) {
        error = printed ? errno : ENOMEM;
    } else {
        size_t length = std::strlen(printed.get());
        size_t done = 0;
        while (done < length) {
            // A write may store fewer bytes than asked, so the loop resumes from done; an
            // interrupted call is retried.
            ssize_t n = ::write(fd, printed.get() + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes with no error would loop forever, so it counts as EIO.
                error = n < 0 ? errno : EIO;
                break;
            }
            done += size_t(n);
        }
        // The bytes reach the disk before the rename can expose them.
        if (!error && ::fsync(fd) != 0)
            error = errno;
        // Only the first error is kept, so a close failure is reported only when nothing failed
        // before it.
        if (::close(fd) != 0 && !error)
            error = errno;
        if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
            error = errno;
    }
    if (error) {
        failure = std::strerror(error);
        ::unlink(temporary.c_str());
        std::printf("[settings] cannot save settings.json: %s\n", failure);
        return;
    }
    // Done after the rename, making the new directory entry durable.
    sync_folder(folder);
}

} // namespace

std::filesystem::path mods_dir()
{
    return user_dir() / "mods";
}

Settings& settings()
{
    return current;
}

// Returns a copy with the options classic mode forces; anything not listed, such as volume,
// fullscreen or the minimap layout, keeps the user's value, and the user's record is left alone,
// so leaving classic mode restores their choices.
Settings settings_classic(const Settings& user)
{
    Settings c = user;
    c.aspect = "4:3";
    c.resolution = 1;
    c.subpixel = c.perspective = c.depth_buffer = c.true_color = false;
    c.dynamic_lights = c.ambient_occlusion = false;
    c.texture_filter = 0;
    c.antialiasing = 0;
    c.flame_glow = c.shadows = false;
    c.frame_rate = 20;
    c.run_speed = 100;
    c.look_limit = 17;
    c.auto_use_keys = c.fix_ceiling_fall = c.fix_spatial_panning = false;
    c.minimap = false;
    c.item_descriptions = false;
    return c;
}

// In classic mode the returned reference is to the scratch copy, rebuilt from current on each
// call.
const Settings& effective_settings()
{
    if (!current.classic_mode)
        return current;
    classic = settings_classic(current);
    return classic;
}

void settings_use_folder(const std::filesystem::path& folder)
{
    folder_override = folder;
}

void settings_use_clock(uint64_t (*now_ms)())
{
    // Passing null restores the SDL tick clock.
    clock_ms = now_ms ? now_ms : [] { return uint64_t(SDL_GetTicks()); };
}

// Resets the record to defaults and clears dirty first, so a missing file yields defaults with an
// empty document. A read error leaves the file in place and also starts from an empty document.
void settings_load()
{
    current = Settings();
    dirty = false;
    std::filesystem::path path = settings_folder() / "settings.json";
    std::string content;
    bool read = false;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, n);
        read = !std::ferror(file);
        std::fclose(file);
    }
    document.reset(read ? cJSON_ParseWithLength(content.data(), content.size()) : nullptr);
    // Valid JSON that is not an object, such as an array, is treated as unreadable.
    if (document && !cJSON_IsObject(document.get()))
        document.reset();
    if (!document) {
        if (read) {
            // Kept aside: the next save would otherwise replace the user's hand edits and
            // every mod's configuration.
            std::filesystem::path bad = settings_folder() / "settings.json.bad";
            std::error_code error;
            // On success an older settings.json.bad is replaced; on failure the message drops the
            // note about the kept file.
            std::filesystem::rename(path, bad, error);
            std::printf("[settings] settings.json is not valid JSON; starting from defaults%s\n",
                        error ? "" : " (the file is kept as settings.json.bad)");
        }
        document.reset(cJSON_CreateObject());
        return;
    }
    for (const Key& key : keys)
        read_key(document.get(), key, current);
    read_bindings(document.get(), current);
}

void settings_mark_dirty()
{
    // Only the first change sets the time, so steady edits cannot postpone the save indefinitely.
    if (!dirty)
        dirty_since = clock_ms();
    dirty = true;
}

void settings_save_if_dirty()
{
    if (!dirty || !document || clock_ms() - dirty_since < save_delay_ms)
        return;
    // Cleared before writing, so a failed write is not retried until the next change.
    dirty = false;
    write_file();
}

// Ignores the delay and writes even when nothing changed.
void settings_save_now()
{
    if (!document)
        return;
    dirty = false;
    write_file();
}

// Returns an object owned by the document, which the caller edits in place; it lives until
// settings_load replaces the document. A non-object value under the mod's name is replaced by an
// empty object.
cJSON* settings_mod_entry(const char* mod_name)
{
    if (!document)
        document.reset(cJSON_CreateObject());
    cJSON* mods = section_of(document.get(), "mods");
    cJSON* entry = cJSON_GetObjectItemCaseSensitive(mods, mod_name);
    if (cJSON_IsObject(entry))
        return entry;
    cJSON* fresh = cJSON_CreateObject();
    put(mods, mod_name, fresh);
    return fresh;
}

std::vector<InputBinding> settings_bindings(const Settings& record)
{
    // Returns a copy, the defaults whenever the record has no custom bindings.
    return record.custom_bindings ? record.bindings : input_default_bindings();
}

void settings_store_bindings(const std::vector<InputBinding>& bindings)
{
    current.custom_bindings = true;
    current.bindings = bindings;
    // The stored list always has down at zero, matching what read_bindings creates.
    for (InputBinding& binding : current.bindings)
        binding.down = 0;
}

void settings_reset_bindings()
{
    current.custom_bindings = false;
    current.bindings.clear();
}

// Converts degrees to a pitch in 4096 units per full turn: 45 gives 45*4096/360 = 512, and
// anything above 85 takes 85's value, 967.
int32_t settings_pitch_limit(int look_limit)
{
    // Console behaviour: the console's own limit is 191. The smallest look range (17 degrees,
    // Classic mode's) drives it rather than 193, which would widen the cell window.
    if (look_limit <= 17)
        return 191;
    if (look_limit > 85)
        return 967;
    return int32_t(look_limit * 4096 / 360);
}

// Picks the column count for 240 rows and a pixel scale: 16:9 gives 426.67, rounded to 427 and
// made even as 428, within the 320 to 640 clamp.
RenderTarget settings_render_target(const Settings& record, int supersample, int width, int height)
{
    double columns = 320.0;
    if (record.aspect == "window")
        columns = double(width) / double(height) * 240.0;
    else if (record.aspect == "16:10")
        columns = 384.0;
    else if (record.aspect == "16:9")
        columns = 426.67;
    else if (record.aspect == "21:9")
        columns = 568.89;
    // Bounds the value first so an extreme window shape cannot overflow the rounding.
    long rounded = std::lround(std::clamp(columns, 0.0, 100000.0));
    if (rounded % 2)
        rounded += 1;
    RenderTarget target;
    target.columns = int(std::clamp(rounded, 320L, 640L));
    int scale = record.resolution;
    // A resolution below 1 picks the scale from the window: at 1280x960 with 320 columns, fit is
    // 960 and ceil(3.99) gives 4; the 0.01 lets a near-integer fit round down, while other fits
    // round up.
    if (scale < 1) {
        double fit = std::min(double(width) * 240.0 / target.columns, double(height));
        scale = int(std::ceil(fit / 240.0 - 0.01));
    }
    // Supersampling multiplies the scale, and the result stays within 1 to 16.
    target.scale = std::clamp(scale * supersample, 1, 16);
    return target;
}

// Uses current, not the effective record, since classic mode leaves fullscreen and vsync alone.
void apply_display_settings()
{
    if (SDL_Window* w = window())
        SDL_SetWindowFullscreen(w, current.fullscreen);
    SDL_GL_SetSwapInterval(current.vsync ? 1 : 0);
}

void apply_audio_settings()
{
    // The file keeps what the user wrote; the mixer gets a sane gain.
    sound_set_output_gain(float(std::clamp(current.volume, 0, 100)) / 100.f);
}

// classic_mode and the bindings come from current, the rest from the effective record; in classic
// mode the run speed is fixed at 100. An unrecognised language leaves the previous preference in
// place.
void apply_control_settings()
{
    const Settings& s = effective_settings();
    gv::classic_mode = current.classic_mode;
    gv::player_run_speed = current.classic_mode ? 100 : std::clamp(s.run_speed, 100, 250);
    gv::player_run_toggle = s.run_toggle;
    gv::player_pitch_limit = settings_pitch_limit(s.look_limit);
    gv::fix_actor_ceiling_fall = s.fix_ceiling_fall;
    gv::auto_use_keys = s.auto_use_keys;
    gv::fix_spatial_panning = s.fix_spatial_panning;
    Language language = 0;
    if (language_parse(s.language.c_str(), language))
        gv::language_preference = language;
    host_set_bindings(settings_bindings(current));
}

void apply_render_settings()
{
    const Settings& s = effective_settings();
    // Maps a percentage to a factor, clamped to 0 through high percent first: 150 gives 1.5.
    auto strength = [](int percent, int high) { return float(std::clamp(percent, 0, high)) / 100.f; };
    gv::render_subpixel = s.subpixel;
    gv::render_perspective = s.perspective;
    gv::render_depth_buffer = s.depth_buffer;
    gv::render_true_color = s.true_color;
    gv::render_dynamic_lights = s.dynamic_lights;
    gv::render_light_occlusion = s.light_occlusion;
    gv::render_ambient_occlusion = s.ambient_occlusion;
    gv::render_texture_filter = std::clamp(s.texture_filter, 0, 2);
    gv::render_light_strength = strength(s.light_strength, 200);
    gv::render_ao_strength = strength(s.ao_strength, 200);
    gv::render_fxaa = s.antialiasing == 1;
    gv::render_glow = s.flame_glow ? strength(s.glow_strength, 200) : 0.f;
    gv::render_shadows = s.shadows ? strength(s.shadow_strength, 100) : 0.f;
    // A frame rate of 20 is the one value that turns smoothing off and sets the frame limit to 0.
    gv::render_smoothing = s.frame_rate != 20;
    // Antialiasing 1 is FXAA, 2 and 3 are supersampling factors, and any other value uses neither.
    gv::render_supersample = s.antialiasing == 2 ? 2 : s.antialiasing == 3 ? 3 : 1;
    gv::render_frame_limit = s.frame_rate == 20 ? 0 : s.frame_rate;

    SDL_Window* w = window();
    int width = 0, height = 0;
    // Without a window or a positive pixel size, only the renderer flags above are applied.
    if (!w || !SDL_GetWindowSizeInPixels(w, &width, &height) || width <= 0 || height <= 0)
        return;
    Renderer* renderer = host_renderer();
    RenderTarget target = settings_render_target(s, gv::render_supersample, width, height);
    // The target is rebuilt only when columns or scale differ from what the renderer already has.
    if (target.columns == renderer->columns && target.scale == renderer->pixel_scale)
        return;
    if (renderer_configure(renderer, target.columns, target.scale))
        std::printf("[display] render target %dx%d (%d columns, %dx)\n", target.scale * target.columns,
                    target.scale * 240, target.columns, target.scale);
    else
        std::printf("[display] cannot create a %dx%d render target\n", target.scale * target.columns,
                    target.scale * 240);
}

} // namespace gv::ext
