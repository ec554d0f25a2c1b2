// The cutscenes' camera paths, their flight with its segment counter, and the game's flights
// from the player's pose.
#include "game/camera_paths.h"

#include "game/player.h"

namespace {

// Builds a path point with the position's fourth component and the angles' fourth component set to
// 0, and narrows the angles and the speed to 16 bits.
constexpr GvCameraPathPoint point(int x, int y, int z, int ax, int ay, int az, int speed)
{
    return GvCameraPathPoint{VECTOR{x, y, z, 0}, SVECTOR{int16_t(ax), int16_t(ay), int16_t(az), 0}, int16_t(speed)};
}

// The end marker: the x of -1 is how the path tables signal their end, so every table is sized one
// larger than its number of real points.
constexpr GvCameraPathPoint kPathEnd = point(-1, 0, 0, 0, 0, 0, 0);

} // namespace

const GvCameraPathPoint opening_scene0_camera_path[kOpeningScene0PathPoints] = {
    point(101000, -13000, 101000, 256, 0, 200, 0),
    point(101000, -12000, 117000, 0, 128, -200, 400),
    point(101000, -11700, 127000, 0, 1024, 100, 400),
    point(95000, -11500, 127000, 0, 0, 300, 400),
    point(95000, -11200, 151000, -256, 0, 0, 400),
    point(95000, -11800, 165000, 0, -800, 0, 400),
    point(97000, -12200, 167000, 0, -1024, -200, 400),
    point(113000, -11900, 167000, 0, -1024, -100, 400),
    point(127000, -11800, 167000, 0, -1024, 0, 400),
    point(131000, -12200, 167000, 100, -800, -100, 400),
    point(139000, -12000, 171000, 100, -512, -100, 400),
    point(149000, -11900, 181000, 100, -750, -100, 400),
    point(161000, -11900, 189000, 100, -1024, -100, 400),
    point(163000, -11900, 187000, 100, -1536, -100, 300),
    point(163000, -11900, 163000, 100, -512, -100, 200),
    point(163000, -12100, 161000, 100, -256, -100, 100),
    kPathEnd,
};

const GvCameraPathPoint opening_scene3_camera_path[kOpeningScene3PathPoints] = {
    point(101000, -11500, 115200, 0, 2048, 0, 0),
    point(101000, -11500, 101000, 0, 2048, 0, 16),
    kPathEnd,
};

// The ending walks toward the doors along +z (yaw 0 looks that way), slows to a near stop
// before them while they open (the 1-unit segment), then goes through.
const GvCameraPathPoint opening_ending_camera_path[kOpeningEndingPathPoints] = {
    point(101000, -11500, 101000, 0, 0, 0, 0),
    point(101000, -11500, 104000, 0, 0, 0, 35),
    point(101000, -11500, 106000, 0, 0, 0, 20),
    point(101000, -11500, 107000, 0, 0, 0, 10),
    point(101000, -11500, 107050, 0, 0, 0, 1),
    point(101000, -11500, 110000, 0, 0, 0, 30),
    point(101000, -11500, 113500, 0, 0, 0, 60),
    point(101000, -11500, 117000, 0, 0, 0, 100),
    kPathEnd,
};

// The credits rise straight up, looking along +z at the star and the crest.
const GvCameraPathPoint opening_ending_scroll_camera_path[kOpeningCreditsPathPoints] = {
    point(101000, -8500, 89000, 0, 0, 0, 0),
    point(101000, -12000, 89000, 0, 0, 0, 2),
    kPathEnd,
};

// Shared by the cutscene functions below: begin resets it, compute and step advance it, and ended
// reads it.
GvOpeningCameraPath opening_camera_path_state;

// The flight starts at the player's current position and rotation rather than at point 0, so its
// first segment flies from that pose toward point 0.
void camera_path_begin(GvCameraPathState& state, std::span<const GvCameraPathPoint> path)
{
    camera_path_begin_at(state, path, player_state.position, player_state.rotation);
}

void opening_camera_path_begin(std::span<const GvCameraPathPoint> path)
{
    camera_path_begin_from_first(opening_camera_path_state.path, path);
    // Begin has already started the segment from point 0 toward point 1, so the count starts at 1,
    // and each later compute adds one.
    opening_camera_path_state.segments = 1;
}

void opening_camera_path_compute()
{
    camera_path_compute_segment(opening_camera_path_state.path);
    ++opening_camera_path_state.segments;
}

// A steps_left of -1 marks an ended flight, so further steps do nothing. Otherwise the counter is
// decremented first, and only a segment whose counter was already 0 triggers the next segment's
// compute. With 2 steps left, the calls see 2, 1 and 0; the third call computes the next segment
// before moving the pose.
void opening_camera_path_step(int vertical_offset)
{
    GvCameraPathState& state = opening_camera_path_state.path;
    if (state.steps_left == -1)
        return;
    const int32_t was = state.steps_left;
    state.steps_left = was - 1;
    if (was == 0) {
        opening_camera_path_compute();
        // If the compute leaves -1, the end marker was reached and the pose is left where the last
        // segment put it.
        if (state.steps_left == -1)
            return;
    }
    camera_path_advance_pose(state, vertical_offset);
}

bool opening_camera_path_ended()
{
    // Reads the same -1 that step checks, so it turns true on the step that meets the end marker.
    return opening_camera_path_state.path.steps_left == -1;
}
