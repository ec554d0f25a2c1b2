// Presentation through the post-processing passes: ambient occlusion into its half-size
// texture, then one full-screen triangle into the window's picture rectangle that supersamples or
// smooths the target, adds the flames' glow and darkens by the blurred occlusion.
#include <GLES3/gl3.h>

#include <algorithm>

#include "renderer/renderer.h"
#include "renderer/renderer_gl.h"

namespace gv {

namespace {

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
    const GLuint program = renderer->composite_program;
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "target_size"), float(width), float(height));
    glUniform1i(glGetUniformLocation(program, "supersample"), supersample);
    glUniform1i(glGetUniformLocation(program, "fxaa"), render_fxaa ? 1 : 0);
    glUniform1f(glGetUniformLocation(program, "glow"), glow ? render_glow : 0.f);
    float positions[kRenderLightCapacity * 4] = {}, colors[kRenderLightCapacity * 3] = {};
    for (int i = 0; i < renderer->light_count; ++i) {
        const RenderLight& l = renderer->lights[i];
        positions[i * 4] = l.x, positions[i * 4 + 1] = l.y, positions[i * 4 + 2] = l.z, positions[i * 4 + 3] = l.radius;
        colors[i * 3] = l.r * 160.f / 255.f, colors[i * 3 + 1] = l.g * 160.f / 255.f, colors[i * 3 + 2] = l.b * 160.f / 255.f;
    }
    glUniform4fv(glGetUniformLocation(program, "glow_position"), kRenderLightCapacity, positions);
    glUniform3fv(glGetUniformLocation(program, "glow_color"), kRenderLightCapacity, colors);
    glUniform1i(glGetUniformLocation(program, "glow_count"), glow ? renderer->light_count : 0);
    glUniform1f(glGetUniformLocation(program, "projection_distance"), renderer->projection_distance);
    glUniform1f(glGetUniformLocation(program, "pixel_scale"), float(scale));
    glUniform1f(glGetUniformLocation(program, "extra_columns"), float((renderer->columns - 320) / 2));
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
