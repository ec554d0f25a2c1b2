// Frame submission and the face pass: the console's ordering table (far to near, later faces
// first within a depth), the running blend mode of texture pages, triangulation with the
// polygon size limit, and drawing. Each triangle carries its draw state with its vertices and
// the frame's pages sit in the slots of one atlas texture, so consecutive triangles go out in
// one draw call; GL keeps their order within it, so the picture is the one that drawing them
// one by one would give. Semi-transparent triangles read the picture under them by
// framebuffer fetch, or each after a copy of the background under its bounding box.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "renderer/renderer.h"
#include "renderer/renderer_gl.h"

namespace gv {

namespace {

// Prints the textured faces of the submission whose number GV_DUMP_FACES names.
void dump_faces_if_requested(const FaceList& list)
{
    static const long long wanted = [] {
        const char* text = std::getenv("GV_DUMP_FACES");
        return text ? std::atoll(text) : -1LL;
    }();
    static long long call = 0;
    if (call++ != wanted || !list.faces)
        return;
    for (size_t i = 0; i < list.count; ++i) {
        const DrawFace& f = list.faces[i];
        if (!f.material.textured)
            continue;
        float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f, x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
        int n = std::min<int>(f.count, 4);
        for (int k = 0; k < n; ++k) {
            const FaceVertex& v = f.vertices[k];
            u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        std::printf("[faces] %zu page %u,%u clut %u,%u fmt %d uv %.0f-%.0f,%.0f-%.0f screen %.0f-%.0f,%.0f-%.0f depth %d "
                    "blend %d cz %.0f\n",
                    i, unsigned(f.material.page_x), unsigned(f.material.page_y), unsigned(f.material.clut_x),
                    unsigned(f.material.clut_y), int(f.material.mode), double(u0 * 256), double(u1 * 256),
                    double(v0 * 256), double(v1 * 256), double(x0), double(x1), double(y0), double(y1), int(f.depth),
                    f.semi_transparent ? int(f.material.blend) : -1, double(f.vertices[0].view_z));
    }
    std::fflush(stdout);
}

// Console behaviour: the polygon size limit, applied only to triangles reaching behind the near
// plane (clipped faces never do).
bool triangle_too_large(const FaceVertex& a, const FaceVertex& b, const FaceVertex& c)
{
    if (a.view_z >= 32.f && b.view_z >= 32.f && c.view_z >= 32.f)
        return false;
    float w = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
    float h = std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y});
    return w > 1023.f || h > 511.f;
}

uint8_t quantise_clear(float value)
{
    long c = std::lround(double(value) * 255.0);
    c = std::clamp(c, 0L, 255L);
    return uint8_t((c & 0xF8) | (c >> 5));
}

// A range of the vertex streams drawn with one call: opaque or semi-transparent, one depth
// state, and for a semi-transparent triangle without framebuffer fetch the copy of the
// background under it.
struct DrawRun {
    uint32_t first = 0, count = 0;
    bool depth_test = false;
    bool blended = false;
    bool copy = false;
    bool grid = false; // drawn by the program that reads the wall grid's sorted cells
    bool lookups = true; // drawn by a program with the shadow lookups (when lights have cubes)
    int kind = 0;      // 1: textured world faces, drawn by the programs narrowed to them
    int box[4] = {0, 0, 0, 0}; // x0, y0, x1, y1 in target pixels
};

// Points the page framebuffer's read attachment at `texture` (0 detaches it and reads the target
// again).
void page_read_from(Renderer* renderer, uint32_t texture)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->page_framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (!texture)
        glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->target_framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// A page atlas of `rows` rows of slots with the rows of `old` (of `old_rows`) copied in; `old` is
// deleted. 0 when GL cannot make it (`old` is then kept).
uint32_t page_atlas_remake(Renderer* renderer, uint32_t old, int old_rows, int rows, GLint filter)
{
    const int width = kRendererPageSize * kRendererAtlasPages;
    const uint32_t atlas = renderer_texture_make(width, rows * kRendererPageSize, GL_RGBA8, filter);
    if (!atlas)
        return 0;
    if (old) {
        page_read_from(renderer, old);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, old_rows * kRendererPageSize);
        page_read_from(renderer, 0);
        GLuint id = old;
        glDeleteTextures(1, &id);
    }
    return atlas;
}

