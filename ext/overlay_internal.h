// State and helpers shared by the overlay's source files (the shell in overlay.cpp, the
// Settings window in overlay_settings.cpp, the automation hooks in overlay_hooks.cpp).
// Nothing outside ext/overlay*.cpp includes this header.
#pragma once

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ext/console.h"

namespace gv::ext {

struct OverlayState {
    bool running = false;
    SDL_Window* main_window = nullptr;
    bool open = false;
    bool show_settings = false;
    bool show_mods = true;
    bool show_console = false;
    bool show_about = false;
    std::string settings_page = "Display";
    float applied_scale = 1.0f;
    float applied_dpi = 1.0f;
    bool style_pending = false; // rebuild before the next frame
    std::vector<ConsoleLine> console_lines;
    uint64_t console_serial = 0;
    char console_filter[128] = {};
    bool console_autoscroll = true;
    uint64_t fps_frames = 0;
    uint64_t fps_started = 0;
    float fps_value = 0.f;
    uint8_t last_context = 0;
    uint64_t presented_frames = 0;
    std::string ini_path;
    // Rebinding: the action waiting for its next control (-1 none) and the capture window's
    // rectangle of the last frame, whose clicks are not captured.
    int capture_action = -1;
    float capture_rect[4] = {};
    // The open-file dialog's result, handed over from its callback.
    std::mutex pick_lock;
    std::string pick_path;
    int pick_pending = 0;
    int pick_done = 0;
};

extern OverlayState overlay;

// The transient message (public to the extensions).
extern std::string message_text;
extern uint64_t message_started;

// Resets the style to the dark theme and scales it by ui_scale x the display's content scale.
void overlay_style_build(float ui_scale);
// The interface scale in force: "ui_scale" clamped to its range.
float overlay_ui_scale();
void overlay_settings_window();
// A window's first size, given at an interface scale of 1.
ImVec2 first_size(float width, float height);
// The open-file dialog's callback (any thread): hands the chosen path, or none when cancelled or
// failed, to the Language page under `pick_lock`.
void SDLCALL overlay_file_picked(void* unused, const char* const* files, int filter);
// Rebinding: true when the event was taken as the awaited control (or cancelled the wait).
bool overlay_capture_event(const SDL_Event& event);

// Attaches a virtual gamepad with every gamepad button and axis, named `name`, whose events
// arrive without window focus; its id, 0 when SDL cannot attach one (SDL_GetError says why).
SDL_JoystickID virtual_pad_attach(const char* name);

// GV_TEST_SETTINGS, GV_TEST_LANGUAGE_TASK, GV_TEST_KEYS and GV_TEST_PAD.
void overlay_hooks_start();
// Before each presented frame's overlay: pushes the scripted key and pad changes due now.
void overlay_hooks_frame(uint64_t presented_frame);
// Once, in the first frame: the settings page to open and the language task to start.
void overlay_hooks_first_frame();

} // namespace gv::ext
