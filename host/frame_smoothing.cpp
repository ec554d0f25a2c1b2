// Interpolated frames: each game frame becomes a snapshot that is first shown in the state of
// the previous update and glides to the new one over one update period, so interpolation adds
// one update of latency instead of extrapolating. The camera and the reported entities move;
// everything without a view position (menus, HUD, models fixed to the camera) stays put.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "host/frame_smoothing.h"
#include "host/host.h"

namespace gv {

// Zero-initialised, so has_previous and active start false and the first snapshot is never treated
// as continuous.
FrameSmoothing smooth;

namespace {

// Snapshots more than 100 ms apart are not glided between; the view restarts from the current
// camera.
constexpr uint64_t continuity_gap_ns = 100000000;
// The shortest glide: snapshots only 5 ms apart still glide over 16 ms.
constexpr uint64_t shortest_interval_ns = 16000000;
// The glide length after a break in continuity: 50 ms.
constexpr uint64_t fresh_interval_ns = 50000000;
// A per-axis position change or an angle change beyond these limits counts as a cut, not a move.
// 1024 is a quarter of the 4096 steps in a full turn.
constexpr int camera_jump = 4000;
constexpr int camera_turn = 1024;
// An entity that moves more than this on any axis between snapshots appears at its new place
// without gliding.
constexpr float entity_jump = 3000.f;
constexpr double two_pi = 6.283185307179586;

// Compares the camera the last glide ended on with the newly reported one. The position is read as
// three consecutive int32 values starting at vx, and only the vx and vy angles are compared.
bool camera_continues(const SmoothCamera& old_to, const SmoothCamera& now)
{
    const int32_t* a = &old_to.position.vx;
    const int32_t* b = &now.position.vx;
    for (int i = 0; i < 3; ++i)
        if (std::llabs(int64_t(b[i]) - a[i]) > camera_jump)
            return false;
    // Angle differences wrap, so a change from 4090 to 5 counts as 11, not 4085.
    return std::abs(angle_difference12(now.angles.vx, old_to.angles.vx)) <= camera_turn
        && std::abs(angle_difference12(now.angles.vy, old_to.angles.vy)) <= camera_turn;
}

// Every motion is cleared first, so after a cut no entity keeps the previous offset. Otherwise
// each current pose is matched to the previous snapshot's pose with the same tag.
void record_motions(bool continuous)
{
    for (EntityMotion& m : smooth.motions)
        m = EntityMotion{};
    if (!continuous)
        return;
    // Static keeps the 2048-entry table off the stack, and it is refilled with -1 on every call.
    // If a tag occurs twice among the previous poses, the later index wins.
    static int previous_of_tag[kEntityMotionCapacity];
    std::fill(std::begin(previous_of_tag), std::end(previous_of_tag), -1);
    for (size_t i = 0; i < smooth.previous_poses.size(); ++i)
        if (smooth.previous_poses[i].tag < kEntityMotionCapacity)
            previous_of_tag[smooth.previous_poses[i].tag] = int(i);
    for (const HostState::EntityPose& pose : host.entity_poses) {
        if (pose.tag >= kEntityMotionCapacity || previous_of_tag[pose.tag] < 0)
            continue;
        const HostState::EntityPose& before = smooth.previous_poses[size_t(previous_of_tag[pose.tag])];
        // Offsets are previous minus current, so adding back times the offset in smooth_reproject
        // moves a vertex from where the entity is now toward where it was.
        const float dx = before.x - pose.x, dy = before.y - pose.y, dz = before.z - pose.z;
        if (std::fabs(dx) > entity_jump || std::fabs(dy) > entity_jump || std::fabs(dz) > entity_jump)
            continue;
        EntityMotion& m = smooth.motions[pose.tag];
        m.active = 1;
        m.x = pose.x, m.y = pose.y, m.z = pose.z;
        m.dx = dx, m.dy = dy, m.dz = dz;
        // 12-bit steps are converted to radians; a wrapped difference of 1024 gives about 1.571.
        m.heading = pose.rotates ? float(angle_difference12(before.heading, pose.heading) * two_pi / 4096.0) : 0.f;
        m.rotates = pose.rotates;
    }
}

// The display mode is read again at most once a second. 60 Hz is used when there is no window, no
// display mode, or a reported rate of 0.
double refresh_rate()
{
    const uint64_t now = SDL_GetTicksNS();
    if (smooth.refresh_hz <= 0.0 || now - smooth.refresh_read_ns > 1000000000ull) {
        double hz = 0.0;
        if (host.window) {
            SDL_DisplayID display = SDL_GetDisplayForWindow(host.window);
            const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
            if (mode)
                hz = double(mode->refresh_rate);
        }
        smooth.refresh_hz = hz > 0.0 ? hz : 60.0;
        smooth.refresh_read_ns = now;
    }
    return smooth.refresh_hz;
}

// A positive limit sets the period directly: 120 gives 8333333 ns. A negative limit gives 0. A
// limit of 0 follows the display rate: 60 Hz gives 16666666 ns.
uint64_t present_period_ns()
{
    if (render_frame_limit > 0)
        return 1000000000ull / uint64_t(render_frame_limit);
    if (render_frame_limit < 0)
        return 0;
    return uint64_t(1e9 / refresh_rate());
}

} // namespace

int angle_difference12(int a, int b)
{
    // Masking to 12 bits and moving the upper half below zero maps any difference into
    // -2048..2047. With a=100 and b=4000, -3900 & 0xFFF gives 196.
    int d = (a - b) & 0xFFF;
    return d >= 2048 ? d - 4096 : d;
}

bool smooth_take_snapshot(const FaceList& list, uint64_t now)
{
    // Both arrays are sized before anything else changes, so a failed allocation returns false
    // before face_count or any camera field is touched.
    try {
        smooth.snapshot_faces.resize(list.count);
        smooth.output_faces.resize(list.count);
    } catch (const std::exception&) {
        return false;
    }
    std::copy(list.faces, list.faces + list.count, smooth.snapshot_faces.begin());
    smooth.face_count = list.count;
    smooth.style = list.style;
    // At most 32 lights are kept, the size of snapshot_lights, and a negative count becomes 0.
    smooth.snapshot_light_count = std::clamp(host.light_count, 0, 32);
    std::copy(host.lights, host.lights + smooth.snapshot_light_count, smooth.snapshot_lights);

    // Continuity needs an earlier snapshot, a clock that has not gone backwards, a gap of at most
    // 100 ms and a camera that did not cut. Snapshots 40 ms apart glide from the old target over
    // 40 ms; snapshots 10 ms apart glide over 16 ms.
    const bool continuous = smooth.has_previous && smooth.active && now >= smooth.snapshot_ns
        && now - smooth.snapshot_ns <= continuity_gap_ns && camera_continues(smooth.to, smooth.current);
    if (continuous) {
        smooth.from = smooth.to;
        smooth.duration_ns = std::max(now - smooth.snapshot_ns, shortest_interval_ns);
    } else {
        // After a cut, from and to are both the new camera, so the camera does not move during the
        // 50 ms.
        smooth.from = smooth.current;
        smooth.duration_ns = fresh_interval_ns;
    }
    smooth.to = smooth.current;
    // This must run before previous_poses is overwritten below, because it compares against the
    // last snapshot's poses.
    record_motions(continuous);

    try {
        // If the copy fails, the next snapshot finds no previous poses and no entity glides in it.
        smooth.previous_poses = host.entity_poses;
    } catch (const std::exception&) {
        smooth.previous_poses.clear();
    }
    smooth.snapshot_ns = now;
    smooth.has_previous = true;
    smooth.active = true;
    // The first frame is presented at once at s = 0, which shows the previous camera.
    smooth.next_present_ns = smooth_present(now);
    smooth.camera_reported = false;
    return true;
}

SmoothView smooth_view_at(uint64_t t)
{
    SmoothView view;
    // s is the elapsed fraction of the glide: 0 at or before the snapshot, capped at 1, with the
    // divisor kept at 1 or more. 20 ms into a 40 ms glide gives s = 0.5.
    double s = t <= smooth.snapshot_ns ? 0.0 : double(t - smooth.snapshot_ns) / double(std::max<uint64_t>(smooth.duration_ns, 1));
    view.s = std::min(1.0, s);
    const int32_t* from = &smooth.from.position.vx;
    const int32_t* to = &smooth.to.position.vx;
    for (int i = 0; i < 3; ++i)
        view.position[i] = float(from[i] + (double(to[i]) - from[i]) * view.s);
    const int16_t* fa = &smooth.from.angles.vx;
    const int16_t* ta = &smooth.to.angles.vx;
    int16_t angles[3];
    for (int i = 0; i < 3; ++i)
        angles[i] = int16_t(fa[i] + int(std::trunc(angle_difference12(ta[i], fa[i]) * view.s)));
    view.angles = SVECTOR{angles[0], angles[1], angles[2], 0};
    camera_rotation(view.angles, view.rotation);
    return view;
}

// For each vertex: back from the snapshot camera's view space to world space, then the entity's
// motion undone by the fraction back, then into the interpolated camera's view space and onto the
// screen.
void smooth_reproject(const SmoothView& view)
{
    float to_rotation[9];
    camera_rotation(smooth.to.angles, to_rotation);
    const double to_position[3] = {double(smooth.to.position.vx), double(smooth.to.position.vy),
                                   double(smooth.to.position.vz)};
    const Projection& projection = smooth.to.projection;
    // back is 1 at the start of the glide, showing entities where they were, and 0 at its end,
    // where they are now.
    const double back = 1.0 - view.s;
    for (size_t f = 0; f < smooth.face_count; ++f) {
        DrawFace& face = smooth.output_faces[f];
        face = smooth.snapshot_faces[f];
        const EntityMotion* motion =
            face.entity_tag < kEntityMotionCapacity && smooth.motions[face.entity_tag].active ? &smooth.motions[face.entity_tag]
                                                                                              : nullptr;
        const int n = std::min<int>(face.count, 4);
        for (int k = 0; k < n; ++k) {
            FaceVertex& v = face.vertices[k];
            // A vertex with zero view depth is left as the snapshot drew it.
            if (v.view_z == 0.f)
                continue;
            // Back to world space with the inverse of the snapshot's camera.
            double world[3];
            // Column i of the row-major rotation, that is its transpose, serves as the inverse.
            for (int i = 0; i < 3; ++i)
                world[i] = to_rotation[i] * double(v.view_x) + to_rotation[3 + i] * double(v.view_y)
                    + to_rotation[6 + i] * double(v.view_z) + to_position[i];
            if (motion) {
                if (motion->rotates) {
                    // Toward the previous heading about the vertical axis through the entity;
                    // a heading h faces (-sin h, -cos h), so the turn is R_y(-angle).
                    const double angle = -back * motion->heading;
                    const double c = std::cos(angle), s = std::sin(angle);
                    const double x = world[0] - motion->x, z = world[2] - motion->z;
                    world[0] = motion->x + c * x - s * z;
                    world[2] = motion->z + s * x + c * z;
                }
                world[0] += back * motion->dx;
                world[1] += back * motion->dy;
                world[2] += back * motion->dz;
            }
            double camera[3];
            for (int i = 0; i < 3; ++i) {
                camera[i] = view.rotation[i * 3] * (world[0] - view.position[0])
                    + view.rotation[i * 3 + 1] * (world[1] - view.position[1])
                    + view.rotation[i * 3 + 2] * (world[2] - view.position[2]);
            }
            v.view_x = float(camera[0]);
            v.view_y = float(camera[1]);
            v.view_z = float(camera[2]);
            // w takes the new depth only where it was positive; other vertices keep their w.
            if (v.w > 0.f)
                v.w = v.view_z;
            // Depth is held at 16 or more for the division, and screen coordinates are clamped to
            // -1024..1023.
            const double z = std::max(16.0, camera[2]);
            double x = std::clamp(projection.distance * camera[0] / z + projection.centre_x, -1024.0, 1023.0);
            double y = std::clamp(projection.distance * camera[1] / z + projection.centre_y, -1024.0, 1023.0);
            // Without subpixel rendering, positions are floored to whole pixels.
            if (!render_subpixel)
                x = std::floor(x), y = std::floor(y);
            v.x = float(x);
            v.y = float(y);
        }
    }
}

uint64_t smooth_present(uint64_t t)
{
    SmoothView view = smooth_view_at(t);
    smooth_reproject(view);

    // Lights are in the snapshot camera's space: p -> R_i (R_to^T p + c_to - c_i).
    float to_rotation[9];
    camera_rotation(smooth.to.angles, to_rotation);
    float rotation[9], translation[3];
    const float shift[3] = {float(smooth.to.position.vx) - view.position[0],
                            float(smooth.to.position.vy) - view.position[1],
                            float(smooth.to.position.vz) - view.position[2]};
    // rotation[i][j] is row i of the view rotation dotted with row j of the snapshot's rotation,
    // giving R_i times the transpose of R_to; translation is R_i applied to c_to - c_i.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0.f;
            for (int k = 0; k < 3; ++k)
                sum += view.rotation[i * 3 + k] * to_rotation[j * 3 + k];
            rotation[i * 3 + j] = sum;
        }
        translation[i] = view.rotation[i * 3] * shift[0] + view.rotation[i * 3 + 1] * shift[1]
            + view.rotation[i * 3 + 2] * shift[2];
    }
    apply_lights(smooth.snapshot_lights, smooth.snapshot_light_count, rotation, translation);
    renderer_set_camera(&host.renderer, view.rotation, view.position);
    draw_and_swap(FaceList{smooth.output_faces.data(), smooth.face_count, smooth.style});
    // The next time is counted from t, not from the end of drawing; with a period of 0 it is t
    // itself.
    smooth.next_present_ns = t + present_period_ns();
    return smooth.next_present_ns;
}

bool host_smoothing_holds_frame()
{
    return smooth.active;
}

size_t host_smoothing_face_count()
{
    return smooth.active ? smooth.face_count : 0;
}

uint64_t host_smoothing_next_present_ns()
{
    return smooth.next_present_ns;
}

// The returned next time is discarded here; callers read it through
// host_smoothing_next_present_ns.
void host_smoothing_present(uint64_t clock_ns)
{
    smooth_present(clock_ns);
}

} // namespace gv
