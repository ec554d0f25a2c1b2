// Rotation builders, matrix products with their rounding and saturation, and vector scaling.
#include "game/fixed_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Rows = std::array<std::array<int, 3>, 3>;

// Copies the 3x3 rotation part into ints so whole matrices compare with EXPECT_EQ and print on
// failure; the translation is checked separately.
Rows rows_of(const MATRIX& m) {
    Rows r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.m[i][j];
    return r;
}

// Builds a matrix from rows narrowed to int16 and an optional translation.
MATRIX matrix_of(const Rows& r, std::int32_t t0 = 0, std::int32_t t1 = 0, std::int32_t t2 = 0) {
    MATRIX m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = static_cast<std::int16_t>(r[i][j]);
    m.t[0] = t0;
    m.t[1] = t1;
    m.t[2] = t2;
    return m;
}

void expect_translation(const MATRIX& m, std::int32_t t0, std::int32_t t1, std::int32_t t2) {
    EXPECT_EQ(m.t[0], t0);
    EXPECT_EQ(m.t[1], t1);
    EXPECT_EQ(m.t[2], t2);
}

// Products use 4096 as 1.0: each element is the 64-bit sum of three products, shifted right by 12
// and then clamped to the int16 range, so 32767 * 32767 >> 12 = 262128 is stored as 32767.
TEST(MatrixMultiplyRotation, SaturatesRoundsDownAndSumsIn64Bits) {
    const struct {
        const char* name;
        Rows left, right, product;
    } cases[] = {
        {"positive overflow stores 32767",
         {{{32767, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
         {{{32767, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
         {{{32767, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}},
        {"negative overflow stores -32768",
         {{{-32768, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
         {{{32767, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
         {{{-32768, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}},
        // Three products of 32767^2 pass 2^31: a 32-bit sum would turn negative.
        {"row sum beyond 32 bits",
         {{{32767, 32767, 32767}, {0, 0, 0}, {0, 0, 0}}},
         {{{32767, 0, 0}, {32767, 0, 0}, {32767, 0, 0}}},
         {{{32767, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {"shift rounds toward minus infinity",
         {{{-1, 4095, 1}, {0, 0, 0}, {0, 0, 0}}},
         {{{1, 0, 0}, {0, 1, 0}, {0, 0, 4095}}},
         {{{-1, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {"quarter turns compose",
         {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}},
         {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}},
         {{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}}},
    };
    // In the rounding case element 0,0 sums to -1 and shifts to -1, while elements 0,1 and 0,2 sum
    // to 4095 and shift to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // out starts with translation 11, 22, 33 and keeps it, so the product writes only the
        // rotation part.
        MATRIX out = matrix_of({}, 11, 22, 33);
        gv::matrix_multiply_rotation(matrix_of(c.left), matrix_of(c.right), out);
        EXPECT_EQ(rows_of(out), c.product);
        expect_translation(out, 11, 22, 33);
    }
}

// Writing the product over either input gives the same rotation as a separate output, and that
// input's translation survives.
TEST(MatrixMultiplyRotation, OutputMayBeEitherInput) {
    const Rows a{{{3410, -1903, -1223}, {1797, 3623, -626}, {1372, -16, 3856}}};
    const Rows b{{{3494, -1734, 1237}, {1967, 3538, -597}, {-817, 1104, 3856}}};
    MATRIX expected{};
    // The reference goes to a third matrix so that neither input is overwritten.
    gv::matrix_multiply_rotation(matrix_of(a), matrix_of(b), expected);
    MATRIX left = matrix_of(a, 1, 2, 3);
    gv::matrix_multiply_rotation(left, matrix_of(b), left);
    EXPECT_EQ(rows_of(left), rows_of(expected));
    expect_translation(left, 1, 2, 3);
    MATRIX right = matrix_of(b, 4, 5, 6);
    gv::matrix_multiply_rotation(matrix_of(a), right, right);
    EXPECT_EQ(rows_of(right), rows_of(expected));
    expect_translation(right, 4, 5, 6);
}

TEST(MatrixApplyRotation, RoundsDownIgnoresTranslationAndClearsPad) {
    const MATRIX m = matrix_of({{{4096, -2896, 100}, {-1, 5, 32767}, {-32768, 0, 7}}}, 1000, 1000, 1000);
    // The rotation part times the vector, summed and shifted right by 12 with no clamping; the
    // translation of 1000 and the input pad of 99 are ignored and pad 0 is written. For row 2 of
    // the first case, -32768 * 4096 + 7 = -134217721, which floors to -32768.
    const struct { SVECTOR in; VECTOR out; } cases[] = {
        {{4096, -4096, 1, 99}, {6992, 1, -32768, 0}},
        {{-1, 0, 0, 99}, {-1, 0, 8, 0}},
    };
    for (const auto& c : cases) {
        const VECTOR v = gv::matrix_apply_rotation(m, c.in);
        EXPECT_EQ(v.vx, c.out.vx);
        EXPECT_EQ(v.vy, c.out.vy);
        EXPECT_EQ(v.vz, c.out.vz);
        EXPECT_EQ(v.pad, 0);
    }
    const MATRIX full = matrix_of({{{32767, 32767, 32767}, {32767, 32767, 32767}, {32767, 32767, 32767}}});
    const VECTOR big = gv::matrix_apply_rotation(full, SVECTOR{-32768, -32768, -32768, 0});
    // 3 * 32767 * -32768 = -3221127168 is outside the int32 range, and its shift gives -786408.
    // The sum is therefore wider than 32 bits and the result is not held to int16.
    EXPECT_EQ(big.vx, -786408);
}

TEST(MatrixScaleAxes, ScalesColumnsAndKeepsLow16Bits) {
    MATRIX m = matrix_of({{{4096, 4096, 4096}, {-1, 2048, -4096}, {100, 100, 4096}}}, 7, 8, 9);
    // Component j of the scale multiplies column j and the result is shifted by 12: 2048 halves
    // the middle column, so 100 becomes 50.
    gv::matrix_scale_axes(m, VECTOR{65536, 2048, 8192, 0});
    // 4096 * 65536 >> 12 = 65536 keeps its low 16 bits, 0; -1 * 65536 >> 12 = -16.
    EXPECT_EQ(rows_of(m), (Rows{{{0, 2048, 8192}, {-16, 1024, -8192}, {1600, 50, 8192}}}));
    expect_translation(m, 7, 8, 9);
}

TEST(MatrixSetRotation, SingleAxisBuildersKeepTranslation) {
    MATRIX m = matrix_of({}, 5, 6, 7);
    // Angles take 4096 per turn, so 1024 is a quarter turn, with a sine of 4096 and a cosine of 0.
    matrix_set_rotation_x(1024, m);
    EXPECT_EQ(rows_of(m), (Rows{{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}}));
    expect_translation(m, 5, 6, 7);
    // Each builder rewrites the whole 3x3 part, so this drops the x rotation. In all three
    // builders the negated sine sits above the diagonal; here 3667 and 1819 are the cosine and
    // sine of 300.
    matrix_set_rotation_y(300, m);
    EXPECT_EQ(rows_of(m), (Rows{{{3667, 0, -1819}, {0, 4096, 0}, {1819, 0, 3667}}}));
    matrix_set_rotation_z(-300, m);
    EXPECT_EQ(rows_of(m), (Rows{{{3667, 1819, 0}, {-1819, 3667, 0}, {0, 0, 4096}}}));
    expect_translation(m, 5, 6, 7);
}

TEST(MatrixSetRotation, YxzAndXyzOrders) {
    const struct {
        std::int16_t x, y, z;
        Rows yxz, xyz;
    } cases[] = {
        {100, 200, 300,
         {{{3410, -1903, -1223}, {1797, 3623, -626}, {1372, -16, 3856}}},
         {{{3494, -1734, 1237}, {1967, 3538, -597}, {-817, 1104, 3856}}}},
        {1024, 512, -700,
         {{{3920, 1165, 0}, {0, 0, -4096}, {-1166, 3920, 0}}},
         {{{1374, 2541, 2896}, {1377, 2545, -2892}, {-3600, 1947, 0}}}},
        {-300, 3000, 4095,
         {{{-445, -1808, 3644}, {0, 3667, 1819}, {-4071, 197, -399}}},
         {{{-445, 0, -4071}, {1808, 3667, -198}, {3644, -1819, -399}}}},
        {2048, 2048, 2048,
         {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
         {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}},
    };
    // Three half turns give the identity in both orders; the other angles give different matrices
    // for yxz and xyz.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        MATRIX m = matrix_of({}, -1, -2, -3);
        // The yxz builder takes GvEulerAngles and the xyz builder an SVECTOR; both leave the
        // translation -1, -2, -3 in place.
        matrix_set_rotation_yxz(GvEulerAngles{c.x, c.y, c.z}, m);
        EXPECT_EQ(rows_of(m), c.yxz);
        expect_translation(m, -1, -2, -3);
        gv::matrix_set_rotation_xyz(SVECTOR{c.x, c.y, c.z, 0}, m);
        EXPECT_EQ(rows_of(m), c.xyz);
        expect_translation(m, -1, -2, -3);
    }
}

// Weight runs from 0 to 4096: 0 gives a, 4096 gives b, and 2048 gives the midpoint floored by the
// shift, so 0 and 32767 meet at 16383.
TEST(MatrixInterpolate, WeightsElementsAndRoundsDown) {
    const MATRIX a = matrix_of({{{0, 4096, -4096}, {100, 0, 0}, {0, 0, 0}}});
    const MATRIX b = matrix_of({{{-1, 0, 4096}, {-100, 1, 32767}, {0, 0, 0}}});
    const struct { int weight; Rows out; } cases[] = {
        {0, {{{0, 4096, -4096}, {100, 0, 0}, {0, 0, 0}}}},
        {4096, {{{-1, 0, 4096}, {-100, 1, 32767}, {0, 0, 0}}}},
        // -1 * 2048 >> 12 is -1, not 0.
        {2048, {{{-1, 2048, 0}, {0, 0, 16383}, {0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        // out keeps its translation, so only the rotation part is blended.
        MATRIX out = matrix_of({}, 3, 4, 5);
        matrix_interpolate(a, b, out, c.weight);
        EXPECT_EQ(rows_of(out), c.out) << "weight " << c.weight;
        expect_translation(out, 3, 4, 5);
    }
}

TEST(ForwardVectors, PitchYawAndPlanarForward) {
    const struct { std::int16_t pitch, yaw; SVECTOR forward; } cases[] = {
        {0, 0, {0, 0, 4096, 0}},     {0, 1024, {-4096, 0, 0, 0}},    {1024, 0, {0, 4096, 0, 0}},
        {256, 512, {-2676, 1562, 2671, 0}}, {-341, 3000, {3523, -2046, -386, 0}},
        {100, -100, {618, 620, 3999, 0}},
    };
    for (const auto& c : cases) {
        // out starts with pad 77 and memcmp compares all four fields, so the function writes pad 0
        // as well.
        SVECTOR out{1, 1, 1, 77};
        pitch_yaw_to_forward_vector(GvEulerAngles{c.pitch, c.yaw, 0}, out);
        EXPECT_EQ(std::memcmp(&out, &c.forward, sizeof out), 0)
            << c.pitch << ", " << c.yaw << " gave " << out.vx << ", " << out.vy << ", " << out.vz;
    }
    // In every planar case x is the negated sine and z the negated cosine of the angle: 1024 gives
    // -4096 and 0, and 3072 gives 4096 and 0.
    const struct { int angle; std::int16_t x, z; } planar[] = {
        {0, 0, -4096}, {1024, -4096, 0}, {2048, 0, 4096}, {3072, 4096, 0}, {512, -2896, -2892}, // cos 512 reads the mirrored entry 511
        {-1024, 4096, 0},
    };
    for (const auto& c : planar) {
        GvVecXZs out{};
        angle_to_forward_xz(c.angle, out);
        EXPECT_EQ(out.x, c.x) << c.angle;
        EXPECT_EQ(out.z, c.z) << c.angle;
    }
}

// Each scale multiplies by the factor and shifts right by 11 or 12 bits, rounding toward minus
// infinity: -1 * 1 >> 11 is -1 while 1 >> 11 is 0.
TEST(VectorScaling, ShiftsRoundDown) {
    GvVecXZs v2{-1, 1};
    vector2s_scale_shift11(1, v2);
    EXPECT_EQ(v2.x, -1);
    EXPECT_EQ(v2.z, 0);
    v2 = GvVecXZs{-4096, 4096};
    vector2s_scale_shift11(300, v2); // unit vector scaled to walking speed
    EXPECT_EQ(v2.x, -600);
    EXPECT_EQ(v2.z, 600);
    v2 = GvVecXZs{-4096, 2047};
    // 2047 * 300 = 614100, and >> 12 gives 149, not 150.
    vector2s_scale_shift12(300, v2);
    EXPECT_EQ(v2.x, -300);
    EXPECT_EQ(v2.z, 149);

    SVECTOR v3{0, -1, 4096, 55};
    vector3s_scale_shift12(900, v3);
    EXPECT_EQ(v3.vx, 0);
    EXPECT_EQ(v3.vy, -1);
    EXPECT_EQ(v3.vz, 900);
    // The pad of 55 is left as it was.
    EXPECT_EQ(v3.pad, 55);
    std::int16_t values[3] = {-32768, 32767, -4097};
    vector3s_scale_shift12_alt(-32768, values);
    // 32768 * 32768 >> 12 = 262144 keeps its low 16 bits, 0.
    EXPECT_EQ(values[0], 0);
    // 32767 * -32768 >> 12 = -262136, whose low 16 bits read as 8.
    EXPECT_EQ(values[1], 8);
    // -4097 * -32768 >> 12 = 32776, which reads as -32760 in 16 bits.
    EXPECT_EQ(values[2], -32760);

    VECTOR position{100, 200, 300, 0};
    // Adds x and z only, so y stays 200.
    vector3i_add_xz(position, GvVecXZs{-600, 600});
    EXPECT_EQ(position.vx, -500);
    EXPECT_EQ(position.vy, 200);
    EXPECT_EQ(position.vz, 900);
}

} // namespace
