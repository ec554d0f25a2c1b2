// Frame-level behaviour of the renderer read back from the target: the console's ordering,
// affine and perspective texturing, the polygon size limit, failures, the clip rectangle and
// widened columns, target resizing, presentation, the depth buffer, the view-depth attachment
// and the face dump.
#include <cstdlib>
#include <string>

#include "renderer/gl_fixture.h"
#include "support/processes.h"

namespace {

using namespace gl_fixture;

class Frame : public RendererTest {};

TEST_F(Frame, FarToNearAndLaterFacesFirstWithinADepth)
{
    const Rgb red = stored(31, 0, 0), green = stored(0, 31, 0);
    struct Case {
        const char* what;
        int red_depth, green_depth;
        bool red_first;
        Rgb on_top;
    } cases[] = {
        {"nearer face on top", 100, 50, true, green},
        {"submission order does not matter", 50, 100, false, red},
        {"equal depth: the earlier queued face ends on top", 80, 80, true, red},
        {"equal depth, other order", 80, 80, false, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gv::DrawFace r = quad(0, 0, 40, 40, 1, 0, 0, c.red_depth);
        gv::DrawFace g = quad(20, 20, 60, 60, 0, 1, 0, c.green_depth);
        ASSERT_TRUE(draw(c.red_first ? std::vector<gv::DrawFace>{r, g} : std::vector<gv::DrawFace>{g, r}));
        Picture p = read_attachment(renderer);
        EXPECT_EQ(p.at(30, 30), c.on_top);
        EXPECT_EQ(p.at(10, 10), red);
        EXPECT_EQ(p.at(50, 50), green);
    }
}

// A slanted quad: near edge at view depth 100 on the left, far edge at 400 on the right. The
// texture's middle (red to green) lands mid-screen when affine and where 1/w interpolation puts
// it with perspective: t = 400 / (100 + 400) of the way across.
TEST_F(Frame, AffineAndPerspectiveTexturing)
{
    std::vector<uint16_t> row(256);
    for (int u = 0; u < 256; ++u)
        row[size_t(u)] = u < 128 ? rgb555(31, 0, 0) : rgb555(0, 31, 0);
    upload_row(0, 0, row);
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "affine");
        gv::DrawFace f = quad(0, 0, 200, 8, 1, 1, 1);
        f.material = direct_page(gv::blend_average, 1);
        set_uv(f, 0, 0, 1.f, 0);
        for (int i = 0; i < 4; ++i) {
            float w = (i == 1 || i == 3) ? 400.f : 100.f;
            f.vertices[i].w = perspective ? w : 0.f;
            f.vertices[i].view_z = w;
        }
        ASSERT_TRUE(draw({f}));
        Picture p = read_attachment(renderer);
        int boundary = -1;
        for (int x = 0; x < 200 && boundary < 0; ++x)
            if (p.at(x, 4).g > 0)
                boundary = x;
        if (perspective)
            EXPECT_NEAR(boundary, 160, 1);
        else
            EXPECT_EQ(boundary, 100);
    }
}

// Faces of many texture pages interleaved in depth: each samples its own page (pages are bound
// eight at a time per draw call).
TEST_F(Frame, ManyTexturePagesInterleaved)
{
    std::vector<gv::DrawFace> faces;
    for (int k = 0; k < 12; ++k) {
        upload_row(64 * k, 0, {rgb555(k + 1, 31 - k, k % 3)});
        gv::DrawFace f = quad(float(20 * k), 0, float(20 * k + 10), 10, 1, 1, 1, 100 + (k % 2) * 50 - k);
        f.material = direct_page(gv::blend_average, 1);
        f.material.page_x = uint16_t(64 * k);
        set_uv(f, 0, 0, 1 / 256.f, 1 / 256.f);
        faces.push_back(f);
        faces.push_back(quad(float(20 * k + 10), 0, float(20 * k + 20), 10, 0, 0, 1, 120 - k)); // untextured between
    }
    ASSERT_TRUE(draw(faces));
    Picture p = read_attachment(renderer);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(p.at(20 * k + 5, 5), stored(k + 1, 31 - k, k % 3)) << "page " << k;
        EXPECT_EQ(p.at(20 * k + 15, 5), stored(0, 0, 31)) << "untextured " << k;
    }
}

