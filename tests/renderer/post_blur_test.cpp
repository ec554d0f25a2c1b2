// The ambient occlusion's blur in the composite against its formula on the CPU at every window
// pixel: the mean of 3 x 3 linear samples of the occlusion texture, 1.5 texels apart around the
// pixel, scaling the colour by mix(1, blur, strength).
#include <algorithm>
#include <cmath>
#include <string>

#include "renderer/light_scene.h"

namespace {

using namespace gl_fixture;
using namespace light_scene;

class PostBlur : public LightTest {};

// The linear sample of an R channel picture (rows from the bottom, as read) at normalised
// coordinates, edges clamped.
double linear_sample(const Picture& p, double s, double t)
{
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, p.width - 1), y = std::clamp(y, 0, p.height - 1);
        return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4] / 255.0;
    };
    const double x = s * p.width - 0.5, y = t * p.height - 0.5;
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    return (texel(ix, iy) * (1 - fx) + texel(ix + 1, iy) * fx) * (1 - fy)
           + (texel(ix, iy + 1) * (1 - fx) + texel(ix + 1, iy + 1) * fx) * fy;
}

// Creases in both directions (a floor, a back wall, a slanted side wall) over most of a wide
// target at scale 2, shown in a window that is not a whole multiple of it, so the window pixels
// fall anywhere between the occlusion's texels; strength 2 doubles any error of the blur. The
// colour is rounded twice (in the picture without occlusion and in the result), and each of the
// nine samples of the 8-bit texture may be rounded to a level by the sampler, so their mean may
// stray by half a level, doubled by the strength: two levels in all.
TEST_F(PostBlur, AmbientOcclusionBlurIsTheMeanOfNineLinearSamples)
{
    const double tolerance = 2.05;
    const std::vector<gv::DrawFace> faces = {
        world_quad({-4000, 1000, 1500}, {4000, 1000, 1500}, {-4000, 1000, 8000}, {4000, 1000, 8000}, 0.9f, 0.9f, 0.9f, 200),
        wall(-3000, -1500, 6000, 1000, 8000, 0.9f, 300),
        world_quad({-3000, -1500, 8000}, {-3000, 1000, 8000}, {-1500, -1500, 3000}, {-1500, 1000, 3000}, 0.8f, 0.8f,
                   0.8f, 250),
    };
    const int window_width = 600, window_height = 336;
    const int ao_width = 428, ao_height = 240;
    ASSERT_TRUE(gv::renderer_configure(&renderer, 428, 2));
    gv::render_true_color = true;
    gv::render_dynamic_lights = false;
    gv::render_ambient_occlusion = true;
    gv::render_ao_strength = 0.f;
    const Picture plain = present(faces, window_width, window_height);
    const double strength = 2.0;
    gv::render_ao_strength = float(strength);
    const Picture on = present(faces, window_width, window_height);

    const Picture ao = read_ao(renderer, ao_width, ao_height);

    int darkened = 0;
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            // Normalised coordinates of the pixel's centre, rows from the bottom.
            const double s = (x + 0.5) / window_width, t = (window_height - 1 - y + 0.5) / window_height;
            double blur = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    blur += linear_sample(ao, s + dx * 1.5 / ao_width, t + dy * 1.5 / ao_height);
            blur /= 9.0;
            const double expected = std::clamp(plain.at(x, y).g * (1.0 + (blur - 1.0) * strength), 0.0, 255.0);
            ASSERT_NEAR(on.at(x, y).g, expected, tolerance) << x << "," << y << " blur " << blur;
            darkened += expected + 8.0 < plain.at(x, y).g;
        }
    EXPECT_GT(darkened, 5000);
}

} // namespace
