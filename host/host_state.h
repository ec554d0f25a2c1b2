// The host's single state record, shared by the host's own source files (window and clock,
// input, frame presentation) and by their tests. Nothing outside host/ includes this header;
// the game goes through the flat calls of host.h and input.h.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/projection.h"
#include "host/input.h"
#include "renderer/renderer.h"

namespace gv {

struct HostState {
    // An entity reported for the frame: where its faces (by tag) sit and how they face.
    struct EntityPose {
        uint16_t tag = 0;
        float x = 0.f, y = 0.f, z = 0.f;
        int32_t heading = 0; // 1/4096 turn
        uint8_t rotates = 0; // the heading may be interpolated
    };
    // A dynamic light of the frame, in the frame's camera space.
    struct FrameLight {
        float x = 0.f, y = 0.f, z = 0.f;
        float radius = 0.f;
        float r = 0.f, g = 0.f, b = 0.f;
        float flicker = 0.f; // 0 = steady
        uint32_t seed = 0;   // keeps the flicker phase of one light stable
    };

    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    SDL_Gamepad* gamepad = nullptr;
    Renderer renderer;
    // Faces queued for the frame being built.
    std::vector<DrawFace> faces;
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
    // The projection reported with the frame's camera.
    Projection projection;
    std::vector<EntityPose> entity_poses;
    // Working storage of frame drawing (near-plane clipping).
    std::vector<DrawFace> scratch;
    uint32_t quick_request = 0;
    bool opening_quick_load = false;
    bool run_toggled = false;
    FrameLight lights[32];
    int32_t light_count = 0;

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

// Frame smoothing as the waits see it: whether it holds a frame (and how many faces), when
// the next interpolated frame is due, and drawing one for a game-clock time.
bool host_smoothing_holds_frame();
size_t host_smoothing_face_count();
uint64_t host_smoothing_next_present_ns();
void host_smoothing_present(uint64_t clock_ns);
// The frame-capture hook run after the overlay is drawn, before every swap.
void capture_frame_if_requested(int width, int height);

} // namespace gv
