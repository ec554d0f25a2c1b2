// Presenting frames with a started host (window, GL context, renderer; offscreen driver):
// snapshots and the continuity rules of interpolated frames, entity motion, the due time of the
// next frame, and a quad crossing the near plane reaching the picture as clipped triangles.
// Each case runs in a forked child, since the host is process-wide.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <functional>

#include "host/frame_smoothing.h"
#include "host/host.h"
#include "support/processes.h"
#include "support/settings_fixture.h"

namespace {

using test_support::Checks;

std::string with_host(const std::function<void(Checks&)>& body)
{
    // Settings are written before forking, and the child points XDG_DATA_HOME at this folder, so
    // the host reads them when it starts.
    std::filesystem::path user = test_support::scratch_folder("present-user");
    test_support::write_user_settings(user, test_support::console_look_settings);
    return test_support::run_in_child([&] {
        Checks checks;
        setenv("GV_TEST_NO_PAUSE", "1", 1);
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        // If the host fails to start, the SDL error becomes a failure and both the body and
        // host_shutdown are skipped.
        if (!checks.expect(gv::host_start(), std::string("host starts: ") + SDL_GetError()))
            return checks.failures;
        gv::host.input_context = gv::input_context_game;
        body(checks);
        gv::host_shutdown();
        return checks.failures;
    });
}

constexpr uint64_t ms = 1000000;
constexpr uint64_t t0 = 1000 * ms;

// Builds a frame with the camera at (x, 0, 0) and angles (ax, ay, 0) and snapshots it at t.
void snapshot(int x, int ax, int ay, uint64_t t, const std::vector<gv::DrawFace>& faces = {},
              const std::vector<gv::HostState::EntityPose>& poses = {})
{
    // Starting a frame first clears the previous snapshot's faces, poses and tag, so each snapshot
    // holds only what is passed here.
    gv::host_begin_frame();
    gv::host_frame_camera(VECTOR{x, 0, 0, 0}, SVECTOR{int16_t(ax), int16_t(ay), 0, 0}, gv::Projection{});
    for (const gv::DrawFace& f : faces) {
        // host_enqueue_face stamps the current tag over the face's own, so the tag is set before
        // each face and reset afterwards.
        gv::render_entity_tag = f.entity_tag;
        gv::host_enqueue_face(f);
    }
    gv::render_entity_tag = 0;
    gv::host.entity_poses = poses;
    gv::smooth_take_snapshot(gv::FaceList{gv::host.faces.data(), gv::host.faces.size(), {}}, t);
}

TEST(Smoothing, ContinuityRules)
{
    std::string failures = with_host([](Checks& checks) {
        gv::render_smoothing = true;
        snapshot(0, 0, 0, t0);
        checks.expect(gv::smooth.active, "snapshot held");
        checks.expect_eq(gv::smooth.duration_ns, 50 * ms, "first snapshot: 50 ms from the new camera");
        checks.expect_eq(gv::smooth.from.position.vx, 0, "first from");

        // 50 ms later, 1000 units on: glide from the old camera over the gap.
        snapshot(1000, 0, 0, t0 + 50 * ms);
        checks.expect_eq(gv::smooth.from.position.vx, 0, "from the previous camera");
        checks.expect_eq(gv::smooth.to.position.vx, 1000, "to the new camera");
        checks.expect_eq(gv::smooth.duration_ns, 50 * ms, "over the gap");
        // The interval starts at the snapshot time t0 + 50 ms, so t0 + 75 ms is 25 of 50 ms: s =
        // 0.5 and x = 0 + 0.5 × 1000 = 500.
        gv::SmoothView half = gv::smooth_view_at(t0 + 75 * ms);
        checks.expect_eq(half.s, 0.5, "half-way 25 ms in");
        checks.expect_eq(half.position[0], 500.f, "camera half-way");
        checks.expect_eq(gv::smooth_view_at(t0 + 500 * ms).position[0], 1000.f, "held at the new camera");

        // 10 ms later: still at least 16 ms.
        snapshot(1100, 0, 0, t0 + 60 * ms);
        // A 10 ms gap is raised to the 16 ms minimum, and the glide starts from the previous
        // target at 1000.
        checks.expect_eq(gv::smooth.duration_ns, 16 * ms, "shortest interval");
        checks.expect_eq(gv::smooth.from.position.vx, 1000, "continues");

        // Each case is one past a limit and must restart from the new camera over 50 ms; times
        // accumulate in t, and x stays 5101 after the first so only the named limit is crossed.
        struct Break {
            const char* what;
            int x, ax, ay;
            uint64_t after;
        } breaks[] = {
            {"a jump of more than 4000 units", 1100 + 4001, 0, 0, 50 * ms},
            {"a gap of more than 100 ms", 5101, 0, 0, 101 * ms},
            {"more than a quarter turn of yaw", 5101, 0, 1025, 50 * ms},
            {"more than a quarter turn of pitch, the short way round", 5101, 4096 - 1025, 1025, 50 * ms},
        };
        uint64_t t = t0 + 60 * ms;
        // Angles use 4096 units per turn: pitch 3071 from 0 is 1025 units the short way, one over
        // the quarter turn of 1024.
        for (const Break& b : breaks) {
            t += b.after;
            snapshot(b.x, b.ax, b.ay, t);
            checks.expect_eq(gv::smooth.duration_ns, 50 * ms, std::string(b.what) + ": fresh interval");
            checks.expect_eq(gv::smooth.from.position.vx, b.x, std::string(b.what) + ": from the new camera");
            checks.expect_eq(int(gv::smooth.from.angles.vx), b.ax, std::string(b.what) + ": pitch");
        }

        // Exactly 4000 units and a quarter turn on both axes still continue.
        snapshot(5101 - 4000, 4096 - 1025 - 1024, 1025 + 1024, t += 50 * ms);
        checks.expect_eq(gv::smooth.from.position.vx, 5101, "limits continue");
        // The yaw turns the short way: from 4000 to 100 is 196 units forward.
        snapshot(1101, 2047, 4000, t += 50 * ms);
        // Yaw 4000 to 100 is 196 units forward, so half-way comes out as 4098, not wrapped back to
        // 2.
        snapshot(1101, 2047, 100, t += 50 * ms);
        checks.expect_eq(int(gv::smooth.from.angles.vy), 4000, "turn continues");
        checks.expect_eq(int(gv::smooth_view_at(t + 25 * ms).angles.vy), 4000 + 98, "yaw half-way the short way");

        // Leaving the game context draws directly and ends the held snapshot.
        gv::host.input_context = gv::input_context_menu;
        gv::host_begin_frame();
        gv::host_frame_camera(VECTOR{0, 0, 0, 0}, SVECTOR{}, gv::Projection{});
        // Presenting in the menu context drops the held snapshot and consumes the camera report
        // set by host_frame_camera.
        gv::host_present_frame(gv::FrameStyle{});
        checks.expect(!gv::smooth.active, "menus are not smoothed");
        checks.expect(!gv::smooth.camera_reported, "camera report consumed");
    });
    EXPECT_EQ(failures, "");
}

// A triangle along x at view depth z with screen x from 200 × view_x / z + 160 and w = z, so
// re-projected results can be worked out with the same formula.
gv::DrawFace world_triangle(float x, float z, uint16_t tag)
{
    gv::DrawFace f{};
    f.count = 3;
    f.entity_tag = tag;
    for (int i = 0; i < 3; ++i) {
        gv::FaceVertex& v = f.vertices[i];
        v.view_x = x + float(i), v.view_y = 0.f, v.view_z = z;
        v.x = 200.f * v.view_x / z + 160.f, v.y = 120.f;
        v.w = z;
        v.a = 1.f;
    }
    return f;
}

TEST(Smoothing, EntitiesGlideFromTheirPreviousPose)
{
    std::string failures = with_host([](Checks& checks) {
        gv::render_smoothing = true;
        gv::render_subpixel = true;
        using Pose = gv::HostState::EntityPose;
        // Pose fields: tag, x, y, z, heading, rotates; entity 300 starts at x 1000, 301 at z 1000
        // and 302 at the origin.
        snapshot(0, 0, 0, t0, {}, {Pose{300, 1000, 0, 500, 0, 1}, Pose{301, 0, 0, 1000, 0, 1}, Pose{302, 0, 0, 0, 0, 1}});
        gv::DrawFace hud{};
        hud.count = 3;
        hud.vertices[0].x = 17.f;
        // Next poses: 300 moves 200 along x, 301 turns a quarter turn in place and 302 jumps 5000;
        // the hud face has no view position, only screen x 17.
        snapshot(0, 0, 0, t0 + 50 * ms,
                 {world_triangle(1200, 500, 300), world_triangle(-100, 1000, 301), world_triangle(50, 700, 0),
                  world_triangle(10, 300, 302), hud},
                 {Pose{300, 1200, 0, 500, 0, 1}, Pose{301, 0, 0, 1000, 1024, 1}, Pose{302, 5000, 0, 0, 0, 1}});
        checks.expect(gv::smooth.motions[300].active == 1, "moving entity recorded");
        checks.expect(gv::smooth.motions[302].active == 0, "a move beyond 3000 units is not interpolated");

        // At the start of the interval s is 0, so entity 300's face is moved back by its 200-unit
        // step to view x 1000 and re-projected to 200 × 1000 / 500 + 160 = 560.
        gv::smooth_reproject(gv::smooth_view_at(t0 + 50 * ms));
        // A reference to the output faces, so the second re-projection below is read through it as
        // well.
        const auto& out = gv::smooth.output_faces;
        checks.expect_eq(out[0].vertices[0].view_x, 1000.f, "translated entity at its previous position");
        checks.expect_eq(out[0].vertices[0].x, 200.f * 1000.f / 500.f + 160.f, "and re-projected");
        // The front of an entity turned a quarter turn (heading 0 faces -z, 1024 faces -x) is
        // shown where its front was: 100 units toward -z of its centre.
        checks.expect(std::fabs(out[1].vertices[0].view_x) < 0.01f, "turned back: x");
        checks.expect(std::fabs(out[1].vertices[0].view_z - 900.f) < 0.01f, "turned back: z");
        checks.expect_eq(out[2].vertices[0].view_x, 50.f, "untagged faces stay");
        checks.expect_eq(out[3].vertices[0].view_x, 10.f, "a teleported entity is not interpolated");
        checks.expect_eq(out[4].vertices[0].x, 17.f, "faces without view positions are left as they are");

        // At t0 + 100 ms s is 1, so faces come out at the current pose unchanged.
        gv::smooth_reproject(gv::smooth_view_at(t0 + 100 * ms));
        checks.expect_eq(out[0].vertices[0].view_x, 1200.f, "at the end of the interval: current pose");
    });
    EXPECT_EQ(failures, "");
}

TEST(Smoothing, NextFrameIsDueAfterThePresentationPeriod)
{
    std::string failures = with_host([](Checks& checks) {
        gv::render_smoothing = true;
        snapshot(0, 0, 0, t0);
        // A limit of 100 frames per second is a 10 ms period: due at 3 + 10 = 13 ms.
        gv::render_frame_limit = 100;
        checks.expect_eq(gv::smooth_present(t0 + 3 * ms), t0 + 13 * ms, "100 frames per second");
        gv::render_frame_limit = -1;
        checks.expect_eq(gv::smooth_present(t0 + 4 * ms), t0 + 4 * ms, "no limit");
        // A zero limit uses the display's refresh period, 1e9 / refresh_hz nanoseconds, truncated
        // by the conversion.
        gv::render_frame_limit = 0;
        uint64_t due = gv::smooth_present(t0 + 5 * ms);
        checks.expect(gv::smooth.refresh_hz > 0.0, "refresh rate read");
        checks.expect_eq(due, t0 + 5 * ms + uint64_t(1e9 / gv::smooth.refresh_hz), "display refresh rate");
        checks.expect_eq(gv::host_smoothing_next_present_ns(), due, "kept for the waits");
    });
    EXPECT_EQ(failures, "");
}

// A floor strip from view depth 10 to 200 below the eye: unclipped, its near vertices project
// far off screen and the renderer drops both triangles; clipped at depth 32, the part in front
// is drawn.
TEST(Presenting, QuadCrossingTheNearPlaneIsDrawnClipped)
{
    std::string failures = with_host([](Checks& checks) {
        gv::DrawFace strip{};
        strip.count = 4;
        const float xs[4] = {-100, 100, -100, 100}, zs[4] = {10, 10, 200, 200};
        for (int i = 0; i < 4; ++i) {
            gv::FaceVertex& v = strip.vertices[i];
            v.view_x = xs[i], v.view_y = 50.f, v.view_z = zs[i];
            // Screen positions use depth of at least 16 and clamp to -1024..1023: at depth 10, x
            // is 200 × ±100 / 16 + 160 = -1090 or 1410 and y 745, all clamped; at depth 200, x is
            // 60 or 260 and y 170.
            const float z = std::max(16.f, zs[i]);
            v.x = std::clamp(200.f * xs[i] / z + 160.f, -1024.f, 1023.f);
            v.y = std::clamp(200.f * 50.f / z + 120.f, -1024.f, 1023.f);
            v.r = 1.f, v.a = 1.f;
        }
        strip.depth = 100;
        auto centre_red = [] {
            glFinish();
            uint8_t pixel[4] = {};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, gv::host.renderer.target_framebuffer);
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            // 240 - 1 - 200 turns screen row 200 from the top into GL's bottom-up row 39; the
            // strip crosses that row where 10000 / z + 120 = 200, at depth 125.
            glReadPixels(160, 240 - 1 - 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            return int(pixel[0]);
        };
        // renderer_draw_faces takes the face as given, so the centre stays at red 0;
        // host_present_faces clips it first and the part in front reaches the picture.
        checks.expect(gv::renderer_draw_faces(&gv::host.renderer, gv::FaceList{&strip, 1, {}}, 960, 720), "drawn");
        checks.expect_eq(centre_red(), 0, "unclipped: dropped");
        gv::host_present_faces(gv::FaceList{&strip, 1, {}});
        checks.expect_eq(centre_red(), 255, "clipped: drawn");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
