// The player's choices: one record kept in "settings.json" in the user folder. The file is read
// once when the overlay starts and updated in place, so keys, sections and mods' entries this
// module does not know survive every save. A change is written half a second after the first
// change of a burst, through a ".tmp" file that is synced and renamed over the old one; a
// failed write leaves the old file as it was. Classic mode swaps in a record of the console's
// own choices without touching the user's. The apply functions push the record into the plain
// globals that the renderer, the controls, the mixer and the language runtime read.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ext/user_dir.h"
#include "host/input.h"

struct cJSON;

namespace gv::ext {

struct Settings {
    // gameplay
    bool classic_mode = false;
    // display
    bool fullscreen = false;
    bool vsync = false;
    // overlay
    bool pause_when_open = false;
    // display
    bool show_fps = false;
    // audio
    int volume = 100;
    // display
    std::string aspect = "4:3";
    int resolution = 0;
    bool subpixel = true;
    bool perspective = true;
    bool depth_buffer = false;
    bool true_color = true;
    bool dynamic_lights = true;
    int light_strength = 100;
    bool light_occlusion = true;
    bool ambient_occlusion = true;
    int ao_strength = 100;
    int texture_filter = 0;
    int antialiasing = 1;
    bool flame_glow = true;
    bool shadows = true;
    int shadow_strength = 70;
    int glow_strength = 100;
    int frame_rate = 0;
    // controls
    int run_speed = 160;
    bool run_toggle = false;
    int look_limit = 70;
    // gameplay
    std::string language = "en";
    bool auto_use_keys = true;
    bool fix_ceiling_fall = true;
    bool fix_spatial_panning = true;
    // map
    bool minimap = true;
    int minimap_corner = 1;
    int minimap_size = 28;
    int minimap_zoom = 8;
    int minimap_opacity = 85;
    bool fog_of_war = true;
    bool pause_game = true;
    bool keep_music = true;
    bool show_items = false;
    bool show_chests = false;
    bool show_enemies = false;
    bool key_hints = false;
    // overlay
    float ui_scale = 1.0f;
    bool item_descriptions = true;
    std::string font;
    // The "bindings" section: present only once the player has changed a binding. Each entry
    // is an action's name with the names of its controls; Classic mode leaves them alone.
    bool custom_bindings = false;
    std::vector<InputBinding> bindings;
};

// "mods" in the user folder (user_dir.h).
std::filesystem::path mods_dir();

// The live record, for reading and editing.
Settings& settings();
// `settings()`, or the Classic record while classic_mode is on.
const Settings& effective_settings();
// The Classic record built from a user's record.
Settings settings_classic(const Settings& user);

// Reads "settings.json" from the settings folder into the record, starting from the defaults.
// A file that is not a JSON object is moved aside as "settings.json.bad".
void settings_load();
void settings_mark_dirty();
// Writes the record once 500 ms have passed since the first change of a burst.
void settings_save_if_dirty();
// Writes at once (shutdown).
void settings_save_now();
// The mod's object inside "mods", created (with "mods") when missing or not an object.
cJSON* settings_mod_entry(const char* mod_name);

// Tests: where settings.json lives (the user folder by default) and the millisecond clock.
void settings_use_folder(const std::filesystem::path& folder);
void settings_use_clock(uint64_t (*now_ms)());

// The bindings to install: the custom list or the default table.
std::vector<InputBinding> settings_bindings(const Settings& record);
// Stores the live bindings as the custom list; `reset` drops it for the default table.
void settings_store_bindings(const std::vector<InputBinding>& bindings);
void settings_reset_bindings();

// Look limit in degrees to the game's pitch limit (4096 per turn).
int32_t settings_pitch_limit(int look_limit);
// Render columns and total scale for a window of w x h pixels.
struct RenderTarget {
    int columns = 320;
    int scale = 1;
};
RenderTarget settings_render_target(const Settings& record, int supersample, int width, int height);

void apply_display_settings();
void apply_render_settings();
void apply_control_settings();
void apply_audio_settings();

} // namespace gv::ext
