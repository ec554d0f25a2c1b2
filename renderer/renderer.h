// The OpenGL ES 3.0 renderer: one object inside the host state. It draws queued faces into
// an off-screen target and presents the last composed frame scaled to the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/image.h"

namespace gv {

struct Renderer {
    bool ready = false;
};

// Compiles shaders and creates the off-screen target in the current GL context; on failure
// writes a one-line reason into `error` and returns false.
bool renderer_init(Renderer* renderer, char* error, size_t error_size);
void renderer_release(Renderer* renderer);
// Re-presents the last composed frame scaled to a window of the given pixel size.
void renderer_present_retained(Renderer* renderer, int width, int height);

// Uploads an RGBA image as a texture in the current context: its id, 0 on failure.
uint32_t renderer_upload(const Image& image);
void renderer_delete_texture(uint32_t texture);

} // namespace gv
