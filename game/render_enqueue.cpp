// Model submission: walks the current object's primitives, assembles each face from the last
// projected vertices, culls back faces, lights it and queues it with its ordering depth.
#include <algorithm>

#include "game/model_assets.h"
#include "game/projection.h"

// Textured faces divide their lit colour by 128 in set_vertex_color, so 128 turns into a factor of
// 1.0 per channel and 255 into almost 2.0.
CVECTOR tmd_textured_primitive_color = {128, 128, 128, 0};
CVECTOR retextured_primitive_color = {128, 128, 128, 0};
gv::FaceMaterial render_retexture_material = {};
CVECTOR cutscene_unlit_color = {128, 128, 128, 0};
GvTmdContext* cutscene_models = nullptr;

namespace {

// Colour preset 0 with back colour 60 and black fog: the game's environment before the frame
// composition installs its own.
const gv::LightingEnvironment default_lighting = {
    MATRIX{{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}},
    {60, 60, 60},
    {0, 0, 0},
};

// Flags decoded from a primitive's mode byte; render_enqueue_model uses them to filter, light and
// tag each face.
struct FaceKind {
    bool handled;
    bool textured;
    bool quad;
    bool smooth;
    bool semi_transparent;
    bool fog_off; // shaded kinds that light without the depth cue
};

// The handled modes follow a bit pattern: 0x02 marks semi-transparency, 0x04 texturing, 0x08 a
// quad and 0x10 smooth shading. Only 0x32 lights without the depth cue.
FaceKind face_kind(uint8_t mode)
{
    switch (mode) {
    case 0x20: return {true, false, false, false, false, false};
    case 0x22: return {true, false, false, false, true, false};
    case 0x24: return {true, true, false, false, false, false};
    case 0x28: return {true, false, true, false, false, false};
    case 0x2A: return {true, false, true, false, true, false};
    case 0x2C: return {true, true, true, false, false, false};
    case 0x30: return {true, false, false, true, false, false};
    case 0x32: return {true, false, false, true, true, true};
    case 0x34: return {true, true, false, true, false, false};
    case 0x38: return {true, false, true, true, false, false};
    case 0x3A: return {true, false, true, true, true, false};
    case 0x3C: return {true, true, true, true, false, false};
    // Any other mode, including combinations such as textured and semi-transparent, is reported as
    // unhandled, and the submission skips that packet.
    default: return {false, false, false, false, false, false};
    }
}

// Bytes of the colour word from low to high become r, g, b and the fourth component.
CVECTOR packet_color(uint32_t word)
{
    return CVECTOR{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

void set_vertex_color(gv::FaceVertex& v, CVECTOR c, bool textured)
{
    // Untextured colours map 255 to full intensity. Alpha is always opaque; semi-transparency
    // travels in the face flag instead.
    const float unit = textured ? 128.f : 255.f;
    v.r = float(c.r) / unit;
    v.g = float(c.g) / unit;
    v.b = float(c.b) / unit;
    v.a = 1.f;
}

} // namespace

// Points at the built-in environment until the frame composition swaps in its own.
const gv::LightingEnvironment* render_lighting = &default_lighting;

void render_enqueue_model(const GvFaceSource& source, uint16_t object, int16_t depth_offset, const MATRIX& light)
{
    const GvTmdContext& models = *source.models;
    const GvTmdObject entry = tmd_read_object(models, object);
    const GvTmdBytes normals = tmd_normal_bytes(models, entry);
    GvTmdPrimitiveStream stream = tmd_primitive_stream(models, entry);
    const GvScreenVertex* buffer = render_projected_buffer();
    const uint32_t projected = render_projected_count();
    // A null lighting pointer falls back to the built-in environment.
    const gv::LightingEnvironment& lighting = source.lighting ? *source.lighting : default_lighting;

    while (stream.count > 0) {
        const GvTmdPacket packet = tmd_next_packet(stream);
        const FaceKind kind = face_kind(packet.mode);
        if (!kind.handled)
            continue;
        if (source.retexture && !kind.textured)
            continue;
        // An unlit source keeps only flat, opaque triangles, which are modes 0x20 and 0x24.
        if (source.unlit_color && (kind.quad || kind.smooth || kind.semi_transparent))
            continue;
        const GvTmdFace decoded = tmd_decode_face(packet, projected);
        // Culling tests only the first three vertices. A quad's fourth vertex is added after the
        // triangle is known to face the camera.
        GvProjectedFace projected_face =
            render_projected_triangle(buffer, decoded.vertices[0], decoded.vertices[1], decoded.vertices[2]);
        if (!projected_face.visible)
            continue;
        if (kind.quad)
            projected_face.complete_quad(buffer[decoded.vertices[3]]);
        gv::DrawFace face = projected_face.draw_face();
        if (kind.textured) {
            render_face_uvs(face, decoded.uvs);
            // With a retexture material set, the face's own texture page and palette words are
            // ignored.
            face.material = source.retexture ? *source.retexture : render_face_material(decoded.tsb, decoded.cba);
        }
        const CVECTOR base = kind.textured ? source.textured_color : packet_color(decoded.colour);
        CVECTOR colors[4];
        if (source.unlit_color) {
            std::fill(colors, colors + 4, *source.unlit_color);
        } else if (!kind.smooth) {
            const SVECTOR normal = tmd_read_normal(normals, decoded.normals[0]);
            std::fill(colors, colors + 4,
                      gv::render_light_normal(lighting, light, normal, base, projected_face.average_fog()));
        } else {
            // A smooth face uses one normal per vertex but takes the depth cue of vertex 0 for all
            // of them. Mode 0x32 passes 0 instead.
            const int fog = kind.fog_off ? 0 : projected_face.vertices[0].fog;
            for (int i = 0; i < face.count; ++i)
                colors[i] = gv::render_light_normal(lighting, light, tmd_read_normal(normals, decoded.normals[i]), base, fog);
        }
        // The object's offset is added before the near cut, so faces that end up below 5 are
        // dropped. The survivors are wrapped to 14 bits, so 16390 becomes 6.
        const int32_t depth = projected_face.ordering_depth() + depth_offset;
        if (depth < 5)
            continue;
        face.depth = depth & 0x3FFF;
        face.semi_transparent = kind.semi_transparent;
        face.shaded = kind.smooth;
        for (int i = 0; i < face.count; ++i)
            set_vertex_color(face.vertices[i], colors[i], kind.textured);
        gv::host_enqueue_face(face);
    }
}

void render_enqueue_tmd(uint16_t object, int16_t depth_offset, const MATRIX& light)
{
    // With no retexture and no unlit colour, every handled mode is drawn and lit.
    GvFaceSource source{&model_runtime.tmd, render_lighting, tmd_textured_primitive_color, nullptr, nullptr};
    render_enqueue_model(source, object, depth_offset, light);
}

void render_enqueue_tmd_retextured(uint16_t object, int16_t depth_offset, const MATRIX& light)
{
    GvFaceSource source{&model_runtime.tmd, render_lighting, retextured_primitive_color, &render_retexture_material,
                        nullptr};
    render_enqueue_model(source, object, depth_offset, light);
}

void render_enqueue_unlit_triangles(uint16_t object, int16_t depth_offset)
{
    // The light matrix is never read here, because the unlit colour bypasses lighting.
    static const MATRIX no_light{};
    // When the opening has bound no model context, the game's current model is used.
    GvFaceSource source{cutscene_models ? cutscene_models : &model_runtime.tmd, nullptr, tmd_textured_primitive_color,
                        nullptr, &cutscene_unlit_color};
    render_enqueue_model(source, object, depth_offset, no_light);
}
