// The presentation passes read back from the window: ambient occlusion darkens a crease and
// leaves flat and 2D faces, the flames' glow and where it is left out, FXAA on world edges only,
// and supersampling as the box average of the larger target.
#include <cmath>

#include "renderer/light_scene.h"

namespace {

using namespace gl_fixture;
using namespace light_scene;

class PostProcessing : public LightTest {};

// A floor meeting a back wall: the crease darkens; the middle of the wall (flat around it) and a
// 2D face do not change.
TEST_F(PostProcessing, AmbientOcclusionDarkensACreaseOnly)
{
    gv::render_true_color = true;
    gv::render_dynamic_lights = false;
    const std::vector<gv::DrawFace> faces = {
        world_quad({-4000, 1000, 2000}, {4000, 1000, 2000}, {-4000, 1000, 8000}, {4000, 1000, 8000}, 0.6f, 0.6f, 0.6f, 200),
        wall(-16000, -12000, 16000, 1000, 8000, 0.6f, 300),
        quad(10, 10, 40, 40, 0.8f, 0.8f, 0.8f, 10),
    };
    const Picture off = present(faces, 320, 240);
    gv::render_ambient_occlusion = true;
    const Picture on = present(faces, 320, 240);
    // The crease runs along logical row 145 (from the top); Picture rows count from the top too.
    int darker = 0;
    for (int x = 120; x < 200; ++x)
        darker += on.at(x, 146).g + 3 < off.at(x, 146).g;
    EXPECT_GT(darker, 40);
    EXPECT_NEAR(on.at(160, 70).g, off.at(160, 70).g, 1);
    EXPECT_EQ(on.at(25, 25), off.at(25, 25));
}

// Glow around a light at depth 1000 over the empty background; none for a light nearer than 500,
// none when a nearer face covers the flame, none over a 2D face.
TEST_F(PostProcessing, GlowAroundVisibleFlamesOnly)
{
    struct Case {
        const char* name;
        float light_z;
        std::vector<gv::DrawFace> faces;
        bool glows;
    } cases[] = {
        {"open", 1000, {}, true},
        {"nearer than 500", 400, {}, false},
        {"covered by a nearer wall", 1000, {wall(-2000, -2000, 2000, 2000, 500, 0.3f)}, false},
        {"under a 2D face", 1000, {quad(100, 60, 220, 180, 0.3f, 0.3f, 0.3f)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_lights({light({0, 0, c.light_z}, 3000, 1.f)});
        gv::render_glow = 0.f;
        const Picture off = present(c.faces, 320, 240);
        gv::render_glow = 1.f;
        const Picture on = present(c.faces, 320, 240);
        const int gain = on.at(160, 120).r - off.at(160, 120).r;
        if (c.glows) {
            EXPECT_GT(gain, 100);
            EXPECT_GT(on.at(160 + 20, 120).r, off.at(160 + 20, 120).r); // a halo, not a dot
        } else {
            EXPECT_EQ(gain, 0);
        }
    }
}

// FXAA changes pixels along the edge of a world face and none of a 2D face's.
TEST_F(PostProcessing, FxaaSoftensWorldEdgesOnly)
{
    gv::render_true_color = true;
    gv::render_dynamic_lights = false;
    // A slanted world face (its edges are not pixel-aligned) and a 2D triangle beside it.
    gv::DrawFace world = world_quad({-1000, -800, 2000}, {400, -1000, 2000}, {-700, 900, 2000}, {350, 700, 2000}, 0.9f,
                                    0.9f, 0.9f);
    gv::DrawFace flat = quad(230, 40, 300, 200, 0.9f, 0.9f, 0.9f);
    flat.count = 3;
    flat.vertices[2].x = 300, flat.vertices[2].y = 200;
    flat.vertices[1].x = 300, flat.vertices[1].y = 40;
    flat.vertices[0].x = 230, flat.vertices[0].y = 200;
    const std::vector<gv::DrawFace> faces = {world, flat};
    const Picture off = present(faces, 320, 240);
    gv::render_fxaa = true;
    const Picture on = present(faces, 320, 240);
    int world_changed = 0, flat_changed = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool differs = !(on.at(x, y) == off.at(x, y));
            (x < 220 ? world_changed : flat_changed) += differs;
        }
    EXPECT_GT(world_changed, 50);
    EXPECT_EQ(flat_changed, 0);
}

// Supersampling 3: each window pixel is the mean of its 3 x 3 pixels of the target.
TEST_F(PostProcessing, SupersamplingIsTheBoxAverageOfTheTarget)
{
    gv::render_true_color = true;
    ASSERT_TRUE(gv::renderer_configure(&renderer, 320, 3));
    gv::render_supersample = 3;
    gv::DrawFace shaded = world_quad({-1000, -800, 2000}, {600, -1000, 2000}, {-700, 900, 2000}, {900, 700, 2000}, 1.f,
                                     0.2f, 0.5f);
    shaded.vertices[3].r = 0.f;
    shaded.shaded = 1;
    const Picture window = present({shaded}, 320, 240);
    const Picture target = read_attachment(renderer);
    int compared = 0;
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3) {
            int sum = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    sum += target.at(x * 3 + dx, y * 3 + dy).r;
            ASSERT_NEAR(window.at(x, y).r, sum / 9.0, 1.0) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 8000);
}

} // namespace
