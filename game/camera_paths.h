// Camera flights the game and the cutscenes fly: the game's flights start from the player's
// pose (floor 5's weapon flight), the cutscenes' at their first point; the cutscene flight also
// counts the segments it has started (segment k heads for point k). The path tables end with a
// point whose x is -1.
#pragma once

#include <cstdint>
#include <span>

#include "game/fixed_math.h"

inline constexpr int kOpeningScene0PathPoints = 17;
inline constexpr int kOpeningScene3PathPoints = 3;
inline constexpr int kOpeningEndingPathPoints = 9;
inline constexpr int kOpeningCreditsPathPoints = 3;

extern const GvCameraPathPoint opening_scene0_camera_path[kOpeningScene0PathPoints];
extern const GvCameraPathPoint opening_scene3_camera_path[kOpeningScene3PathPoints];
extern const GvCameraPathPoint opening_ending_camera_path[kOpeningEndingPathPoints];
extern const GvCameraPathPoint opening_ending_scroll_camera_path[kOpeningCreditsPathPoints];

// A cutscene flight and the number of segments started so far.
struct GvOpeningCameraPath {
    GvCameraPathState path;
    int16_t segments;
};
extern GvOpeningCameraPath opening_camera_path_state;

// Starts a flight from the player's position and angles through points 0, 1, 2 ...
void camera_path_begin(GvCameraPathState& state, std::span<const GvCameraPathPoint> path);

// The cutscene flight: begin at point 0 (one segment started, toward point 1), compute the
// next segment (counting it), and step once with a vertical offset. `ended` once past the
// end marker.
void opening_camera_path_begin(std::span<const GvCameraPathPoint> path);
void opening_camera_path_compute();
void opening_camera_path_step(int vertical_offset);
bool opening_camera_path_ended();
