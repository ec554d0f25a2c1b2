// The presentation passes against their formulas worked out on the CPU at every pixel: the
// flames' glow summed over overlapping halos (a pixel must get every flame that reaches it,
// wherever the picture's strips are cut), and ambient occlusion computed from the view depth the
// face pass wrote (background and 2D pixels exactly unoccluded).
#include <algorithm>
#include <array>
#include <cmath>

#include "renderer/light_scene.h"

namespace {

using namespace gl_fixture;
using namespace light_scene;

class PostReference : public LightTest {};

// Three flames at different depths with overlapping halos over the empty background, in a window
// that is not a whole multiple of the target (so strips and target pixels do not line up), with
// a strong glow so that even the halo's rim is several levels bright.
TEST_F(PostReference, GlowIsTheSumOfEveryReachingHaloAtEveryPixel)
{
    gv::render_true_color = true;
    const std::vector<gv::RenderLight> lights = {
        light({0, 0, 1000}, 3000, 1.f),
        light({-700, 300, 2500}, 3000, 0.8f),
        light({900, -250, 4000}, 3000, 1.2f),
    };
    set_lights(lights);
    const int window_width = 600, window_height = 450; // the target's 320 x 240 at 1.875
    const Picture off = present({}, window_width, window_height);
    const float strength = 6.f;
    gv::render_glow = strength;
    const Picture on = present({}, window_width, window_height);
    int compared = 0, lit = 0;
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            ASSERT_EQ(off.at(x, y), (Rgb{0, 0, 0}));
            // The pixel's place in the target, rows counted from the bottom.
            const double px = (x + 0.5) / window_width * 320.0;
            const double py = (window_height - 1 - y + 0.5) / window_height * 240.0;
            double sum = 0.0;
            for (const gv::RenderLight& l : lights) {
                const double cx = l.x * kDistance / l.z + 160.0, cy = 240.0 - (l.y * kDistance / l.z + 120.0);
                const double size = 350.0 * kDistance / l.z / 240.0;
                const double dx = (px - cx) / 240.0, dy = (py - cy) / 240.0;
                const double d2 = (dx * dx + dy * dy) / (size * size);
                if (d2 <= 9.0)
                    sum += l.r * 160.0 / 255.0 * (std::exp(-2.5 * d2) + 0.25 * std::exp(-0.45 * d2));
            }
            const double expected = std::min(1.0, sum * strength) * 255.0;
            ASSERT_NEAR(on.at(x, y).r, expected, 1.0) << x << "," << y;
            ++compared;
            lit += expected >= 2.0;
        }
    EXPECT_EQ(compared, window_width * window_height);
    EXPECT_GT(lit, window_width * window_height / 4);
}

// What the occlusion pass must give for one pixel of its texture, worked out from the view depth
// as the face pass stored it (the target's attachment 1).
struct AoReference {
    const Picture& depth; // rows from the top
    int width, height, scale, extra;

