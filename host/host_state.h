// The host's single state record, shared by the host's own source files (window and clock,
// input, frame presentation) and by their tests. Nothing outside host/ includes this header;
// the game goes through the flat calls of host.h and input.h.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "host/input.h"
#include "renderer/renderer.h"

namespace gv {

struct HostState {
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    SDL_Gamepad* gamepad = nullptr;
    Renderer renderer;
    InputState input;
    InputContext input_context = input_context_opening;
    // The keycode each held physical key went down as, indexed by scancode; 0 when up.
    uint32_t held_keys[512] = {};
    uint64_t clock_origin_ns = 0;
    uint64_t paused_ns = 0;
    uint64_t pause_started_ns = 0;
    double look_remainder[2] = {0.0, 0.0};
    bool focused = true;
    bool mouse_captured = false;
    bool restore_capture = false;
    bool paused = false;
    bool overlay_was_open = false;
    bool overlay_had_cursor = false;
    bool capture_before_overlay = false;
    uint32_t quick_request = 0;
    bool opening_quick_load = false;
    bool run_toggled = false;

    HostState() = default;
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;
    HostState& operator=(HostState&&) = default;
};

extern HostState host;

// The mouse's relative mode as the platform has it now (false without a window).
bool host_relative_mode();
void host_set_relative_mode(bool on);
// The capture check run at every poll and around context switches: relative mode lost since
// the last check releases the mouse's controls and the gathered motion.
void host_check_capture();

// Frame smoothing as the waits see it: whether an interpolated frame may be drawn, when the
// next one is due, and drawing one for a clock time.
bool host_smoothing_holds_frame();
uint64_t host_smoothing_next_present_ns();
void host_smoothing_present(uint64_t clock_ns);

} // namespace gv
