// Frame presentation as the game sees it. While a frame is built (between gv::host_begin_frame
// and gv::host_present_frame) the game reports its camera, dynamic lights, wall grid and the
// entities on screen; presenting draws the queued faces at once or, with frame smoothing on,
// keeps them as a snapshot from which the waits draw interpolated frames until the next update.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "game/projection.h"
#include "renderer/face.h"

namespace gv {

// Multiplier of dynamic light colours (a setting).
extern float render_light_strength;

void host_frame_camera(const VECTOR& position, const SVECTOR& angles, const Projection& projection);
// The map's wall grid (non-zero = wall) and its cell size in world units.
void host_light_occluders(const uint8_t* cells, int columns, int rows, float tile);
// A light in the frame's camera space; beyond 32 lights in one frame nothing happens.
void host_add_light(float x, float y, float z, float radius, float r, float g, float b, float flicker, uint32_t seed);
void host_report_entity(uint16_t tag, int x, int y, int z, int heading, int rotates);
// Presents the queued faces with the given style.
void host_present_frame(const FrameStyle& style);
// Presents any face list; only the host's own queue is kept for interpolated frames.
void host_present_faces(const FaceList& list);

} // namespace gv