// More palettes in one frame than the renderer holds pages at once, and a page changed in
// video memory between frames: every face still shows its own current texels.
TEST_F(Frame, PagesBeyondCapacityAndChangedVideoMemory)
{
    upload_row(0, 256, {0x0000}); // 4-bit page at (0, 256): every texel is palette index 0
    const int palettes = 70;
    std::vector<gv::DrawFace> faces;
    for (int k = 0; k < palettes; ++k) {
        upload_row(512, k, {rgb555(k % 32, (k / 32) * 8 + 1, 7)});
        gv::DrawFace f = quad(float(k % 35) * 8, float(k / 35) * 8, float(k % 35) * 8 + 8, float(k / 35) * 8 + 8, 1, 1,
                              1, 100 + k % 3);
        f.material = gv::FaceMaterial{1, 0, 256, 512, uint16_t(k), 0, 1, 1};
        set_uv(f, 0, 0, 1 / 256.f, 1 / 256.f);
        faces.push_back(f);
    }
    const uint64_t batch = renderer.page_batch;
    ASSERT_TRUE(draw(faces));
    EXPECT_EQ(renderer.page_batch, batch + 2); // the page slots filled up once mid-frame
    Picture p = read_attachment(renderer);
    for (int k = 0; k < palettes; ++k)
        EXPECT_EQ(p.at((k % 35) * 8 + 4, (k / 35) * 8 + 4), stored(k % 32, (k / 32) * 8 + 1, 7)) << "palette " << k;

    upload_row(512, 3, {rgb555(31, 0, 31)});
    ASSERT_TRUE(draw(faces));
    p = read_attachment(renderer);
    EXPECT_EQ(p.at(3 * 8 + 4, 4), stored(31, 0, 31));
    EXPECT_EQ(p.at(4 * 8 + 4, 4), stored(4, 1, 7));
}

// Filtered pages drawn in one frame while the page atlases grow under them (the first frame
// after start has none) look as each page does drawn alone.
TEST_F(Frame, FilteredPagesWhileTheAtlasesGrow)
{
    const int pages = 20;
    auto upload = [&] {
        for (int k = 0; k < pages; ++k)
            upload_row(64 * (k % 16), 256 * (k / 16), {rgb555(k + 1, 31 - k, k % 5), rgb555(31 - k, k, 9)});
    };
    auto face = [](int k) {
        gv::DrawFace f = quad(float(k % 10) * 30, float(k / 10) * 10, float(k % 10) * 30 + 30,
                              float(k / 10) * 10 + 10, 1, 1, 1, 100 + k % 3);
        f.material = direct_page(gv::blend_average, 1);
        f.material.page_x = uint16_t(64 * (k % 16));
        f.material.page_y = uint16_t(256 * (k / 16));
        set_uv(f, 0, 0, 2 / 256.f, 1 / 256.f);
        for (gv::FaceVertex& v : f.vertices)
            v.view_z = 500.f;
        return f;
    };
    gv::render_true_color = true;
    gv::render_texture_filter = 1;
    upload();
    std::vector<Picture> alone;
    for (int k = 0; k < pages; ++k) {
        ASSERT_TRUE(draw({face(k)}));
        alone.push_back(read_attachment(renderer));
    }

    gv::renderer_release(&renderer);
    char error[2048];
    ASSERT_TRUE(gv::renderer_init(&renderer, error, sizeof error)) << error;
    upload();
    std::vector<gv::DrawFace> faces;
    for (int k = 0; k < pages; ++k)
        faces.push_back(face(k));
    ASSERT_TRUE(draw(faces));
    Picture together = read_attachment(renderer);
    for (int k = 0; k < pages; ++k) {
        for (int x : {0, 15, 29}) {
            const int px = (k % 10) * 30 + x, py = (k / 10) * 10 + 5;
            EXPECT_NE(alone[size_t(k)].at(px, py), (Rgb{0, 0, 0})) << "page " << k << " column " << x;
            EXPECT_EQ(together.at(px, py), alone[size_t(k)].at(px, py)) << "page " << k << " column " << x;
        }
    }
}

