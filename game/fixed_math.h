// Fixed-point maths shared by the game's logic and its geometry: the console's matrix and
// vector records, table-driven sine, cosine, arctangent and square root, rotation matrices,
// angle helpers, camera-path stepping and the game's random numbers.
// Contract: every function is an exact integer function of its inputs (4.12 fixed point,
// 4096 = 1.0; angles in 4096 units per turn), with no floating point, so results match the
// console bit for bit. Only gv::random_state persists between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// 3 x 3 rotation in 4.12, row-major, and a translation. A matrix multiplies a vector held as a
// column on its right: row i gives component i.
struct MATRIX {
    std::int16_t m[3][3]; // 0x00
    std::int32_t t[3];    // 0x14
};
static_assert(offsetof(MATRIX, m) == 0x00);
static_assert(offsetof(MATRIX, t) == 0x14);
static_assert(sizeof(MATRIX) == 0x20);

// Also stored in the game's model and table files with exactly this layout.
struct SVECTOR {
    std::int16_t vx; // 0x0
    std::int16_t vy; // 0x2
    std::int16_t vz; // 0x4
    std::int16_t pad; // 0x6
};
static_assert(offsetof(SVECTOR, vx) == 0 && offsetof(SVECTOR, vy) == 2);
static_assert(offsetof(SVECTOR, vz) == 4 && offsetof(SVECTOR, pad) == 6);
static_assert(sizeof(SVECTOR) == 8);

struct VECTOR {
    std::int32_t vx; // 0x0
    std::int32_t vy; // 0x4
    std::int32_t vz; // 0x8
    std::int32_t pad; // 0xC
};
static_assert(offsetof(VECTOR, vx) == 0 && offsetof(VECTOR, vy) == 4);
static_assert(offsetof(VECTOR, vz) == 8 && offsetof(VECTOR, pad) == 12);
static_assert(sizeof(VECTOR) == 16);

// A colour with the console's primitive code byte; stored in game files with this layout.
struct CVECTOR {
    std::uint8_t r;  // 0x0
    std::uint8_t g;  // 0x1
    std::uint8_t b;  // 0x2
    std::uint8_t cd; // 0x3
};
static_assert(offsetof(CVECTOR, r) == 0 && offsetof(CVECTOR, g) == 1);
static_assert(offsetof(CVECTOR, b) == 2 && offsetof(CVECTOR, cd) == 3);
static_assert(sizeof(CVECTOR) == 4);

struct GvVecXZs {
    std::int16_t x; // 0x0
    std::int16_t z; // 0x2
};
static_assert(offsetof(GvVecXZs, z) == 2 && sizeof(GvVecXZs) == 4);

struct GvEulerAngles {
    std::int16_t x; // 0x0
    std::int16_t y; // 0x2
    std::int16_t z; // 0x4
};
static_assert(offsetof(GvEulerAngles, y) == 2 && offsetof(GvEulerAngles, z) == 4);
static_assert(sizeof(GvEulerAngles) == 6);

// One point of a camera flight. A point whose position.vx is -1 ends the path.
struct GvCameraPathPoint {
    VECTOR position;    // 0x00: x, y, z (pad unused)
    SVECTOR angles;     // 0x10: x, y, z (pad unused)
    std::int16_t speed; // 0x18: world units per step on the segment reaching this point
};
static_assert(offsetof(GvCameraPathPoint, angles) == 0x10);
static_assert(offsetof(GvCameraPathPoint, speed) == 0x18);
static_assert(sizeof(GvCameraPathPoint) == 0x1C);

// A flight along a path. Positions and angles are also kept x16 for sub-unit precision.
struct GvCameraPathState {
    const GvCameraPathPoint* path;
    std::int32_t path_count;
    VECTOR position;               // published position (pad 0)
    SVECTOR angles;                // published angles, 0..4095
    VECTOR position_fixed;         // position x16, pad 0
    VECTOR angles_fixed;           // angles x16, pad 0
    VECTOR velocity_fixed;         // per step, x16, pad 0
    VECTOR angular_velocity_fixed; // per step, x16, pad 0
    std::int16_t segment_index;    // the point the next prepared segment heads for
    std::int32_t steps_left;       // -1 once the path has ended
};