    struct Texel {
        bool world;
        double z;
    };
    // The depth texel at a target position counted from the bottom, clamped to the target.
    Texel at(double x, double y) const
    {
        const int ix = std::clamp(int(std::floor(x)), 0, width - 1), iy = std::clamp(int(std::floor(y)), 0, height - 1);
        const std::array<uint8_t, 4> p = depth.raw(ix, height - 1 - iy);
        const double z = (p[0] / 255.0 + p[1] / 255.0 / 255.0 + p[2] / 255.0 / 65025.0) * 65536.0;
        return Texel{p[3] / 255.0 > 0.75, z};
    }
    std::array<double, 3> camera(double x, double y, double z) const
    {
        const double lx = x / scale - extra, ly = 240.0 - y / scale;
        return {(lx - 160.0) * z / kDistance, (ly - 120.0) * z / kDistance, z};
    }
    // 1 unoccluded; `frag` is the pass's pixel centre.
    double value(double frag_x, double frag_y, int ao_width, int ao_height) const
    {
        using V = std::array<double, 3>;
        auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        auto cross = [](V a, V b) {
            return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        auto dot = [](V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        auto normal = [&](V a) {
            const double l = std::sqrt(dot(a, a));
            return V{a[0] / l, a[1] / l, a[2] / l};
        };
        const double x = frag_x / ao_width * width, y = frag_y / ao_height * height;
        const Texel here = at(x, y);
        if (!here.world || here.z <= 1.0)
            return 1.0;
        const V p = camera(x, y, here.z);
        const double step_x = double(width) / ao_width, step_y = double(height) / ao_height;
        const Texel right = at(x + step_x, y), up = at(x, y + step_y);
        if (!right.world || !up.world)
            return 1.0;
        V n = cross(sub(camera(x + step_x, y, right.z), p), sub(camera(x, y + step_y, up.z), p));
        if (std::sqrt(dot(n, n)) <= 1e-6)
            return 1.0;
        n = normal(n);
        if (dot(n, p) > 0.0)
            n = V{-n[0], -n[1], -n[2]};
        const V t = std::abs(n[1]) >= 0.9 ? normal(cross(n, V{1, 0, 0})) : normal(cross(n, V{0, 1, 0}));
        const V b = cross(n, t);
        // The noise as the pass works it out, in single precision.
        const float inner = 0.06711056f * float(frag_x) + 0.00583715f * float(frag_y);
        const float noise_f = 52.9829189f * (inner - std::floor(inner));
        const double noise = double(noise_f - std::floor(noise_f));
        double sum = 0.0;
        for (int i = 0; i < 12; ++i) {
            const double f = (i + 0.5) / 12.0, angle = 2.39996 * i + 2.0 * M_PI * noise, r = std::sqrt(f);
            const double w = std::sqrt(1.0 - f), k = 0.2 + 0.8 * (7.0 * f + noise - std::floor(7.0 * f + noise));
            V s;
            for (int c = 0; c < 3; ++c)
                s[c] = p[c] + (t[c] * std::cos(angle) * r + b[c] * std::sin(angle) * r + n[c] * w) * 700.0 * k;
            if (s[2] < 16.0)
                continue;
            const double ax = (s[0] * kDistance / s[2] + 160.0 + extra) * scale;
            const double ay = (240.0 - (s[1] * kDistance / s[2] + 120.0)) * scale;
            if (ax < 0.0 || ay < 0.0 || ax >= width || ay >= height)
                continue;
            const Texel there = at(ax, ay);
            if (!there.world)
                continue;
            const double e = std::clamp(700.0 / std::max(std::abs(here.z - there.z), 1.0), 0.0, 1.0);
            sum += (there.z < s[2] - 56.0 ? 1.0 : 0.0) * e * e * (3.0 - 2.0 * e);
        }
        return 1.0 - sum / 12.0;
    }
};

// A floor meeting a back wall and a slanted side wall (creases in two directions), a 2D panel and
// empty background, in a wide target (extra columns) at scale 2: every texel of the occlusion
// texture against the reference. A sample whose projection lands on a texel edge can fall either
// way in single precision, so a pixel may differ by one sample (1/12) from the reference; nearly
// all must agree to a level, and background and 2D pixels exactly.
TEST_F(PostReference, AmbientOcclusionFollowsItsFormulaAtEveryTexel)
{
    gv::render_true_color = true;
    gv::render_dynamic_lights = false;
    ASSERT_TRUE(gv::renderer_configure(&renderer, 428, 2));
    const std::vector<gv::DrawFace> faces = {
        world_quad({-4000, 1000, 1500}, {4000, 1000, 1500}, {-4000, 1000, 8000}, {4000, 1000, 8000}, 0.6f, 0.6f, 0.6f, 200),
        wall(-3000, -1500, 6000, 1000, 8000, 0.6f, 300),
        world_quad({-3000, -1500, 8000}, {-3000, 1000, 8000}, {-1500, -1500, 3000}, {-1500, 1000, 3000}, 0.5f, 0.5f,
                   0.5f, 250),
        quad(290, 20, 360, 60, 0.8f, 0.8f, 0.8f, 10),
    };
    gv::render_ambient_occlusion = true;
    present(faces, 600, 336);
    const Picture depth = read_attachment(renderer, GL_COLOR_ATTACHMENT1);
    const int ao_width = 428, ao_height = 240;
    const Picture ao = read_ao(renderer, ao_width, ao_height);

    const AoReference reference{depth, 856, 480, 2, 54};
    int agree = 0, occluded = 0, not_world = 0, not_world_exact = 0;
    for (int y = 0; y < ao_height; ++y)
        for (int x = 0; x < ao_width; ++x) {
            const double expected = reference.value(x + 0.5, y + 0.5, ao_width, ao_height) * 255.0;
            const int got = ao.at(x, ao_height - 1 - y).r;
            ASSERT_NEAR(got, expected, 255.0 / 12.0 + 1.0) << x << "," << y;
            agree += std::abs(got - expected) <= 1.0;
            occluded += expected < 250.0;
            const double centre_x = (x + 0.5) / ao_width * 856, centre_y = (y + 0.5) / ao_height * 480;
            if (!reference.at(centre_x, centre_y).world) {
                ++not_world;
                not_world_exact += got == 255;
            }
        }
    EXPECT_GT(agree, ao_width * ao_height * 99 / 100);
    EXPECT_GT(occluded, 2000);
    EXPECT_GT(not_world, 2000);
    EXPECT_EQ(not_world_exact, not_world);
}

} // namespace
