// Frame presentation: the reports made while a frame is built, presenting it (at once or as a
// snapshot for interpolated frames), the frame's lights, drawing a list into the window with
// the performance lines of GV_PERF, and queuing faces.
#include "host/present.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "ext/overlay.h"
#include "host/frame_smoothing.h"
#include "host/host.h"

namespace gv {

float render_light_strength = 1.f;

// Appends to the queue that host_present_frame later presents, then stamps the stored copy with
// the current render_entity_tag. The tag goes on the element inside the vector because the
// argument is const. Both kinds of allocation failure are passed to host_fail.
void host_enqueue_face(const DrawFace& face)
{
    try {
        host.faces.push_back(face);
    } catch (const std::bad_alloc&) {
        host_fail("Cannot allocate render commands.");
    } catch (const std::length_error&) {
        host_fail("Cannot allocate render commands.");
    }
    host.faces.back().entity_tag = render_entity_tag;
}

// Converts the fixed-point rotation matrix built from the angles into nine row-major floats. 4096
// is the fixed-point unit, so an entry of 4096 becomes 1.0 and 2048 becomes 0.5.
void camera_rotation(const SVECTOR& angles, float out[9])
{
    MATRIX m{};
    matrix_set_rotation_xyz(angles, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = float(m.m[i][j]) / 4096.f;
}

// Records the projection, which draw_and_swap later uses for near-plane clipping. Stores the
// camera in smooth.current and marks it reported; host_present_faces needs that mark before it may
// take a snapshot. It then hands the rotation, position and projection distance to the renderer.
void host_frame_camera(const VECTOR& position, const SVECTOR& angles, const Projection& projection)
{
    host.projection = projection;
    smooth.current = SmoothCamera{position, angles, projection};
    smooth.camera_reported = true;
    float rotation[9];
    camera_rotation(angles, rotation);
    const float where[3] = {float(position.vx), float(position.vy), float(position.vz)};
    renderer_set_camera(&host.renderer, rotation, where);
    renderer_set_projection_distance(&host.renderer, float(projection.distance));
}

void host_light_occluders(const uint8_t* cells, int columns, int rows, float tile)
{
    renderer_set_occluders(&host.renderer, cells, columns, rows, tile);
}

void host_add_light(float x, float y, float z, float radius, float r, float g, float b, float flicker, uint32_t seed)
{
    // The check keeps the index within the 32-entry light array. Lights past the last slot are
    // dropped without notice.
    if (host.light_count < 0 || host.light_count >= 32)
        return;
    host.lights[host.light_count++] = HostState::FrameLight{x, y, z, radius, r, g, b, flicker, seed};
}

// The position is stored as floats. If the push fails, the pose is simply skipped.
void host_report_entity(uint16_t tag, int x, int y, int z, int heading, int rotates)
{
    try {
        host.entity_poses.push_back(
            HostState::EntityPose{tag, float(x), float(y), float(z), int32_t(heading), uint8_t(rotates)});
    } catch (const std::exception&) {
        // Without the pose the entity is drawn where it is, just not interpolated.
    }
}

void host_present_frame(const FrameStyle& style)
{
    host_present_faces(FaceList{host.faces.data(), host.faces.size(), style});
}

void host_present_faces(const FaceList& list)
{
    // The preview flag built during this frame becomes the flag that is shown.
    menu_preview_shown = menu_preview_building;
    ext::game_frame(uint8_t(host.input_context));
    // Interpolation needs four things: the setting on, a game or scripted input context, a camera
    // reported this frame, and the host's own queue by both pointer and size. A successful
    // snapshot defers drawing to the waits.
    const bool smoothing = render_smoothing
        && (host.input_context == input_context_game || host.input_context == input_context_scripted)
        && smooth.camera_reported && list.faces == host.faces.data() && list.count == host.faces.size();
    if (smoothing && smooth_take_snapshot(list, host_clock_ns()))
        return;
    // Clearing the reported flag means the next frame must report its camera again before it can
    // be smoothed. Here the lights are applied untransformed, in the space they were given in.
    smooth.active = false;
    smooth.camera_reported = false;
    apply_lights(host.lights, host.light_count, nullptr, nullptr);
    draw_and_swap(list);
}

void apply_lights(const HostState::FrameLight* lights, int count, const float* rotation, const float* translation)
{
    // Automated runs can hold the flicker still: GV_TEST_LIGHT_TIME gives the seconds it uses.
    static const char* const fixed = std::getenv("GV_TEST_LIGHT_TIME");
    // Both statics are read once, on the first call, so changing the variable later has no effect.
    // A value that is not a number reads as 0 seconds.
    static const double fixed_seconds = fixed ? std::atof(fixed) : 0.0;
    apply_lights_at(lights, count, rotation, translation, fixed ? fixed_seconds : double(SDL_GetTicksNS()) / 1e9);
}

void apply_lights_at(const HostState::FrameLight* lights, int count, const float* rotation, const float* translation,
                     double seconds)
{
    RenderLight out[kRenderLightCapacity];
    // A count above kRenderLightCapacity drops the extra lights; a negative count gives none.
    count = std::clamp(count, 0, kRenderLightCapacity);
    for (int i = 0; i < count; ++i) {
        const HostState::FrameLight& light = lights[i];
        float p[3] = {light.x, light.y, light.z};
        // The transform p = R·light + t runs only when both arrays are given; otherwise the
        // position is used as it stands.
        if (rotation && translation) {
            for (int r = 0; r < 3; ++r)
                p[r] = rotation[r * 3] * light.x + rotation[r * 3 + 1] * light.y + rotation[r * 3 + 2] * light.z
                    + translation[r];
        }
        // Flicker from the platform clock, so lights keep moving while the game is paused.
        const double phase = double(light.seed % 997) * 0.37;
        const double a = std::sin(9.1 * seconds + phase);
        const double b = std::sin(1.7 * phase + 23.7 * seconds);
        const double c = std::sin(0.3 * phase + 3.3 * seconds);
        // The sine weights add to 1, so the factor is 1 ± 0.18·flicker. A flicker of 1 gives 0.82
        // to 1.18 before render_light_strength scales it.
        const double m = (double(light.flicker) * 0.18 * (0.5 * a + 0.3 * b + 0.2 * c) + 1.0) * render_light_strength;
        out[i] = RenderLight{p[0], p[1], p[2], light.radius, float(light.r * m), float(light.g * m), float(light.b * m),
                             1200.f};
    }
    // Sorted by squared distance from the origin of the lights' space, nearest first.
    std::sort(out, out + count, [](const RenderLight& l, const RenderLight& r) {
        return l.x * l.x + l.y * l.y + l.z * l.z < r.x * r.x + r.y * r.y + r.z * r.z;
    });
    renderer_set_lights(&host.renderer, out, count);
}

namespace {

struct PerfCounters {
    bool enabled = false;
    uint64_t since_ns = 0;
    uint64_t draw_ns = 0;
    uint64_t frames = 0;
};

// Drains every pending GL error, then calls glFinish so the measured draw time includes the GPU
// finishing. It prints at most once per 2 seconds, then resets the counters. For example, 120
// frames in 2.0 s print 60.0 fps.
void report_perf(PerfCounters& perf, uint64_t draw_start, size_t faces)
{
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        std::printf("[perf] GL error 0x%04x after draw\n", unsigned(error));
    glFinish();
    const uint64_t now = SDL_GetTicksNS();
    perf.draw_ns += now - draw_start;
    ++perf.frames;
    const uint64_t elapsed = now - perf.since_ns;
    if (elapsed < 2000000000ull)
        return;
    const Renderer& r = host.renderer;
    std::printf("[perf] %.1f fps, draw %.2f ms/frame, %zu faces, %d lights, target %dx%d\n",
                double(perf.frames) * 1e9 / double(elapsed), double(perf.draw_ns) / 1e6 / double(perf.frames), faces,
                r.light_count, r.columns * r.pixel_scale, 240 * r.pixel_scale);
    for (int i = 0; i < r.light_count; ++i) {
        const RenderLight& l = r.lights[i];
        std::printf("[perf]   light %d at %.0f,%.0f,%.0f radius %.0f colour %.2f,%.2f,%.2f\n", i, double(l.x),
                    double(l.y), double(l.z), double(l.radius), double(l.r), double(l.g), double(l.b));
    }
    std::fflush(stdout);
    perf.since_ns = now;
    perf.draw_ns = 0;
    perf.frames = 0;
}

} // namespace

// In free run nothing is drawn and it still reports success. Without a window the size stays 0×0,
// so the renderer gets that size and the overlay, capture and swap are skipped. It always returns
// true, because renderer failure goes to host_fail.
bool draw_and_swap(const FaceList& list)
{
    if (host_free_run)
        return true;
    int width = 0, height = 0;
    if (host.window)
        SDL_GetWindowSizeInPixels(host.window, &width, &height);
    // The counters are initialised on the first call only, so GV_PERF is read once.
    static PerfCounters perf = [] {
        PerfCounters p;
        p.enabled = std::getenv("GV_PERF") != nullptr;
        p.since_ns = SDL_GetTicksNS();
        return p;
    }();
    const uint64_t start = perf.enabled ? SDL_GetTicksNS() : 0;

    FaceList drawn = list;
    // The scratch list replaces the input only when at least one face needed clipping.
    if (clip_near_plane(list, host.projection, render_subpixel, host.scratch))
        drawn = FaceList{host.scratch.data(), host.scratch.size(), list.style};
    if (!renderer_draw_faces(&host.renderer, drawn, width, height))
        host_fail("Cannot submit game render commands.");
    if (perf.enabled)
        report_perf(perf, start, drawn.count);
    if (width > 0 && height > 0) {
        ext::draw(width, height);
        capture_frame_if_requested(width, height);
        SDL_GL_SwapWindow(host.window);
    }
    return true;
}

} // namespace gv
