// Renderer frame rate on a busy frame: a corridor of about 4,000 textured quads (8,000
// triangles, 150 of the quads semi-transparent) projected the way the game projects map cells
// and clipped at the near plane as the host hands them over, drawn
// at 960 x 720 with the console look (320 x 240 x 3, 15-bit, dithered, affine) and at 4x with
// the raised look (true colour, perspective, depth buffer, bilinear filtering). Beside each,
// the same triangles drawn by a minimal pass-through shader (one texture, one draw call) into
// a target of the same size: the renderer should reach at least half of that rate. A last run
// shows the console look on drivers without framebuffer fetch (background copies). The lit frame:
// the raised look in a 1920 x 1080 window (16:9, 428 columns at scale 4) with eight torches along
// the corridor, four of them shadowed, with every lighting and post-processing pass off, all on
// (goal: at least a quarter of the rate with them off), all on with the lights moving (the shadow
// cubes redrawn each frame), and supersampled 2 and 3 times; the grid walk also on a grid with
// walls, its cells sorted per light and every pixel walking. The lit rows report the CPU time of
// the whole process beside the wall time: the driver's rasteriser threads included, a steadier
// figure than wall time on a shared machine (LP_NUM_THREADS=1 steadier still).
// Needs an OpenGL ES 3.0 context (SDL's offscreen driver is used when no display is set).
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/projection.h"
#include "host/frame_smoothing.h"
#include "renderer/renderer.h"
#include "renderer/renderer_gl.h"

namespace {

uint32_t next_random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Eight 4-bit texture pages of noise with their palettes, as a floor's MIX.TIM would hold.
std::vector<uint8_t> texture_file()
{
    std::vector<uint8_t> out;
    uint32_t state = 7;
    for (int page = 0; page < 8; ++page) {
        put32(out, 0x10);
        put32(out, 0 | 8);
        put32(out, 12 + 16 * 2);
        put16(out, 0), put16(out, uint32_t(480 + page)), put16(out, 16), put16(out, 1);
        for (int i = 0; i < 16; ++i)
            put16(out, i == 0 ? 0 : (next_random(state) & 0x7FFF) | (i == 15 ? 0x8000 : 0));
        put32(out, 12 + 64 * 256 * 2);
        put16(out, uint32_t(page * 64)), put16(out, 0), put16(out, 64), put16(out, 256);
        for (int i = 0; i < 64 * 256; ++i)
            put16(out, next_random(state) & 0xFFFF);
    }
    return out;
}

struct Geometry {
    std::vector<gv::DrawFace> console, raised;
};

// One tile of the corridor as a quad in view space, projected like a map cell.
void add_tile(Geometry& g, const SVECTOR corners[4], int page, bool semi, uint32_t& state)
{
    MATRIX view{};
    view.m[0][0] = view.m[1][1] = view.m[2][2] = 4096;
    GvProjectedFace face{};
    face.count = 4;
    for (int i = 0; i < 4; ++i) {
        gv::ProjectedPoint p = gv::render_project_point(view, gv::Projection{}, corners[i]);
        GvScreenVertex& v = face.vertices[i];
        v = GvScreenVertex{p.sx, p.sy, uint16_t(p.sz), int16_t(2 * p.depth_cue), p.fx, p.fy, p.fz, p.view_x, p.view_y,
                           p.view_z};
    }
    const uint16_t u0 = uint16_t((next_random(state) % 4) * 64), v0 = uint16_t((next_random(state) % 4) * 64);
    const uint16_t uvs[4] = {uint16_t(u0 | v0 << 8), uint16_t((u0 + 63) | v0 << 8), uint16_t(u0 | (v0 + 63) << 8),
                             uint16_t((u0 + 63) | (v0 + 63) << 8)};
    for (int look = 0; look < 2; ++look) {
        gv::render_subpixel = gv::render_perspective = look == 1;
        gv::DrawFace f = face.draw_face();
        render_face_uvs(f, uvs);
        f.material = render_face_material(uint16_t(page | 0 << 7), uint16_t((480 + page) << 6));
        f.semi_transparent = semi;
        f.shaded = 1;
        f.depth = face.ordering_depth() & 0x3FFF;
        for (int i = 0; i < 4; ++i) {
            float shade = 0.4f + float(next_random(state) % 60) / 100.f;
            f.vertices[i].r = f.vertices[i].g = f.vertices[i].b = shade;
            f.vertices[i].a = 1.f;
        }
        (look ? g.raised : g.console).push_back(f);
    }
}

Geometry corridor()
{
    Geometry g;
    uint32_t state = 99;
    const int step = 250;
    auto sv = [](int x, int y, int z) { return SVECTOR{int16_t(x), int16_t(y), int16_t(z), 0}; };
    for (int z = 100; z < 20100; z += step) {
        for (int x = -2000; x < 2000; x += step) {
            SVECTOR floor_tile[4] = {sv(x, 500, z + step), sv(x + step, 500, z + step), sv(x, 500, z), sv(x + step, 500, z)};
            add_tile(g, floor_tile, (x / step) & 7, false, state);
            SVECTOR ceiling[4] = {sv(x, -1500, z), sv(x + step, -1500, z), sv(x, -1500, z + step), sv(x + step, -1500, z + step)};
            add_tile(g, ceiling, (z / step) & 7, false, state);
        }
        for (int y = -1500; y < 500; y += step) {
            SVECTOR left[4] = {sv(-2000, y, z + step), sv(-2000, y, z), sv(-2000, y + step, z + step), sv(-2000, y + step, z)};
            add_tile(g, left, 3, false, state);
            SVECTOR right[4] = {sv(2000, y, z), sv(2000, y, z + step), sv(2000, y + step, z), sv(2000, y + step, z + step)};
            add_tile(g, right, 5, false, state);
        }
    }
    // Flames and effects: semi-transparent quads standing in the corridor.
    for (int i = 0; i < 150; ++i) {
        int x = int(next_random(state) % 3000) - 1500, y = int(next_random(state) % 1500) - 1200;
        int z = 400 + int(next_random(state) % 12000);
        SVECTOR sprite[4] = {sv(x, y, z), sv(x + 300, y, z), sv(x, y + 300, z), sv(x + 300, y + 300, z)};
        add_tile(g, sprite, 6, true, state);
    }
    gv::render_subpixel = gv::render_perspective = false;
    // As the host hands them over: faces reaching in front of the near plane clipped.
    for (int look = 0; look < 2; ++look) {
        std::vector<gv::DrawFace>& faces = look ? g.raised : g.console;
        std::vector<gv::DrawFace> clipped;
        if (gv::clip_near_plane(gv::FaceList{faces.data(), faces.size(), {}}, gv::Projection{}, look == 1, clipped))
            faces = clipped;
    }
    return g;
}

struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    Geometry geometry;
    std::vector<uint8_t> textures;
    bool ok = false;

