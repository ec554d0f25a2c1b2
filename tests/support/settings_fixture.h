// A settings.json that pins the console's own look (1x target, no raised options, 20 frames a
// second, the console's look limit, no minimap) for tests that compare pictures or count presented frames.
// A fresh user folder gets the raised look instead.
#pragma once

#include <filesystem>
#include <fstream>

namespace test_support {

inline constexpr const char* console_look_settings = R"({
  "display": {"aspect": "4:3", "resolution": 1, "subpixel": false, "perspective": false, "depth_buffer": false,
              "true_color": false, "dynamic_lights": false, "ambient_occlusion": false, "texture_filter": 0,
              "antialiasing": 0, "flame_glow": false, "shadows": false, "frame_rate": 20},
  "controls": {"look_limit": 17},
  "map": {"minimap": false}
})";

// Writes `json` as settings.json of the user folder under an XDG_DATA_HOME.
inline void write_user_settings(const std::filesystem::path& xdg_data_home, const char* json)
{
    std::filesystem::path folder = xdg_data_home / "Gorvane" / "GRVN00511";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json", std::ios::binary) << json;
}

} // namespace test_support
