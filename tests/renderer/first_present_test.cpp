// What the window shows before the first frame is drawn (the frames presented while the game
// loads), and that the drawn frame is what later re-presentations show, in the console look and
// with every presentation pass on.
#include "renderer/light_scene.h"

namespace {

using namespace gl_fixture;
using namespace light_scene;

class FirstPresent : public LightTest {
protected:
    // Re-presents the retained frame into the window's lower-left width x height pixels.
    Picture present_retained(int width, int height)
    {
        gv::renderer_present_retained(&renderer, width, height);
        return gl_fixture::read_window(width, height);
    }
};

TEST_F(FirstPresent, BlackUntilAFrameIsDrawnThenThatFrame)
{
    struct Case {
        const char* name;
        bool passes;
    } cases[] = {{"console look", false}, {"every presentation pass on", true}};
    const std::vector<gv::DrawFace> faces = {quad(100, 60, 220, 180, 0.8f, 0.6f, 0.4f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gv::renderer_release(&renderer);
        char error[2048];
        ASSERT_TRUE(gv::renderer_init(&renderer, error, sizeof error)) << error;
        gv::render_true_color = c.passes;
        gv::render_ambient_occlusion = c.passes;
        gv::render_fxaa = c.passes;
        gv::render_glow = c.passes ? 1.f : 0.f;
        gv::render_supersample = c.passes ? 2 : 1;
        ASSERT_TRUE(gv::renderer_configure(&renderer, 320, c.passes ? 2 : 1));

        // Whatever the window held before, the first presentations are black.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(1.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        const Picture loading = present_retained(320, 240);
        int lit_pixels = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                lit_pixels += !(loading.at(x, y) == Rgb{0, 0, 0});
        EXPECT_EQ(lit_pixels, 0);

        // Once a frame is drawn, presenting it again shows it, also after the target's size changes.
        const Picture drawn = present(faces, 320, 240);
        ASSERT_FALSE(drawn.at(160, 120) == (Rgb{0, 0, 0}));
        const Picture again = present_retained(320, 240);
        EXPECT_EQ(again.rgba, drawn.rgba);
        ASSERT_TRUE(gv::renderer_configure(&renderer, 400, c.passes ? 2 : 1));
        const Picture wider = present_retained(320, 240);
        EXPECT_FALSE(wider.at(160, 120) == (Rgb{0, 0, 0}));
    }
}

} // namespace
