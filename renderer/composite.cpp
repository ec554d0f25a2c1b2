// Presentation through the post-processing passes: ambient occlusion into its half-size
// texture, then one full-screen triangle into the window's picture rectangle that supersamples or
// smooths the target, adds the flames' glow and darkens by the blurred occlusion.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "gv_shaders.h"
#include "renderer/renderer.h"
#include "renderer/renderer_gl.h"

namespace gv {

namespace {

// The composite variant for the passes in use; composite_program when it cannot be built.
uint32_t composite_variant(Renderer* renderer, bool supersample, bool fxaa, bool glow, bool ambient)
{
    // Each of the 16 pass combinations has its own slot, with weights supersample 8, fxaa 4, glow
    // 2 and ambient 1; supersample plus glow is slot 10. A failed build is remembered so it is not
    // retried every frame, and the base program stands in.
    const int index = (supersample ? 8 : 0) + (fxaa ? 4 : 0) + (glow ? 2 : 0) + (ambient ? 1 : 0);
    if (renderer->composite_variants[index])
        return renderer->composite_variants[index];
    if (renderer->composite_variant_failed[index])
        return renderer->composite_program;
    std::string defines = "#define GV_COMPOSITE_VARIANT 1\n", log;
    if (supersample)
        defines += "#define GV_SUPERSAMPLE 1\n";
    if (fxaa)
        defines += "#define GV_FXAA 1\n";
    if (glow)
        defines += "#define GV_GLOW 1\n";
    if (ambient)
        defines += "#define GV_AO 1\n";
    uint32_t program = 0;
    // A bad_alloc during the build becomes a log line, so the frame falls back to the base program
    // instead of throwing.
    try {
        program = renderer_build_composite_program(defines, log);
    } catch (const std::bad_alloc&) {
        log = "out of memory";
    }
    if (!program) {
        std::fprintf(stderr, "Composite variant unavailable: %s\n", log.c_str());
        renderer->composite_variant_failed[index] = true;
        return renderer->composite_program;
    }
    renderer->composite_variants[index] = program;
    return program;
}

// Window pixels on a side of the squares the composite's strips are cut from.
constexpr int kCompositeTile = 32;

// Cuts the picture rectangle (viewport-relative, rect_width x rect_height window pixels over a
// width x height target) into strips of squares in rows, each strip carrying the flames whose
// halo (out to d² = 9 around its centre) may reach it; neighbouring squares with the same flames
// join. A flame is left out of a square only when no pixel centre in it can lie within its halo,
// so the glow is the same as when every pixel visits every flame.
void composite_strips(Renderer* renderer, int rect_width, int rect_height, int width, int height,
                      const float* shapes, int flames)
{
    std::vector<CompositeVertex>& out = renderer->composite_vertices;
    out.clear();
    // These convert picture pixels to target pixels: a 1280-wide rectangle over a 640-wide target
    // gives to_x = 0.5.
    const double to_x = double(width) / rect_width, to_y = double(height) / rect_height;
    // Reach of each halo in target pixels, with a pixel to spare for rounding.
    double reach2[kRenderLightCapacity];
    for (int i = 0; i < flames; ++i) {
        // shapes[i*4+2] is 1/size², so 1/sqrt gives the size in picture heights, and 3*size*height
        // is the d = 3 radius in target pixels. Size 0.1 at height 480 gives 3*48 + 1 = 145.
        const double reach = 3.0 * double(height) / std::sqrt(double(shapes[i * 4 + 2])) + 1.0;
        reach2[i] = reach * reach;
    }
    // Emits two triangles for window pixels x0..x1, y0..y1, mapped to -1..1 across the picture
    // rectangle, which is the viewport. Every vertex carries the strip's flame mask.
    auto quad = [&](int x0, int x1, int y0, int y1, uint32_t mask) {
        const float l = 2.f * float(x0) / float(rect_width) - 1.f, r = 2.f * float(x1) / float(rect_width) - 1.f;
        const float b = 2.f * float(y0) / float(rect_height) - 1.f, t = 2.f * float(y1) / float(rect_height) - 1.f;
        const float corners[6][2] = {{l, b}, {r, b}, {r, t}, {l, b}, {r, t}, {l, t}};
        for (const auto& c : corners)
            out.push_back(CompositeVertex{c[0], c[1], mask});
    };
    // With no flames, one quad with mask 0 covers the whole rectangle.
    if (flames == 0) {
        quad(0, rect_width, 0, rect_height, 0);
        return;
    }
    for (int y0 = 0; y0 < rect_height; y0 += kCompositeTile) {
        const int y1 = std::min(y0 + kCompositeTile, rect_height);
        // The tile's bounds in target pixels, widened by one pixel each way so pixel centres at
        // its edges are not missed.
        const double low_y = y0 * to_y - 1.0, high_y = y1 * to_y + 1.0;
        int run_start = 0;
        uint32_t run_mask = 0;
        for (int x0 = 0; x0 < rect_width; x0 += kCompositeTile) {
            const int x1 = std::min(x0 + kCompositeTile, rect_width);
            const double low_x = x0 * to_x - 1.0, high_x = x1 * to_x + 1.0;
            uint32_t mask = 0;
            for (int i = 0; i < flames; ++i) {
                const double cx = shapes[i * 4], cy = shapes[i * 4 + 1];
                // This is the distance from the flame centre to the tile's box, zero along an axis
                // where the centre lies inside it. The flame's bit is set when the nearest box
                // point is within its reach.
                const double dx = cx < low_x ? low_x - cx : cx > high_x ? cx - high_x : 0.0;
                const double dy = cy < low_y ? low_y - cy : cy > high_y ? cy - high_y : 0.0;
                if (dx * dx + dy * dy <= reach2[i])
                    mask |= 1u << i;
            }
            // A strip closes where the mask changes: tiles with masks A, A, B give one quad over
            // the first two tiles, and B starts at the third. The x0 > 0 test keeps the first tile
            // from closing an empty strip.
            if (x0 > 0 && mask != run_mask) {
                quad(run_start, x0, y0, y1, run_mask);
                run_start = x0;
            }
            run_mask = mask;
        }
        // Closes the row's last strip at the rectangle's right edge.
        quad(run_start, rect_width, y0, y1, run_mask);
    }
}

// Makes ready the mask of the occlusion pass: its program, and a depth buffer of the AO texture's
// size attached to the AO framebuffer (bound). False when either cannot be made: the pass then
// runs over every pixel, with the same result.
bool ambient_occlusion_mask_ready(Renderer* renderer, int ao_width, int ao_height)
{
    // After one failure the mask is never retried; the occlusion pass then runs unmasked.
    if (renderer->ao_mask_failed)
        return false;
    if (!renderer->ao_mask_program) {
        std::string log;
        try {
            renderer->ao_mask_program =
                renderer_build_program(gv_shaders::fullscreen_vertex_glsl, gv_shaders::ao_mask_fragment_glsl, log);
        } catch (const std::bad_alloc&) {
            log = "out of memory";
        }
        if (!renderer->ao_mask_program) {
            std::fprintf(stderr, "Ambient occlusion mask unavailable: %s\n", log.c_str());
            renderer->ao_mask_failed = true;
            return false;
        }
        // The sampler is set once, when the program is built, to texture unit 0, where
        // ambient_occlusion_pass binds the view depth.
        glUseProgram(renderer->ao_mask_program);
        glUniform1i(glGetUniformLocation(renderer->ao_mask_program, "view_depth"), 0);
    }
    // The depth buffer is allocated on first use and reallocated whenever the AO size changes, as
    // it does with the pixel scale.
    if (!renderer->ao_mask_renderbuffer || renderer->ao_mask_width != ao_width || renderer->ao_mask_height != ao_height) {
        if (!renderer->ao_mask_renderbuffer)
            glGenRenderbuffers(1, &renderer->ao_mask_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderer->ao_mask_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, ao_width, ao_height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        renderer->ao_mask_width = ao_width, renderer->ao_mask_height = ao_height;
    }
    // Attaches to whatever framebuffer is bound; ambient_occlusion_pass binds ao_framebuffer
    // before calling.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderer->ao_mask_renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The attachment is removed again so the AO framebuffer is still complete for the unmasked
        // pass.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        std::fprintf(stderr, "Ambient occlusion mask unavailable: incomplete framebuffer\n");
        renderer->ao_mask_failed = true;
        return false;
    }
    return true;
}

void ambient_occlusion_pass(Renderer* renderer)
{
    const int scale = renderer->pixel_scale;
    const int width = renderer->columns * scale, height = 240 * scale;
    // The AO texture is half the target, but at least the column count and 240 lines. At 320
    // columns, scale 1 gives 320x240 and scale 4 gives 640x480.
    const int ao_width = std::max(renderer->columns, width / 2), ao_height = std::max(240, 120 * scale);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->ao_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderer->ao_texture, 0);
    const GLenum first = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &first);
    glViewport(0, 0, ao_width, ao_height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->view_depth_texture);
    // The mask: world pixels get depth 0.5 (the full-screen triangle's), the rest keep the clear
    // depth 0 and the clear colour 1, and fail the occlusion pass's test (less or equal).
    const bool masked = ambient_occlusion_mask_ready(renderer, ao_width, ao_height);
    GLint depth_func = GL_LESS;
    if (masked) {
        // Saves the depth function in force so it can be restored after the pass.
        glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
        const GLfloat unoccluded[4] = {1.f, 1.f, 1.f, 1.f}, nearest = 0.f;
        glClearBufferfv(GL_COLOR, 0, unoccluded);
        // Depth writes must be on for both the depth clear and the mask draw. Colour writes go off
        // below, so the mask changes depth only.
        glDepthMask(GL_TRUE);
        glClearBufferfv(GL_DEPTH, 0, &nearest);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUseProgram(renderer->ao_mask_program);
        glUniform2f(glGetUniformLocation(renderer->ao_mask_program, "target_size"), float(width), float(height));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Depth writes go off so the occlusion draw tests against the mask without altering it.
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
    }
    const GLuint program = renderer->ao_program;
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "target_size"), float(width), float(height));
    glUniform2f(glGetUniformLocation(program, "ao_size"), float(ao_width), float(ao_height));
    glUniform1f(glGetUniformLocation(program, "pixel_scale"), float(scale));
    // These are the columns beyond 320 on each side, by integer division: 400 or 401 columns give
    // 40.
    glUniform1f(glGetUniformLocation(program, "extra_columns"), float((renderer->columns - 320) / 2));
    glUniform1f(glGetUniformLocation(program, "projection_distance"), renderer->projection_distance);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (masked) {
        // Puts back the state renderer_composite set: depth test off, depth writes on, and the
        // saved function.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GLenum(depth_func));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

uint32_t renderer_build_composite_program(const std::string& defines, std::string& log)
{
    std::string vertex = gv_shaders::composite_vertex_glsl, fragment = gv_shaders::composite_fragment_glsl;
    // The defines go right after each shader's first line. A text with no newline gets them at its
    // start, since npos + 1 wraps to 0.
    vertex.insert(vertex.find('\n') + 1, defines);
    fragment.insert(fragment.find('\n') + 1, defines);
    const uint32_t program = renderer_build_program(vertex.c_str(), fragment.c_str(), log);
    if (program) {
        glUseProgram(program);
        // These units match the bindings in renderer_composite: colour 0, AO 1, view depth 2.
        glUniform1i(glGetUniformLocation(program, "color"), 0);
        glUniform1i(glGetUniformLocation(program, "ao"), 1);
        glUniform1i(glGetUniformLocation(program, "view_depth"), 2);
    }
    return program;
}

bool renderer_composite(Renderer* renderer, int window_width, int window_height)
{
    const int supersample = std::clamp(render_supersample, 1, 4);
    const bool glow = render_glow > 0.f && renderer_lights_on(renderer);
    const bool ambient = render_ambient_occlusion && renderer->ao_program && renderer->ao_framebuffer;
    // The check uses the requested settings, not `ambient` or `glow`. So asking for occlusion or
    // glow still routes through the composite even when AO cannot run or no lights are on.
    if (!renderer->composite_program || !renderer->target_framebuffer
        || !(supersample >= 2 || render_ambient_occlusion || render_glow > 0.f || render_fxaa))
        return false;
    const PresentRect rect = renderer_present_rect(renderer, window_width, window_height);
    // An empty picture rectangle draws nothing and reports false.
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    const int scale = renderer->pixel_scale;
    const int width = renderer->columns * scale, height = 240 * scale;

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(renderer->fullscreen_vertex_array);
    if (ambient)
        ambient_occlusion_pass(renderer);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window_width, window_height);
    // Blacks out the bars around a picture smaller than the window; a picture that fills the
    // window needs no clear.
    if (rect.width != window_width || rect.height != window_height) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(rect.x, rect.y, rect.width, rect.height);
    const GLuint program = composite_variant(renderer, supersample >= 2, render_fxaa && supersample < 2, glow, ambient);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "target_size"), float(width), float(height));
    glUniform1i(glGetUniformLocation(program, "supersample"), supersample);
    glUniform1i(glGetUniformLocation(program, "fxaa"), render_fxaa ? 1 : 0);
    glUniform1f(glGetUniformLocation(program, "glow"), glow ? render_glow : 0.f);
    // The flames that can glow: in front of depth 500, with their halo (out to d² = 9) reaching
    // the picture. Each gives its centre in target pixels and 1 / size² (size in picture heights).
    float shapes[kRenderLightCapacity * 4] = {}, colors[kRenderLightCapacity * 3] = {};
    int flames = 0;
    const float distance = renderer->projection_distance, extra = float((renderer->columns - 320) / 2);
    for (int i = 0; glow && i < renderer->light_count; ++i) {
        const RenderLight& l = renderer->lights[i];
        // Written as !(z >= 500) so a NaN depth is dropped as well.
        if (!(l.z >= 500.f))
            continue;
        // Perspective projection onto the 320-wide base picture, offset by the extra columns and
        // scaled to target pixels. y is flipped to count up from the bottom of the 240 lines.
        const float centre_x = (l.x * distance / l.z + 160.f + extra) * float(scale);
        const float centre_y = (240.f - (l.y * distance / l.z + 120.f)) * float(scale);
        // The halo size is 350 world units projected, as a fraction of the target height. Distance
        // 256, z 1000, scale 2 and height 480 give 89.6 * 2 / 480 ≈ 0.373.
        const float size = 350.f * distance / l.z * float(scale) / float(height);
        // The halo radius in target pixels, plus 2 to spare. A flame whose halo lies wholly
        // outside the target is skipped.
        const float reach = 3.f * size * float(height) + 2.f;
        if (centre_x + reach < 0.f || centre_y + reach < 0.f || centre_x - reach > float(width)
            || centre_y - reach > float(height))
            continue;
        float* shape = shapes + flames * 4;
        shape[0] = centre_x, shape[1] = centre_y, shape[2] = 1.f / (size * size), shape[3] = l.z;
        colors[flames * 3] = l.r * 160.f / 255.f, colors[flames * 3 + 1] = l.g * 160.f / 255.f;
        colors[flames * 3 + 2] = l.b * 160.f / 255.f;
        ++flames;
    }
    // Full arrays are uploaded, unused entries zero; glow_count says how many are live. The strip
    // masks built next index these same entries.
    glUniform4fv(glGetUniformLocation(program, "glow_shape"), kRenderLightCapacity, shapes);
    glUniform3fv(glGetUniformLocation(program, "glow_color"), kRenderLightCapacity, colors);
    glUniform1i(glGetUniformLocation(program, "glow_count"), flames);
    composite_strips(renderer, rect.width, rect.height, width, height, shapes, flames);
    // Strength is clamped to 0..2, and is 0 whenever the occlusion pass did not run this frame.
    glUniform1f(glGetUniformLocation(program, "ao_strength"), ambient ? std::clamp(render_ao_strength, 0.f, 2.f) : 0.f);
    const int ao_width = std::max(renderer->columns, width / 2), ao_height = std::max(240, 120 * scale);
    glUniform2f(glGetUniformLocation(program, "ao_texel"), 1.f / float(ao_width), 1.f / float(ao_height));

    // Nearest filtering when the window shows whole target pixels and nothing smooths them.
    const bool exact = rect.width % width == 0 && rect.height % height == 0;
    // A 1280x960 rectangle over a 640x480 target is exact and uses nearest filtering; 1000x750
    // gets linear.
    const GLint filter = exact && !render_fxaa ? GL_NEAREST : GL_LINEAR;
    // Unit 0 is bound last and stays active, so the filter settings below apply to the colour
    // texture.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, renderer->view_depth_texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, renderer->ao_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->color_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The strip buffer and its vertex array are made once. Attribute 1 uses the integer pointer
    // call so the flame mask reaches the shader as an exact uint, not a float.
    if (!renderer->composite_vertex_array) {
        glGenVertexArrays(1, &renderer->composite_vertex_array);
        glGenBuffers(1, &renderer->composite_buffer);
        glBindVertexArray(renderer->composite_vertex_array);
        glBindBuffer(GL_ARRAY_BUFFER, renderer->composite_buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(CompositeVertex),
                              reinterpret_cast<const void*>(offsetof(CompositeVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, sizeof(CompositeVertex),
                               reinterpret_cast<const void*>(offsetof(CompositeVertex, flames)));
    }
    glBindVertexArray(renderer->composite_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, renderer->composite_buffer);
    const std::vector<CompositeVertex>& strips = renderer->composite_vertices;
    // Re-uploaded every frame, since the strips follow the flames.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(strips.size() * sizeof(CompositeVertex)), strips.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(strips.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Puts the colour texture back to nearest filtering, so the filter chosen for this draw does
    // not stay on it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glViewport(0, 0, window_width, window_height);
    return true;
}

void renderer_composite_release(Renderer* renderer)
{
    // Deletes only names that exist and zeroes them, so a second call does nothing and a later
    // composite makes them afresh.
    if (renderer->composite_vertex_array)
        glDeleteVertexArrays(1, &renderer->composite_vertex_array);
    if (renderer->composite_buffer)
        glDeleteBuffers(1, &renderer->composite_buffer);
    if (renderer->ao_mask_program)
        glDeleteProgram(renderer->ao_mask_program);
    if (renderer->ao_mask_renderbuffer)
        glDeleteRenderbuffers(1, &renderer->ao_mask_renderbuffer);
    renderer->composite_vertex_array = 0;
    renderer->composite_buffer = 0;
    renderer->ao_mask_program = 0;
    renderer->ao_mask_renderbuffer = 0;
}

} // namespace gv
