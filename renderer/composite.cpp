// Presentation through the post-processing passes: ambient occlusion into its half-size
// texture, then one full-screen triangle into the window's picture rectangle that supersamples or
// smooths the target, adds the flames' glow and darkens by the blurred occlusion.
#include <GLES3/gl3.h>

#include <algorithm>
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

void ambient_occlusion_pass(Renderer* renderer)
{
    const int scale = renderer->pixel_scale;
    const int width = renderer->columns * scale, height = 240 * scale;
    const int ao_width = std::max(renderer->columns, width / 2), ao_height = std::max(240, 120 * scale);
    const GLuint program = renderer->ao_program;
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->ao_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderer->ao_texture, 0);
    const GLenum first = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &first);
    glViewport(0, 0, ao_width, ao_height);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "target_size"), float(width), float(height));
    glUniform2f(glGetUniformLocation(program, "ao_size"), float(ao_width), float(ao_height));
    glUniform1f(glGetUniformLocation(program, "pixel_scale"), float(scale));
    glUniform1f(glGetUniformLocation(program, "extra_columns"), float((renderer->columns - 320) / 2));
    glUniform1f(glGetUniformLocation(program, "projection_distance"), renderer->projection_distance);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->view_depth_texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

uint32_t renderer_build_composite_program(const std::string& defines, std::string& log)
{
    std::string vertex = gv_shaders::composite_vertex_glsl, fragment = gv_shaders::composite_fragment_glsl;
    vertex.insert(vertex.find('\n') + 1, defines);
    fragment.insert(fragment.find('\n') + 1, defines);
    const uint32_t program = renderer_build_program(vertex.c_str(), fragment.c_str(), log);
    if (program) {
        glUseProgram(program);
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
    if (!renderer->composite_program || !renderer->target_framebuffer
        || !(supersample >= 2 || render_ambient_occlusion || render_glow > 0.f || render_fxaa))
        return false;
    const PresentRect rect = renderer_present_rect(renderer, window_width, window_height);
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
        if (!(l.z >= 500.f))
            continue;
        const float centre_x = (l.x * distance / l.z + 160.f + extra) * float(scale);
        const float centre_y = (240.f - (l.y * distance / l.z + 120.f)) * float(scale);
        const float size = 350.f * distance / l.z * float(scale) / float(height);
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
    glUniform4fv(glGetUniformLocation(program, "glow_shape"), kRenderLightCapacity, shapes);
    glUniform3fv(glGetUniformLocation(program, "glow_color"), kRenderLightCapacity, colors);
    glUniform1i(glGetUniformLocation(program, "glow_count"), flames);
    glUniform1f(glGetUniformLocation(program, "ao_strength"), ambient ? std::clamp(render_ao_strength, 0.f, 2.f) : 0.f);
    const int ao_width = std::max(renderer->columns, width / 2), ao_height = std::max(240, 120 * scale);
    glUniform2f(glGetUniformLocation(program, "ao_texel"), 1.f / float(ao_width), 1.f / float(ao_height));

    // Nearest filtering when the window shows whole target pixels and nothing smooths them.
    const bool exact = rect.width % width == 0 && rect.height % height == 0;
    const GLint filter = exact && !render_fxaa ? GL_NEAREST : GL_LINEAR;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, renderer->view_depth_texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, renderer->ao_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer->color_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glDrawArrays(GL_TRIANGLES, 0, 3);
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

} // namespace gv
