// The texture store against the real renderer in an OpenGL ES 3.0 context: a resolved page is
// a 256 x 256 texture whose texels, read back through a framebuffer, are the decoded page.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <GLES3/gl3.h>

#include <vector>

#include "codecs_tim/tim_fixture.h"
#include "support/gl_context.h"
#include "renderer/texture_store.h"

namespace {

using tim_fixture::Block;

class GlContext : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const gv_test::GlContext& gl = gv_test::gl_context_open(64, 64);
        window = gl.window;
        context = gl.context;
    }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_GL_MakeCurrent(window, context)) << SDL_GetError();
    }

    // The texture's 256 x 256 RGBA texels, read through a framebuffer (ES has no texture reads).
    std::vector<uint8_t> read_texture(uint32_t texture)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> texels(256 * 256 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return texels;
    }

    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
};

TEST_F(GlContext, ResolvedPageReadsBackAsDecoded)
{
    // A 4-bit page at (128, 0) with a palette at (0, 511): index 0 transparent black, 1 white,
    // 2 semi-transparent red, 3 blue. The first row's words hold indices 0 1 2 3, repeated.
    Block clut{0, 511, 16, 1, {0x0000, 0x7FFF, 0x801F, 0x7C00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Block image{128, 0, 64, 1, tim_fixture::fill(64, 1, 0x3210)};
    std::vector<uint8_t> file = tim_fixture::tim(0, image, &clut);

    gv::TextureStore store;
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));
    uint32_t texture = gv::texture_store_resolve(&store, {128, 0, 0, 511, 0});
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));

    std::vector<uint8_t> texels = read_texture(texture);
    const uint8_t expected[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 128}, {0, 0, 255, 255}};
    for (int j = 0; j < 256; ++j) {
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(texels[size_t(j) * 4 + size_t(c)], expected[j % 4][c]) << "column " << j;
    }
    // Row 1 of the page is all index 0 (zero words): transparent.
    EXPECT_EQ(texels[256 * 4 + 3], 0);

    // After new video memory the same key gets a fresh texture and the old one is deleted.
    std::vector<uint8_t> second = tim_fixture::tim(0, Block{128, 0, 64, 1, tim_fixture::fill(64, 1, 0x1111)}, &clut);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, second.data(), second.size()));
    uint32_t again = gv::texture_store_resolve(&store, {128, 0, 0, 511, 0});
    ASSERT_NE(again, 0u);
    EXPECT_EQ(read_texture(again)[3], 255); // index 1, white
    if (again != texture) {
        EXPECT_FALSE(glIsTexture(texture));
    }

    gv::texture_store_release(&store);
    EXPECT_FALSE(glIsTexture(again));
}

} // namespace
