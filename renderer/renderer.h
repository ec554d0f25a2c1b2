// The OpenGL ES 3.0 renderer: one object inside the host state. It draws a frame's faces the
// way the console's graphics chip did: into an off-screen target of 240 lines by at least 320
// columns (times an integer scale), back to front by ordering depth, triangle by triangle
// with 15-bit colour, texture modulation, the 4 x 4 ordered dither and the four
// semi-transparency modes, then presents the target to the window at the right aspect ratio.
// The raised look (true colour, filtered textures, depth buffer) is switches on the same path.
// All calls run on the main thread with the window's GL context current. The target persists,
// so the last frame can be presented again at any time without the game drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/image.h"
#include "renderer/face.h"
#include "renderer/texture_store.h"

namespace gv {

// Look switches applied by the settings; all off is the console's own look.
extern bool render_true_color;
extern int render_texture_filter; // 0 nearest, 1 bilinear, 2 three-point
extern bool render_depth_buffer;
extern bool render_dynamic_lights;
extern bool render_light_occlusion;
extern float render_shadows;
extern int render_supersample;
extern bool render_fxaa;
extern bool render_ambient_occlusion;
extern float render_ao_strength;
extern float render_glow;

// Semi-transparent faces read the picture under them straight from the framebuffer when the
// driver offers framebuffer fetch, else from a copy of it; tests switch this off before
// renderer_init to exercise the copy.
extern bool renderer_allow_framebuffer_fetch;
// Tests set this to make the shadow atlas's framebuffer incomplete.
extern bool renderer_break_shadow_atlas;
// Tests set this to make every lit pixel walk the wall grid (no cell sorted out beforehand).
extern bool renderer_walk_every_cell;

// Sort key of one face: larger depth first, then the later submitted face first.
struct FaceOrder {
    uint64_t face;
    int32_t depth;
};

// One triangle as drawn: three vertices, the face it came from and its draw state.
struct DrawTriangle {
    FaceVertex vertices[3];
    uint32_t face;
    uint8_t blend; // BlendMode; 0 = opaque
    uint8_t textured;
    uint8_t raw;
    uint8_t dither;
    float uv_bounds[4]; // smallest u, v, largest u, v of the face
    uint8_t casts_shadow;
};

// The draw state that accompanies each vertex of the face pass.
struct FaceVertexState {
    float uv_bounds[4];
    int32_t slot, texture_mode, dither, blend;
    uint32_t lights; // the lights that can reach the triangle (lit programs only)
};

// What one slot of the page atlas holds: a texture (by id and upload serial, since GL reuses
// ids) and the batch of faces that last used it.
struct PageSlot {
    uint32_t texture = 0;
    uint64_t serial = 0;
    uint64_t batch = 0;
    bool filtered = false; // its texels for filtered sampling are in place
};

// A corner of one of the composite's quads: its place over the picture (-1..1 both ways) and the
// flames whose glow may reach the quad (bit i: flame i of the frame's glow list).
struct CompositeVertex {
    float x = 0.f, y = 0.f;
    uint32_t flames = 0;
};

struct Renderer {
    uint32_t face_program = 0;
    uint32_t face_vertex_array = 0;
    uint32_t face_buffer = 0;
    uint32_t target_framebuffer = 0;
    uint32_t color_texture = 0;
    uint32_t backdrop_texture = 0;
    uint32_t depth_renderbuffer = 0;
    uint32_t white_texture = 0;
    TextureStore textures;
    int columns = 320;
    int pixel_scale = 1;
    RenderLight lights[kRenderLightCapacity];
    int light_count = 0;
    // Map-grid occluders and the camera, inputs of the lighting passes.
    uint32_t occluder_texture = 0;
    int occluder_columns = 0;
    int occluder_rows = 0;
    float occluder_tile = 0.f;
    float camera_to_world[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float camera_world[3] = {0, 0, 0};
    uint32_t view_depth_texture = 0;
    uint32_t ao_texture = 0;
    uint32_t ao_framebuffer = 0;
    uint32_t ao_program = 0;
    uint32_t composite_program = 0;
    uint32_t fullscreen_vertex_array = 0;
    uint32_t shadow_atlas = 0;
    uint32_t shadow_framebuffer = 0;
    uint32_t shadow_program = 0;
    uint32_t shadow_vertex_array = 0;
    uint32_t shadow_buffer = 0;
    // How the lit face programs read the atlas: comparing with a reference depth, the four
    // answers around a point mixed bilinearly (the atlas itself keeps nearest filtering).
    uint32_t shadow_sampler = 0;
    float projection_distance = 200.f;
    // Per-vertex draw state of the face pass (page slot, mode, dither, blend, uv bounds).
    uint32_t face_state_buffer = 0;
    size_t face_buffer_capacity = 0; // vertices the two face buffers hold
    // Semi-transparent faces can read the framebuffer directly (the driver offers it and it is
    // allowed); they otherwise blend with a copy of the background.
    bool framebuffer_fetch = false;
    // Face program variants by look (true colour, texture filter, framebuffer fetch, the kind of
    // lighting, opaque faces only), built on first use; face_program, the console look's that draws every face
    // (reading the background from a copy), is built by renderer_init.
    uint32_t face_variants[336] = {};
    bool face_variant_failed[336] = {};
    // Composite program variants by the passes in use (supersampling, FXAA, glow, ambient
    // occlusion), built on first use; composite_program has every pass and stands in for a
    // variant that cannot be built.
    uint32_t composite_variants[16] = {};
    bool composite_variant_failed[16] = {};
    // Camera-space positions of the frame's shadow-casting triangles, and the floats the shadow
    // buffer holds.
    std::vector<float> shadow_positions;
    size_t shadow_buffer_capacity = 0;
    // What the shadow atlas holds: the casting positions it was drawn from, where each light's
    // run starts, and the lights (position, near exclusion). A frame with the same inputs (the
    // camera and the lights standing still) keeps the atlas as it is.
    std::vector<float> shadow_drawn_positions;
    size_t shadow_drawn_first[5] = {};
    float shadow_drawn_lights[4][4] = {};
    int shadow_drawn_count = 0; // 0: the atlas holds nothing reusable
    // The texture pages in use, copied into the slots of one atlas texture so that a frame's
    // faces draw in a few calls whatever their pages.
    uint32_t page_atlas = 0;
    uint32_t page_filter_atlas = 0; // the same pages for filtered sampling (alpha: not transparent),
                                    // made when a filter first needs it
    uint32_t page_framebuffer = 0;
    int page_atlas_rows = 0;        // rows of slots the atlases hold; 0 before the first page
    std::vector<PageSlot> page_slots;
    std::vector<uint8_t> page_texels; // one page read back for the filtered atlas
    // The optional passes' programs have been tried (they are built when first needed).
    bool post_programs_tried = false;
    bool shadow_program_tried = false;
    uint64_t page_batch = 1; // slots start at batch 0: free
    // The last occluder grid uploaded, to skip identical uploads.
    std::vector<uint8_t> occluder_cells;
    // The wall grid around each light without a shadow cube, sorted per frame (light_grid.h):
    // 16 x 16 answers per light, light i in rows 16 i to 16 i + 15 of an R8 texture, and the
    // first cell of each light's window. `grid_walk_cells` counts the cells of the last lit frame
    // whose pixels walk.
    uint32_t light_class_texture = 0;
    uint8_t light_classes[16 * 16 * kRenderLightCapacity] = {};
    int32_t light_windows[kRenderLightCapacity * 2] = {};
    int grid_walk_cells = 0;
    // This frame's sorting: done for lights from `grid_first_light` on, and how far a pixel's
    // surface point may lie from its triangle in world x, z (the normal's 120 units, stretched).
    bool grid_sorted = false;
    int grid_first_light = 0;
    double grid_spread = 0.0;
    // Triangles of the last lit frame drawn with the program that reads the sorted cells.
    size_t grid_triangles = 0;
    // Working arrays of a frame, kept between frames so drawing does not allocate.
    std::vector<FaceOrder> order;
    std::vector<DrawTriangle> triangles;
    std::vector<uint32_t> face_textures;
    std::vector<FaceVertex> vertex_stream;
    std::vector<FaceVertexState> state_stream;
    // The composite draws the picture as strips of quads, each naming the flames that can glow
    // over it, so that a pixel far from every flame runs no glow at all.
    uint32_t composite_vertex_array = 0;
    uint32_t composite_buffer = 0;
    std::vector<CompositeVertex> composite_vertices;
    // Ambient occlusion runs only over world pixels: a mask pass marks them in a depth buffer of
    // the AO texture's size, against which the occlusion pass is tested (built on first use; the
    // pass runs over every pixel when the mask cannot be made).
    uint32_t ao_mask_program = 0;
    uint32_t ao_mask_renderbuffer = 0;
    int ao_mask_width = 0, ao_mask_height = 0;
    bool ao_mask_failed = false;
};

struct DrawList {
    const DrawTriangle* triangles = nullptr;
    size_t count = 0;
    const uint32_t* textures = nullptr; // one texture id per face
    size_t face_count = 0;
    FrameStyle style;
};

// Builds the console look's face program, buffers, the 320 x 240 target and the white texture in
// the current GL context; on failure writes a one-line reason into `error` and releases what it
// made. Other face programs, the page atlases and the optional passes' programs are made when a
// frame first needs them.
bool renderer_init(Renderer* renderer, char* error, size_t error_size);
// Deletes every GL object, empties the texture store and restores the initial members.
void renderer_release(Renderer* renderer);
// Makes the target (columns x scale) by (240 x scale) pixels; columns are made even and at
// least 320, scale 1..16. The old picture is carried over centred. False keeps the old target.
bool renderer_configure(Renderer* renderer, int columns, int scale);

// Uploads an RGBA image as a texture in the current context: its id, 0 on failure.
uint32_t renderer_upload(const Image& image);
void renderer_delete_texture(uint32_t texture);

// Orders, triangulates and draws a frame's faces, then presents them to a window of the given
// pixel size. False for a face with a vertex count other than 3 or 4 or a texture that cannot be
// resolved; the frame is then not drawn.
bool renderer_draw_faces(Renderer* renderer, const FaceList& list, int window_width, int window_height);
void renderer_draw(Renderer* renderer, const DrawList& list, int window_width, int window_height);

// Re-presents the target scaled into the window at its aspect ratio, with black bars.
void renderer_present_retained(Renderer* renderer, int window_width, int window_height);
struct PresentRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PresentRect renderer_present_rect(const Renderer* renderer, int window_width, int window_height);

// Inputs of the lighting passes, set while a frame is composed.
void renderer_set_lights(Renderer* renderer, const RenderLight* lights, int count);
void renderer_set_camera(Renderer* renderer, const float rotation[9], const float position[3]);
void renderer_set_projection_distance(Renderer* renderer, float distance);
void renderer_set_occluders(Renderer* renderer, const uint8_t* cells, int columns, int rows, float tile);

} // namespace gv
