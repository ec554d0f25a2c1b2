// Vertex projection and face submission: the console's geometry coprocessor and polygon set-up
// in software. Model vertices are projected with the fixed-point perspective transform that
// reproduces the console's integer screen position, depth and depth-cue factor, with
// floating-point sub-pixel and view-space values beside them for the PC renderer. A model's
// primitives are then assembled into faces from the projected vertices, back faces culled, lit
// with the normal-colour-depth-cue formula, given an ordering depth and queued for the host as
// `gv::DrawFace` records. Integer results match the console bit for bit.
// Faces index the projected-vertex buffer filled by the last projection call.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "renderer/face.h"

struct GvTmdContext;

namespace gv {

// The perspective of a frame or scene: screen centre, projection distance H and the view
// depth at which the depth cue starts.
struct Projection {
    int32_t centre_x = 160;
    int32_t centre_y = 120;
    uint16_t distance = 200;
    int32_t fog_near = 11000;
};

struct ProjectedPoint {
    int16_t sx, sy;    // -1024..1023
    int32_t sz;        // 0..65535
    int32_t depth_cue; // 0..4096
    float fx, fy;      // sub-pixel position, -1024..1023
    float fz;          // view depth, at least 16
    float view_x, view_y, view_z;
};

// Light colour matrix (row i gives output channel i from the three light intensities), the
// back (ambient) colour and the far (fog) colour, each channel 0..255.
struct LightingEnvironment {
    MATRIX color;
    int32_t back[3];
    int32_t far[3];
};

// Settings: sub-pixel positions and perspective-correct texturing; models fixed to the camera
// carry no view positions. The entity tag is stamped on every queued face.
extern bool render_subpixel;
extern bool render_perspective;
extern bool render_camera_fixed;
extern uint16_t render_entity_tag;

ProjectedPoint render_project_point(const MATRIX& model_view, const Projection& projection, const SVECTOR& v);
// The rotation applied to v plus the translation.
VECTOR render_transform_point(const MATRIX& m, const SVECTOR& v);
// out's translation = parent's rotation applied to the offset plus parent's translation.
void render_place_model(MATRIX& out, const MATRIX& parent, const SVECTOR& offset);
CVECTOR render_light_normal(const LightingEnvironment& environment, const MATRIX& light, const SVECTOR& normal,
                            CVECTOR color, int fog);
CVECTOR render_fog_color(const LightingEnvironment& environment, CVECTOR color, int fog);

// Queues one face for the frame being built; "Cannot allocate render commands." when the
// host's face array cannot grow.
void host_enqueue_face(const DrawFace& face);

} // namespace gv

inline constexpr uint32_t kProjectedVertexCapacity = 1000;

// One projected model vertex.
struct GvScreenVertex {
    int16_t sx;
    int16_t sy;
    uint16_t sz;  // ordering depth of the vertex
    int16_t fog;  // depth-cue factor x 2 (0..8192)
    float fx, fy, fz;
    float view_x, view_y, view_z;
};

struct GvProjectedFace {
    GvScreenVertex vertices[4];
    uint8_t count;
    uint8_t visible;

    void complete_quad(const GvScreenVertex& vertex);
    gv::DrawFace draw_face() const;
    int32_t ordering_depth() const;
    int32_t average_fog() const;
};

// The double-precision transform of map vertices that skips the fixed-point model-view
// matrix: view = V . (offset + O . v / 4096) / 4096. Set by the map drawing around one cell.
struct GvPreciseMapTransform {
    MATRIX view;
    MATRIX orientation;
    VECTOR offset;
};
extern const GvPreciseMapTransform* render_precise_map;

// The game's projected-vertex buffer, and the opening's with its depth-cue shift.
extern GvScreenVertex render_projected_vertices[kProjectedVertexCapacity];
extern GvScreenVertex cutscene_projected_vertices[kProjectedVertexCapacity];
extern int cutscene_depth_cue_shift;

// Base colours of lit textured faces (128 = neutral), and what model submission reads from
// the game's graphics state: its lighting environment and the current retexture material.
extern CVECTOR tmd_textured_primitive_color;
extern CVECTOR retextured_primitive_color;
extern const gv::LightingEnvironment* render_lighting;
extern gv::FaceMaterial render_retexture_material;

// Projection variants, each filling `count` buffer entries from the current vertices; more
// than 1000 ends the program with "Model exceeds projected vertex capacity.".
void tmd_project_vertices(int count, const MATRIX& model_view, const gv::Projection& projection);
void tmd_project_vertices_depth_shift(GvTmdContext& context, int count, uint8_t shift, const MATRIX& model_view,
                                      const gv::Projection& projection);
void tmd_transform_vertices(GvTmdContext& context, int count, const MATRIX& model_view);
void cutscene_tmd_project_vertices(int count, const MATRIX& model_view, const gv::Projection& projection);
void tmd_project_vertices_perspective_right(int count, const MATRIX& model_view, const gv::Projection& projection);
// The vertices projected by the last call of any variant, and how many.
const GvScreenVertex* render_projected_buffer();
uint32_t render_projected_count();
// Projects into an explicit source and buffer; the variants above are this with their own.
void render_project_into(GvScreenVertex* out, const SVECTOR* source, int count, const MATRIX& model_view,
                         const gv::Projection& projection, int depth_shift, int fog_shift);

GvProjectedFace render_projected_triangle(const GvScreenVertex* buffer, uint32_t a, uint32_t b, uint32_t c);
int render_face_winding(const GvScreenVertex& a, const GvScreenVertex& b, const GvScreenVertex& c);
void render_face_uvs(gv::DrawFace& face, const uint16_t* uvs);
// The material of a textured face from its texture page word and palette word.
gv::FaceMaterial render_face_material(uint16_t tsb, uint16_t cba);

// Submits the current model's object: the lit kinds, the textured kinds with the retexture
// material, and (opening) untextured and textured flat triangles without lighting.
void render_enqueue_tmd(uint16_t object, int16_t depth_offset, const MATRIX& light);
void render_enqueue_tmd_retextured(uint16_t object, int16_t depth_offset, const MATRIX& light);
void render_enqueue_unlit_triangles(uint16_t object, int16_t depth_offset);

// What a submission reads, so that the opening can bind its own copies.
struct GvFaceSource {
    const GvTmdContext* models;           // the current model and object table
    const gv::LightingEnvironment* lighting;
    CVECTOR textured_color;               // base colour of lit textured faces
    const gv::FaceMaterial* retexture;    // non-null: textured kinds only, with this material
    const CVECTOR* unlit_color;           // non-null: 0x20 and 0x24 only, unlit, this colour
};
void render_enqueue_model(const GvFaceSource& source, uint16_t object, int16_t depth_offset, const MATRIX& light);

// The opening's fixed colour of unlit faces and its model context (set by the opening).
extern CVECTOR cutscene_unlit_color;
extern GvTmdContext* cutscene_models;
