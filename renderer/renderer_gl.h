// Helpers shared by the renderer's source files (and its benchmark): program building and
// binding the off-screen target. Internal to renderer/; needs the window's GL context.
#pragma once

#include <cstdint>
#include <string>

#include "renderer/renderer.h"

namespace gv {

// The page atlas: texture pages one batch of faces can use, in 8 x 8 slots of 256 x 256.
inline constexpr int kRendererPageSize = 256;
inline constexpr int kRendererAtlasPages = 8;
inline constexpr int kRendererPageSlots = kRendererAtlasPages * kRendererAtlasPages;

// The face program for a look: true colour or not, texture filter 0..2, and reading the
// framebuffer (semi-transparent faces, where the driver can). A variant that cannot be built is
// reported once and the console look's program stands in.
uint32_t renderer_face_variant(Renderer* renderer, bool true_color, int filter, bool fetch);

// A number that changes whenever a texture id is (re)uploaded; 0 for unknown ids.
uint64_t renderer_texture_serial(uint32_t texture);
// For a 256 x 256 texture: its RGBA texels with alpha 255 where a texel is not transparent and
// 0 where it is, as filtered sampling reads them; else null.
const uint8_t* renderer_texture_filtered(uint32_t texture);

// Compiles and links a GLSL ES 3.00 program; 0 with the driver's log in `log` on failure.
uint32_t renderer_build_program(const char* vertex_source, const char* fragment_source, std::string& log);
// Binds the target with both colour attachments drawn to and a viewport over all of it.
void renderer_bind_target(const Renderer* renderer);

} // namespace gv
