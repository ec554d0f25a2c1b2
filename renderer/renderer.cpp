// Minimal renderer until the face shading lands: clears the window and manages textures.
#include "renderer/renderer.h"

#include <GLES3/gl3.h>

namespace gv {

bool renderer_init(Renderer* renderer, char* error, size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    renderer->ready = true;
    return true;
}

void renderer_release(Renderer* renderer)
{
    renderer->ready = false;
}

void renderer_present_retained(Renderer* renderer, int width, int height)
{
    glViewport(0, 0, width, height);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

uint32_t renderer_upload(const Image& image)
{
    if (image.width == 0 || image.height == 0 || image.pixels.size() < size_t(image.width) * image.height * 4)
        return 0;
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    return id;
}

void renderer_delete_texture(uint32_t texture)
{
    if (texture == 0)
        return;
    GLuint id = texture;
    glDeleteTextures(1, &id);
}

} // namespace gv