TEST_F(Frame, OversizedTrianglesReachingBehindTheEyeAreDropped)
{
    gv::DrawFace f{};
    f.count = 3;
    const float xs[3] = {0, 1100, 0}, ys[3] = {0, 0, 100};
    for (int i = 0; i < 3; ++i) {
        f.vertices[i].x = xs[i], f.vertices[i].y = ys[i];
        f.vertices[i].r = f.vertices[i].a = 1.f;
        f.vertices[i].view_z = i == 1 ? 10.f : 100.f;
    }
    ASSERT_TRUE(draw({f}));
    EXPECT_EQ(read_attachment(renderer).at(5, 5), (Rgb{0, 0, 0}));
    f.vertices[1].view_z = 32.f; // wholly in front: never dropped
    ASSERT_TRUE(draw({f}));
    EXPECT_EQ(read_attachment(renderer).at(5, 5), stored(31, 0, 0));
    // A small triangle reaching behind the eye is kept.
    f.vertices[1].x = 300.f;
    f.vertices[1].view_z = 10.f;
    ASSERT_TRUE(draw({f}));
    EXPECT_EQ(read_attachment(renderer).at(5, 5), stored(31, 0, 0));
}

TEST_F(Frame, BadFacesFailTheFrame)
{
    gv::DrawFace five = quad(0, 0, 10, 10, 1, 1, 1);
    five.count = 5;
    EXPECT_FALSE(draw({five}));
    gv::DrawFace unresolvable = quad(0, 0, 10, 10, 1, 1, 1);
    unresolvable.material = direct_page();
    unresolvable.material.mode = 3;
    EXPECT_FALSE(draw({unresolvable}));
    EXPECT_FALSE(gv::renderer_draw_faces(&renderer, gv::FaceList{nullptr, 2, {}}, 640, 480));

    // An empty list draws only the clear.
    gv::FrameStyle style;
    style.clear_r = 1.f;
    EXPECT_TRUE(gv::renderer_draw_faces(&renderer, gv::FaceList{nullptr, 0, style}, 640, 480));
    EXPECT_EQ(read_attachment(renderer).at(100, 100), (Rgb{255, 0, 0}));
}

TEST_F(Frame, ClipRectangleAndWidenedColumns)
{
    ASSERT_TRUE(gv::renderer_configure(&renderer, 400, 1)); // 40 extra columns each side
    gv::DrawFace wide = quad(-40, 0, 360, 240, 0, 0, 1);
    ASSERT_TRUE(draw({wide}));
    Picture p = read_attachment(renderer);
    EXPECT_EQ(p.at(0, 10), stored(0, 0, 31));   // logical -40: the default clip covers it
    EXPECT_EQ(p.at(399, 239), stored(0, 0, 31));

    // A clip rectangle limits drawing and the clear; outside it the last picture stays.
    gv::FrameStyle style;
    style.clip_x = 100, style.clip_y = 50, style.clip_w = 20, style.clip_h = 10;
    style.clear_g = 1.f;
    ASSERT_TRUE(draw({quad(-40, 0, 360, 55, 1, 0, 0)}, style));
    p = read_attachment(renderer);
    EXPECT_EQ(p.at(140, 50), stored(31, 0, 0));
    EXPECT_EQ(p.at(159, 54), stored(31, 0, 0));
    EXPECT_EQ(p.at(159, 59), (Rgb{0, 255, 0}));
    EXPECT_EQ(p.at(139, 52), stored(0, 0, 31));
    EXPECT_EQ(p.at(160, 52), stored(0, 0, 31));
    EXPECT_EQ(p.at(150, 49), stored(0, 0, 31));
    EXPECT_EQ(p.at(150, 60), stored(0, 0, 31));
    EXPECT_EQ(p.at(20, 52), stored(0, 0, 31)); // the widened columns are outside this clip

    // keep: nothing is cleared, the new face lands over the old picture.
    gv::FrameStyle keep;
    keep.keep = 1;
    ASSERT_TRUE(draw({quad(0, 0, 10, 10, 1, 1, 0)}, keep));
    p = read_attachment(renderer);
    EXPECT_EQ(p.at(45, 5), stored(31, 31, 0));
    EXPECT_EQ(p.at(145, 52), stored(31, 0, 0));
    EXPECT_EQ(p.at(100, 100), stored(0, 0, 31));
}

