// Cost per call of the fixed-point helpers the game calls most: trigonometry, square roots,
// the rotation builders and matrix products.
#include "game/fixed_math.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_AngleSineCosine(benchmark::State& state) {
    int angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gv::angle_sine(angle) + gv::angle_cosine(angle));
        // Adding 37, an odd step, and keeping the low 13 bits visits every angle from 0 to 8191
        // before repeating.
        angle = (angle + 37) & 0x1FFF;
    }
}
BENCHMARK(BM_AngleSineCosine);

void BM_FixedArctangent(benchmark::State& state) {
    int tangent = -200000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gv::fixed_arctangent(tangent));
        // The tangent sweeps from -200000 upward in steps of 997 and starts again once past
        // 200000, about 400 values per round.
        tangent = tangent < 200000 ? tangent + 997 : -200000;
    }
}
BENCHMARK(BM_FixedArctangent);

void BM_VectorXzToAngle(benchmark::State& state) {
    int x = -20000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vector_xz_to_angle(x, 7000));
        x = x < 20000 ? x + 331 : -20000;
    }
}
BENCHMARK(BM_VectorXzToAngle);

void BM_LengthSquareRoot(benchmark::State& state) {
    std::uint32_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gv::length_square_root(value));
        // An unsigned multiply-add that wraps modulo 2^32, so the inputs spread over the whole
        // 32-bit range rather than staying small.
        value = value * 2654435761u + 12345u;
    }
}
BENCHMARK(BM_LengthSquareRoot);

void BM_FixedVector3Length(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        // x runs 0 to 23999 in steps of 613; at x = 613 the vector is (613, -204, 11387).
        benchmark::DoNotOptimize(fixed_vector3_length(x, -x / 3, 12000 - x));
        x = (x + 613) % 24000;
    }
}
BENCHMARK(BM_FixedVector3Length);

void BM_MatrixMultiplyRotation(benchmark::State& state) {
    MATRIX a{}, b{}, out{};
    // Both matrices are built before the loop, so only the product is timed.
    matrix_set_rotation_yxz(GvEulerAngles{100, 200, 300}, a);
    matrix_set_rotation_yxz(GvEulerAngles{-300, 3000, 4095}, b);
    for (auto _ : state) {
        gv::matrix_multiply_rotation(a, b, out);
        benchmark::DoNotOptimize(out);
        // ClobberMemory makes the stores into out count as observed each pass, so the repeated
        // call with unchanged inputs is not dropped from the loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiplyRotation);

void BM_MatrixApplyRotation(benchmark::State& state) {
    MATRIX m{};
    matrix_set_rotation_yxz(GvEulerAngles{100, 200, 300}, m);
    SVECTOR v{1000, -2000, 3000, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gv::matrix_apply_rotation(m, v));
        // The vector changes every call so the result cannot be computed once; the cast wraps vx
        // past 32767.
        v.vx = static_cast<std::int16_t>(v.vx + 1);
    }
}
BENCHMARK(BM_MatrixApplyRotation);

void BM_MatrixSetRotationYxz(benchmark::State& state) {
    MATRIX out{};
    std::int16_t yaw = 0;
    for (auto _ : state) {
        matrix_set_rotation_yxz(GvEulerAngles{100, yaw, -50}, out);
        benchmark::DoNotOptimize(out);
        // Masking with 0xFFF keeps yaw in 0..4095, and the odd step 41 reaches each of those
        // values.
        yaw = static_cast<std::int16_t>((yaw + 41) & 0xFFF);
    }
}
BENCHMARK(BM_MatrixSetRotationYxz);

void BM_MatrixSetRotationXyz(benchmark::State& state) {
    MATRIX out{};
    std::int16_t yaw = 0;
    for (auto _ : state) {
        gv::matrix_set_rotation_xyz(SVECTOR{100, yaw, -50, 0}, out);
        benchmark::DoNotOptimize(out);
        yaw = static_cast<std::int16_t>((yaw + 41) & 0xFFF);
    }
}
BENCHMARK(BM_MatrixSetRotationXyz);

void BM_RandomNext(benchmark::State& state) {
    // Restores the shared state so running the benchmark leaves the game's sequence alone.
    const std::uint32_t saved = gv::random_state;
    for (auto _ : state)
        benchmark::DoNotOptimize(gv::random_next());
    gv::random_state = saved;
}
BENCHMARK(BM_RandomNext);

} // namespace