    Context()
    {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        if (!SDL_Init(SDL_INIT_VIDEO))
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("renderer benchmark", 960, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        gl = window ? SDL_GL_CreateContext(window) : nullptr;
        ok = gl != nullptr;
        geometry = corridor();
        textures = texture_file();
    }
};

Context& context()
{
    static Context c;
    return c;
}

struct Look {
    int scale;
    bool raised;
    bool fetch = true; // false: semi-transparency through background copies
};

void set_look(bool raised)
{
    gv::render_true_color = raised;
    gv::render_depth_buffer = raised;
    gv::render_texture_filter = raised ? 1 : 0;
}

void BM_Renderer(benchmark::State& state, Look look)
{
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    gv::Renderer renderer;
    char error[2048];
    gv::renderer_allow_framebuffer_fetch = look.fetch;
    if (!gv::renderer_init(&renderer, error, sizeof error) || !gv::renderer_configure(&renderer, 320, look.scale)
        || !gv::texture_store_upload_tim(&renderer.textures, c.textures.data(), c.textures.size())) {
        state.SkipWithError(error);
        return;
    }
    set_look(look.raised);
    const std::vector<gv::DrawFace>& faces = look.raised ? c.geometry.raised : c.geometry.console;
    const gv::FaceList list{faces.data(), faces.size(), gv::FrameStyle{}};
    gv::renderer_draw_faces(&renderer, list, 960, 720); // first use decodes the pages
    glFinish();
    for (auto _ : state) {
        gv::renderer_draw_faces(&renderer, list, 960, 720);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["faces"] = double(faces.size());
    set_look(false);
    gv::renderer_release(&renderer);
    gv::renderer_allow_framebuffer_fetch = true;
}

const char* minimal_vertex = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
out vec2 uv;
out vec4 tint;
void main()
{
    gl_Position = vec4(position.x / 160.0 - 1.0, 1.0 - position.y / 120.0, 0.0, 1.0);
    uv = texcoord;
    tint = color;
}
)";

const char* minimal_fragment = R"(#version 300 es
precision mediump float;
uniform sampler2D image;
in vec2 uv;
in vec4 tint;
out vec4 color;
void main()
{
    color = texture(image, uv) * tint;
}
)";

