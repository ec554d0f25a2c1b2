// Tables, sine and cosine, arctangent, square root and vector lengths.
#include "game/fixed_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

TEST(QuarterSineTable, EveryEntryIsTheRoundedSine) {
    // An independent reference (the table itself is built without floating point); the nearest
    // .5 in the table is 5e-4 away, far beyond long double error.
    const long double pi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < 1024; ++i) {
        // Angles run 4096 per turn, so the 1024 entries cover the first quarter turn, with 4096 as
        // 1.0.
        const long double exact = 4096.0L * std::sin(2.0L * pi * i / 4096.0L);
        EXPECT_EQ(gv::quarter_sine[i], static_cast<int>(std::floor(exact + 0.5L))) << "entry " << i;
    }
}

TEST(QuarterSineTable, PinnedEntriesAndHash) {
    const struct { int index, value; } cases[] = {
        {0, 0}, {1, 6}, {2, 13}, {100, 626}, {256, 1567}, {341, 2046}, {512, 2896},
        {682, 3545}, {768, 3784}, {1000, 4093}, {1013, 4095}, {1014, 4096}, {1023, 4096},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gv::quarter_sine[c.index], c.value) << "entry " << c.index;
    // FNV-1a over the little-endian bytes of all 1024 entries.
    std::uint32_t hash = 2166136261u;
    // The sum and the hash catch a change to any entry that the pinned list skips.
    std::int64_t sum = 0;
    for (std::int16_t v : gv::quarter_sine) {
        sum += v;
        // Each entry is read as 16 unsigned bits and hashed low byte first.
        const std::uint32_t u = static_cast<std::uint16_t>(v);
        hash = (hash ^ (u & 0xFF)) * 16777619u;
        hash = (hash ^ (u >> 8)) * 16777619u;
    }
    EXPECT_EQ(sum, 2668121);
    EXPECT_EQ(hash, 0x5af871e6u);
}

TEST(SquareRootTable, EveryEntryIsTheFloorOf512TimesTheRoot) {
    const auto& roots = gv::length_square_root::roots;
    // Entry k is for a mantissa of 64 + k, from 64 to 255, so the roots run from 512 * 8 = 4096 to
    // just under 512 * 16.
    for (std::int64_t k = 0; k < 192; ++k) {
        const std::int64_t r = roots[k];
        const std::int64_t target = 262144 * (64 + k); // (512 sqrt(64 + k))^2
        // The two integer bounds pin r as the exact floor without floating point.
        EXPECT_LE(r * r, target) << "entry " << k;
        EXPECT_GT((r + 1) * (r + 1), target) << "entry " << k;
    }
    EXPECT_EQ(roots[0], 4096);
    EXPECT_EQ(roots[92], 6394);
    EXPECT_EQ(roots[191], 8175);
}

TEST(AngleSine, QuarterBoundariesUseTheMirroredIndex) {
    // The mirror reads entry 1023 - i: sin 2047 is 0 and sin 4095 is 0, not -6.
    const struct { int angle, sine; } cases[] = {
        {0, 0}, {1, 6}, {512, 2896}, {1023, 4096}, {1024, 4096}, {1025, 4096},
        {2047, 0}, {2048, 0}, {2049, -6}, {3071, -4096}, {3072, -4096}, {4095, 0},
        {4096, 0}, {5120, 4096}, {-1, -6}, {-512, -2896}, {-1024, -4096}, {-2047, 0},
        {INT_MIN, 0}, {INT_MAX, 0},
    };
    // -1 gives -6 while 4095 gives 0, so a negative angle gets the negated sine of its magnitude
    // rather than being wrapped into 0..4095.
    for (const auto& c : cases)
        EXPECT_EQ(gv::angle_sine(c.angle), c.sine) << "angle " << c.angle;
}

TEST(AngleCosine, QuarterBoundariesAndEvenness) {
    const struct { int angle, cosine; } cases[] = {
        {0, 4096}, {1, 4096}, {1023, 0}, {1024, 0}, {1025, -6}, {2047, -4096}, {2048, -4096},
        {3072, 0}, {4095, 4096}, {4096, 4096}, {-1, 4096}, {-2048, -4096}, {INT_MIN, 4096},
        {INT_MAX, 4096},
    };
    // The mirror shows in the cosine too: cos 1023 is 0 and cos 1025 is -6.
    for (const auto& c : cases)
        EXPECT_EQ(gv::angle_cosine(c.angle), c.cosine) << "angle " << c.angle;
}

