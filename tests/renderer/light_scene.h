// Small hand-made world scenes for the lighting and post-processing tests: faces given by their
// camera-space corners (projected with distance 200 around the centre 160, 120), lights, the
// switches of the raised look saved and restored, and read-back of the presented window.
#pragma once

#include <cmath>

#include "renderer/gl_fixture.h"

namespace light_scene {

inline constexpr float kDistance = 200.f;

struct Point {
    float x, y, z;
};

// A world face through four camera-space corners in the console's vertex order (0-1 along one
// edge, 2-3 along the opposite one), one colour, perspective depth.
inline gv::DrawFace world_quad(Point a, Point b, Point c, Point d, float r, float g, float bl, int depth = 100)
{
    gv::DrawFace f{};
    f.count = 4;
    const Point corners[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& v = f.vertices[i];
        const Point& p = corners[i];
        v.x = p.x * kDistance / p.z + 160.f;
        v.y = p.y * kDistance / p.z + 120.f;
        v.w = p.z;
        v.view_x = p.x, v.view_y = p.y, v.view_z = p.z;
        v.r = r, v.g = g, v.b = bl, v.a = 1.f;
    }
    f.depth = depth;
    return f;
}

// A wall facing the camera at depth z, from (x0, y0) to (x1, y1) in camera units.
inline gv::DrawFace wall(float x0, float y0, float x1, float y1, float z, float grey, int depth = 100)
{
    return world_quad({x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z}, grey, grey, grey, depth);
}

// The camera-space point a logical pixel's centre shows on a wall at depth z.
inline Point on_wall(int px, int py, float z)
{
    return {(float(px) + 0.5f - 160.f) * z / kDistance, (float(py) + 0.5f - 120.f) * z / kDistance, z};
}

inline gv::RenderLight light(Point p, float radius, float level, float exclusion = 260.f)
{
    gv::RenderLight l;
    l.x = p.x, l.y = p.y, l.z = p.z;
    l.radius = radius;
    l.r = l.g = l.b = level;
    l.near_exclusion = exclusion;
    return l;
}

// The light one point light adds at a wall point facing the camera (normal toward -z), as a
// multiplier of the albedo, before shadows.
inline double wall_light(const gv::RenderLight& l, Point p)
{
    const double dx = l.x - p.x, dy = l.y - p.y, dz = l.z - p.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d >= l.radius)
        return 0.0;
    const double falloff = (1.0 - d / l.radius) * (1.0 - d / l.radius);
    const double c = -dz / d;
    const double facing = c > 0.0 ? 0.75 * c + 0.25 : 0.0;
    auto smooth = [](double e0, double e1, double x) {
        double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    return double(l.r) * falloff * facing * (1.0 - smooth(24000.0, 38000.0, p.z));
}

// The lighting switches, all off, restored after each test.
class LightTest : public gl_fixture::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        saved_lights = {gv::render_dynamic_lights, gv::render_light_occlusion, gv::render_shadows,
                        gv::render_supersample,    gv::render_fxaa,            gv::render_ambient_occlusion,
                        gv::render_ao_strength,    gv::render_glow};
        gv::render_dynamic_lights = true;
        gv::render_light_occlusion = false;
        gv::render_shadows = 0.f;
        gv::render_supersample = 1;
        gv::render_fxaa = false;
        gv::render_ambient_occlusion = false;
        gv::render_ao_strength = 1.f;
        gv::render_glow = 0.f;
    }
    void TearDown() override
    {
        gv::render_dynamic_lights = saved_lights.dynamic;
        gv::render_light_occlusion = saved_lights.occlusion;
        gv::render_shadows = saved_lights.shadows;
        gv::render_supersample = saved_lights.supersample;
        gv::render_fxaa = saved_lights.fxaa;
        gv::render_ambient_occlusion = saved_lights.ao;
        gv::render_ao_strength = saved_lights.ao_strength;
        gv::render_glow = saved_lights.glow;
        gv::renderer_break_shadow_atlas = false;
        RendererTest::TearDown();
    }

    void set_lights(const std::vector<gv::RenderLight>& lights)
    {
        gv::renderer_set_lights(&renderer, lights.data(), int(lights.size()));
    }

    // Draws and presents into the window's lower-left width x height pixels; those pixels.
    gl_fixture::Picture present(const std::vector<gv::DrawFace>& faces, int width, int height)
    {
        EXPECT_TRUE(gv::renderer_draw_faces(&renderer, gv::FaceList{faces.data(), faces.size(), {}}, width, height));
        return gl_fixture::read_window(width, height);
    }

    struct {
        bool dynamic, occlusion;
        float shadows;
        int supersample;
        bool fxaa, ao;
        float ao_strength, glow;
    } saved_lights{};
};

} // namespace light_scene
