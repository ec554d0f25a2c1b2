// Face shading read back from the target: exact 15-bit colours, the ordered dither, the four
// semi-transparency modes, texture modulation, transparent and semi-transparent texels, the
// true-colour path and filtered textures.
#include "renderer/gl_fixture.h"

namespace {

using namespace gl_fixture;

class Shading : public RendererTest {};

TEST_F(Shading, FlatQuadIsExactFifteenBitColourOverAQuantisedClear)
{
    gv::FrameStyle style;
    style.clear_r = style.clear_g = style.clear_b = 0.5f;
    ASSERT_TRUE(draw({quad(10, 10, 50, 40, 200 / 255.f, 100 / 255.f, 50 / 255.f)}, style));
    Picture p = read_attachment(renderer);
    // 200 >> 3 = 25, 100 >> 3 = 12, 50 >> 3 = 6: no dither on a flat untextured face.
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 50; ++x)
            ASSERT_EQ(p.at(x, y), stored(25, 12, 6)) << x << "," << y;
    // The clear colour 0.5 is 128 quantised as the console would: (128 & 0xF8) | (128 >> 5).
    EXPECT_EQ(p.at(9, 10), (Rgb{132, 132, 132}));
    EXPECT_EQ(p.at(50, 39), (Rgb{132, 132, 132}));
    EXPECT_EQ(p.at(10, 40), (Rgb{132, 132, 132}));
}

// Eight bands of a Gouraud face with tints 96..103: every pixel is (tint + dither) >> 3 with
// the 4 x 4 table on the 320 x 240 grid, also when each logical pixel is 3 x 3 pixels.
TEST_F(Shading, DitherPatternOnAGradient)
{
    for (int scale : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        ASSERT_TRUE(gv::renderer_configure(&renderer, 320, scale));
        std::vector<gv::DrawFace> faces;
        for (int band = 0; band < 8; ++band) {
            float c = float(96 + band) / 255.f;
            gv::DrawFace f = quad(float(band * 8), 4, float(band * 8 + 8), 12, c, c, c);
            f.shaded = 1;
            faces.push_back(f);
        }
        ASSERT_TRUE(draw(faces));
        Picture p = read_attachment(renderer);
        for (int y = 4 * scale; y < 12 * scale; ++y) {
            for (int x = 0; x < 64 * scale; ++x) {
                int lx = x / scale, ly = y / scale;
                int v = std::clamp((96 + lx / 8 + kDither[ly & 3][lx & 3]) >> 3, 0, 31);
                ASSERT_EQ(p.at(x, y).g, expand5(v)) << x << "," << y;
            }
        }
        // The pattern repeats every 4 logical pixels: 12 screen pixels at scale 3.
        if (scale == 3) {
            EXPECT_EQ(p.at(1, 13), p.at(1 + 12, 13));
            EXPECT_EQ(p.at(1, 13), p.at(1, 13 + 12));
            EXPECT_NE(p.at(1, 13), p.at(1 + 3, 13));
        }
    }
}

