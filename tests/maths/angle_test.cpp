// Angle arithmetic: shortest deltas, stepping toward a target, tolerances and the angle of a
// direction in the x-z plane.
#include "game/fixed_math.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(AngleShortestDelta, TakesTheShortWayRound) {
    const struct { int from, to, delta; } cases[] = {
        {4000, 100, 196}, {100, 4000, -196}, {0, 2047, 2047}, {0, 2048, -2048},
        {2048, 0, 2048}, {-1, 0, 1}, {8197, 10, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(angle_shortest_delta(c.from, c.to), c.delta) << c.from << " -> " << c.to;
}

TEST(AngleApproach, EveryBranch) {
    const struct { std::int16_t current, target; int step; std::int16_t result; } cases[] = {
        {100, 100, 64, 100},   // equal
        {100, 130, 64, 130},   // up, clamped at the target
        {100, 2148, 64, 164},  // up, a gap of exactly a half turn
        {100, 2149, 64, 36},   // gap past a half turn: down through 0
        {50, 4000, 64, 4082},  // down, wrapped
        {52, 4000, 2100, 4000}, // down, wrapped to exactly a half turn: held at the target
        {10, 4090, 64, 4090},  // down, the wrapped step passed the target
        {0, 4095, 64, 4095},
        {2000, 100, 64, 1936}, // down
        {120, 100, 64, 100},   // down, clamped at the target
        {4000, 1952, 64, 3936}, // down, a gap of exactly a half turn
        {4000, 100, 64, 4064}, // up through 4095, not yet wrapped
        {4090, 20, 64, 20},    // up, the masked step passed the target
        {4000, 100, 2144, 100}, // up, wrapped to exactly a half turn: held at the target
        {4095, 0, 1, 0},
        {100, 2200, 200, 3996},
        // Steps near the ends of the int range keep the low bits of the 32-bit sums.
        {1, 2, INT_MAX, 0},
        {3000, 1, INT_MAX, 2999},
        {1, 0, -INT_MAX, 0},
        {100, 130, INT_MIN, 100},
        {4000, 100, INT_MAX, 3999},
        {-32768, 32767, INT_MIN, 0},
        {32767, -32768, INT_MAX, 4094},
    };
    for (const auto& c : cases)
        EXPECT_EQ(angle_approach(c.current, c.target, c.step), c.result)
            << c.current << " -> " << c.target << " by " << c.step;
}

TEST(AngleWithinTolerance, BoundsAreInclusiveOnBothSides) {
    const struct { int a, b; std::int16_t tolerance; bool within; } cases[] = {
        {100, 100, 0, true},   {441, 100, 341, true}, {442, 100, 341, false},
        {100, 441, 341, true}, {100, 442, 341, false}, {0, 4095, 1, true},
        {2048, 0, 2048, true}, {4196, 100, 0, true},  {-4000, 100, 4, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(angle_within_tolerance(c.a, c.b, c.tolerance), c.within)
            << c.a << ", " << c.b << " within " << c.tolerance;
}

TEST(AngleModDeltaLeHalfTurn, MasksTheDifference) {
    const struct { int a, b; bool result; } cases[] = {
        {2048, 0, true}, {2049, 0, false}, {0, 2048, true}, {0, 2047, false},
        {5000, 904, true}, {-1, 0, false}, {INT_MIN, INT_MAX, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(angle_mod_delta_le_half_turn(c.a, c.b), c.result) << c.a << ", " << c.b;
}

TEST(VectorXzToAngle, FacesMinusZAtAngleZero) {
    const struct { int x, z, angle; } cases[] = {
        {0, -5, 1}, {0, 5, 2049}, {5, 0, 3072}, {-5, 0, 1024}, {0, 0, 1024},
        {1000, 1000, 2559}, {-1000, 1000, 1537}, {1000, -1000, 3585}, {-1000, -1000, 511},
        {5000, 1, 3069}, {-5000, 1, 1027}, {1, -5000, 1},
        // Console behaviour: x * 4096 and the quotient wrap in 32 bits.
        {600000, 1, 915}, {-524288, -1, 3603},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vector_xz_to_angle(c.x, c.z), c.angle) << c.x << ", " << c.z;
}

} // namespace