TEST_F(Frame, TargetSizesAndTheCarriedPicture)
{
    struct Case {
        int columns, scale, want_columns, want_scale;
    } cases[] = {{427, 1, 428, 1}, {100, 1, 320, 1}, {320, 0, 320, 1}, {320, 17, 320, 16}, {640, 2, 640, 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(gv::renderer_configure(&renderer, c.columns, c.scale));
        EXPECT_EQ(renderer.columns, c.want_columns);
        EXPECT_EQ(renderer.pixel_scale, c.want_scale);
    }
    ASSERT_TRUE(gv::renderer_configure(&renderer, 320, 1));
    ASSERT_TRUE(draw({quad(0, 0, 320, 240, 1, 0, 0), quad(0, 0, 1, 240, 0, 1, 0, 50)}));
    ASSERT_TRUE(gv::renderer_configure(&renderer, 400, 2));
    Picture p = read_attachment(renderer);
    ASSERT_EQ(p.width, 800);
    EXPECT_EQ(p.at(79, 100), (Rgb{0, 0, 0})); // the new side columns start cleared
    EXPECT_EQ(p.at(80, 100), stored(0, 31, 0));
    EXPECT_EQ(p.at(81, 100), stored(0, 31, 0));
    EXPECT_EQ(p.at(82, 100), stored(31, 0, 0));
    EXPECT_EQ(p.at(719, 479), stored(31, 0, 0));
    EXPECT_EQ(p.at(720, 100), (Rgb{0, 0, 0}));
}

TEST_F(Frame, PresentationFitsTheAspectRatio)
{
    struct Case {
        int columns, w, h;
        gv::PresentRect rect;
    } cases[] = {
        {320, 1920, 1080, {240, 0, 1440, 1080}},
        {320, 1280, 960, {0, 0, 1280, 960}},
        {320, 640, 480, {0, 0, 640, 480}},
        {320, 600, 480, {0, 15, 600, 450}},
        {428, 1920, 1080, {0, 1, 1920, 1077}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(gv::renderer_configure(&renderer, c.columns, 1));
        gv::PresentRect r = gv::renderer_present_rect(&renderer, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }

    // In the 640 x 480 window the 320 x 240 picture is doubled with nearest filtering: a
    // one-pixel line stays two crisp window pixels wide.
    ASSERT_TRUE(gv::renderer_configure(&renderer, 320, 1));
    ASSERT_TRUE(draw({quad(100, 0, 101, 240, 1, 1, 1)}));
    std::vector<uint8_t> window(640 * 480 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    auto red_at = [&](int x) { return int(window[(size_t(240) * 640 + size_t(x)) * 4]); };
    EXPECT_EQ(red_at(199), 0);
    EXPECT_EQ(red_at(200), 255);
    EXPECT_EQ(red_at(201), 255);
    EXPECT_EQ(red_at(202), 0);
}

// With the depth buffer on, a nearer perspective face stays in front even when the ordering
// table draws it first; without it the later (farther) face wins.
TEST_F(Frame, DepthBufferForPerspectiveFaces)
{
    auto face = [](float w, int depth, float r, float g) {
        gv::DrawFace f = quad(0, 0, 40, 40, r, g, 0, depth);
        for (gv::FaceVertex& v : f.vertices)
            v.w = w, v.view_z = w;
        return f;
    };
    const std::vector<gv::DrawFace> faces = {face(100, 900, 1, 0), face(1000, 10, 0, 1)};
    ASSERT_TRUE(draw(faces));
    EXPECT_EQ(read_attachment(renderer).at(20, 20), stored(0, 31, 0));
    gv::render_depth_buffer = true;
    ASSERT_TRUE(draw(faces));
    EXPECT_EQ(read_attachment(renderer).at(20, 20), stored(31, 0, 0));
}

TEST_F(Frame, ViewDepthAttachment)
{
    // Drawn while a pass that reads it is on.
    gv::render_ambient_occlusion = true;
    gv::DrawFace world = quad(0, 0, 10, 10, 1, 1, 1);
    for (gv::FaceVertex& v : world.vertices)
        v.view_z = 1000.f;
    gv::DrawFace flat = quad(20, 0, 30, 10, 1, 1, 1);
    ASSERT_TRUE(draw({world, flat}));
    Picture p = read_attachment(renderer, GL_COLOR_ATTACHMENT1);
    auto w = p.raw(5, 5);
    double depth = (w[0] / 255.0 + w[1] / 255.0 / 255.0 + w[2] / 255.0 / 65025.0) * 65536.0;
    EXPECT_NEAR(depth, 1000.0, 2.0);
    EXPECT_EQ(w[3], 255);
    EXPECT_EQ(p.raw(25, 5), (std::array<uint8_t, 4>{0, 0, 0, 128}));
    EXPECT_EQ(p.raw(50, 5), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    gv::render_ambient_occlusion = false;
}

// GV_DUMP_FACES names one submission (counted from 0) whose textured faces are printed; it is
// read once per process, so the check runs this program again with it set.
TEST(DumpFaces, PrintsTheTexturedFacesOfTheNamedSubmission)
{
    std::filesystem::path scratch = test_support::scratch_folder("dump-faces");
    test_support::RunResult run = test_support::run_program(
        "/proc/self/exe", {"--gtest_filter=DumpFacesChild.*"}, {{"GV_DUMP_FACES", "1"}, {"GV_DUMP_CHILD", "1"}}, scratch);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[faces] 1 page 128,256 clut 32,480 fmt 1 uv 0-64,0-32 screen 10-50,20-40 depth 77 blend 3 cz 500\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("[faces] 0 page"), std::string::npos) << run.out;
}

class DumpFacesChild : public RendererTest {};

TEST_F(DumpFacesChild, Frames)
{
    if (!std::getenv("GV_DUMP_CHILD"))
        GTEST_SKIP() << "run by DumpFaces";
    std::vector<uint16_t> words(64, rgb555(1, 1, 1));
    tim_fixture::Block image{128, 256, 64, 1, words};
    tim_fixture::Block clut{32, 480, 256, 1, std::vector<uint16_t>(256, rgb555(3, 3, 3))};
    std::vector<uint8_t> bytes = tim_fixture::tim(1, image, &clut);
    ASSERT_TRUE(gv::texture_store_upload_tim(&renderer.textures, bytes.data(), bytes.size()));
    gv::DrawFace untextured = quad(0, 0, 5, 5, 1, 1, 1);
    gv::DrawFace textured = quad(10, 20, 50, 40, 1, 1, 1, 77);
    textured.material = gv::FaceMaterial{1, 128, 256, 32, 480, 1, 3, 0};
    textured.semi_transparent = 1;
    set_uv(textured, 0, 0, 64 / 256.f, 32 / 256.f);
    for (gv::FaceVertex& v : textured.vertices)
        v.view_z = 500.f;
    gv::DrawFace other = textured;
    other.material.page_x = 64;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(draw(frame == 1 ? std::vector<gv::DrawFace>{untextured, textured} : std::vector<gv::DrawFace>{other}));
}

} // namespace