// The same triangles through a pass-through shader: one upload, one draw call, one texture.
void BM_Minimal(benchmark::State& state, Look look)
{
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    std::string log;
    GLuint program = gv::renderer_build_program(minimal_vertex, minimal_fragment, log);
    if (!program) {
        state.SkipWithError(log.c_str());
        return;
    }
    const int width = 320 * look.scale, height = 240 * look.scale;
    GLuint framebuffer = 0, target = 0, texture = 0, array = 0, buffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    std::vector<uint8_t> noise(256 * 256 * 4);
    uint32_t seed = 3;
    for (uint8_t& b : noise)
        b = uint8_t(next_random(seed));
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());

    const std::vector<gv::DrawFace>& faces = look.raised ? c.geometry.raised : c.geometry.console;
    std::vector<gv::FaceVertex> vertices;
    for (const gv::DrawFace& f : faces)
        for (int k : {0, 1, 2, 1, 3, 2})
            vertices.push_back(f.vertices[k]);
    glGenVertexArrays(1, &array);
    glGenBuffers(1, &buffer);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(gv::FaceVertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(gv::FaceVertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(gv::FaceVertex), reinterpret_cast<void*>(16));
    glUseProgram(program);
    glViewport(0, 0, width, height);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(gv::FaceVertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Every run reports the same counters: the CSV report takes its columns from the first run.
    state.counters["faces"] = double(faces.size());
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &target);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteProgram(program);
}


// The passes of the lit frame.
struct Passes {
    bool lights = false, occlusion = false, fxaa = false, ao = false;
    float shadows = 0.f, glow = 0.f;
    int supersample = 1;
    bool moving = false; // the lights step to and fro each frame, so the shadow cubes are redrawn
    // The wall grid holds the corridor's side walls and a half-open cross wall instead of open
    // floor; `walk_all` makes every lit pixel walk it (no cell sorted out beforehand).
    bool walls = false, walk_all = false;
    // Each frame only presents the frame drawn before the loop again: the presentation passes
    // (AO, its blur, FXAA, glow, the composite) without the face pass.
    bool present_only = false;
};

void set_passes(const Passes& p)
{
    gv::render_dynamic_lights = p.lights;
    gv::render_light_occlusion = p.occlusion;
    gv::render_shadows = p.shadows;
    gv::render_fxaa = p.fxaa;
    gv::render_ambient_occlusion = p.ao;
    gv::render_glow = p.glow;
    gv::render_supersample = p.supersample;
}

void BM_LitFrame(benchmark::State& state, Passes passes)
{
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    const int width = 1920, height = 1080;
    SDL_SetWindowSize(c.window, width, height);
    gv::Renderer renderer;
    char error[2048];
    if (!gv::renderer_init(&renderer, error, sizeof error)
        || !gv::renderer_configure(&renderer, 428, 4 * passes.supersample)
        || !gv::texture_store_upload_tim(&renderer.textures, c.textures.data(), c.textures.size())) {
        state.SkipWithError(error);
        return;
    }
    set_look(true);
    set_passes(passes);
    std::vector<gv::DrawFace> faces = c.geometry.raised;
    for (gv::DrawFace& f : faces)
        f.casts_shadow = !f.semi_transparent;
    gv::RenderLight lights[8];
    for (int i = 0; i < 8; ++i) {
        lights[i] = gv::RenderLight{float(i % 2 ? 1700 : -1700), -600.f, float(1200 + 2200 * i), 4500.f, 1.f, 0.65f,
                                    0.35f, i < 4 ? 260.f : -1.f};
    }
    gv::renderer_set_lights(&renderer, lights, 8);
    std::vector<uint8_t> walls(100 * 100, 0);
    if (passes.walls) {
        // The corridor runs along world x 98000..102000 (columns 49 and 50) from the camera at
        // z 100000; a wall across column 49 at z 114000..116000 shades part of it.
        for (int row = 0; row < 100; ++row)
            for (int column = 0; column < 100; ++column)
                walls[size_t(row * 100 + column)] = column < 49 || column > 50 || (row == 57 && column == 49);
    }
    gv::renderer_walk_every_cell = passes.walk_all;
    gv::renderer_set_occluders(&renderer, walls.data(), 100, 100, 2000.f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, where[3] = {100000, 0, 100000};
    gv::renderer_set_camera(&renderer, identity, where);
    const gv::FaceList list{faces.data(), faces.size(), gv::FrameStyle{}};
    gv::renderer_draw_faces(&renderer, list, width, height);
    glFinish();
    float step = 1.f;
    for (auto _ : state) {
        if (passes.moving) {
            for (gv::RenderLight& l : lights)
                l.x += step;
            step = -step;
            gv::renderer_set_lights(&renderer, lights, 8);
        }
        if (passes.present_only)
            gv::renderer_present_retained(&renderer, width, height);
        else
            gv::renderer_draw_faces(&renderer, list, width, height);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["faces"] = double(faces.size());
    set_passes(Passes{});
    set_look(false);
    gv::renderer_walk_every_cell = false;
    gv::renderer_release(&renderer);
    SDL_SetWindowSize(c.window, 960, 720);
}

BENCHMARK_CAPTURE(BM_Renderer, console_look_960x720, Look{3, false})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Minimal, console_look_960x720, Look{3, false})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, raised_look_4x, Look{4, true})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, console_look_960x720_without_framebuffer_fetch, Look{3, false, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Minimal, raised_look_4x, Look{4, true})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_passes_off, Passes{})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_every_pass, Passes{true, true, true, true, 1.f, 1.f, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
// The same with the lights moving, as when the player walks: the shadow cubes are drawn anew
// every frame (a still frame keeps them).
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_every_pass_moving,
                  Passes{true, true, true, true, 1.f, 1.f, 1, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
// Each pass alone (the lights under the passes that need them), to see where the time goes.
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights, Passes{true})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights_occlusion, Passes{true, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
// The grid walk on a grid with walls: the cells sorted per light (the few left unsorted walk),
// and every lit pixel walking.
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights_occlusion_walls,
                  Passes{true, true, false, false, 0.f, 0.f, 1, false, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights_occlusion_walls_every_pixel_walking,
                  Passes{true, true, false, false, 0.f, 0.f, 1, false, true, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights_shadows, Passes{true, false, false, false, 1.f})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_ambient_occlusion, Passes{false, false, false, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_lights_glow, Passes{true, false, false, false, 0.f, 1.f})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_fxaa, Passes{false, false, true})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_supersample_2, Passes{true, true, false, true, 1.f, 1.f, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrame, raised_1920x1080_supersample_3, Passes{true, true, false, true, 1.f, 1.f, 3})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

} // namespace

// The lit frame with every lit triangle looking up each of its shadowed lights in the atlas (none
// proven to see them unshadowed, no light dropped for facing away): beside the rows above, what
// drawing proven triangles without the lookups saves, in the same run.
void BM_LitFrameEveryLookup(benchmark::State& state, Passes passes)
{
    gv::renderer_look_up_every_shadow = true;
    BM_LitFrame(state, passes);
    gv::renderer_look_up_every_shadow = false;
}
BENCHMARK_CAPTURE(BM_LitFrameEveryLookup, raised_1920x1080_every_pass, Passes{true, true, true, true, 1.f, 1.f, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_LitFrameEveryLookup, raised_1920x1080_lights_shadows, Passes{true, false, false, false, 1.f})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

// The presentation passes alone: the lit frame drawn once, then only presented again (AO, its
// blur, FXAA, glow and the composite run each time; the face pass does not), against the plain
// blit of every pass off.
void BM_LitPresent(benchmark::State& state, Passes passes)
{
    passes.present_only = true;
    BM_LitFrame(state, passes);
}

BENCHMARK_CAPTURE(BM_LitPresent, raised_1920x1080_passes_off, Passes{})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LitPresent, raised_1920x1080_post_passes, Passes{true, false, true, true, 0.f, 1.f})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LitPresent, raised_1920x1080_ambient_occlusion, Passes{false, false, false, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LitPresent, raised_1920x1080_fxaa, Passes{false, false, true})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LitPresent, raised_1920x1080_lights_glow, Passes{true, false, false, false, 0.f, 1.f})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
