// Renderer set-up and presentation: the face program, the off-screen target and its resizing,
// textures, the inputs of the lighting passes, and scaling the target into the window.
#include "renderer/renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "gv_shaders.h"
#include "renderer/renderer_gl.h"

namespace gv {

// Look settings shared by the whole process. In this file, supersampling of 2 or more, ambient
// occlusion, glow above zero or FXAA make renderer_prepare_passes build the post programs. Dynamic
// lights together with shadows above zero make it build the shadow program.
bool render_true_color = false;
int render_texture_filter = 0;
bool render_depth_buffer = false;
bool render_dynamic_lights = false;
bool render_light_occlusion = false;
float render_shadows = 0.f;
int render_supersample = 1;
bool render_fxaa = false;
bool render_ambient_occlusion = false;
float render_ao_strength = 1.f;
float render_glow = 0.f;
// Read only in renderer_init. Changing it later leaves renderer->framebuffer_fetch unchanged until
// the renderer is initialised again.
bool renderer_allow_framebuffer_fetch = true;

namespace {

// Copies at most size - 1 bytes and always ends the text with a zero. For example, size 4 and
// "abcdef" give "abc". A null buffer or a zero size writes nothing.
void write_error(char* error, size_t size, const std::string& text)
{
    if (!error || size == 0)
        return;
    size_t n = std::min(size - 1, text.size());
    std::memcpy(error, text.data(), n);
    error[n] = 0;
}

// The info log of a shader or program, read through the matching pair of GL queries.
template <typename GetParameter, typename GetLog>
std::string gl_info_log(GLuint object, GetParameter get_parameter, GetLog get_log)
{
    // The reported length counts the terminating zero and is 0 when there is no log.
    GLint length = 0;
    get_parameter(object, GL_INFO_LOG_LENGTH, &length);
    // The buffer is at least one byte so that GL has room for a terminator even when the log is
    // empty.
    std::string log(size_t(std::max(length, 1)), '\0');
    get_log(object, length, nullptr, log.data());
    // Trims the string at the first zero, dropping the terminator that GL wrote inside the buffer.
    log.resize(std::strlen(log.c_str()));
    return log;
}

// Returns the compiled shader, or 0 with `log` filled. A shader that fails is deleted here, so the
// caller owns only shaders that compiled.
GLuint compile_shader(GLenum kind, const char* source, std::string& log)
{
    GLuint shader = glCreateShader(kind);
    if (!shader) {
        log = "Cannot create a shader object.";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    log = gl_info_log(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    return 0;
}

// The GL names of one off-screen target, kept together so that a half-built target can be deleted
// as a unit before it ever replaces the renderer's own.
struct Target {
    GLuint framebuffer = 0, color = 0, view_depth = 0, depth = 0, backdrop = 0;
};

// A single-level, immutable RGBA8 texture, so `filter` must not be a mipmap filter.
GLuint make_texture(int width, int height, GLenum filter)
{
    return renderer_texture_make(width, height, GL_RGBA8, GLint(filter));
}

void delete_target(const Target& t)
{
    // glDeleteTextures ignores zero names, so textures that were never created need no check.
    GLuint textures[] = {t.color, t.view_depth, t.backdrop};
    glDeleteTextures(3, textures);
    if (t.depth)
        glDeleteRenderbuffers(1, &t.depth);
    if (t.framebuffer)
        glDeleteFramebuffers(1, &t.framebuffer);
}

// Attachment 0 receives the picture and attachment 1 the view-depth texture; both are enabled
// whenever faces are drawn into the target.
const GLenum both_attachments[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};

// The serial of each uploaded texture, so that the page slots tell a re-used id from the
// texture they copied.
std::unordered_map<uint32_t, uint64_t> texture_serials;
// Starts at 1 so that renderer_texture_serial can use 0 to mean "no serial known".
uint64_t next_texture_serial = 1;

// Walks the indexed extension list of GL ES 3 and needs an exact match, so a name that is only a
// prefix of another extension does not count.
bool has_extension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Lit programs come in six kinds: with or without the loop over shadowed lights, and for the
// others no wall grid, the grid's sorted cells, or those and the walk.
int lit_kind(int lit)
{
    // Without the lights bit, every other bit is ignored and the kind is 0 (unlit).
    if (!(lit & kFaceLights))
        return 0;
    // The walk takes precedence over the sorted cells. For example, lights + shadow loop + walk
    // gives 1 + 1 + 2*2 = 6, while lights alone give 1.
    const int grid = (lit & kFaceGridWalk) ? 2 : (lit & kFaceGridClasses) ? 1 : 0;
    return 1 + ((lit & kFaceShadowLoop) ? 1 : 0) + grid * 2;
}

int variant_index(bool true_color, int filter, bool fetch, int lit, bool opaque, bool world_textured)
{
    // Layout from the lowest digit up: fetch (1), filter 0–2 (times 2), true colour (+6), which
    // makes 12 per lit kind. Then there are 7 lit kinds, then 4 blocks for opaque and
    // world-textured. Indices run from 0 to 335. For example, true colour, filter 1, lit kind 1
    // and opaque give ((0+1)*7+1)*12 + 6 + 2 = 104. The filter is clamped the same way as in
    // build_face_program, so filter 5 shares a slot with filter 2.
    return (((world_textured ? 2 : 0) + (opaque ? 1 : 0)) * 7 + lit_kind(lit)) * 12 + (true_color ? 6 : 0)
        + std::clamp(filter, 0, 2) * 2 + (fetch ? 1 : 0);
}

// One face program variant: the look's switches become defines after the version line.
uint32_t build_face_program(bool true_color, int filter, bool fetch, int lit, bool opaque, bool world_textured,
                            std::string& log)
{
    // The GLSL text of the fragment shader stays unchanged; each variant edits its own copy.
    std::string fragment = gv_shaders::face_fragment_glsl;
    std::string defines;
    if (fetch)
        defines += "#extension GL_EXT_shader_framebuffer_fetch : require\n#define GV_FRAMEBUFFER_FETCH 1\n";
    if (true_color)
        defines += "#define GV_TRUE_COLOR 1\n";
    defines += "#define GV_TEXTURE_FILTER " + std::to_string(std::clamp(filter, 0, 2)) + "\n";
    if (lit & kFaceLights) {
        defines += "#define GV_LIGHTS 1\n";
        if (lit & kFaceShadowLoop)
            defines += "#define GV_SHADOW_LOOP 1\n";
        // The walk needs the sorted cells too, so either bit defines GV_GRID_CLASSES.
        if (lit & (kFaceGridClasses | kFaceGridWalk))
            defines += "#define GV_GRID_CLASSES 1\n";
        if (lit & kFaceGridWalk)
            defines += "#define GV_GRID_WALK 1\n";
    }
    if (opaque)
        defines += "#define GV_OPAQUE 1\n";
    if (world_textured)
        defines += "#define GV_WORLD_TEXTURED 1\n";
    // Inserts the defines just after the first line, which has to stay first in the shader.
    fragment.insert(fragment.find('\n') + 1, defines);
    uint32_t program = renderer_build_program(gv_shaders::face_vertex_glsl, fragment.c_str(), log);
    if (program) {
        // glUniform sets values on the program in use, so the program is bound first. It is still
        // bound on return, and callers reset it with glUseProgram(0).
        glUseProgram(program);
        // Fixed texture units: pages on 0, backdrop on 1, filtered pages on 2, and for lit
        // variants occluders on 3, shadow atlas on 4 and light classes on 5. A sampler that a
        // variant lacks has location -1, and glUniform1i ignores that location.
        glUniform1i(glGetUniformLocation(program, "pages"), 0);
        glUniform1i(glGetUniformLocation(program, "backdrop"), 1);
        glUniform1i(glGetUniformLocation(program, "pages_filtered"), 2);
        if (lit) {
            glUniform1i(glGetUniformLocation(program, "occluders"), 3);
            glUniform1i(glGetUniformLocation(program, "shadow_atlas"), 4);
            glUniform1i(glGetUniformLocation(program, "light_classes"), 5);
        }
    }
    return program;
}

// The ambient-occlusion and composite programs; when either cannot be built the message is
// printed and presentation stays a plain blit.
void build_post_programs(Renderer* renderer)
{
    std::string log;
    // The composite program is only tried once the ambient-occlusion program exists. `log`
    // therefore holds the message from whichever build failed.
    renderer->ao_program = renderer_build_program(gv_shaders::fullscreen_vertex_glsl, gv_shaders::ao_fragment_glsl, log);
    if (renderer->ao_program) {
        glUseProgram(renderer->ao_program);
        glUniform1i(glGetUniformLocation(renderer->ao_program, "view_depth"), 0);
        renderer->composite_program = renderer_build_composite_program("", log);
    }
    // The framebuffer and the full-screen vertex array are created only when both programs were
    // built. On any failure, ao_program is set back to 0 so that the renderer never holds one
    // program without the other.
    if (renderer->composite_program) {
        glGenFramebuffers(1, &renderer->ao_framebuffer);
        glGenVertexArrays(1, &renderer->fullscreen_vertex_array);
    } else {
        std::fprintf(stderr, "Ambient occlusion unavailable: %s\n", log.c_str());
        if (renderer->ao_program)
            glDeleteProgram(renderer->ao_program);
        renderer->ao_program = 0;
    }
}

// The shadow program and its vertex buffer; reported and left out when it cannot be built.
void build_shadow_program(Renderer* renderer)
{
    std::string log;
    renderer->shadow_program =
        renderer_build_program(gv_shaders::shadow_vertex_glsl, gv_shaders::shadow_fragment_glsl, log);
    if (!renderer->shadow_program) {
        std::fprintf(stderr, "Shadows unavailable: %s\n", log.c_str());
        return;
    }
    // The vertex array is bound before the buffer so that attribute 0 records shadow_buffer: three
    // tightly packed floats per vertex.
    glGenVertexArrays(1, &renderer->shadow_vertex_array);
    glGenBuffers(1, &renderer->shadow_buffer);
    glBindVertexArray(renderer->shadow_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, renderer->shadow_buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    // The vertex array is unbound first, so that releasing the buffer binding does not disturb the
    // state it recorded.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A new 2D texture, bound, clamped at its edges and sampled with `filter`; 0 when GL has none.
GLuint texture_bound_new(GLint filter)
{
    // Leaves the new texture bound to GL_TEXTURE_2D on the active unit; callers rely on this for
    // the storage or upload call that follows.
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

} // namespace

uint32_t renderer_texture_make(int width, int height, uint32_t format, int filter)
{
    const GLuint id = texture_bound_new(filter);
    if (id == 0)
        return 0;
    // Immutable storage with one level: the size and format cannot change later, so resizing means
    // making a new texture.
    glTexStorage2D(GL_TEXTURE_2D, 1, format, width, height);
    return id;
}

void renderer_prepare_passes(Renderer* renderer)
{
    // Nothing can run before renderer_init has built the face program.
    if (!renderer->face_program)
        return;
    const bool post = render_supersample >= 2 || render_ambient_occlusion || render_glow > 0.f || render_fxaa;
    // Each build is tried at most once per renderer, so a program that fails is not rebuilt every
    // frame. The flags are cleared only when renderer_release resets the whole struct.
    if (post && !renderer->post_programs_tried) {
        renderer->post_programs_tried = true;
        build_post_programs(renderer);
        glUseProgram(0);
    }
    // Waits until lights have been set, so a scene with no lights never compiles the shadow
    // program.
    if (render_dynamic_lights && render_shadows > 0.f && renderer->light_count > 0 && !renderer->shadow_program_tried) {
        renderer->shadow_program_tried = true;
        build_shadow_program(renderer);
        glUseProgram(0);
    }
}

uint32_t renderer_build_program(const char* vertex_source, const char* fragment_source, std::string& log)
{
    // Whichever stage fails first leaves its message in `log` and releases the stages made before
    // it.
    GLuint vertex = compile_shader(GL_VERTEX_SHADER, vertex_source, log);
    if (!vertex)
        return 0;
    GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, fragment_source, log);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting after linking is deferred by GL while the shaders are attached, so the program ends
    // up as their only owner.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    log = gl_info_log(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    return 0;
}

void renderer_bind_target(Renderer* renderer)
{
    // Marks the target as holding a picture. renderer_configure uses this to decide whether to
    // carry the old picture over, and renderer_present_retained uses it to decide whether more
    // than a black clear is needed.
    renderer->target_drawn = true;
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->target_framebuffer);
    glDrawBuffers(2, both_attachments);
    // The height is always 240 rows scaled; only the width varies with `columns`.
    glViewport(0, 0, renderer->columns * renderer->pixel_scale, 240 * renderer->pixel_scale);
}

bool renderer_init(Renderer* renderer, char* error, size_t error_size)
{
    // On success the caller gets an empty message.
    write_error(error, error_size, "");
    // Drains errors left by earlier GL work, so the check after set-up reports only errors raised
    // while creating the renderer.
    while (glGetError() != GL_NO_ERROR) {
    }
    try {
        std::string log;
        // The plain variant (no true colour, filter 0, no fetch, unlit, neither opaque nor
        // world-textured) has variant_index 0, which is why it is also stored in slot 0.
        renderer->face_program = build_face_program(false, 0, false, false, false, false, log);
        renderer->face_variants[0] = renderer->face_program;
        // Every failure path calls renderer_release, which frees whatever had already been made
        // and resets the struct.
        if (!renderer->face_program) {
            write_error(error, error_size, log);
            renderer_release(renderer);
            return false;
        }
        glGenVertexArrays(1, &renderer->face_vertex_array);
        glGenBuffers(1, &renderer->face_buffer);
        glBindVertexArray(renderer->face_vertex_array);
        glBindBuffer(GL_ARRAY_BUFFER, renderer->face_buffer);
        // Locations 0–4 read interleaved FaceVertex records from face_buffer. Each pointer call
        // records the buffer bound at that moment.
        const GLsizei stride = sizeof(FaceVertex);
        const struct {
            GLuint location;
            GLint size;
            size_t offset;
        } attributes[] = {{0, 2, offsetof(FaceVertex, x)},
                          {1, 2, offsetof(FaceVertex, u)},
                          {2, 4, offsetof(FaceVertex, r)},
                          {3, 1, offsetof(FaceVertex, w)},
                          {4, 3, offsetof(FaceVertex, view_x)}};
        for (const auto& a : attributes) {
            glEnableVertexAttribArray(a.location);
            glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(a.offset));
        }
        // Locations 5–7 come from a second buffer of FaceVertexState, so this buffer has to be
        // bound before their pointer calls.
        glGenBuffers(1, &renderer->face_state_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, renderer->face_state_buffer);
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(FaceVertexState),
                              reinterpret_cast<const void*>(offsetof(FaceVertexState, uv_bounds)));
        glEnableVertexAttribArray(6);
        // The integer pointer calls hand slot and lights to the shader as integers, without
        // conversion to float.
        glVertexAttribIPointer(6, 4, GL_INT, sizeof(FaceVertexState),
                               reinterpret_cast<const void*>(offsetof(FaceVertexState, slot)));
        glEnableVertexAttribArray(7);
        glVertexAttribIPointer(7, 1, GL_UNSIGNED_INT, sizeof(FaceVertexState),
                               reinterpret_cast<const void*>(offsetof(FaceVertexState, lights)));
        glBindVertexArray(0);

        // The smallest target: 320 columns at scale 1, that is 320x240.
        if (!renderer_configure(renderer, 320, 1)) {
            write_error(error, error_size, "Cannot create 320x240 render target.");
            renderer_release(renderer);
            return false;
        }
        Image white;
        white.width = white.height = 1;
        white.pixels = {255, 255, 255, 255};
        // A 1x1 opaque white texture.
        renderer->white_texture = renderer_upload(white);
        if (!renderer->white_texture) {
            write_error(error, error_size, "Cannot create solid-color material.");
            renderer_release(renderer);
            return false;
        }
        glGenFramebuffers(1, &renderer->page_framebuffer);
        // A fixed number of page slots, all starting out empty.
        renderer->page_slots.assign(kRendererPageSlots, PageSlot{});
        // Opaque faces never read the framebuffer: drivers draw them faster without fetch, and
        // the program that reads it is built with the first semi-transparent face.
        renderer->framebuffer_fetch =
            renderer_allow_framebuffer_fetch && has_extension("GL_EXT_shader_framebuffer_fetch");
        glUseProgram(0);
    } catch (const std::bad_alloc&) {
        write_error(error, error_size, "Cannot allocate renderer resources.");
        renderer_release(renderer);
        return false;
    }
    GLenum pending = glGetError();
    if (pending != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "GL error 0x%04x while creating the renderer.", unsigned(pending));
        write_error(error, error_size, text);
        renderer_release(renderer);
        return false;
    }
    return true;
}

void renderer_release(Renderer* renderer)
{
    // The white texture goes through renderer_delete_texture so that its serial is dropped as
    // well. It is zeroed before the array below is built, so it is not deleted twice.
    texture_store_release(&renderer->textures);
    renderer_delete_texture(renderer->white_texture);
    renderer->white_texture = 0;
    GLuint textures[] = {renderer->color_texture,    renderer->backdrop_texture, renderer->white_texture,
                         renderer->view_depth_texture, renderer->ao_texture,     renderer->occluder_texture,
                         renderer->shadow_atlas,       renderer->page_atlas,       renderer->page_filter_atlas,
                         renderer->light_class_texture};
    // Zero names are skipped, so a renderer that was only partly built can be released.
    for (GLuint t : textures)
        if (t)
            glDeleteTextures(1, &t);
    GLuint framebuffers[] = {renderer->target_framebuffer, renderer->ao_framebuffer, renderer->shadow_framebuffer,
                             renderer->page_framebuffer};
    for (GLuint f : framebuffers)
        if (f)
            glDeleteFramebuffers(1, &f);
    if (renderer->depth_renderbuffer)
        glDeleteRenderbuffers(1, &renderer->depth_renderbuffer);
    if (renderer->shadow_sampler)
        glDeleteSamplers(1, &renderer->shadow_sampler);

    // face_program is the same name as face_variants[0], which is why it is absent from the
    // program list below.
    for (uint32_t& variant : renderer->face_variants)
        if (variant)
            glDeleteProgram(variant);
    for (uint32_t& variant : renderer->composite_variants)
        if (variant)
            glDeleteProgram(variant);
    GLuint programs[] = {renderer->ao_program, renderer->composite_program, renderer->shadow_program};
    for (GLuint p : programs)
        if (p)
            glDeleteProgram(p);
    GLuint arrays[] = {renderer->face_vertex_array, renderer->fullscreen_vertex_array, renderer->shadow_vertex_array};
    for (GLuint a : arrays)
        if (a)
            glDeleteVertexArrays(1, &a);
    GLuint buffers[] = {renderer->face_buffer, renderer->face_state_buffer, renderer->shadow_buffer};
    for (GLuint b : buffers)
        if (b)
            glDeleteBuffers(1, &b);
    renderer_composite_release(renderer);
    // The copy is taken after texture_store_release, so only the hooks are carried into the reset
    // struct.
    TextureStore store_calls = renderer->textures;
    *renderer = Renderer{};
    // Keep the store's upload hooks (tests replace them) but none of its contents.
    renderer->textures.upload = store_calls.upload;
    renderer->textures.delete_texture = store_calls.delete_texture;
}

bool renderer_configure(Renderer* renderer, int columns, int scale)
{
    // Scale is limited to 1–16. Columns are rounded up to even and to at least 320; for example
    // 427 becomes 428 and 200 becomes 320.
    scale = std::clamp(scale, 1, 16);
    columns = std::max(columns + (columns & 1), 320);
    // An unchanged size costs nothing and keeps the current picture.
    if (renderer->target_framebuffer && renderer->columns == columns && renderer->pixel_scale == scale)
        return true;
    // The new target is built completely before the old one is touched. If it is incomplete, only
    // the new objects are deleted, the old target stays in use, and false is returned.
    const int width = columns * scale, height = 240 * scale;
    Target t;
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    t.color = make_texture(width, height, GL_NEAREST);
    t.view_depth = make_texture(width, height, GL_NEAREST);
    t.backdrop = make_texture(width, height, GL_NEAREST);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, t.view_depth, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        delete_target(t);
        return false;
    }
    // A scissor left on from drawing would limit these clears to part of the target.
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffers(2, both_attachments);
    const GLfloat black[4] = {0.f, 0.f, 0.f, 1.f}, zero[4] = {0.f, 0.f, 0.f, 0.f};
    glClearBufferfv(GL_COLOR, 0, black);
    glClearBufferfv(GL_COLOR, 1, zero);
    // Depth clears to the far value 1. The target has no stencil attachment, so the stencil value
    // has no effect.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.f, 0);

