// Trigonometry, square roots, matrices, angles and random numbers in the console's integer
// conventions. 32-bit sums and products wrap as the console's registers do; shifts of signed
// values are arithmetic (round toward minus infinity).
#include "game/fixed_math.h"

#include <bit>

namespace {

// Console behaviour: 32-bit arithmetic wraps instead of trapping.
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    // Going through uint32_t gives the sum a defined modulo-2^32 result, and the conversion back
    // keeps its low 32 bits, so INT32_MAX + 1 gives INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Truncating division; the one overflowing case gives the console's wrapped quotient.
inline std::int32_t wrap_div(std::int32_t a, std::int32_t b) {
    // INT32_MIN / -1 is undefined in C++, so division by -1 becomes a wrapping negation. That
    // gives -a, and INT32_MIN for INT32_MIN.
    if (b == -1)
        return wrap_sub(0, a);
    return a / b;
}

// Keeps the low 16 bits as a signed value: 40000 becomes -25536.
inline std::int16_t low16(std::int64_t value) { return static_cast<std::int16_t>(value); }

} // namespace

namespace gv {

std::uint32_t random_state = 1;

int random_next() {
    // The multiply and add wrap modulo 2^32 in unsigned arithmetic, and the result is bits 16..30
    // of the new state. From the starting state 1 the first call returns 16838.
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

// The mirrored index is 1023 - i rather than 1024 - i, as on the console: the second and
// fourth quarters are shifted by one unit.
int angle_sine(int angle) {
    // Negating through uint32_t keeps INT_MIN defined. Sine is odd, so a negative angle gets the
    // negated result of its magnitude: -1100 has magnitude 1100, i = 76 in quarter 1, and reads
    // quarter_sine[947] negated.
    const std::uint32_t magnitude = angle < 0 ? 0u - static_cast<std::uint32_t>(angle)
                                              : static_cast<std::uint32_t>(angle);
    const std::uint32_t i = magnitude % 1024;
    const std::uint32_t quarter = (magnitude / 1024) % 4;
    int value = 0;
    switch (quarter) {
    case 0: value = quarter_sine[i]; break;
    case 1: value = quarter_sine[1023 - i]; break;
    case 2: value = -quarter_sine[i]; break;
    default: value = -quarter_sine[1023 - i]; break;
    }
    return angle < 0 ? -value : value;
}

// Cosine is even, so the angle's sign is dropped with no flip. Angle 0 reads the mirrored entry
// quarter_sine[1023].
int angle_cosine(int angle) {
    const std::uint32_t magnitude = angle < 0 ? 0u - static_cast<std::uint32_t>(angle)
                                              : static_cast<std::uint32_t>(angle);
    const std::uint32_t i = magnitude % 1024;
    switch ((magnitude / 1024) % 4) {
    case 0: return quarter_sine[1023 - i];
    case 1: return -quarter_sine[i];
    case 2: return -quarter_sine[1023 - i];
    default: return quarter_sine[i];
    }
}

// CORDIC vectoring: rotate (4096, t) onto the x axis, summing the step angles atan(2^-k).
int fixed_arctangent(int tangent) {
    // Step angles are in 4096-per-turn units (511 for an eighth of a turn). Each step turns (x, y)
    // toward the x axis by the sign of y and adds or subtracts its angle. Tangent 4096 (1.0) sums
    // to 511, not 512.
    static constexpr int kStepAngles[10] = {511, 302, 159, 81, 41, 20, 10, 5, 3, 1};
    std::int32_t x = 4096;
    std::int32_t y = tangent;
    int z = 0;
    for (int k = 0; k < 10; ++k) {
        const bool negative = y < 0;
        z += negative ? -kStepAngles[k] : kStepAngles[k];
        // The tenth step only adds its angle, because x and y are not read after it.
        if (k <= 8) {
            const std::int32_t old_x = x;
            if (negative) {
                x = wrap_sub(old_x, y >> k);
                y = wrap_add(y, old_x >> k);
            } else {
                x = wrap_add(old_x, y >> k);
                y = wrap_sub(y, old_x >> k);
            }
        }
    }
    return z;
}

// Normalises the value into 64..255 by an even shift, looks up 512 * sqrt and undoes half the
// shift. Truncates twice, so exact squares can come out one low (10000 gives 99).
std::uint32_t length_square_root(std::uint32_t value) {
    // For zero, countl_zero gives 32, which would index before the start of the table, so it
    // returns here.
    if (value == 0)
        return 0;
    // An even shift makes the shift back, (30 - shift) / 2, exact and lands the normalised value
    // in 64..255. Example: 10000 has shift 18 and normalises to 156; roots[92] is 6394, and (6394
    // << 6) >> 12 is 99.
    const int shift = std::countl_zero(value) & ~1; // 31 - highest set bit, made even
    const std::uint32_t normalised = value < 256 ? value << (shift - 24) : value >> (24 - shift);
    const std::uint32_t root = static_cast<std::uint32_t>(length_square_root::roots[normalised - 64]);
    return (root << ((30 - shift) / 2)) >> 12;
}

void matrix_multiply_rotation(const MATRIX& left, const MATRIX& right, MATRIX& out) {
    // The result is built in a local buffer so that out may alias left or right. Writing to out
    // directly would change inputs that later elements still read.
    std::int16_t result[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            std::int64_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += std::int64_t{left.m[i][k]} * right.m[k][j];
            sum >>= 12;
            if (sum > 32767)
                sum = 32767;
            if (sum < -32768)
                sum = -32768;
            result[i][j] = static_cast<std::int16_t>(sum);
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = result[i][j];
}

void matrix_scale_axes(MATRIX& matrix, const VECTOR& scale) {
    // Each product wraps to 32 bits before the shift: factor 8192 doubles a column and 2048 halves
    // it.
    const std::int32_t factors[3] = {scale.vx, scale.vy, scale.vz};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            matrix.m[i][j] = low16(wrap_mul(matrix.m[i][j], factors[j]) >> 12);
}

VECTOR matrix_apply_rotation(const MATRIX& matrix, const SVECTOR& v) {
    const std::int64_t in[3] = {v.vx, v.vy, v.vz};
    std::int32_t result[3];
    for (int i = 0; i < 3; ++i) {
        std::int64_t sum = 0;
        for (int j = 0; j < 3; ++j)
            sum += matrix.m[i][j] * in[j];
        // The 64-bit sum cannot overflow; after the shift only its low 32 bits are kept.
        result[i] = static_cast<std::int32_t>(sum >> 12);
    }
    return VECTOR{result[0], result[1], result[2], 0};
}

void matrix_set_rotation_xyz(const SVECTOR& angles, MATRIX& out) {
    const int sx = angle_sine(angles.vx), cx = angle_cosine(angles.vx);
    const int sy = angle_sine(angles.vy), cy = angle_cosine(angles.vy);
    const int sz = angle_sine(angles.vz), cz = angle_cosine(angles.vz);
    // w and u are truncated to 4.12 before being multiplied again, so regrouping these products
    // would change the low bits of the result.
    const int w = (-(cz * sy)) >> 12;
    const int u = (sy * -sz) >> 12;
    out.m[0][0] = low16((cz * cy) >> 12);
    out.m[0][1] = low16((-sz * cy) >> 12);
    out.m[0][2] = low16(sy);
    out.m[1][0] = low16(((cx * sz) >> 12) - ((w * sx) >> 12));
    out.m[1][1] = low16(((cx * cz) >> 12) + ((u * sx) >> 12));
    out.m[1][2] = low16((-(cy * sx)) >> 12);
    out.m[2][0] = low16(((sx * sz) >> 12) + ((w * cx) >> 12));
    out.m[2][1] = low16(((sx * cz) >> 12) - ((u * cx) >> 12));
    out.m[2][2] = low16((cx * cy) >> 12);
}

} // namespace gv

namespace {

void matrix_set_rows(MATRIX& out, int m00, int m01, int m02, int m10, int m11, int m12, int m20,
                     int m21, int m22) {
    // Each value keeps its low 16 bits; 4096 (1.0) fits.
    const int rows[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = low16(rows[i][j]);
}

} // namespace

void matrix_set_rotation_x(std::int16_t angle, MATRIX& out) {
    const int s = gv::angle_sine(angle), c = gv::angle_cosine(angle);
    matrix_set_rows(out, 4096, 0, 0, 0, c, -s, 0, s, c);
}

void matrix_set_rotation_y(std::int16_t angle, MATRIX& out) {
    const int s = gv::angle_sine(angle), c = gv::angle_cosine(angle);
    matrix_set_rows(out, c, 0, -s, 0, 4096, 0, s, 0, c);
}

void matrix_set_rotation_z(std::int16_t angle, MATRIX& out) {
    const int s = gv::angle_sine(angle), c = gv::angle_cosine(angle);
    matrix_set_rows(out, c, -s, 0, s, c, 0, 0, 0, 4096);
}

void matrix_set_rotation_yxz(const GvEulerAngles& angles, MATRIX& out) {
    // X and Z are multiplied into x itself, which works only because matrix_multiply_rotation
    // buffers its result before writing out.
    MATRIX x{}, y{}, z{};
    matrix_set_rotation_x(angles.x, x);
    matrix_set_rotation_z(angles.z, z);
    matrix_set_rotation_y(angles.y, y);
    gv::matrix_multiply_rotation(x, z, x);
    gv::matrix_multiply_rotation(y, x, out);
}

void pitch_yaw_to_forward_vector(const GvEulerAngles& angles, SVECTOR& out) {
    MATRIX rotation{};
    // The pitch is negated and wrapped into 0..4095 before Rx, so its sign is the reverse of
    // matrix_set_rotation_x's. The pitched vector is cut to 16 bits before the yaw turns it.
    matrix_set_rotation_x(static_cast<std::int16_t>(-angles.x & 0xFFF), rotation);
    VECTOR v = gv::matrix_apply_rotation(rotation, SVECTOR{0, 0, 4096, 0});
    const SVECTOR pitched{low16(v.vx), low16(v.vy), low16(v.vz), 0};
    matrix_set_rotation_y(angles.y, rotation);
    v = gv::matrix_apply_rotation(rotation, pitched);
    out = SVECTOR{low16(v.vx), low16(v.vy), low16(v.vz), 0};
}

// Weight 0 gives a and 4096 gives b exactly. Partial steps round toward minus infinity: a = 0, b =
// -3 and weight 2048 give -2.
void matrix_interpolate(const MATRIX& a, const MATRIX& b, MATRIX& out, int weight) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = low16(a.m[i][j] + (wrap_mul(b.m[i][j] - a.m[i][j], weight) >> 12));
}

// Angle 1024 gives (-quarter_sine[1023], 0), facing -x.
void angle_to_forward_xz(int angle, GvVecXZs& out) {
    out.x = low16(-gv::angle_sine(angle));
    out.z = low16(-gv::angle_cosine(angle));
}

// The masked branches step across 0 or 4095; only they wrap into 0..4095, so the unmasked
// results can leave that range by up to one step. Sums are taken in 64 bits, so a step near the
// ends of the int range cannot overflow; their low bits are those of the console's 32-bit sums.
std::int16_t angle_approach(std::int16_t current, std::int16_t target, int step) {
    if (current == target)
        return target;
    const std::int64_t up = std::int64_t(current) + step;
    const std::int64_t down = std::int64_t(current) - step;
    if (target > current) {
        if (target - current <= 2048) {
            const std::int16_t r = low16(up);
            return r <= target ? r : target;
        }
        // Example: current 100, target 4000, step 50 gives 50, then 0, then 4046 (-50 masked). It
        // then returns 4000, since 3996 is neither below 2048 nor past the target.
        const std::int16_t r = low16(down & 0xFFF);
        return (r < 2048 || r > target) ? r : target;
    }
    if (current - target <= 2048) {
        const std::int16_t r = low16(down);
        return r >= target ? r : target;
    }
    // Example: current 4000, target 100, step 50 gives 4050, then 34 (4130 masked), then 84. It
    // then returns 100, since 134 would pass the target.
    const std::int16_t r = low16(up & 0xFFF);
    return (r <= 2048 && r >= target) ? target : r;
}

bool angle_within_tolerance(int a, int b, std::int16_t tolerance) {
    // The difference is taken modulo a turn, so nearness counts from either side: a = 10, b = 4090
    // gives d = 16, inside a tolerance of 20.
    const int d = wrap_sub(a, b) & 0xFFF;
    return d <= tolerance || d >= 4096 - tolerance;
}

// True when a lies 0..2048 ahead of b modulo a turn; exactly half a turn counts.
bool angle_mod_delta_le_half_turn(int a, int b) { return (wrap_sub(a, b) & 0xFFF) <= 2048; }

int angle_shortest_delta(int from, int to) {
    // Both angles are masked first, so c lies in -4095..4095 before folding. From 4000 to 100, c =
    // -3900 folds to 196; exactly 2048 becomes -2048.
    const int c = (to & 0xFFF) - (from & 0xFFF);
    if (c >= 2048)
        return c - 4096;
    if (c <= -2048)
        return c + 4096;
    return c;
}

int vector_xz_to_angle(int x, int z) {
    // The arctangent spans only about half a turn, so positive z adds 2048 and negative z is
    // masked into 0..4095. x * 4096 wraps for |x| of 524288 or more. Example: (-4096, -4096) gives
    // tangent 4096 and angle 511.
    if (z > 0)
        return gv::fixed_arctangent(wrap_div(wrap_mul(x, 4096), z)) + 2048;
    if (z < 0)
        return gv::fixed_arctangent(wrap_div(wrap_mul(x, 4096), z)) & 0xFFF;
    // With z zero, x = 0 falls to 1024 together with negative x.
    return x > 0 ? 3072 : 1024;
}

namespace {

inline std::uint32_t square32(int value) {
    // The unsigned multiply wraps instead of overflowing.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    return v * v;
}

} // namespace

// Lengths are taken at 1/8 scale so that squares of world distances fit in 32 bits.
int cone_bearing_offset(const VECTOR* from, int x, int z, int angle, int range, int half_angle, int* distance_out) {
    const int dx = x - from->vx;
    const int dz = z - from->vz;
    // The box test rejects far points before any square root is taken.
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    const int distance = fixed_vector2_length(dx, dz);
    if (distance > range)
        return -1;
    // -dz turns the +z-forward yaw into vector_xz_to_angle's -z-forward convention. distance_out
    // is written only when the point is accepted.
    int delta = angle_shortest_delta(angle & 0xFFF, vector_xz_to_angle(dx, -dz) & 0xFFF);
    delta = delta < 0 ? -delta : delta;
    if (delta > half_angle)
        return -1;
    *distance_out = distance;
    return delta;
}

int fixed_vector2_length(int x, int z) {
    // Each component loses its low 3 bits and the root truncates, so (0, 1000) gives 992.
    const std::uint32_t sum = square32(x >> 3) + square32(z >> 3);
    return static_cast<int>(gv::length_square_root(sum) << 3);
}

int fixed_vector3_length(int x, int y, int z) {
    // The sum of three squares wraps modulo 2^32 once it passes 2^32 - 1.
    const std::uint32_t sum = square32(x >> 3) + square32(y >> 3) + square32(z >> 3);
    return static_cast<int>(gv::length_square_root(sum) << 3);
}

void vector2s_scale_shift11(std::int16_t factor, GvVecXZs& v) {
    // Here 2048 is 1.0, so factor 4096 doubles. Products are taken in int, and only their low 16
    // bits are kept.
    v.x = low16((v.x * factor) >> 11);
    v.z = low16((v.z * factor) >> 11);
}

void vector2s_scale_shift12(std::int16_t factor, GvVecXZs& v) {
    v.x = low16((v.x * factor) >> 12);
    v.z = low16((v.z * factor) >> 12);
}

void vector3s_scale_shift12(std::int16_t factor, SVECTOR& v) {
    v.vx = low16((v.vx * factor) >> 12);
    v.vy = low16((v.vy * factor) >> 12);
    v.vz = low16((v.vz * factor) >> 12);
}

void vector3s_scale_shift12_alt(std::int16_t factor, std::int16_t values[3]) {
    // The same arithmetic as vector3s_scale_shift12, applied to a plain array of three.
    for (int i = 0; i < 3; ++i)
        values[i] = low16((values[i] * factor) >> 12);
}

void vector3i_add_xz(VECTOR& v, const GvVecXZs& d) {
    // The sums wrap; vy and pad are left untouched.
    v.vx = wrap_add(v.vx, d.x);
    v.vz = wrap_add(v.vz, d.z);
}
