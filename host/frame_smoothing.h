// The host's side of a finished frame, shared by its source files and tests: the snapshot of
// the last game frame and the interpolation toward it, the frame's lights as the renderer gets
// them, near-plane clipping, drawing a face list into the window and the frame capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/present.h"

namespace gv {

// A camera as the game reports it.
struct SmoothCamera {
    VECTOR position{};
    SVECTOR angles{};
    Projection projection;
};

// How one tagged entity moved between the last two snapshots.
struct EntityMotion {
    uint8_t active = 0;
    float x = 0.f, y = 0.f, z = 0.f;    // current position
    float dx = 0.f, dy = 0.f, dz = 0.f; // previous - current
    float heading = 0.f;                // previous - current, radians
    uint8_t rotates = 0;
};

inline constexpr int kEntityMotionCapacity = 2048;

struct FrameSmoothing {
    SmoothCamera current;
    bool camera_reported = false;
    SmoothCamera from, to;
    bool has_previous = false;
    uint64_t snapshot_ns = 0;
    uint64_t duration_ns = 0;
    uint64_t next_present_ns = 0;
    std::vector<DrawFace> snapshot_faces;
    std::vector<DrawFace> output_faces;
    size_t face_count = 0;
    FrameStyle style;
    HostState::FrameLight snapshot_lights[32];
    int snapshot_light_count = 0;
    bool active = false;
    EntityMotion motions[kEntityMotionCapacity];
    std::vector<HostState::EntityPose> previous_poses;
    double refresh_hz = 0.0;
    uint64_t refresh_read_ns = 0;
};

extern FrameSmoothing smooth;

// The interpolated camera at a fraction s of the snapshot's interval: position, angles and
// the rotation as floats (row-major).
struct SmoothView {
    double s = 1.0;
    float position[3] = {0, 0, 0};
    SVECTOR angles{};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The signed difference a - b of two angles taken as 12-bit values: -2048..2047.
int angle_difference12(int a, int b);
// The game camera's rotation as floats (each element / 4096), row-major.
void camera_rotation(const SVECTOR& angles, float out[9]);

// Takes a snapshot of the host's frame: continuity, entity motion, the new interval.
// False when the snapshot arrays cannot grow (the caller then draws the frame directly).
bool smooth_take_snapshot(const FaceList& list, uint64_t now_ns);
SmoothView smooth_view_at(uint64_t t_ns);
// Re-projects the snapshot's faces into `smooth.output_faces` for the view.
void smooth_reproject(const SmoothView& view);
// Draws an interpolated frame for a game-clock time; returns when the next one is due.
uint64_t smooth_present(uint64_t t_ns);

// Hands the frame's lights to the renderer after flicker and strength, nearest first; with a
// transform, each position p becomes rotation x p + translation. `seconds` is the platform
// clock that drives flicker.
void apply_lights(const HostState::FrameLight* lights, int count, const float* rotation, const float* translation);
void apply_lights_at(const HostState::FrameLight* lights, int count, const float* rotation, const float* translation,
                     double seconds);

// Splits faces that reach in front of the near plane (view depth 32) or off the projectable
// screen into triangle fans clipped to the plane and re-projected. False (and `out` untouched)
// when no face needs it; the list is then drawn as it is.
bool clip_near_plane(const FaceList& list, const Projection& projection, bool subpixel, std::vector<DrawFace>& out);

// Clips, draws through the renderer, draws the overlay, runs the capture hook and swaps.
bool draw_and_swap(const FaceList& list);

// Writes a 24-bit uncompressed bitmap from RGBA rows given bottom row first.
bool write_bmp(const std::string& path, int width, int height, const uint8_t* rgba_bottom_up);

} // namespace gv
