// Faces textured with the tint and wholly in front of the camera are drawn by programs narrowed
// to that kind; the same face with a corner closer than a unit takes the general programs. Both
// must give the same picture, byte for byte, in both looks, opaque and semi-transparent, with
// the background read by framebuffer fetch or from a copy.
#include "renderer/gl_fixture.h"

namespace {

using namespace gl_fixture;

struct KindCase {
    const char* name;
    bool raised;
    uint8_t blend; // 0: opaque
    bool fetch;
    friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }
};

class FaceKinds : public RendererTest, public testing::WithParamInterface<KindCase> {
protected:
    FaceKinds() { allow_fetch = GetParam().fetch; }
};

// A Gouraud-tinted quad over eight texels of a 16-bit page: a transparent one, one with the
// semi-transparency bit, the others opaque; `near_z` is the view depth of its first corner.
gv::DrawFace tinted_quad(const KindCase& c, float near_z)
{
    gv::DrawFace f = quad(4, 2, 124, 14, 1, 1, 1);
    f.material = direct_page(c.blend ? c.blend : uint8_t(gv::blend_average), 0);
    f.semi_transparent = c.blend != 0;
    f.shaded = 1;
    set_uv(f, 0, 0, 8 / 256.f, 1 / 256.f);
    const float tints[4] = {0.4f, 0.9f, 0.7f, 1.f};
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& v = f.vertices[i];
        v.r = tints[i], v.g = tints[3 - i], v.b = 0.8f;
        v.w = c.raised ? 300.f + 40.f * float(i) : 0.f;
        v.view_z = i == 0 ? near_z : 300.f + 40.f * float(i);
    }
    return f;
}

TEST_P(FaceKinds, NarrowedProgramsDrawWhatTheGeneralOnesDraw)
{
    const KindCase& c = GetParam();
    upload_row(0, 0,
               {rgb555(31, 31, 31), rgb555(2, 9, 30), 0x0000, rgb555(30, 4, 12, true), rgb555(16, 16, 16),
                rgb555(5, 28, 3), rgb555(0, 0, 31), rgb555(24, 20, 1)});
    gv::render_true_color = c.raised;
    gv::render_texture_filter = c.raised ? 1 : 0;
    gv::render_depth_buffer = c.raised;
    ASSERT_TRUE(gv::renderer_configure(&renderer, 320, c.raised ? 2 : 1));
    gv::FrameStyle style;
    style.clear_r = 0.3f, style.clear_g = 0.5f, style.clear_b = 0.7f;
    // A backdrop face first, so that blending has something to read.
    gv::DrawFace backdrop = quad(0, 0, 128, 16, 0.5f, 0.25f, 0.75f, 200);

    ASSERT_TRUE(draw({backdrop, tinted_quad(c, 300.f)}, style));
    const Picture narrowed = read_attachment(renderer);
    ASSERT_TRUE(draw({backdrop, tinted_quad(c, 0.5f)}, style));
    const Picture general = read_attachment(renderer);

    int differing = 0, textured = 0, see_through = 0;
    for (int y = 0; y < 16 * renderer.pixel_scale; ++y) {
        for (int x = 0; x < 128 * renderer.pixel_scale; ++x) {
            differing += narrowed.raw(x, y) != general.raw(x, y);
            // Inside the quad: the backdrop shows only where the texel is transparent.
            if (x >= 4 * renderer.pixel_scale && x < 124 * renderer.pixel_scale && y >= 2 * renderer.pixel_scale
                && y < 14 * renderer.pixel_scale)
                (narrowed.at(x, y) == narrowed.at(1, 1) ? see_through : textured) += 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(textured, 0);
    EXPECT_GT(see_through, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, FaceKinds,
    testing::Values(KindCase{"console_opaque", false, 0, true}, KindCase{"console_average", false, gv::blend_average, true},
                    KindCase{"console_subtract_by_copy", false, gv::blend_subtract, false},
                    KindCase{"raised_opaque", true, 0, true}, KindCase{"raised_add", true, gv::blend_add, true},
                    KindCase{"raised_quarter_by_copy", true, gv::blend_quarter, false}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace
