// Dynamic lights of the face pass: which lights get a shadow cube, the shadow pass that draws the
// casting triangles into the atlas from each of them, and the uniforms and textures the lit face
// programs read (lights, shadow cubes, the wall grid and the camera for the grid walk).
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "renderer/light_grid.h"
#include "renderer/renderer.h"
#include "renderer/renderer_gl.h"

namespace gv {

bool renderer_break_shadow_atlas = false;
bool renderer_walk_every_cell = false;
bool renderer_look_up_every_shadow = false;

namespace {

constexpr int kShadowFace = 1024;
constexpr int kShadowLights = 4;
constexpr int kShadowRange = 12000;

// The cube's faces: right, up and forward of each, as the lit face shader picks them.
constexpr float kCubeFaces[6][3][3] = {
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
};

// Makes the atlas and its framebuffer; false (with everything of the pass deleted and the message
// printed) when the framebuffer is incomplete.
bool shadow_atlas_make(Renderer* renderer)
{
    renderer->shadow_atlas = renderer_texture_make(kShadowAtlasWidth, kShadowAtlasHeight, GL_DEPTH_COMPONENT24, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &renderer->shadow_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->shadow_framebuffer);
    if (!renderer_break_shadow_atlas)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, renderer->shadow_atlas, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) {
        if (!renderer->shadow_sampler) {
            glGenSamplers(1, &renderer->shadow_sampler);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(renderer->shadow_sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        return true;
    }
    std::fprintf(stderr, "Shadow atlas unavailable\n");
    glDeleteTextures(1, &renderer->shadow_atlas);
    glDeleteFramebuffers(1, &renderer->shadow_framebuffer);
    glDeleteProgram(renderer->shadow_program);
    renderer->shadow_atlas = renderer->shadow_framebuffer = renderer->shadow_program = 0;
    return false;
}

// The sphere about a triangle's corner mean that holds its corners (view space): the centre goes
// into `centre`, the radius is returned.
float triangle_sphere(const DrawTriangle& triangle, float centre[3])
{
    centre[0] = centre[1] = centre[2] = 0.f;
    for (const FaceVertex& v : triangle.vertices) {
        centre[0] += v.view_x / 3.f, centre[1] += v.view_y / 3.f, centre[2] += v.view_z / 3.f;
    }
    float extent = 0.f;
    for (const FaceVertex& v : triangle.vertices) {
        const float dx = v.view_x - centre[0], dy = v.view_y - centre[1], dz = v.view_z - centre[2];
        extent = std::max(extent, dx * dx + dy * dy + dz * dz);
    }
    return std::sqrt(extent);
}

// The distance from a point to the nearest point of a triangle (view space); NaN for a triangle
// without area whose corners do not let the regions below decide, which keeps the light.
double triangle_distance(const DrawTriangle& triangle, double px, double py, double pz)
{
    const FaceVertex* v = triangle.vertices;
    const double a[3] = {v[0].view_x, v[0].view_y, v[0].view_z}, b[3] = {v[1].view_x, v[1].view_y, v[1].view_z};
    const double c[3] = {v[2].view_x, v[2].view_y, v[2].view_z}, p[3] = {px, py, pz};
    double ab[3], ac[3], ap[3], bp[3], cp[3];
    for (int k = 0; k < 3; ++k)
        ab[k] = b[k] - a[k], ac[k] = c[k] - a[k], ap[k] = p[k] - a[k], bp[k] = p[k] - b[k], cp[k] = p[k] - c[k];
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto distance_to = [&](double u, double w) { // the point a + u ab + w ac
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double e = a[k] + u * ab[k] + w * ac[k] - p[k];
            d2 += e * e;
        }
        return std::sqrt(d2);
    };
    // The Voronoi regions of the corners, edges and face, in turn.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return distance_to(0.0, 0.0);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return distance_to(1.0, 0.0);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return distance_to(d1 / (d1 - d3), 0.0);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return distance_to(0.0, 1.0);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return distance_to(0.0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return distance_to(1.0 - w, w);
    }
    const double denominator = 1.0 / (va + vb + vc);
    return distance_to(vb * denominator, vc * denominator);
}


// How far a caster's corner may lie from a plane it is counted in, and how many planes one light
// may have before its casters count as too varied to reason about.
constexpr double kPlaneTolerance = 0.25;
constexpr size_t kPlanesPerLight = 64;

// Sorts each shadowed light's casting triangles (positions, light l's from first[l] to
// first[l + 1]) into the planes they lie in (see ShadowPlane).
void shadow_planes_gather(Renderer* renderer, const std::vector<float>& positions, const size_t* first, int shadows)
{
    auto& planes = renderer->shadow_planes;
    planes.clear();
    std::fill(std::begin(renderer->shadow_plane_first), std::end(renderer->shadow_plane_first), size_t(0));
    std::fill(std::begin(renderer->shadow_planes_usable), std::end(renderer->shadow_planes_usable), false);
    try {
        planes.reserve(kPlanesPerLight * size_t(shadows));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int l = 0; l < shadows; ++l) {
        const size_t start = planes.size();
        renderer->shadow_plane_first[l] = start;
        const RenderLight& light = renderer->lights[l];
        const double lp[3] = {light.x, light.y, light.z};
        double extent = std::max({std::abs(lp[0]), std::abs(lp[1]), std::abs(lp[2])});
        bool usable = true;
        size_t last = start;
        for (size_t t = first[l]; t < first[l + 1] && usable; t += 3) {
            double v[3][3];
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) {
                    v[k][j] = positions[(t + size_t(k)) * 3 + size_t(j)];
                    extent = std::max(extent, std::abs(v[k][j]));
                }
            auto deviation = [&](const ShadowPlane& p) {
                double worst = 0.0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(p.normal[0] * v[k][0] + p.normal[1] * v[k][1]
                                                     + p.normal[2] * v[k][2] - p.offset));
                return worst;
            };
            // Neighbouring casters mostly share the last one's plane: it is tried first.
            auto fits = [&](size_t n) {
                const double worst = deviation(planes[n]);
                if (worst > kPlaneTolerance)
                    return false;
                planes[n].thickness = std::max(planes[n].thickness, worst);
                last = n;
                return true;
            };
            bool matched = last < planes.size() && fits(last);
            for (size_t n = start; n < planes.size() && !matched; ++n)
                matched = n != last && fits(n);
            if (matched)
                continue;
            const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
            const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
            double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            if (!(length > 0.0) || planes.size() - start >= kPlanesPerLight) {
                usable = false; // a corner-less sliver, or too many planes
                break;
            }
            for (double& c : normal)
                c /= length;
            ShadowPlane p{{normal[0], normal[1], normal[2]}, normal[0] * v[0][0] + normal[1] * v[0][1] + normal[2] * v[0][2], 0.0};
            if (normal[0] * lp[0] + normal[1] * lp[1] + normal[2] * lp[2] < p.offset) {
                for (double& c : p.normal)
                    c = -c;
                p.offset = -p.offset;
            }
            p.thickness = deviation(p);
            if (p.thickness > kPlaneTolerance) {
                usable = false;
                break;
            }
            planes.push_back(p);
            last = planes.size() - 1;
        }
        // The shadow pass works in floats: its corners and depths are rounded, and the light must
        // stand clear of every plane.
        const double rounding = 0.05 + 4e-6 * extent;
        for (size_t n = start; n < planes.size() && usable; ++n) {
            ShadowPlane& p = planes[n];
            p.thickness += rounding;
            const double side = p.normal[0] * lp[0] + p.normal[1] * lp[1] + p.normal[2] * lp[2] - p.offset;
            usable = side > p.thickness + rounding;
        }
        renderer->shadow_planes_usable[l] = usable;
        if (!usable)
            planes.resize(start);
    }
    renderer->shadow_plane_first[shadows] = planes.size();
}

} // namespace

bool renderer_lights_on(const Renderer* renderer)
{
    return render_dynamic_lights && renderer->light_count > 0;
}

bool renderer_grid_walk_on(const Renderer* renderer)
{
    return render_light_occlusion && renderer->occluder_texture;
}

int renderer_shadow_count(const Renderer* renderer)
{
    if (!renderer_lights_on(renderer) || !(render_shadows > 0.f) || !renderer->shadow_program)
        return 0;
    const int n = std::min(renderer->light_count, kShadowLights);
    int s = 0;
    while (s < n && !(renderer->lights[s].near_exclusion < 0.f))
        ++s;
    return s;
}

int renderer_shadow_pass(Renderer* renderer, const DrawList& list)
{
    int shadows = renderer_shadow_count(renderer);
    if (shadows == 0)
        return 0;
    if (!renderer->shadow_atlas && !shadow_atlas_make(renderer))
        return 0;
    // Casting triangles, gathered once per shadowed light: a triangle wholly outside a light's
    // reach can only shadow points the light does not reach, so each light draws its own run.
    auto& positions = renderer->shadow_positions;
    positions.clear();
    size_t first[kShadowLights + 1] = {};
    try {
        for (int l = 0; l < shadows; ++l) {
            first[l] = positions.size() / 3;
            const RenderLight& light = renderer->lights[l];
            const float reach = std::min(light.radius, float(kShadowRange));
            for (size_t i = 0; i < list.count; ++i) {
                const DrawTriangle& t = list.triangles[i];
                if (t.blend != 0 || !t.casts_shadow)
                    continue;
                if (!(t.vertices[0].view_z > 0.f && t.vertices[1].view_z > 0.f && t.vertices[2].view_z > 0.f))
                    continue;
                // Bounding sphere of the triangle against the light's.
                float centre[3];
                const float radius = triangle_sphere(t, centre);
                const float dx = centre[0] - light.x, dy = centre[1] - light.y, dz = centre[2] - light.z;
                const float gap = std::sqrt(dx * dx + dy * dy + dz * dz) - radius;
                if (gap > reach)
                    continue;
                for (const FaceVertex& v : t.vertices) {
                    positions.push_back(v.view_x);
                    positions.push_back(v.view_y);
                    positions.push_back(v.view_z);
                }
            }
        }
        first[shadows] = positions.size() / 3;
    } catch (const std::bad_alloc&) {
        positions.clear();
        std::fill(first, first + kShadowLights + 1, size_t(0));
        renderer->shadow_drawn_count = 0;
        renderer->shadow_drawn_positions.clear();
    }
    // The atlas already holds this frame's cubes when the lights and their casters are unchanged.
    float drawn_lights[kShadowLights][4] = {};
    for (int l = 0; l < shadows; ++l) {
        const RenderLight& light = renderer->lights[l];
        drawn_lights[l][0] = light.x, drawn_lights[l][1] = light.y, drawn_lights[l][2] = light.z;
        drawn_lights[l][3] = light.near_exclusion;
    }
    if (renderer->shadow_drawn_count == shadows && positions == renderer->shadow_drawn_positions
        && std::equal(first, first + shadows + 1, renderer->shadow_drawn_first)
        && std::memcmp(drawn_lights, renderer->shadow_drawn_lights, sizeof drawn_lights) == 0)
        return shadows;
    glBindVertexArray(renderer->shadow_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, renderer->shadow_buffer);
    if (positions.size() > renderer->shadow_buffer_capacity) {
        renderer->shadow_buffer_capacity = positions.capacity();
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.capacity() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    }
    if (!positions.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(positions.size() * sizeof(float)), positions.data());

    glBindFramebuffer(GL_FRAMEBUFFER, renderer->shadow_framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Only the rows of the lights drawn are read this frame.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kShadowAtlasWidth, kShadowFace * shadows);
    glClearDepthf(1.f);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const GLuint program = renderer->shadow_program;
    glUseProgram(program);
    const GLint light_at = glGetUniformLocation(program, "light");
    const GLint right_at = glGetUniformLocation(program, "right");
    const GLint up_at = glGetUniformLocation(program, "up");
    const GLint forward_at = glGetUniformLocation(program, "forward");
    for (int i = 0; i < shadows; ++i) {
        const GLsizei vertices = GLsizei(first[i + 1] - first[i]);
        if (vertices == 0)
            continue;
        const RenderLight& l = renderer->lights[i];
        glUniform4f(light_at, l.x, l.y, l.z, l.near_exclusion);
        for (int f = 0; f < 6; ++f) {
            glViewport(kShadowFace * f, kShadowFace * i, kShadowFace, kShadowFace);
            glUniform3fv(right_at, 1, kCubeFaces[f][0]);
            glUniform3fv(up_at, 1, kCubeFaces[f][1]);
            glUniform3fv(forward_at, 1, kCubeFaces[f][2]);
            glDrawArrays(GL_TRIANGLES, GLint(first[i]), vertices);
        }
    }
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadow_planes_gather(renderer, positions, first, shadows);
    // Remember what was drawn; the gathering array takes the previous one's storage.
    positions.swap(renderer->shadow_drawn_positions);
    std::copy(first, first + kShadowLights + 1, renderer->shadow_drawn_first);
    std::memcpy(renderer->shadow_drawn_lights, drawn_lights, sizeof drawn_lights);
    renderer->shadow_drawn_count = shadows;
    return shadows;
}

bool renderer_light_grid_update(Renderer* renderer, int shadows)
{
    constexpr int n = kLightGridWindow;
    renderer->grid_first_light = shadows;
    uint8_t* classes = renderer->light_classes;
    std::fill(std::begin(renderer->light_classes), std::end(renderer->light_classes), uint8_t(kLightGridWalk));
    std::fill(renderer->light_windows, renderer->light_windows + kRenderLightCapacity * 2, 0);
    const LightGrid grid{renderer->occluder_cells.data(), renderer->occluder_columns, renderer->occluder_rows,
                         renderer->occluder_tile};
    const bool grid_ok = renderer->occluder_cells.size() == size_t(std::max(grid.columns, 0)) * size_t(std::max(grid.rows, 0));
    // The program turns camera directions into world ones with the transpose of the game's
    // rotation (row-major): world = R^T p + camera. A pixel's surface point lies within the
    // light's radius plus the 120 units it is moved along its normal, measured in camera space;
    // in world space that stretches by at most R's largest singular value, bounded here by the
    // largest row sum of R R^T (the game's rotations are orthonormal up to fixed-point rounding).
    const float* r = renderer->camera_to_world;
    double stretch = 0.0;
    for (int i = 0; i < 3; ++i) {
        double row = 0.0;
        for (int j = 0; j < 3; ++j)
            row += std::abs(double(r[i * 3]) * r[j * 3] + double(r[i * 3 + 1]) * r[j * 3 + 1]
                            + double(r[i * 3 + 2]) * r[j * 3 + 2]);
        stretch = std::max(stretch, row);
    }
    stretch = std::sqrt(stretch);
    renderer->grid_sorted = !renderer_walk_every_cell && grid_ok;
    renderer->grid_spread = stretch * 120.0 * 1.001 + 4.0;
    bool walk = false;
    int walk_cells = 0;
    for (int i = shadows; i < renderer->light_count; ++i) {
        const RenderLight& l = renderer->lights[i];
        uint8_t* window = classes + size_t(i) * n * n;
        if (renderer_walk_every_cell || !grid_ok) {
            walk = true;
            walk_cells += n * n;
            continue;
        }
        const double x = double(r[0]) * l.x + double(r[3]) * l.y + double(r[6]) * l.z + renderer->camera_world[0];
        const double z = double(r[2]) * l.x + double(r[5]) * l.y + double(r[8]) * l.z + renderer->camera_world[2];
        const double reach = stretch * (double(l.radius) + 120.0) * 1.001 + 8.0;
        walk = light_grid_classify(grid, x, z, reach, renderer->light_windows + i * 2, window) || walk;
        walk_cells += int(std::count(window, window + n * n, uint8_t(kLightGridWalk)));
    }
    renderer->grid_walk_cells = walk_cells;
    glActiveTexture(GL_TEXTURE5);
    if (!renderer->light_class_texture)
        renderer->light_class_texture = renderer_texture_make(n, n * kRenderLightCapacity, GL_R8, GL_NEAREST);
    else
        glBindTexture(GL_TEXTURE_2D, renderer->light_class_texture);
    if (renderer->light_class_texture) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, n, n * kRenderLightCapacity, GL_RED, GL_UNSIGNED_BYTE, classes);
    }
    glActiveTexture(GL_TEXTURE0);
    return walk;
}

void renderer_light_uniforms(const Renderer* renderer, uint32_t program, int shadows)
{
    float positions[kRenderLightCapacity * 4] = {}, colors[kRenderLightCapacity * 4] = {};
    for (int i = 0; i < renderer->light_count; ++i) {
        const RenderLight& l = renderer->lights[i];
        const float p[4] = {l.x, l.y, l.z, l.radius}, c[4] = {l.r, l.g, l.b, l.near_exclusion};
        std::copy(p, p + 4, positions + i * 4);
        std::copy(c, c + 4, colors + i * 4);
    }
    glUseProgram(program);
    glUniform4fv(glGetUniformLocation(program, "light_position_radius"), kRenderLightCapacity, positions);
    glUniform4fv(glGetUniformLocation(program, "light_color_exclusion"), kRenderLightCapacity, colors);
    glUniform1i(glGetUniformLocation(program, "light_count"), renderer_lights_on(renderer) ? renderer->light_count : 0);
    glUniform1i(glGetUniformLocation(program, "shadow_count"), shadows);
    glUniform1f(glGetUniformLocation(program, "shadow_strength"), std::clamp(render_shadows, 0.f, 1.f));
    glUniform2f(glGetUniformLocation(program, "occluder_size"), float(renderer->occluder_columns),
                float(renderer->occluder_rows));
    glUniform1f(glGetUniformLocation(program, "occluder_tile"), renderer->occluder_tile);
    // The game's camera rotation turns world directions into camera space; the walk needs the way
    // back, its transpose. GL reads the row-major array as columns, which is that transpose.
    glUniformMatrix3fv(glGetUniformLocation(program, "camera_to_world"), 1, GL_FALSE, renderer->camera_to_world);
    glUniform3fv(glGetUniformLocation(program, "camera_world"), 1, renderer->camera_world);
    glUniform2iv(glGetUniformLocation(program, "light_window"), kRenderLightCapacity, renderer->light_windows);
}

uint32_t renderer_triangle_lights(const Renderer* renderer, const DrawTriangle& triangle)
{
    float centre[3];
    // A little slack: the pixels' interpolated positions may stray past the corners by rounding.
    const float extent = triangle_sphere(triangle, centre);
    const float slack = extent * 0.01f + 4.f;
    const float reach_extent = extent + slack;
    uint32_t mask = 0;
    for (int i = 0; i < renderer->light_count; ++i) {
        const RenderLight& l = renderer->lights[i];
        const float dx = centre[0] - l.x, dy = centre[1] - l.y, dz = centre[2] - l.z;
        const float reach = l.radius + reach_extent;
        if (dx * dx + dy * dy + dz * dz >= reach * reach)
            continue;
        // Near the sphere's edge the bounding sphere says little: the triangle's own nearest
        // point decides.
        const double near = triangle_distance(triangle, l.x, l.y, l.z);
        if (near >= double(l.radius) + slack)
            continue;
        mask |= 1u << i;
    }
    return mask;
}

bool renderer_triangle_grid(const Renderer* renderer, const DrawTriangle& triangle, uint32_t* lights)
{
    const int first = renderer->grid_first_light;
    const uint32_t walked = first >= 32 ? 0u : *lights & ~((1u << first) - 1u);
    if (walked == 0)
        return false;
    if (!renderer->grid_sorted)
        return true;
    // Every pixel's surface point lies in the triangle's world x, z box widened by the spread.
    const float* r = renderer->camera_to_world;
    double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300;
    for (const FaceVertex& v : triangle.vertices) {
        const double x = double(r[0]) * v.view_x + double(r[3]) * v.view_y + double(r[6]) * v.view_z;
        const double z = double(r[2]) * v.view_x + double(r[5]) * v.view_y + double(r[8]) * v.view_z;
        x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    const double tile = renderer->occluder_tile, spread = renderer->grid_spread + 1e-4 * (x1 - x0 + z1 - z0);
    if (!(tile > 0.0))
        return false; // the walk answers "lit" at once
    const double cx0 = std::floor((x0 - spread + renderer->camera_world[0]) / tile);
    const double cx1 = std::floor((x1 + spread + renderer->camera_world[0]) / tile);
    const double cz0 = std::floor((z0 - spread + renderer->camera_world[2]) / tile);
    const double cz1 = std::floor((z1 + spread + renderer->camera_world[2]) / tile);
    if (!(cx1 - cx0 < kLightGridWindow && cz1 - cz0 < kLightGridWindow))
        return true;
    constexpr int n = kLightGridWindow;
    bool needs = false;
    for (uint32_t left = walked; left != 0; left &= left - 1) {
        const int i = __builtin_ctz(left);
        const int ox = renderer->light_windows[i * 2], oz = renderer->light_windows[i * 2 + 1];
        const uint8_t* window = renderer->light_classes + size_t(i) * n * n;
        bool all_clear = true, all_blocked = true;
        for (int z = int(cz0); z <= int(cz1) && (all_clear || all_blocked); ++z)
            for (int x = int(cx0); x <= int(cx1); ++x) {
                const int lx = x - ox, lz = z - oz;
                const uint8_t answer = lx < 0 || lz < 0 || lx >= n || lz >= n ? uint8_t(kLightGridWalk) : window[lz * n + lx];
                all_clear = all_clear && answer == kLightGridClear;
                all_blocked = all_blocked && answer == kLightGridBlocked;
            }
        if (all_blocked)
            *lights &= ~(1u << i); // the light adds nothing to any of its pixels
        else if (!all_clear)
            needs = true;
    }
    return needs;
}

uint32_t renderer_triangle_shadow_lookups(const Renderer* renderer, const DrawTriangle& triangle, int shadows,
                                          uint32_t* lights)
{
    const uint32_t shadowed = shadows <= 0 ? 0u : *lights & ((1u << shadows) - 1u);
    if (renderer_look_up_every_shadow || *lights == 0)
        return shadowed;
    // The pixel's normal is the cross product of the screen derivatives of its camera position,
    // turned toward the eye: the triangle's own normal within rounding, which stays well below
    // `kNormal` (an angle; about 4e-6 x projection distance x pixel scale at the frame's
    // edges) while a pixel covers an area of the plane well above the 0.0001 below which it has
    // no normal. That area is at least (z / (projection distance x pixel scale))^2 over the
    // stretch of the pixel's ray off the axis (below 2), so the triangle must lie beyond
    // `near_limit`.
    constexpr double kNormal = 0.02;
    const FaceVertex* fv = triangle.vertices;
    double v[3][3], extent = 0.0, z_min = 1e300, far = 0.0;
    for (int k = 0; k < 3; ++k) {
        v[k][0] = fv[k].view_x, v[k][1] = fv[k].view_y, v[k][2] = fv[k].view_z;
        extent = std::max({extent, std::abs(v[k][0]), std::abs(v[k][1]), std::abs(v[k][2])});
        z_min = std::min(z_min, v[k][2]);
        far = std::max(far, std::sqrt(v[k][0] * v[k][0] + v[k][1] * v[k][1] + v[k][2] * v[k][2]));
    }
    const double near_limit = 0.05 * double(renderer->projection_distance) * double(renderer->pixel_scale);
    if (!(z_min > near_limit))
        return shadowed;
    const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
    const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
    double m[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (!(length > 0.0))
        return shadowed;
    for (double& c : m)
        c /= length;
    // Toward the eye (the origin); a plane passing the eye closer than the normal's rounding
    // allows leaves the pixels' choice of side open.
    double eye_side = -(m[0] * v[0][0] + m[1] * v[0][1] + m[2] * v[0][2]);
    if (eye_side < 0.0) {
        for (double& c : m)
            c = -c;
        eye_side = -eye_side;
    }
    if (!(eye_side > 1.0 + 1.01 * kNormal * far))
        return shadowed;
    // Interpolated pixel positions stray from the triangle by rounding.
    const double stray = 0.05 + 4e-6 * extent;
    uint32_t lookups = 0;
    for (uint32_t left = *lights; left != 0; left &= left - 1) {
        const int i = __builtin_ctz(left);
        const bool has_cube = i < shadows;
        const RenderLight& l = renderer->lights[i];
        const double lp[3] = {l.x, l.y, l.z};
        double d_max = 0.0, toward[3];
        for (int k = 0; k < 3; ++k) {
            const double dx = lp[0] - v[k][0], dy = lp[1] - v[k][1], dz = lp[2] - v[k][2];
            d_max = std::max(d_max, std::sqrt(dx * dx + dy * dy + dz * dz));
            toward[k] = m[0] * dx + m[1] * dy + m[2] * dz;
        }
        d_max += stray;
        // Facing away at every pixel: the light's facing term is 0 there, it adds nothing.
        const double away = -(kNormal + 1e-3) * d_max - stray;
        if (toward[0] < away && toward[1] < away && toward[2] < away) {
            *lights &= ~(1u << i);
            continue;
        }
        if (!has_cube)
            continue;
        if (!renderer->shadow_planes_usable[i]) {
            lookups |= 1u << i;
            continue;
        }
        // The lookup point q = p + n o, o = max(4, 3 d / 1024); |q - light| bounds its depth on
        // its cube face. Past the shadow range every texel is behind it.
        const double d_min = std::max(0.0, triangle_distance(triangle, l.x, l.y, l.z) - stray);
        const double o_min = std::max(4.0, 3.0 * d_min / 1024.0) * (1.0 - 1e-4);
        const double o_max = std::max(4.0, 3.0 * d_max / 1024.0) * (1.0 + 1e-4);
        const double depth_max = d_max + o_max;
        bool proven = std::isfinite(d_min) && depth_max < double(kShadowRange) - 50.0;
        // Near a cube edge (the second largest component a of q - light above 0.996 of the
        // largest b) the face coordinates are clamped: the texels read lie off q's direction by up
        // to 0.004 (in units of the face's half width) along the axis of a, which changes the
        // distance to a plane with normal m by up to depth x 0.004 |m_a|. `clamped` holds the
        // pairs of axes whose diagonal planes |a| = |b| the points may come near (those of
        // components that can be the largest). Each component's range over the points, from the
        // corners moved by o.
        const double reach = o_max + stray;
        double lo[3], hi[3], least[3], most[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min({v[0][a], v[1][a], v[2][a]}) - lp[a] - reach;
            hi[a] = std::max({v[0][a], v[1][a], v[2][a]}) - lp[a] + reach;
            least[a] = lo[a] > 0.0 ? lo[a] : hi[a] < 0.0 ? -hi[a] : 0.0;
            most[a] = std::max(std::abs(lo[a]), std::abs(hi[a]));
        }
        bool clamped[3] = {}; // by the axis left out: x-y is clamped[2], and so on
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const int c = 3 - a - b;
                if (least[c] > std::max(most[a], most[b]))
                    continue; // c is always the largest: a and b are never one of the pair
                for (double sign : {1.0, -1.0}) {
                    double f_min = 1e300, f_max = -1e300;
                    for (int k = 0; k < 3; ++k) {
                        const double f = (v[k][a] - lp[a]) - sign * (v[k][b] - lp[b]);
                        f_min = std::min(f_min, f), f_max = std::max(f_max, f);
                    }
                    const double clear = 0.004 * depth_max + std::sqrt(2.0) * reach + 1e-3;
                    if (!(f_min > clear || f_max < -clear))
                        clamped[c] = true;
                }
            }
        // Every plane of the light's casters: the four texels around q read depths along rays
        // within one texel (2 / 1024 of the face's half width) of q's in each face coordinate; the
        // segment from the light to depth |q - light| along each of those rays must stay on the
        // light's side of the plane's slab. Moving along such a ray's texel offsets changes the
        // distance to the plane by at most depth x 2 / 1024 x (|normal . right| + |normal . up|),
        // and a clamp by the shift above.
        for (size_t n = renderer->shadow_plane_first[i]; n < renderer->shadow_plane_first[i + 1] && proven; ++n) {
            const ShadowPlane& p = renderer->shadow_planes[n];
            double side = 1e300;
            for (int k = 0; k < 3; ++k)
                side = std::min(side, p.normal[0] * v[k][0] + p.normal[1] * v[k][1] + p.normal[2] * v[k][2] - p.offset);
            side -= stray;
            const double along = m[0] * p.normal[0] + m[1] * p.normal[1] + m[2] * p.normal[2] - kNormal;
            const double lift = along >= 0.0 ? o_min * along : o_max * along;
            const double nx = std::abs(p.normal[0]), ny = std::abs(p.normal[1]), nz = std::abs(p.normal[2]);
            const double shift = (clamped[2] ? std::max(nx, ny) : 0.0) + (clamped[1] ? std::max(nx, nz) : 0.0)
                + (clamped[0] ? std::max(ny, nz) : 0.0);
            const double spread =
                depth_max * ((2.0 / 1024.0) * std::max({ny + nz, nx + nz, nx + ny}) + 0.004 * shift) * (1.0 + 1e-3);
            proven = side + lift - spread > p.thickness + 1e-3;
        }
        if (!proven)
            lookups |= 1u << i;
    }
    return lookups;
}

void renderer_bind_light_textures(const Renderer* renderer)
{
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, renderer->occluder_texture);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, renderer->shadow_atlas);
    glBindSampler(4, renderer->shadow_atlas ? renderer->shadow_sampler : 0);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, renderer->light_class_texture);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace gv