// Makes the atlases tall enough for slot `index`, doubling their rows; false when they cannot be
// made. Rows are powers of two, so texel centres keep exact coordinates whatever the height.
bool page_atlas_fit(Renderer* renderer, int index)
{
    const int row = index / kRendererAtlasPages;
    if (renderer->page_atlas && row < renderer->page_atlas_rows)
        return true;
    const int old_rows = renderer->page_atlas ? renderer->page_atlas_rows : 0;
    int rows = std::max(old_rows, 1);
    while (rows <= row)
        rows *= 2;
    const uint32_t atlas = page_atlas_remake(renderer, renderer->page_atlas, old_rows, rows, GL_NEAREST);
    if (!atlas)
        return false;
    renderer->page_atlas = atlas;
    if (renderer->page_filter_atlas) {
        const uint32_t filtered = page_atlas_remake(renderer, renderer->page_filter_atlas, old_rows, rows, GL_LINEAR);
        if (!filtered) {
            // Its slots are refilled from the nearest atlas when next used.
            GLuint id = renderer->page_filter_atlas;
            glDeleteTextures(1, &id);
            for (PageSlot& slot : renderer->page_slots)
                slot.filtered = false;
        }
        renderer->page_filter_atlas = filtered;
    }
    renderer->page_atlas_rows = rows;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, renderer->page_filter_atlas);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->page_atlas);
    return true;
}

