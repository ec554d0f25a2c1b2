// Helpers shared by the renderer's source files (and its benchmark): program building and
// binding the off-screen target. Internal to renderer/; needs the window's GL context.
#pragma once

#include <cstdint>
#include <string>

#include "renderer/renderer.h"

namespace gv {

// The page atlas: texture pages one batch of faces can use, in up to 8 x 8 slots of 256 x 256.
// It is made with the first page drawn and holds rows of 8 slots, doubling its rows as pages
// need them; the face programs read its size from the `atlas_size` uniform.
inline constexpr int kRendererPageSize = 256;
inline constexpr int kRendererAtlasPages = 8;
inline constexpr int kRendererPageSlots = kRendererAtlasPages * kRendererAtlasPages;

// The shadow atlas: one row of six 1024-texel cube faces for each of four lights.
inline constexpr int kShadowAtlasWidth = 6 * 1024;
inline constexpr int kShadowAtlasHeight = 4 * 1024;

// What a lit face program holds: the dynamic lights, the loop over the lights with a shadow cube,
// and for the others the wall grid's cells sorted per light (kFaceGridClasses) and the grid walk
// for the cells left unsorted (kFaceGridWalk, which implies the sorted cells). A program leaves
// out the code of what the frame does not use: shader cores that predicate branches run it for
// every pixel all the same.
enum : int { kFaceLights = 1, kFaceShadowLoop = 2, kFaceGridWalk = 4, kFaceGridClasses = 8 };

// The face program for a look: true colour or not, texture filter 0..2, reading the framebuffer
// (semi-transparent faces, where the driver can), the lighting (0, or kFaceLights with the other
// bits as the frame needs), and drawing opaque faces only (without the blending code). Each can be
// narrowed to `world_textured` faces: textured with the tint (not raw), every corner at least a
// unit in front of the camera, the kind most of a frame is made of. A
// variant that cannot be built is reported once; the same look without lights, else without the
// narrowing, else without the opaque shortcut, else the console look's program, stands in.
uint32_t renderer_face_variant(Renderer* renderer, bool true_color, int filter, bool fetch, int lit = 0,
                               bool opaque = false, bool world_textured = false);

// Dynamic lights are drawn this frame (the setting is on and the frame has lights).
bool renderer_lights_on(const Renderer* renderer);
// Lights without a shadow cube walk the wall grid this frame (the setting is on and a grid is set).
bool renderer_grid_walk_on(const Renderer* renderer);
// How many of the first lights get a shadow cube this frame (0 when shadows are off).
int renderer_shadow_count(const Renderer* renderer);
// Draws the list's casting triangles into the shadow atlas from each shadowed light, making the
// atlas on first use; the number of lights with a cube (0 when the atlas cannot be made).
int renderer_shadow_pass(Renderer* renderer, const DrawList& list);
// Sorts the wall grid's cells around each light without a shadow cube (the first `shadows` lights
// have one) and uploads the answers (light_grid.h); true when some lit pixel must still walk.
bool renderer_light_grid_update(Renderer* renderer, int shadows);
// Whether the triangle's pixels must read the sorted cells (or walk) for some light without a
// shadow cube in `lights`: not when every cell its surface points can lie in is clear for each
// such light. Lights blocked in every one of those cells are taken out of `lights`.
bool renderer_triangle_grid(const Renderer* renderer, const DrawTriangle& triangle, uint32_t* lights);
// Which of the triangle's shadowed lights (the first `shadows` bits of `lights`) its pixels must
// look up in the shadow atlas: not those proven to reach every point of it past every casting
// plane, with the margins of the lookup (normal offset, four-texel footprint, rounding). Lights
// whose light the triangle faces away from at every pixel are taken out of `lights`.
uint32_t renderer_triangle_shadow_lookups(const Renderer* renderer, const DrawTriangle& triangle, int shadows,
                                          uint32_t* lights);
// The lit face program's uniforms for this frame, and its wall-grid, atlas and sorted-cell
// textures (units 3, 4, 5).
void renderer_light_uniforms(const Renderer* renderer, uint32_t program, int shadows);
void renderer_bind_light_textures(const Renderer* renderer);
// The lights whose sphere reaches the triangle (bit i: light i), so that the lit face program
// visits only those; the others could add nothing at any of its pixels.
uint32_t renderer_triangle_lights(const Renderer* renderer, const DrawTriangle& triangle);
// Presentation through the post-processing passes; false when none is on or they cannot run
// (the plain blit then presents the target).
bool renderer_composite(Renderer* renderer, int window_width, int window_height);
// Deletes the GL objects the composite made for itself (its strips' buffer and the like).
void renderer_composite_release(Renderer* renderer);

// A number that changes whenever a texture id is (re)uploaded; 0 for unknown ids.
uint64_t renderer_texture_serial(uint32_t texture);

// Builds the programs of the passes the current settings use and that have not been tried yet:
// ambient occlusion and the composite while a post-processing pass is on, the shadow program
// while shadows are on. One that cannot be built is reported once and its pass left out.
void renderer_prepare_passes(Renderer* renderer);

// A 2D texture of the given size and sized format (GL_RGBA8, GL_DEPTH_COMPONENT24, ...) with one
// filter for minifying and magnifying and both coordinates clamped to the edge, left bound to the
// active unit; its texels are undefined until written. 0 when GL cannot make it.
uint32_t renderer_texture_make(int width, int height, uint32_t format, int filter);

// Compiles and links a GLSL ES 3.00 program; 0 with the driver's log in `log` on failure.
uint32_t renderer_build_program(const char* vertex_source, const char* fragment_source, std::string& log);
// The composite program with `defines` after the version line of both stages (none: every
// pass in, chosen by uniforms), its samplers set to units 0 (colour), 1 (AO) and 2 (view depth).
uint32_t renderer_build_composite_program(const std::string& defines, std::string& log);
// Binds the target with both colour attachments drawn to and a viewport over all of it, to be
// drawn into.
void renderer_bind_target(Renderer* renderer);

} // namespace gv