// Semi-transparency reads the picture under a face by framebuffer fetch where the driver has
// it, else from a copy: both ways give the same pixels.
class Blending : public RendererTest, public testing::WithParamInterface<bool> {
protected:
    Blending() { allow_fetch = GetParam(); }
    void SetUp() override
    {
        RendererTest::SetUp();
        if (!GetParam()) {
            ASSERT_FALSE(renderer.framebuffer_fetch);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(ReadingTheBackground, Blending, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fetch" : "Copy"; });

// Background (16, 24, 8) and face (8, 4, 16) in 5-bit units, for each mode.
TEST_P(Blending, SemiTransparencyModes)
{
    struct Case {
        uint8_t mode;
        Rgb expected;
    } cases[] = {
        {gv::blend_average, stored(12, 14, 12)},
        {gv::blend_add, stored(24, 28, 24)},
        {gv::blend_subtract, stored(8, 20, 0)},
        {gv::blend_quarter, stored(18, 25, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        gv::DrawFace back = quad(0, 0, 100, 100, 128 / 255.f, 192 / 255.f, 64 / 255.f, 200);
        gv::DrawFace front = quad(20, 20, 60, 60, 64 / 255.f, 32 / 255.f, 128 / 255.f, 100);
        front.semi_transparent = 1;
        gv::FrameStyle style;
        style.default_blend = c.mode; // no textured face: the frame's blend mode is in force
        ASSERT_TRUE(draw({back, front}, style));
        Picture p = read_attachment(renderer);
        EXPECT_EQ(p.at(30, 30), c.expected);
        EXPECT_EQ(p.at(10, 10), stored(16, 24, 8));
    }
}

TEST_P(Blending, UntexturedFacesKeepTheBlendModeOfTheLastTexturePage)
{
    upload_row(0, 0, {rgb555(4, 4, 4)});
    gv::DrawFace back = quad(0, 0, 100, 100, 128 / 255.f, 192 / 255.f, 64 / 255.f, 300);
    gv::DrawFace page = quad(80, 80, 90, 90, 1, 1, 1, 200);
    page.material = direct_page(gv::blend_subtract, 1);
    set_uv(page, 0, 0, 1 / 256.f, 1 / 256.f);
    gv::DrawFace front = quad(20, 20, 60, 60, 64 / 255.f, 32 / 255.f, 128 / 255.f, 100);
    front.semi_transparent = 1;
    ASSERT_TRUE(draw({back, page, front}));
    Picture p = read_attachment(renderer);
    EXPECT_EQ(p.at(30, 30), stored(8, 20, 0));
    EXPECT_EQ(p.at(85, 85), stored(4, 4, 4)); // the texel is opaque and the face not blended
}

// One row of texels, each 10 pixels wide on screen: transparent, opaque colour, black with the
// semi-transparency bit, the opaque colour with the bit.
class Texels : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        upload_row(0, 0, {0x0000, rgb555(20, 10, 5), rgb555(0, 0, 0, true), rgb555(20, 10, 5, true)});
    }
    gv::DrawFace textured(float tint, uint8_t raw, bool semi)
    {
        gv::DrawFace f = quad(0, 0, 40, 8, tint, tint, tint);
        f.material = direct_page(gv::blend_average, raw);
        f.semi_transparent = semi;
        set_uv(f, 0, 0, 4 / 256.f, 0);
        return f;
    }
    gv::FrameStyle grey()
    {
        gv::FrameStyle s;
        s.clear_r = s.clear_g = s.clear_b = 0.5f; // 16 in 5-bit units
        return s;
    }
};

TEST_F(Texels, ModulationDitherAndTheTransparentTexel)
{
    struct Case {
        float tint;
        int shift; // (texel x shade) >> 4 is the texel << shift
    } cases[] = {{1.f, 3}, {0.5f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tint " << c.tint);
        ASSERT_TRUE(draw({textured(c.tint, 0, false)}, grey()));
        Picture p = read_attachment(renderer);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 40; ++x) {
                int d = kDither[y & 3][x & 3];
                auto channel = [&](int t) { return expand5(std::clamp(((t << c.shift) + d) >> 3, 0, 31)); };
                Rgb expected;
                if (x < 10)
                    expected = Rgb{132, 132, 132}; // discarded: the clear shows
                else if (x < 20 || x >= 30)
                    expected = Rgb{channel(20), channel(10), channel(5)};
                else
                    expected = Rgb{0, 0, 0}; // black with the bit, opaque on an opaque face
                ASSERT_EQ(p.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(Texels, RawTexturesAreUndithered)
{
    ASSERT_TRUE(draw({textured(0.25f, 1, false)}, grey()));
    Picture p = read_attachment(renderer);
    for (int y = 0; y < 8; ++y)
        for (int x = 10; x < 20; ++x)
            ASSERT_EQ(p.at(x, y), stored(20, 10, 5)) << x << "," << y;
}

class TexelBlending : public Texels, public testing::WithParamInterface<bool> {
protected:
    TexelBlending() { allow_fetch = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(ReadingTheBackground, TexelBlending, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fetch" : "Copy"; });

TEST_P(TexelBlending, OnlyTexelsWithTheBitBlend)
{
    ASSERT_TRUE(draw({textured(1.f, 1, true)}, grey()));
    Picture p = read_attachment(renderer);
    EXPECT_EQ(p.at(5, 4), (Rgb{132, 132, 132}));    // transparent
    EXPECT_EQ(p.at(15, 4), stored(20, 10, 5));      // opaque texel drawn as is
    EXPECT_EQ(p.at(25, 4), stored(8, 8, 8));        // black with the bit: (16 + 0) >> 1, visible
    EXPECT_EQ(p.at(35, 4), stored(18, 13, 10));     // (16 + 20) >> 1, (16 + 10) >> 1, (16 + 5) >> 1
}

TEST_F(Texels, TrueColourSkipsQuantisationAndDither)
{
    gv::render_true_color = true;
    ASSERT_TRUE(draw({textured(1.f, 0, false)}, grey()));
    Picture p = read_attachment(renderer);
    // The texel 20 reads as 165 / 255; x 31 x 128 / 16 gives 160.5 of 255 on every pixel.
    for (int x = 10; x < 20; ++x) {
        EXPECT_NEAR(p.at(x, 3).r, 160, 1);
        EXPECT_EQ(p.at(x, 3), p.at(10, 0));
    }
    EXPECT_EQ(p.at(5, 3), (Rgb{132, 132, 132})); // the clear colour is quantised in both looks
}

// Filtering blends neighbouring texels of a world surface but never reaches outside the face's
// texel rectangle, and stays off for flat 2D faces.
TEST_F(Shading, FilteredTexturesStayInsideTheFaceRectangle)
{
    upload_row(0, 0, {rgb555(31, 31, 31), rgb555(0, 0, 2), rgb555(31, 0, 0)});
    gv::render_true_color = true;
    for (int filter : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        gv::render_texture_filter = filter;
        gv::DrawFace f = quad(0, 0, 80, 4, 1, 1, 1);
        f.material = direct_page(gv::blend_average, 1);
        set_uv(f, 0, 0, 2 / 256.f, 1 / 256.f);
        for (gv::FaceVertex& v : f.vertices)
            v.view_z = 500.f;
        ASSERT_TRUE(draw({f}));
        Picture p = read_attachment(renderer);
        EXPECT_EQ(p.at(0, 1).r, 248); // white, clamped at the left edge
        EXPECT_GT(p.at(40, 1).r, 60); // half-way between white and dark
        EXPECT_LT(p.at(40, 1).r, 190);
        EXPECT_EQ(p.at(79, 1).r, 0);  // the red texel beyond the rectangle stays out

        for (gv::FaceVertex& v : f.vertices)
            v.view_z = 0.f;
        ASSERT_TRUE(draw({f}));
        EXPECT_EQ(read_attachment(renderer).at(38, 1).r, 248);
    }
}

// A transparent texel takes no part in filtering: next to it the opaque neighbour's colour
// stays full, and where the nearest texel is transparent the pixel is not drawn.
TEST_F(Shading, FilteringSkipsTransparentTexels)
{
    upload_row(0, 0, {rgb555(31, 31, 31), 0x0000});
    gv::render_true_color = true;
    gv::render_texture_filter = 1;
    gv::DrawFace f = quad(0, 0, 80, 4, 1, 1, 1);
    f.material = direct_page(gv::blend_average, 1);
    set_uv(f, 0, 0, 2 / 256.f, 1 / 256.f);
    for (gv::FaceVertex& v : f.vertices)
        v.view_z = 500.f;
    gv::FrameStyle style;
    style.clear_b = 1.f;
    ASSERT_TRUE(draw({f}, style));
    Picture p = read_attachment(renderer);
    EXPECT_EQ(p.at(30, 1), (Rgb{248, 248, 248}));
    EXPECT_EQ(p.at(39, 1), (Rgb{248, 248, 248}));
    EXPECT_EQ(p.at(41, 1), (Rgb{0, 0, 255}));
}

} // namespace