TEST(AngleSine, SymmetriesOverTwoTurns) {
    for (int a = 0; a < 8192; ++a) {
        ASSERT_EQ(gv::angle_sine(-a), -gv::angle_sine(a)) << a;
        ASSERT_EQ(gv::angle_cosine(-a), gv::angle_cosine(a)) << a;
        ASSERT_EQ(gv::angle_sine(a + 4096), gv::angle_sine(a)) << a;
        // The console's cosine is its sine a quarter turn on, mirror included.
        ASSERT_EQ(gv::angle_cosine(a), gv::angle_sine(a + 1024)) << a;
    }
}

TEST(FixedArctangent, PinnedValues) {
    const struct { int tangent, angle; } cases[] = {
        {0, 1}, {1, 1}, {-1, -1}, {100, 17}, {-100, -17}, {2048, 301}, {4096, 511},
        {-4096, -511}, {8192, 721}, {40960, 959}, {409600, 1015}, {-409600, -1015},
        // Console behaviour: the rotation wraps in 32 bits for the largest tangents.
        {INT_MAX, 493}, {INT_MIN, -493},
    };
    // Tangents use 4096 as 1.0 and angles 4096 per turn: 4096 gives 511, one under the eighth turn
    // of 512, and 0 gives 1, not 0.
    for (const auto& c : cases)
        EXPECT_EQ(gv::fixed_arctangent(c.tangent), c.angle) << "tangent " << c.tangent;
}

TEST(FixedArctangent, StaysWithinFiveUnitsOfTheTrueAngle) {
    for (int t = -400000; t <= 400000; t += 7) {
        // The reference in the same units: the angle in radians times 4096 over two pi.
        const double exact = std::atan(t / 4096.0) * 4096.0 / (2.0 * 3.14159265358979323846);
        ASSERT_NEAR(gv::fixed_arctangent(t), exact, 5.0) << "tangent " << t;
    }
}

TEST(LengthSquareRoot, PinnedValues) {
    const struct { std::uint32_t value, root; } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {63, 7}, {64, 8}, {127, 11}, {128, 11},
        {255, 15}, {256, 16}, {257, 16}, {1023, 31}, {1024, 32}, {10000, 99}, {65535, 255},
        {65536, 256}, {4000000, 1999}, {16777215, 4087}, {16777216, 4096},
        {1u << 30, 32768}, {1u << 31, 46336}, {4294967295u, 65400},
    };
    // Powers of four come out exact, with 65536 giving 256 and 2^30 giving 32768, but other values
    // can fall short of the floor: 10000 gives 99, and 2^32 - 1 gives 65400.
    for (const auto& c : cases)
        EXPECT_EQ(gv::length_square_root(c.value), c.root) << "value " << c.value;
}

TEST(LengthSquareRoot, NeverAboveTheTrueRoot) {
    std::uint32_t value = 1;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t root = gv::length_square_root(value);
        ASSERT_LE(std::uint64_t{root} * root, value) << value;
        // The multiply and add wrap in 32 bits, scattering the values over the whole unsigned
        // range.
        value = value * 2654435761u + 12345u;
    }
}

TEST(FixedVectorLength, ShiftsBeforeSquaring) {
    // The components are shifted arithmetically: -1 and -8 count as -1, 1 and 7 as 0.
    const struct { int x, z, length; } planar[] = {
        {3000, 4000, 4984}, {-3000, -4000, 4984}, {-1, 0, 8}, {1, 0, 0}, {7, 7, 0},
        {-8, 0, 8}, {0, 0, 0}, {200000, 200000, 281856},
        {400000, 400000, 212352}, // the 32-bit sum of squares wraps
    };
    // Components shift right by 3 before squaring and the root shifts back by 3: -1 stays -1, its
    // square and root are 1, and 1 * 8 = 8.
    for (const auto& c : planar)
        EXPECT_EQ(fixed_vector2_length(c.x, c.z), c.length) << c.x << ", " << c.z;
    const struct { int x, y, z, length; } spatial[] = {
        {1000, 2000, 2000, 2992}, {-1, -1, -1, 8}, {0, 0, 16000, 15992},
        {200000, -20000, 200000, 281856}, {300000, 300000, 300000, 519104},
        {400000, 400000, 0, 212352},
    };
    // (0, 0, 16000) shifts to 2000, whose square 4000000 has the pinned root 1999, and 1999 * 8 =
    // 15992, the length the camera test relies on.
    for (const auto& c : spatial)
        EXPECT_EQ(fixed_vector3_length(c.x, c.y, c.z), c.length) << c.x << ", " << c.y << ", " << c.z;
}

} // namespace