// Puts the texels of slot `index` as filtered sampling reads them (alpha 255 where a texel is not
// transparent, 0 where it is) into the filtered atlas, read back from the nearest one and making
// the filtered atlas on first use.
void page_slot_filtered(Renderer* renderer, int index)
{
    PageSlot& slot = renderer->page_slots[size_t(index)];
    if (slot.filtered)
        return;
    try {
        renderer->page_texels.resize(size_t(kRendererPageSize) * kRendererPageSize * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    glActiveTexture(GL_TEXTURE2);
    if (!renderer->page_filter_atlas) {
        renderer->page_filter_atlas = renderer_texture_make(kRendererPageSize * kRendererAtlasPages,
                                                            renderer->page_atlas_rows * kRendererPageSize, GL_RGBA8,
                                                            GL_LINEAR);
        if (!renderer->page_filter_atlas) {
            glActiveTexture(GL_TEXTURE0);
            return;
        }
    }
    const int x = (index % kRendererAtlasPages) * kRendererPageSize, y = (index / kRendererAtlasPages) * kRendererPageSize;
    uint8_t* texels = renderer->page_texels.data();
    page_read_from(renderer, renderer->page_atlas);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, kRendererPageSize, kRendererPageSize, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    page_read_from(renderer, 0);
    for (size_t i = 3; i < renderer->page_texels.size(); i += 4)
        texels[i] = texels[i] ? 255 : 0;
    glBindTexture(GL_TEXTURE_2D, renderer->page_filter_atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, kRendererPageSize, kRendererPageSize, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glActiveTexture(GL_TEXTURE0);
    slot.filtered = true;
}

// The slot of the page atlas that holds `texture` for this batch, copied in when it is not
// there yet; -1 when every slot is taken by this batch (or the atlas cannot grow to the slot).
int page_slot(Renderer* renderer, uint32_t texture, bool filtered)
{
    const uint64_t serial = renderer_texture_serial(texture);
    auto& slots = renderer->page_slots;
    int replace = -1;
    for (int i = 0; i < int(slots.size()); ++i) {
        PageSlot& slot = slots[size_t(i)];
        if (slot.texture == texture && slot.serial == serial) {
            slot.batch = renderer->page_batch;
            if (filtered)
                page_slot_filtered(renderer, i);
            return i;
        }
        if (slot.batch != renderer->page_batch && (replace < 0 || slot.batch < slots[size_t(replace)].batch))
            replace = i;
    }
    if (replace < 0 || !page_atlas_fit(renderer, replace))
        return -1;
    page_read_from(renderer, texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->page_atlas);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, (replace % kRendererAtlasPages) * kRendererPageSize,
                        (replace / kRendererAtlasPages) * kRendererPageSize, 0, 0, kRendererPageSize, kRendererPageSize);
    page_read_from(renderer, 0);
    slots[size_t(replace)] = PageSlot{texture, serial, renderer->page_batch, false};
    if (filtered)
        page_slot_filtered(renderer, replace);
    return replace;
}

struct PixelBox {
    int x0, y0, x1, y1;
};

} // namespace

bool renderer_draw_faces(Renderer* renderer, const FaceList& list, int window_width, int window_height)
{
    dump_faces_if_requested(list);
    if (list.count > 0 && !list.faces)
        return false;
    if (uint64_t(list.count) > uint64_t(std::numeric_limits<uint32_t>::max()))
        return false;
    try {
        auto& order = renderer->order;
        order.resize(list.count);
        for (size_t i = 0; i < list.count; ++i)
            order[i] = FaceOrder{uint64_t(i), list.faces[i].depth};
        std::sort(order.begin(), order.end(), [](const FaceOrder& a, const FaceOrder& b) {
            return a.depth != b.depth ? a.depth > b.depth : a.face > b.face;
        });

        auto& textures = renderer->face_textures;
        auto& triangles = renderer->triangles;
        textures.assign(list.count, 0);
        triangles.clear();
        triangles.reserve(list.count * 2);
        uint8_t running_blend = list.style.default_blend;
        TextureSource last_source{};
        uint32_t last_texture = 0;
        for (const FaceOrder& entry : order) {
            const DrawFace& face = list.faces[entry.face];
            if (face.count != 3 && face.count != 4)
                return false;
            uint32_t texture = renderer->white_texture;
            if (face.material.textured) {
                TextureSource source{face.material.page_x, face.material.page_y, face.material.clut_x,
                                     face.material.clut_y, face.material.mode};
                if (last_texture && source == last_source) {
                    texture = last_texture;
                } else {
                    texture = texture_store_resolve(&renderer->textures, source);
                    last_source = source;
                    last_texture = texture;
                }
                if (texture == 0)
                    return false;
                // Console behaviour: the blend mode is set by texture pages; untextured faces
                // keep the mode of the last textured face drawn.
                running_blend = face.material.blend;
            }
            textures[entry.face] = texture;

            DrawTriangle triangle{};
            triangle.face = uint32_t(entry.face);
            triangle.blend = face.semi_transparent ? running_blend : 0;
            triangle.textured = face.material.textured;
            triangle.raw = face.material.raw;
            triangle.dither = face.material.textured ? !face.material.raw : face.shaded;
            triangle.casts_shadow = face.casts_shadow;
            float bounds[4] = {1.f, 1.f, 0.f, 0.f};
            for (int k = 0; k < face.count; ++k) {
                bounds[0] = std::min(bounds[0], face.vertices[k].u);
                bounds[1] = std::min(bounds[1], face.vertices[k].v);
                bounds[2] = std::max(bounds[2], face.vertices[k].u);
                bounds[3] = std::max(bounds[3], face.vertices[k].v);
            }
            std::copy(bounds, bounds + 4, triangle.uv_bounds);
            static const int corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
            for (int t = 0; t < face.count - 2; ++t) {
                const FaceVertex& a = face.vertices[corners[t][0]];
                const FaceVertex& b = face.vertices[corners[t][1]];
                const FaceVertex& c = face.vertices[corners[t][2]];
                if (triangle_too_large(a, b, c))
                    continue;
                triangle.vertices[0] = a;
                triangle.vertices[1] = b;
                triangle.vertices[2] = c;
                triangles.push_back(triangle);
            }
        }
        DrawList draw;
        draw.triangles = triangles.data();
        draw.count = triangles.size();
        draw.textures = textures.data();
        draw.face_count = textures.size();
        draw.style = list.style;
        renderer_draw(renderer, draw, window_width, window_height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void renderer_draw(Renderer* renderer, const DrawList& list, int window_width, int window_height)
{
    const int scale = renderer->pixel_scale;
    const int extra = (renderer->columns - 320) / 2;
    renderer_prepare_passes(renderer);
    const int shadows = renderer_shadow_pass(renderer, list);
    const bool lit = renderer_lights_on(renderer);
    renderer_bind_target(renderer);

    // Scissor: the clip rectangle in the 320 x 240 frame; one spanning the whole frame also
    // covers the widened columns.
    const FrameStyle& style = list.style;
    int x0 = style.clip_x, x1 = style.clip_x + style.clip_w;
    int y0 = style.clip_y, y1 = style.clip_y + style.clip_h;
    if (x0 <= 0 && x1 >= 320)
        x0 = -extra, x1 = 320 + extra;
    x0 = std::clamp(x0, -extra, 320 + extra);
    x1 = std::clamp(x1, -extra, 320 + extra);
    y0 = std::clamp(y0, 0, 240);
    y1 = std::clamp(y1, 0, 240);
    const PixelBox scissor{(x0 + extra) * scale, (240 - y1) * scale, (x1 + extra) * scale, (240 - y0) * scale};
    const bool whole = scissor.x0 == 0 && scissor.y0 == 0 && scissor.x1 == renderer->columns * scale
        && scissor.y1 == 240 * scale;
    if (whole) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.x0, scissor.y0, std::max(0, scissor.x1 - scissor.x0), std::max(0, scissor.y1 - scissor.y0));
    }
    // The view depth is drawn only while a pass that reads it is on.
    const bool view_depth = render_ambient_occlusion || render_fxaa || render_glow > 0.f;
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GLenum(view_depth ? GL_COLOR_ATTACHMENT1 : GL_NONE)};
    glDrawBuffers(2, buffers);

    if (!style.keep) {
        const GLfloat clear[4] = {quantise_clear(style.clear_r) / 255.f, quantise_clear(style.clear_g) / 255.f,
                                  quantise_clear(style.clear_b) / 255.f, 1.f};
        const GLfloat zero[4] = {0.f, 0.f, 0.f, 0.f};
        glClearBufferfv(GL_COLOR, 0, clear);
        if (view_depth)
            glClearBufferfv(GL_COLOR, 1, zero);
    }
    glDepthMask(GL_TRUE);
    // Only depth-tested faces read the depth buffer.
    if (render_depth_buffer)
        glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.f, 0);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    static std::vector<DrawRun> runs;
    auto& vertices = renderer->vertex_stream;
    auto& states = renderer->state_stream;
    runs.clear();
    vertices.clear();
    states.clear();
    const int filter = std::clamp(render_texture_filter, 0, 2);
    // Opaque triangles use a program without the blending code (textured world faces one that is
    // narrowed further); the one that reads the framebuffer, else the one that reads a copy of
    // it, is looked up with the first semi-transparent triangle.
    // Lights without a shadow cube meet the wall grid through its cells sorted per light; the
    // walk's code is left out of the program when every cell's answer is known.
    bool grid = lit && renderer_grid_walk_on(renderer) && renderer->light_count > shadows;
    const bool walk = grid && renderer_light_grid_update(renderer, shadows);
    grid = grid && renderer->light_class_texture; // GL could not make its 8 KiB: no grid this frame
    const int lighting = !lit ? 0
        : kFaceLights | (shadows > 0 ? kFaceShadowLoop : 0) | (grid ? kFaceGridClasses : 0)
            | (walk ? kFaceGridWalk : 0);
    // Triangles whose pixels all lie in clear cells of their lights draw without the grid, and
    // those that see each of their shadowed lights unshadowed without the shadow lookups.
    const int plain_lighting = lighting & ~(kFaceGridClasses | kFaceGridWalk);
    auto program_lighting = [&](bool reads_grid, bool lookups) {
        return (reads_grid ? lighting : plain_lighting) & (lookups ? ~0 : ~kFaceShadowLoop);
    };
    const GLuint program = renderer->face_program
        ? renderer_face_variant(renderer, render_true_color, filter, false, plain_lighting, true)
        : 0;
    renderer->grid_triangles = 0;
    renderer->unshadowed_triangles = 0;
    // By kind of face (1: textured world faces): the opaque programs and the semi-transparent ones
    // by framebuffer fetch or by copies, each without and with the wall grid and without and with
    // the shadow lookups, looked up with the first triangle that needs it.
    GLuint opaque_programs[2][2][2] = {}, blend_programs[2][2][2] = {}, copy_programs[2][2][2] = {};
    bool opaque_looked_up[2][2][2] = {}, blend_looked_up[2][2][2] = {};
    opaque_programs[0][0][1] = program;
    opaque_looked_up[0][0][1] = true;
    int atlas_rows = renderer->page_atlas_rows;
    // The frame's uniforms of a face program.
    auto prepare_program = [&](GLuint p) {
        glUseProgram(p);
        glUniform2f(glGetUniformLocation(p, "view_columns"), float(extra), float(renderer->columns) / 2.f);
        glUniform1f(glGetUniformLocation(p, "inverse_pixel_scale"), 1.f / float(scale));
        glUniform2f(glGetUniformLocation(p, "atlas_size"), float(kRendererPageSize * kRendererAtlasPages),
                    float(std::max(atlas_rows, 1) * kRendererPageSize));
        if (lit)
            renderer_light_uniforms(renderer, p, shadows);
    };
    if (program) {
        prepare_program(program);
        if (lit)
            renderer_bind_light_textures(renderer);
        glBindVertexArray(renderer->face_vertex_array);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, renderer->backdrop_texture);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, renderer->page_filter_atlas);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, renderer->page_atlas);
    }

    bool depth_on = false, depth_write = true;
    GLuint in_use = program;
    // Draws what has been gathered; runs again when the page slots fill up mid-frame.
    auto draw_batch = [&] {
        if (!runs.empty()) {
            // The buffers keep their storage between frames and only grow.
            if (vertices.size() > renderer->face_buffer_capacity) {
                renderer->face_buffer_capacity = vertices.capacity();
                glBindBuffer(GL_ARRAY_BUFFER, renderer->face_buffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.capacity() * sizeof(FaceVertex)), nullptr,
                             GL_DYNAMIC_DRAW);
                glBindBuffer(GL_ARRAY_BUFFER, renderer->face_state_buffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.capacity() * sizeof(FaceVertexState)), nullptr,
                             GL_DYNAMIC_DRAW);
            }
            glBindBuffer(GL_ARRAY_BUFFER, renderer->face_buffer);
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(FaceVertex)), vertices.data());
            glBindBuffer(GL_ARRAY_BUFFER, renderer->face_state_buffer);
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(states.size() * sizeof(FaceVertexState)), states.data());
            if (atlas_rows != renderer->page_atlas_rows) {
                // The atlases grew while the batch was gathered.
                atlas_rows = renderer->page_atlas_rows;
                for (const GLuint* table : {&opaque_programs[0][0][0], &blend_programs[0][0][0], &copy_programs[0][0][0]})
                    for (int k = 0; k < 8; ++k) {
                        if (!table[k])
                            continue;
                        glUseProgram(table[k]);
                        glUniform2f(glGetUniformLocation(table[k], "atlas_size"),
                                    float(kRendererPageSize * kRendererAtlasPages), float(atlas_rows * kRendererPageSize));
                    }
                glUseProgram(in_use);
            }
            for (const DrawRun& run : runs) {
                if (run.depth_test != depth_on) {
                    run.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
                    depth_on = run.depth_test;
                }
                // Only opaque triangles write depth.
                const bool write = !run.blended;
                if (run.depth_test && write != depth_write) {
                    glDepthMask(write ? GL_TRUE : GL_FALSE);
                    depth_write = write;
                }
                const GLuint wanted = !run.blended ? opaque_programs[run.kind][run.grid ? 1 : 0][run.lookups ? 1 : 0]
                    : run.copy                     ? copy_programs[run.kind][run.grid ? 1 : 0][run.lookups ? 1 : 0]
                                                   : blend_programs[run.kind][run.grid ? 1 : 0][run.lookups ? 1 : 0];
                if (wanted != in_use) {
                    glUseProgram(wanted);
                    in_use = wanted;
                }
                if (run.copy) {
                    glActiveTexture(GL_TEXTURE1);
                    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, run.box[0], run.box[1], run.box[0], run.box[1],
                                        run.box[2] - run.box[0], run.box[3] - run.box[1]);
                    glActiveTexture(GL_TEXTURE0);
                }
                glDrawArrays(GL_TRIANGLES, GLint(run.first), GLsizei(run.count));
            }
        }
        runs.clear();
        vertices.clear();
        states.clear();
        ++renderer->page_batch;
    };

    uint32_t last_texture = 0;
    int last_slot = 0;
    for (size_t i = 0; i < list.count && program; ++i) {
        const DrawTriangle& tri = list.triangles[i];
        const uint32_t texture = tri.face < list.face_count ? list.textures[tri.face] : 0;
        if (texture == 0)
            continue;
        bool depth_test = render_depth_buffer;
        for (const FaceVertex& v : tri.vertices)
            if (!(v.w > 0.f && v.view_z > 0.f))
                depth_test = false;
        const bool blended = tri.blend != 0;
        // Most of a frame: faces textured with the tint, wholly in front of the camera (by a unit,
        // so that no pixel's interpolated depth can reach 0), drawn by programs that do not test
        // for the other kinds; each program is looked up with the first triangle that needs it.
        bool world_textured = tri.textured && !tri.raw;
        for (const FaceVertex& v : tri.vertices)
            if (!(v.view_z >= 1.f))
                world_textured = false;
        const int kind = world_textured ? 1 : 0;
        uint32_t lights = lit ? renderer_triangle_lights(renderer, tri) : 0u;
        const uint32_t lookups = lit ? renderer_triangle_shadow_lookups(renderer, tri, shadows, &lights) : 0u;
        const bool reads_grid = grid && renderer_triangle_grid(renderer, tri, &lights);
        // A program without the shadow loop (nor the grid, which the shadowed lights must not
        // meet) draws the shadowed lights like the others, in the same order: the same sum where
        // every lookup would have answered "lit".
        const bool looks_up = reads_grid || lookups != 0 || shadows == 0 || renderer_look_up_every_shadow;
        if (blended && !blend_looked_up[kind][reads_grid][looks_up]) {
            blend_looked_up[kind][reads_grid][looks_up] = true;
            GLuint& fetching = blend_programs[kind][reads_grid][looks_up];
            fetching = renderer_face_variant(renderer, render_true_color, filter, true, program_lighting(reads_grid, looks_up),
                                             false, world_textured);
            if (!fetching)
                copy_programs[kind][reads_grid][looks_up] = renderer_face_variant(
                    renderer, render_true_color, filter, false, program_lighting(reads_grid, looks_up), false, world_textured);
            prepare_program(fetching ? fetching : copy_programs[kind][reads_grid][looks_up]);
            glUseProgram(in_use);
        }
        const bool copy = blended && !blend_programs[kind][reads_grid][looks_up];
        int box[4] = {0, 0, 0, 0};
        if (copy) {
            // The background under the triangle, so that the shader blends with everything
            // drawn before it.
            float min_x = 1e30f, max_x = -1e30f, min_y = 1e30f, max_y = -1e30f;
            for (const FaceVertex& v : tri.vertices) {
                min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
                min_y = std::min(min_y, v.y), max_y = std::max(max_y, v.y);
            }
            auto clamp_x = [&](double v) { return int(std::clamp(v, double(scissor.x0), double(scissor.x1))); };
            auto clamp_y = [&](double v) { return int(std::clamp(v, double(scissor.y0), double(scissor.y1))); };
            box[0] = clamp_x(std::floor((double(min_x) + extra) * scale));
            box[2] = clamp_x(std::ceil((double(max_x) + extra) * scale));
            box[1] = clamp_y(std::floor((240.0 - max_y) * scale));
            box[3] = clamp_y(std::ceil((240.0 - min_y) * scale));
            if (box[2] <= box[0] || box[3] <= box[1])
                continue;
        }
        const int texture_mode = !tri.textured ? 0 : tri.raw ? 2 : 1;
        int slot = 0;
        if (texture_mode != 0) {
            if (texture != last_texture) {
                last_slot = page_slot(renderer, texture, filter == 1);
                if (last_slot < 0) {
                    draw_batch();
                    last_slot = page_slot(renderer, texture, filter == 1);
                }
                last_texture = last_slot < 0 ? 0 : texture;
                if (last_slot < 0)
                    continue; // no atlas for the page: GL is out of memory
            }
            slot = last_slot;
        }
        if (!blended && !opaque_looked_up[kind][reads_grid][looks_up]) {
            opaque_looked_up[kind][reads_grid][looks_up] = true;
            opaque_programs[kind][reads_grid][looks_up] = renderer_face_variant(
                renderer, render_true_color, filter, false, program_lighting(reads_grid, looks_up), true, kind == 1);
            prepare_program(opaque_programs[kind][reads_grid][looks_up]);
            glUseProgram(in_use);
        }
        renderer->grid_triangles += reads_grid;
        renderer->unshadowed_triangles += !looks_up;
        DrawRun* run = runs.empty() ? nullptr : &runs.back();
        if (!run || copy || run->copy || run->depth_test != depth_test || run->blended != blended
            || run->grid != reads_grid || run->lookups != looks_up || run->kind != kind) {
            runs.emplace_back();
            run = &runs.back();
            run->first = uint32_t(vertices.size());
            run->depth_test = depth_test;
            run->blended = blended;
            run->copy = copy;
            run->grid = reads_grid;
            run->lookups = looks_up;
            run->kind = kind;
            std::copy(box, box + 4, run->box);
        }
        const FaceVertexState state{{tri.uv_bounds[0], tri.uv_bounds[1], tri.uv_bounds[2], tri.uv_bounds[3]},
                                    slot, texture_mode, tri.dither ? 1 : 0, tri.blend, lights};
        for (const FaceVertex& v : tri.vertices) {
            vertices.push_back(v);
            states.push_back(state);
        }
        run->count += 3;
    }
    if (program) {
        draw_batch();
        for (GLenum unit : {GL_TEXTURE5, GL_TEXTURE4, GL_TEXTURE3, GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
            glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glBindSampler(4, 0);
    }

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer_present_retained(renderer, window_width, window_height);
}

} // namespace gv