    if (renderer->target_framebuffer && renderer->target_drawn) {
        // Carry the old picture over, centred, so that a change of size does not flash (one
        // never drawn into is as black as the new target).
        const int old_extra = (renderer->columns - 320) / 2, new_extra = (columns - 320) / 2;
        // Copies the central 320 columns plus the side margin that both sizes share. For example,
        // old 400 columns at scale 2 (margin 40) and new 360 at scale 3 (margin 20) give middle
        // 20. Source x 40..760 over 480 rows is stretched onto 0..1080 over 720 rows.
        const int middle = std::min(old_extra, new_extra);
        const int old_scale = renderer->pixel_scale;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->target_framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const GLenum first = GL_COLOR_ATTACHMENT0;
        // A blit writes to every enabled draw buffer, so only the colour attachment is enabled.
        // Otherwise the view-depth texture would receive colours. Both are enabled again
        // afterwards.
        glDrawBuffers(1, &first);
        glBlitFramebuffer((old_extra - middle) * old_scale, 0, (old_extra + 320 + middle) * old_scale, 240 * old_scale,
                          (new_extra - middle) * scale, 0, (new_extra + 320 + middle) * scale, height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glDrawBuffers(2, both_attachments);
    }
    // The old objects are deleted only now, after the copy has read from them.
    if (renderer->target_framebuffer) {
        GLuint old_textures[] = {renderer->color_texture, renderer->view_depth_texture, renderer->backdrop_texture};
        glDeleteTextures(3, old_textures);
        glDeleteRenderbuffers(1, &renderer->depth_renderbuffer);
        glDeleteFramebuffers(1, &renderer->target_framebuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer->target_framebuffer = t.framebuffer;
    renderer->color_texture = t.color;
    renderer->view_depth_texture = t.view_depth;
    renderer->backdrop_texture = t.backdrop;
    renderer->depth_renderbuffer = t.depth;
    renderer->columns = columns;
    renderer->pixel_scale = scale;

    if (renderer->ao_texture)
        glDeleteTextures(1, &renderer->ao_texture);
    // Half the target's resolution, but never below columns x 240. At scale 1 with 320 columns it
    // stays 320x240; at scale 4 it is 640x480. It is remade on every size change.
    renderer->ao_texture = make_texture(std::max(columns, width / 2), std::max(240, 120 * scale), GL_LINEAR);
    return true;
}

uint32_t renderer_upload(const Image& image)
{
    // Rejects empty images and those with fewer than 4 bytes per pixel.
    if (image.width == 0 || image.height == 0 || image.pixels.size() < size_t(image.width) * image.height * 4)
        return 0;
    const GLuint id = texture_bound_new(GL_NEAREST);
    if (id == 0)
        return 0;
    // Rows are read without padding; this unpack state stays set for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    try {
        // Every upload gets a fresh serial, even when GL hands back an id it used before. A page
        // slot whose saved serial differs therefore knows it holds a copy of a different texture.
        texture_serials[id] = next_texture_serial++;
    } catch (const std::bad_alloc&) {
        // On allocation failure, the id and any entry for it are dropped, and the caller sees 0 as
        // for any failed upload.
        texture_serials.erase(id);
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

void renderer_delete_texture(uint32_t texture)
{
    if (texture == 0)
        return;
    // Forgetting the serial makes renderer_texture_serial return 0 for this id until it is
    // uploaded again.
    texture_serials.erase(texture);
    GLuint id = texture;
    glDeleteTextures(1, &id);
}

uint32_t renderer_face_variant(Renderer* renderer, bool true_color, int filter, bool fetch, int lit, bool opaque,
                               bool world_textured)
{
    // Opaque faces never read the framebuffer, and fetch needs the extension; either case returns
    // 0 rather than a program.
    if (fetch && (!renderer->framebuffer_fetch || opaque))
        return 0;
    const int index = variant_index(true_color, filter, fetch, lit, opaque, world_textured);
    if (renderer->face_variants[index])
        return renderer->face_variants[index];
    // The fallback drops one feature at a time: first world texturing, then lights, then the
    // opaque and fetch switches. Last comes the plain program, or 0 when fetch was asked for. Each
    // step clears one switch, so the recursion ends.
    auto stand_in = [&] {
        if (world_textured)
            return renderer_face_variant(renderer, true_color, filter, fetch, lit, opaque, false);
        if (lit)
            return renderer_face_variant(renderer, true_color, filter, fetch, 0, opaque);
        if (opaque)
            return renderer_face_variant(renderer, true_color, filter, false, 0, false);
        return fetch ? 0u : renderer->face_program;
    };
    // A failed build is marked and never retried. The fallback is not stored in the failed slot,
    // so it is found again through the chain on each call.
    if (renderer->face_variant_failed[index])
        return stand_in();
    std::string log;
    uint32_t program = 0;
    try {
        program = build_face_program(true_color, filter, fetch, lit, opaque, world_textured, log);
    } catch (const std::bad_alloc&) {
        log = "out of memory";
    }
    if (!program) {
        std::fprintf(stderr, "Face shader variant unavailable: %s\n", log.c_str());
        renderer->face_variant_failed[index] = true;
        return stand_in();
    }
    renderer->face_variants[index] = program;
    return program;
}

uint64_t renderer_texture_serial(uint32_t texture)
{
    auto found = texture_serials.find(texture);
    // 0 for ids that were never uploaded here or have since been deleted.
    return found == texture_serials.end() ? 0 : found->second;
}

PresentRect renderer_present_rect(const Renderer* renderer, int window_width, int window_height)
{
    PresentRect rect;
    // A window with no area gets the default rect.
    if (window_width <= 0 || window_height <= 0)
        return rect;
    // 320 columns give 4:3, and wider targets scale that ratio; for example 428 columns give about
    // 1.783.
    const double aspect = double(renderer->columns) / 320.0 * 4.0 / 3.0;
    int height = int(window_width / aspect + 0.5);
    int width = window_width;
    // Too tall for the window means the picture is fitted by height instead. In a 1920x1080 window
    // with 320 columns the height would be 1440, so the rect becomes 1440x1080 at x 240, y 0.
    if (height > window_height) {
        height = window_height;
        width = int(window_height * aspect + 0.5);
    }
    rect.width = width;
    rect.height = height;
    rect.x = (window_width - width) / 2;
    rect.y = (window_height - height) / 2;
    return rect;
}

void renderer_present_retained(Renderer* renderer, int window_width, int window_height)
{
    if (!renderer->target_drawn && renderer->light_count == 0) {
        // Nothing drawn yet and no flame to glow (the frames shown while the game loads): the
        // picture is black, and no pass needs to be prepared or run to show it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, window_width, window_height);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    renderer_prepare_passes(renderer);
    // When the composite passes ran, they have already drawn the picture; what follows is the
    // plain fallback.
    if (renderer_composite(renderer, window_width, window_height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, window_width, window_height);
    PresentRect rect = renderer_present_rect(renderer, window_width, window_height);
    // Black bars; a picture that fills the window needs no clear.
    if (!renderer->target_framebuffer || rect.width != window_width || rect.height != window_height) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Without a target or with a zero-sized rect, the black clear is the whole picture.
    if (!renderer->target_framebuffer || rect.width <= 0 || rect.height <= 0)
        return;
    const int target_width = renderer->columns * renderer->pixel_scale;
    const int target_height = 240 * renderer->pixel_scale;
    // Nearest sampling only when the target fits a whole number of times. For a 320x240 target, a
    // 960x720 rect is exact, while 1440x1080 is scaled by 4.5 and sampled linearly.
    const bool exact = rect.width % target_width == 0 && rect.height % target_height == 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->target_framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, target_width, target_height, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
                      GL_COLOR_BUFFER_BIT, exact ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderer_set_lights(Renderer* renderer, const RenderLight* lights, int count)
{
    // Entries past `count` are reset, so lights from an earlier call do not linger. A null array
    // clears every light and sets the count to 0.
    count = std::clamp(count, 0, kRenderLightCapacity);
    for (int i = 0; i < kRenderLightCapacity; ++i)
        renderer->lights[i] = i < count && lights ? lights[i] : RenderLight{};
    renderer->light_count = lights ? count : 0;
}

void renderer_set_camera(Renderer* renderer, const float rotation[9], const float position[3])
{
    // Copies as many floats as each field holds, so the caller's arrays must be at least that
    // long.
    std::memcpy(renderer->camera_to_world, rotation, sizeof renderer->camera_to_world);
    std::memcpy(renderer->camera_world, position, sizeof renderer->camera_world);
}

void renderer_set_projection_distance(Renderer* renderer, float distance)
{
    // Zero, negative and NaN distances all fall back to 200.
    renderer->projection_distance = distance > 0.f ? distance : 200.f;
}

void renderer_set_occluders(Renderer* renderer, const uint8_t* cells, int columns, int rows, float tile)
{
    // The tile size is kept even when the cells are rejected.
    renderer->occluder_tile = tile;
    if (!cells || columns <= 0 || rows <= 0)
        return;
    const size_t count = size_t(columns) * size_t(rows);
    // Unchanged dimensions and contents skip the upload. The saved copy of the cells exists only
    // for this comparison.
    if (renderer->occluder_texture && renderer->occluder_columns == columns && renderer->occluder_rows == rows
        && renderer->occluder_cells.size() == count && std::memcmp(renderer->occluder_cells.data(), cells, count) == 0)
        return;
    try {
        renderer->occluder_cells.assign(cells, cells + count);
    } catch (const std::bad_alloc&) {
        // On allocation failure the saved copy is cleared and the old texture stays as it was, so
        // the next call compares unequal and uploads.
        renderer->occluder_cells.clear();
        return;
    }
    std::vector<uint8_t> texels(count);
    for (size_t i = 0; i < count; ++i)
        texels[i] = cells[i] ? 255 : 0;
    if (!renderer->occluder_texture)
        glGenTextures(1, &renderer->occluder_texture);
    glBindTexture(GL_TEXTURE_2D, renderer->occluder_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // One byte per texel means a row of, say, 5 cells is 5 bytes. The default 4-byte alignment
    // would skip padding that the array does not have.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, columns, rows, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    renderer->occluder_columns = columns;
    renderer->occluder_rows = rows;
}

} // namespace gv
