// The sine and square-root tables, computed by the compiler with exact integer arithmetic:
// pi from Machin's formula, sines from their Taylor series in 60-bit fixed point, roots by
// integer square root. The build fails if any sine could round either way.
#include "game/fixed_math.h"

#include <array>

namespace {

using I128 = __int128;
constexpr int kFractionBits = 60;
constexpr I128 kOne = I128(1) << kFractionBits;

// atan(1/n) scaled by 2^bits: the alternating series, truncating each term (error < 1 unit per
// term, some 60 terms in all).
constexpr I128 arctangent_of_inverse(int n, int bits) {
    I128 power = (I128(1) << bits) / n;
    I128 sum = power;
    const I128 n2 = I128(n) * n;
    for (int k = 1; power != 0; ++k) {
        power /= n2;
        const I128 term = power / (2 * k + 1);
        sum += (k & 1) ? -term : term;
    }
    return sum;
}

// pi in 60-bit fixed point, from pi/4 = 4 atan(1/5) - atan(1/239) worked at 120 bits.
constexpr I128 pi_fixed() {
    const I128 pi120 = 16 * arctangent_of_inverse(5, 120) - 4 * arctangent_of_inverse(239, 120);
    return pi120 >> (120 - kFractionBits);
}

constexpr I128 multiply_fixed(I128 a, I128 b) { return (a * b) >> kFractionBits; }

// sin(theta) for 0 <= theta < pi/2, both in 60-bit fixed point (error a few hundred units).
constexpr I128 sine_fixed(I128 theta) {
    const I128 theta2 = multiply_fixed(theta, theta);
    I128 term = theta;
    I128 sum = theta;
    for (int n = 1; term != 0; ++n) {
        term = multiply_fixed(term, theta2) / ((2 * n) * (2 * n + 1));
        sum += (n & 1) ? -term : term;
    }
    return sum;
}

struct SineTable {
    std::array<std::int16_t, 1024> values{};
    bool unambiguous = true; // no value lies near enough to .5 for the error to matter
};

constexpr SineTable build_quarter_sine() {
    SineTable table;
    const I128 pi = pi_fixed();
    const I128 half = kOne / 2;
    const I128 margin = I128(1) << 40; // far above the error bound of about 2^32 once x4096
    for (int i = 0; i < 1024; ++i) {
        const I128 scaled = sine_fixed(pi * i / 2048) * 4096;
        const I128 fraction = scaled & (kOne - 1);
        const I128 distance = fraction > half ? fraction - half : half - fraction;
        if (distance < margin)
            table.unambiguous = false;
        table.values[i] = static_cast<std::int16_t>((scaled + half) >> kFractionBits);
    }
    return table;
}

constexpr std::uint32_t integer_square_root(std::uint32_t value) {
    std::uint32_t root = 0;
    for (std::uint32_t bit = 1u << 15; bit != 0; bit >>= 1)
        if ((root + bit) * (root + bit) <= value)
            root += bit;
    return root;
}

constexpr std::array<std::int16_t, 192> build_roots() {
    std::array<std::int16_t, 192> roots{};
    // 512 * sqrt(64 + k) = sqrt(2^18 * (64 + k)).
    for (std::uint32_t k = 0; k < 192; ++k)
        roots[k] = static_cast<std::int16_t>(integer_square_root((64 + k) << 18));
    return roots;
}

constexpr SineTable kQuarterSine = build_quarter_sine();
constexpr std::array<std::int16_t, 192> kRoots = build_roots();

static_assert(kQuarterSine.unambiguous, "a sine lies too close to .5 to round safely");
static_assert(kQuarterSine.values[0] == 0 && kQuarterSine.values[1013] == 4095);
static_assert(kQuarterSine.values[1014] == 4096 && kQuarterSine.values[1023] == 4096);
static_assert(kQuarterSine.values[512] == 2896); // 4096 / sqrt(2) = 2896.3
static_assert(kRoots[0] == 4096 && kRoots[191] == 8175);

} // namespace

namespace gv {

// Constant-initialised from the compile-time tables, so ready before any dynamic initialiser.
constinit const std::array<std::int16_t, 1024> quarter_sine = kQuarterSine.values;
constinit const std::array<std::int16_t, 192> length_square_root::roots = kRoots;

} // namespace gv
