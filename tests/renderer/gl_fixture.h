// A real OpenGL ES 3.0 context (one window for the whole program, offscreen driver), a renderer
// made in it for each test, face builders and read-back of the target in logical pixels.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <vector>

#include "codecs_tim/tim_fixture.h"
#include "renderer/renderer.h"
#include "support/gl_context.h"

namespace gl_fixture {

// The console's ordered dither, row by row from the top of the picture.
inline constexpr int kDither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

// A 5-bit channel as the target stores it.
inline int expand5(int c)
{
    return (c << 3) | (c >> 2);
}

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Five-bit colour to what the target holds.
inline Rgb stored(int r5, int g5, int b5)
{
    return Rgb{expand5(r5), expand5(g5), expand5(b5)};
}

// Pixels of the target, addressed from the top-left of the picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // GL order: bottom row first
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    std::array<uint8_t, 4> raw(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// The lower-left width x height pixels of a framebuffer's colour buffer (0 and GL_BACK: the
// window's), once everything drawn has finished.
inline Picture read_pixels(GLuint framebuffer, GLenum buffer, int width, int height)
{
    Picture p;
    p.width = width, p.height = height;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return p;
}

inline Picture read_window(int width, int height)
{
    return read_pixels(0, GL_BACK, width, height);
}

inline Picture read_attachment(const gv::Renderer& r, GLenum attachment = GL_COLOR_ATTACHMENT0)
{
    return read_pixels(r.target_framebuffer, attachment, r.columns * r.pixel_scale, 240 * r.pixel_scale);
}

// The ambient-occlusion texture as last drawn, width x height texels.
inline Picture read_ao(const gv::Renderer& r, int width, int height)
{
    return read_pixels(r.ao_framebuffer, GL_COLOR_ATTACHMENT0, width, height);
}

// An axis-aligned quad from (x0, y0) to (x1, y1) in the console's vertex order, one colour
// (0..1 floats), uv across the whole quad from (u0, v0) to (u1, v1), no view position.
inline gv::DrawFace quad(float x0, float y0, float x1, float y1, float r, float g, float b, int depth = 100)
{
    gv::DrawFace f{};
    f.count = 4;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& v = f.vertices[i];
        v.x = xs[i], v.y = ys[i];
        v.r = r, v.g = g, v.b = b, v.a = 1.f;
    }
    f.depth = depth;
    return f;
}

inline void set_uv(gv::DrawFace& f, float u0, float v0, float u1, float v1)
{
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i)
        f.vertices[i].u = us[i], f.vertices[i].v = vs[i];
}

// A 16-bit texture page at video memory (0, 0).
inline gv::FaceMaterial direct_page(uint8_t blend = 1, uint8_t raw = 0)
{
    gv::FaceMaterial m{};
    m.textured = 1;
    m.mode = 2;
    m.blend = blend;
    m.raw = raw;
    return m;
}

inline uint16_t rgb555(int r, int g, int b, bool stp = false)
{
    return uint16_t(r | g << 5 | b << 10 | (stp ? 0x8000 : 0));
}

class RendererTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const gv_test::GlContext& gl = gv_test::gl_context_open();
        window = gl.window;
        context = gl.context;
    }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_GL_MakeCurrent(window, context)) << SDL_GetError();
        char error[2048];
        gv::renderer_allow_framebuffer_fetch = allow_fetch;
        const bool initialised = gv::renderer_init(&renderer, error, sizeof error);
        gv::renderer_allow_framebuffer_fetch = true;
        ASSERT_TRUE(initialised) << error;
        saved = {gv::render_true_color, gv::render_texture_filter, gv::render_depth_buffer};
        gv::render_true_color = false;
        gv::render_texture_filter = 0;
        gv::render_depth_buffer = false;
    }

    void TearDown() override
    {
        gv::renderer_release(&renderer);
        gv::render_true_color = saved.true_color;
        gv::render_texture_filter = saved.filter;
        gv::render_depth_buffer = saved.depth;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    bool draw(const std::vector<gv::DrawFace>& faces, const gv::FrameStyle& style = {})
    {
        return gv::renderer_draw_faces(&renderer, gv::FaceList{faces.data(), faces.size(), style}, 640, 480);
    }

    // Composes 16-bit words into video memory at (x, y), one row.
    void upload_row(int x, int y, const std::vector<uint16_t>& words)
    {
        tim_fixture::Block image{int16_t(x), int16_t(y), int16_t(words.size()), 1, words};
        std::vector<uint8_t> bytes = tim_fixture::tim(2, image);
        ASSERT_TRUE(gv::texture_store_upload_tim(&renderer.textures, bytes.data(), bytes.size()));
    }

    gv::Renderer renderer;
    bool allow_fetch = true; // false: semi-transparency through the background copy
    struct {
        bool true_color;
        int filter;
        bool depth;
    } saved{};
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
};

} // namespace gl_fixture
