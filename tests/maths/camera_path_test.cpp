// Camera flights: segment set-up, stepping with sub-unit precision, the end marker and the
// guard for segments shorter than one step.
#include "game/fixed_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A point whose position x is -1 ends a path: camera_path_prepare_segment returns -1 for it and
// sets steps_left to -1, which stops fly.
constexpr GvCameraPathPoint kEnd{{-1, 0, 0, 0}, {0, 0, 0, 0}, 0};

// Builds a path point from a position, three angles and a speed, with both pads zero; the speed is
// the one used on the segment that ends at this point.
GvCameraPathPoint point(int x, int y, int z, std::int16_t ax, std::int16_t ay, std::int16_t az,
                        std::int16_t speed) {
    return GvCameraPathPoint{{x, y, z, 0}, {ax, ay, az, 0}, speed};
}

// Point 0 at speed 400, point 1 at speed 300, then the marker. camera_path_begin_at first heads
// for point 0; camera_path_begin_from_first starts on point 0 and heads for point 1.
const std::vector<GvCameraPathPoint> kTwoSegments = {
    point(1000, -11500, 18000, 0, 100, 0, 400),
    point(5000, -11000, 18000, 100, 1024, 4000, 300),
    kEnd,
};

// The published state flattened for comparison and printing; steps_left -1 means the flight has
// ended.
struct Pose {
    int x, y, z;
    int ax, ay, az;
    int steps_left;
    bool operator==(const Pose&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pose& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.z << "; " << p.ax << ", " << p.ay << ", "
               << p.az << "; " << p.steps_left << ")";
}

// Takes the published integer position and angles, not the fixed-point values.
Pose pose_of(const GvCameraPathState& s) {
    return Pose{s.position.vx, s.position.vy, s.position.vz, s.angles.vx, s.angles.vy, s.angles.vz,
                s.steps_left};
}

// Steps until the flight ends; the bound turns a flight that never ends into a failure.
std::vector<Pose> fly(GvCameraPathState& state, int vertical_offset = 0) {
    // Each pose is taken after its step, so the last one is the step that met the end marker, and
    // a state already at -1 yields no poses.
    std::vector<Pose> poses;
    while (state.steps_left != -1 && poses.size() < 10000) {
        camera_path_step(state, vertical_offset);
        poses.push_back(pose_of(state));
    }
    return poses;
}

TEST(CameraPath, BeginPreparesTheFirstSegmentFromTheGivenPose) {
    GvCameraPathState state{};
    // The pads are 9, so the zero pads checked below show they are not copied.
    camera_path_begin_at(state, kTwoSegments, VECTOR{1000, -11500, 2000, 9}, SVECTOR{-100, 4000, 0, 9});
    EXPECT_EQ(state.segment_index, 1);
    EXPECT_EQ(state.steps_left, 39); // length 15992 (the square root truncates) / 400
    EXPECT_EQ(state.velocity_fixed.vz, 6403); // 16000 * 400 * 16 / 15992
    EXPECT_EQ(state.velocity_fixed.vx, 0);
    EXPECT_EQ(state.angular_velocity_fixed.vy, 80); // (4000 -> 100 is +196) * 16 / 39
    // Fixed-point values hold 16 units per published unit: -11500 * 16 = -184000.
    EXPECT_EQ(state.position_fixed.vy, -184000);
    EXPECT_EQ(state.position_fixed.pad, 0);
    EXPECT_EQ(state.angles_fixed.vx, -1600); // sign-extended
    EXPECT_EQ(state.angles_fixed.vy, 64000);
    EXPECT_EQ(state.angular_velocity_fixed.vx, 41); // -100 -> 0 is +100
    EXPECT_EQ(state.position.pad, 0);
    // One move: z is (32000 + 6403) >> 4 = 2400, and ax is (-1600 + 41) >> 4 = -98, published as
    // 3998, so angles come out in 0..4095.
    camera_path_step(state, 0);
    EXPECT_EQ(pose_of(state), (Pose{1000, -11500, 2400, 3998, 4005, 0, 38}));
}

TEST(CameraPath, FlightThroughTwoSegments) {
    GvCameraPathState state{};
    camera_path_begin_at(state, kTwoSegments, VECTOR{1000, -11500, 2000, 0}, SVECTOR{0, 4000, 0, 0});
    const std::vector<Pose> poses = fly(state);
    // 39 moves to point 0, then 14 to point 1, the first of which comes in the step that prepares
    // the segment, then one step that meets the marker.
    ASSERT_EQ(poses.size(), 54u);
    // At step 39 the camera stands at z 17607, short of point 0's 18000, and the second segment is
    // measured from there; ay has wrapped from 64000 + 39 * 80 = 67120, or 4195 published, to 99.
    const struct { int step; Pose pose; } checkpoints[] = {
        {1, {1000, -11500, 2400, 0, 4005, 0, 38}},
        {2, {1000, -11500, 2800, 0, 4010, 0, 37}},
        {39, {1000, -11500, 17607, 0, 99, 0, 0}},
        // The second segment is prepared and its first move made in the same step.
        {40, {1297, -11463, 17636, 7, 170, 4088, 13}},
        {41, {1594, -11426, 17665, 15, 241, 4081, 12}},
        {53, {5158, -10981, 18015, 107, 1094, 3992, 0}},
        // Reaching the end marker leaves the pose as it was.
        {54, {5158, -10981, 18015, 107, 1094, 3992, -1}},
    };
    for (const auto& c : checkpoints)
        EXPECT_EQ(poses[c.step - 1], c.pose) << "step " << c.step;
    camera_path_step(state, 0);
    EXPECT_EQ(pose_of(state), poses.back()) << "an ended flight does not move";
}

TEST(CameraPath, VerticalOffsetIsAddedToThePublishedPositionOnly) {
    GvCameraPathState state{};
    camera_path_begin_at(state, kTwoSegments, VECTOR{1000, -11500, 2000, 0}, SVECTOR{0, 4000, 0, 0});
    for (int i = 0; i < 5; ++i)
        camera_path_step(state, -50);
    // The offset is added to the published y from the unchanged fixed value on each step, so five
    // steps give -11550, not -11750.
    EXPECT_EQ(state.position.vy, -11550);
    EXPECT_EQ(state.position.vz, 4000);
    EXPECT_EQ(state.position_fixed.vy, -184000);
    EXPECT_EQ(state.position_fixed.vz, 64015);
}

TEST(CameraPath, BeginFromFirstPointHeadsForPointOne) {
    GvCameraPathState state{};
    camera_path_begin_from_first(state, kTwoSegments);
    // In both begin functions segment_index is one past the point currently aimed at.
    EXPECT_EQ(state.segment_index, 2);
    EXPECT_EQ(state.steps_left, 13);
    EXPECT_EQ(pose_of(state), (Pose{1000, -11500, 18000, 0, 100, 0, 13}));
    EXPECT_EQ(state.velocity_fixed.vx, 4780);
    EXPECT_EQ(state.velocity_fixed.vy, 597);
    // Angular rates are the shortest turn times 16 over the 13 steps: 100 * 16 / 13 = 123, and z
    // turns from 0 to 4000 by -96, giving -118, so the division truncates toward zero.
    EXPECT_EQ(state.angular_velocity_fixed.vx, 123);
    EXPECT_EQ(state.angular_velocity_fixed.vy, 1137);
    EXPECT_EQ(state.angular_velocity_fixed.vz, -118);
    const std::vector<Pose> poses = fly(state);
    ASSERT_EQ(poses.size(), 14u);
    // The 13 moves at speed 300 end at x 4883, short of point 1's 5000.
    EXPECT_EQ(poses.back(), (Pose{4883, -11015, 18000, 99, 1023, 4000, -1}));
}

TEST(CameraPath, SegmentsShorterThanOneStepEndAtOnce) {
    // Point 1 repeats point 0 and the camera stops 994 short of it, under one step of 1000.
    const std::vector<GvCameraPathPoint> path = {
        point(0, 0, 4000, 0, 0, 0, 1000),
        point(0, 0, 4000, 0, 0, 0, 1000),
        point(0, 0, 4500, 0, 0, 0, 1000),
        point(3000, 0, 4000, 0, 512, 0, 1000),
        kEnd,
    };
    GvCameraPathState state{};
    // Toward point 0 the truncated length, just under 4000, gives 3 steps of about 1002. Each
    // later segment starts where the camera stopped, so the one to point 1 begins at 3006.
    camera_path_begin_at(state, path, VECTOR{0, 0, 0, 0}, SVECTOR{0, 0, 0, 0});
    const std::vector<Pose> poses = fly(state);
    const Pose expected[] = {
        {0, 0, 1002, 0, 0, 0, 2},    {0, 0, 2004, 0, 0, 0, 1},    {0, 0, 3006, 0, 0, 0, 0},
        {0, 0, 3006, 0, 0, 0, 0},    // the short segment: no motion, over after one step
        {0, 0, 4015, 0, 0, 0, 1},    {0, 0, 5024, 0, 0, 0, 0},
        {949, 0, 4700, 0, 170, 0, 3}, {1898, 0, 4376, 0, 341, 0, 2}, {2847, 0, 4052, 0, 511, 0, 1},
        {3797, 0, 3728, 0, 682, 0, 0}, {3797, 0, 3728, 0, 682, 0, -1},
    };
    ASSERT_EQ(poses.size(), std::size(expected));
    for (std::size_t i = 0; i < poses.size(); ++i)
        EXPECT_EQ(poses[i], expected[i]) << "step " << i + 1;
}

TEST(CameraPath, PrepareSegmentGuardsAndEndMarker) {
    GvCameraPathState state{};
    state.position = VECTOR{500, 500, 500, 0};
    state.angles = SVECTOR{0, 0, 0, 0};
    const struct { const char* name; GvCameraPathPoint target; int result, steps_left; } cases[] = {
        {"end marker", kEnd, -1, -1},
        {"same point", point(500, 500, 500, 0, 1024, 0, 100), 0, 0},
        {"zero speed", point(9500, 500, 500, 0, 0, 0, 0), 0, 0},
        {"negative speed", point(9500, 500, 500, 0, 0, 0, -100), 0, 0},
        {"one step", point(1508, 500, 500, 0, 0, 0, 1000), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Velocity is set to 7 before each case, so the zeros after a zero-step result show that
        // the guard cleared it.
        state.velocity_fixed = VECTOR{7, 7, 7, 7};
        EXPECT_EQ(camera_path_prepare_segment(state, c.target), c.result);
        EXPECT_EQ(state.steps_left, c.steps_left);
        if (c.steps_left == 0) {
            EXPECT_EQ(state.velocity_fixed.vx, 0);
            EXPECT_EQ(state.angular_velocity_fixed.vy, 0);
        }
    }
}

TEST(CameraPath, PathsWithoutEndMarkerOrPointsEndSafely) {
    // Without its marker the flight ends after the last point, exactly as with it.
    const std::vector<GvCameraPathPoint> unterminated(kTwoSegments.begin(), kTwoSegments.end() - 1);
    GvCameraPathState with{}, without{};
    camera_path_begin_at(with, kTwoSegments, VECTOR{1000, -11500, 2000, 0}, SVECTOR{0, 4000, 0, 0});
    camera_path_begin_at(without, unterminated, VECTOR{1000, -11500, 2000, 0}, SVECTOR{0, 4000, 0, 0});
    EXPECT_EQ(fly(without), fly(with));

    GvCameraPathState empty{};
    camera_path_begin_at(empty, {}, VECTOR{1, 2, 3, 0}, SVECTOR{});
    EXPECT_EQ(empty.steps_left, -1);
    camera_path_begin_from_first(empty, {});
    EXPECT_EQ(empty.steps_left, -1);
    const GvCameraPathPoint only_end[] = {kEnd};
    camera_path_begin_from_first(empty, only_end);
    EXPECT_EQ(empty.steps_left, -1);
    // fly checks steps_left before stepping, so a flight that never began records no pose.
    EXPECT_TRUE(fly(empty).empty());
}

} // namespace