namespace gv {

// quarter_sine[i] = round(4096 * sin(2 pi i / 4096)) for i = 0..1023.
extern const std::array<std::int16_t, 1024> quarter_sine;

// The square-root table lives in a struct named like the function, so that it reads
// gv::length_square_root::roots; roots[k] = floor(512 * sqrt(64 + k)).
struct length_square_root {
    static const std::array<std::int16_t, 192> roots;
};

// The game's only random source: a linear congruential generator. 1 at program start and
// never reseeded; shared by every caller for the life of the process.
extern std::uint32_t random_state;
int random_next(); // 0..32767

int angle_sine(int angle);
int angle_cosine(int angle);
int fixed_arctangent(int tangent); // tangent in 4.12 -> angle, about -1023..1023
std::uint32_t length_square_root(std::uint32_t value);

// out = left * right, each element summed in 64 bits, shifted by 12 and saturated to 16 bits.
// out may be left or right; its translation is not touched.
void matrix_multiply_rotation(const MATRIX& left, const MATRIX& right, MATRIX& out);
// Scales column j by scale.v[j] (4.12); low 16 bits kept.
void matrix_scale_axes(MATRIX& matrix, const VECTOR& scale);
// The 3 x 3 part applied to v, without the translation; pad 0.
VECTOR matrix_apply_rotation(const MATRIX& matrix, const SVECTOR& v);
// Rx(x) * Ry(y) * Rz(z) in the console's own integer order; writes the 3 x 3 part only.
void matrix_set_rotation_xyz(const SVECTOR& angles, MATRIX& out);

} // namespace gv

// Rotation builders: write the 3 x 3 part only.
void matrix_set_rotation_x(std::int16_t angle, MATRIX& out);
void matrix_set_rotation_y(std::int16_t angle, MATRIX& out);
void matrix_set_rotation_z(std::int16_t angle, MATRIX& out);
// Y * (X * Z), rounded and saturated at each product.
void matrix_set_rotation_yxz(const GvEulerAngles& angles, MATRIX& out);
// (0, 0, 4096) turned by the pitch, then by the yaw; pad 0.
void pitch_yaw_to_forward_vector(const GvEulerAngles& angles, SVECTOR& out);
// out = A + ((B - A) * weight >> 12) for the nine elements; translation untouched.
void matrix_interpolate(const MATRIX& a, const MATRIX& b, MATRIX& out, int weight);

// (-sin a, -cos a): angle 0 faces -z.
void angle_to_forward_xz(int angle, GvVecXZs& out);
// One step of at most `step` from current toward target the short way round.
std::int16_t angle_approach(std::int16_t current, std::int16_t target, int step);
bool angle_within_tolerance(int a, int b, std::int16_t tolerance);
bool angle_mod_delta_le_half_turn(int a, int b);
int angle_shortest_delta(int from, int to); // -2048..2048
// The angle a for which (x, z) points along (-sin a, -cos a).
int vector_xz_to_angle(int x, int z);

int fixed_vector2_length(int x, int z);
// How far the bearing from `from` to (x, z) lies off `angle` (0..2048, in the player's yaw
// convention: yaw 0 looks along +z), or -1 when the point is beyond `range` or more than
// half_angle off. The distance goes to distance_out.
int cone_bearing_offset(const VECTOR* from, int x, int z, int angle, int range, int half_angle, int* distance_out);
int fixed_vector3_length(int x, int y, int z);

void vector2s_scale_shift11(std::int16_t factor, GvVecXZs& v);
void vector2s_scale_shift12(std::int16_t factor, GvVecXZs& v);
void vector3s_scale_shift12(std::int16_t factor, SVECTOR& v); // pad untouched
void vector3s_scale_shift12_alt(std::int16_t factor, std::int16_t values[3]);
void vector3i_add_xz(VECTOR& v, const GvVecXZs& d);

// Camera flights. A segment shorter than one step ends at once (no motion of its own).
void camera_path_publish_fixed(GvCameraPathState& state);
int camera_path_prepare_segment(GvCameraPathState& state, const GvCameraPathPoint& point);
void camera_path_advance_pose(GvCameraPathState& state, int vertical_offset);
// Starts a flight from the given pose through points 0, 1, 2 ... The game's flights start
// from the player's pose; the opening's start at point 0 (camera_path_begin_from_first).
void camera_path_begin_at(GvCameraPathState& state, std::span<const GvCameraPathPoint> path,
                          const VECTOR& position, const SVECTOR& angles);
// Starts a flight at point 0 heading for point 1.
void camera_path_begin_from_first(GvCameraPathState& state, std::span<const GvCameraPathPoint> path);
void camera_path_compute_segment(GvCameraPathState& state);
void camera_path_step(GvCameraPathState& state, int vertical_offset);
