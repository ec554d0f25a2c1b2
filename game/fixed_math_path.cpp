// Camera flights along a list of points: each segment moves at the target point's speed, with
// position and angles kept x16 between steps for sub-unit precision.
#include "game/fixed_math.h"

namespace {

// Console behaviour: 32-bit products wrap.
inline std::int32_t product32(std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a * b); }
inline std::int32_t sum32(std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a + b); }

bool path_point_is_end(const GvCameraPathPoint& point) { return point.position.vx == -1; }

void camera_path_end(GvCameraPathState& state) { state.steps_left = -1; }

} // namespace

void camera_path_publish_fixed(GvCameraPathState& state) {
    state.position_fixed = VECTOR{product32(state.position.vx, 16), product32(state.position.vy, 16),
                                  product32(state.position.vz, 16), 0};
    state.angles_fixed = VECTOR{state.angles.vx * 16, state.angles.vy * 16, state.angles.vz * 16, 0};
}

int camera_path_prepare_segment(GvCameraPathState& state, const GvCameraPathPoint& point) {
    if (path_point_is_end(point)) {
        camera_path_end(state);
        return -1;
    }
    const std::int32_t d[3] = {sum32(point.position.vx, -std::int64_t{state.position.vx}),
                               sum32(point.position.vy, -std::int64_t{state.position.vy}),
                               sum32(point.position.vz, -std::int64_t{state.position.vz})};
    const int length = fixed_vector3_length(d[0], d[1], d[2]);
    const int speed = point.speed;
    // A segment shorter than one step (or with no positive speed) has no motion of its own:
    // it ends at once, and the next step heads for the following point.
    if (speed <= 0 || length < speed) {
        state.velocity_fixed = VECTOR{0, 0, 0, 0};
        state.angular_velocity_fixed = VECTOR{0, 0, 0, 0};
        state.steps_left = 0;
        return 0;
    }
    const std::int32_t steps = length / speed;
    state.velocity_fixed = VECTOR{product32(product32(d[0], speed), 16) / length,
                                  product32(product32(d[1], speed), 16) / length,
                                  product32(product32(d[2], speed), 16) / length, 0};
    state.steps_left = steps;
    state.angular_velocity_fixed =
        VECTOR{angle_shortest_delta(state.angles.vx, point.angles.vx) * 16 / steps,
               angle_shortest_delta(state.angles.vy, point.angles.vy) * 16 / steps,
               angle_shortest_delta(state.angles.vz, point.angles.vz) * 16 / steps, 0};
    return 0;
}

void camera_path_advance_pose(GvCameraPathState& state, int vertical_offset) {
    VECTOR& p = state.position_fixed;
    VECTOR& a = state.angles_fixed;
    p.vx = sum32(p.vx, state.velocity_fixed.vx);
    p.vy = sum32(p.vy, state.velocity_fixed.vy);
    p.vz = sum32(p.vz, state.velocity_fixed.vz);
    a.vx = sum32(a.vx, state.angular_velocity_fixed.vx);
    a.vy = sum32(a.vy, state.angular_velocity_fixed.vy);
    a.vz = sum32(a.vz, state.angular_velocity_fixed.vz);
    state.position = VECTOR{p.vx >> 4, sum32(vertical_offset, p.vy >> 4), p.vz >> 4, 0};
    state.angles.vx = static_cast<std::int16_t>((a.vx >> 4) & 0xFFF);
    state.angles.vy = static_cast<std::int16_t>((a.vy >> 4) & 0xFFF);
    state.angles.vz = static_cast<std::int16_t>((a.vz >> 4) & 0xFFF);
}

// Prepares the segment toward the point at the segment index, then moves the index on. An index
// past the end of a path that lacks its end marker ends the flight.
void camera_path_compute_segment(GvCameraPathState& state) {
    const int index = state.segment_index;
    if (index >= 0 && index < state.path_count)
        camera_path_prepare_segment(state, state.path[index]);
    else
        camera_path_end(state);
    state.segment_index = static_cast<std::int16_t>(index + 1);
}

namespace {

void camera_path_start(GvCameraPathState& state, std::span<const GvCameraPathPoint> path,
                       const VECTOR& position, const SVECTOR& angles, int first_point) {
    state.path = path.data();
    state.path_count = static_cast<std::int32_t>(path.size());
    state.position = VECTOR{position.vx, position.vy, position.vz, 0};
    state.angles = SVECTOR{angles.vx, angles.vy, angles.vz, 0};
    state.segment_index = static_cast<std::int16_t>(first_point);
    camera_path_publish_fixed(state);
    camera_path_compute_segment(state);
}

} // namespace

void camera_path_begin_at(GvCameraPathState& state, std::span<const GvCameraPathPoint> path,
                          const VECTOR& position, const SVECTOR& angles) {
    camera_path_start(state, path, position, angles, 0);
}

void camera_path_begin_from_first(GvCameraPathState& state, std::span<const GvCameraPathPoint> path) {
    if (path.empty() || path_point_is_end(path[0])) {
        camera_path_start(state, path, VECTOR{}, SVECTOR{}, 0); // ends on the marker or the empty path
        return;
    }
    camera_path_start(state, path, path[0].position, path[0].angles, 1);
}

void camera_path_step(GvCameraPathState& state, int vertical_offset) {
    if (state.steps_left == -1)
        return;
    const std::int32_t was = state.steps_left;
    state.steps_left = was - 1;
    if (was == 0) {
        camera_path_compute_segment(state);
        if (state.steps_left == -1)
            return;
    }
    camera_path_advance_pose(state, vertical_offset);
}
