// The fixed-point projection with its floating-point companions, the projection variants over
// the projected-vertex buffers, face assembly and culling, and the console's lighting formulas.
#include "game/projection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "game/model_assets.h"
#include "host/host.h"

namespace gv {

// When set, faces are culled and drawn from the float screen positions instead of the integer
// ones, and tmd_project_vertices may apply render_precise_map.
bool render_subpixel = false;
// When set, draw_face passes the float depth as w.
bool render_perspective = false;
// When set, draw_face leaves out the view positions.
bool render_camera_fixed = false;
uint16_t render_entity_tag = 0;

} // namespace gv

// The default target of projection: tmd_project_vertices and contexts without their own buffer
// write here.
GvScreenVertex render_projected_vertices[kProjectedVertexCapacity];
GvScreenVertex cutscene_projected_vertices[kProjectedVertexCapacity];
// Clamped to 0..8 where used. The cutscene projection shifts the depth cue left by it, and the
// perspective-right variant shifts it right.
int cutscene_depth_cue_shift = 1;
// When this is set and render_subpixel is on, tmd_project_vertices recomputes the float members of
// each map vertex from it.
const GvPreciseMapTransform* render_precise_map = nullptr;

namespace {

// The buffer written by the last projection; faces are assembled from it.
const GvScreenVertex* last_buffer = render_projected_vertices;
// Paired with last_buffer; every projection or transform sets both before writing.
uint32_t last_count = 0;

// The console's reciprocal seed table: entry i = max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101).
constexpr std::array<uint8_t, 257> make_reciprocal_seeds()
{
    std::array<uint8_t, 257> table{};
    // Entry 0 is (1024 + 1) / 2 - 257 = 255, and entry 256 is 256 - 257 floored to 0, so every
    // entry fits a byte.
    for (int i = 0; i < 257; ++i)
        table[size_t(i)] = uint8_t(std::max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101));
    return table;
}

int32_t clamp16(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -32768, 32767));
}

GvScreenVertex& screen_vertex_store(GvScreenVertex& out, const gv::ProjectedPoint& p)
{
    // Copies the positions only; the callers fill sz and fog, which need shifting.
    out.sx = p.sx;
    out.sy = p.sy;
    out.fx = p.fx;
    out.fy = p.fy;
    out.fz = p.fz;
    out.view_x = p.view_x;
    out.view_y = p.view_y;
    out.view_z = p.view_z;
    return out;
}

const SVECTOR* source_vertices(const GvTmdContext& context, int count)
{
    // A missing vertex array is fatal only when vertices are requested; a zero count returns it as
    // is.
    if (count > 0 && !context.vertices)
        gv::host_fail("No selected TMD resource");
    return context.vertices;
}

void check_capacity(int count)
{
    if (count > int(kProjectedVertexCapacity))
        gv::host_fail("Model exceeds projected vertex capacity.");
}

} // namespace

struct projection_scale_q16 {
    // Built at compile time from make_reciprocal_seeds.
    static constexpr std::array<uint8_t, 257> reciprocal_seeds = make_reciprocal_seeds();
};

namespace gv {

ProjectedPoint render_project_point(const MATRIX& m, const Projection& p, const SVECTOR& v)
{
    VECTOR r = matrix_apply_rotation(m, v);
    const int64_t x = int64_t(r.vx) + m.t[0], y = int64_t(r.vy) + m.t[1], z = int64_t(r.vz) + m.t[2];
    ProjectedPoint out{};
    // The integer path clamps depth to 0..65535, so points behind the eye get 0.
    const uint32_t sz = uint32_t(std::clamp<int64_t>(z, 0, 65535));
    out.sz = int32_t(sz);

    // The console's unsigned reciprocal division of distance * 65536 by sz.
    uint32_t h = 0x1FFFF;
    // When distance >= 2 * sz the quotient would be at least 0x20000, so h keeps its saturated
    // value. sz = 0 also ends up there, so no division by zero occurs.
    if (uint32_t(p.distance) < 2 * sz) {
        // Normalises sz so its top bit is bit 15. d then lies in 0x8000..0xFFFF, and the seed
        // index (d - 0x7FC0) >> 7 runs 0..256, matching the table's 257 entries.
        const int n = std::countl_zero(uint16_t(sz));
        const uint32_t d = sz << n;
        const uint32_t u = uint32_t(projection_scale_q16::reciprocal_seeds[(d - 0x7FC0) >> 7]) + 0x101;
        // One refinement of the seed estimate u: d1 is 2 - d * u in scaled units, and d2 is u
        // times that, the improved reciprocal.
        const uint32_t d1 = (0x2000080u - d * u) >> 8;
        const uint32_t d2 = (d1 * u + 0x80) >> 8;
        // Undoes the normalisation by shifting distance by the same n, then rounds; the result is
        // clamped to 0x1FFFF.
        const uint64_t q = (uint64_t(uint32_t(p.distance) << n) * d2 + 0x8000) >> 16;
        h = uint32_t(std::min<uint64_t>(0x1FFFF, q));
    }
    // a is -1.6 * fog_near, truncated toward zero. The resulting cue is clamped to 0..4096.
    const int16_t a = int16_t((-320 * int64_t(p.fog_near)) / 200);
    out.depth_cue = int32_t(std::clamp<int64_t>((int64_t(h) * a + 0x1400000) >> 12, 0, 4096));
    // The screen position is h * x >> 16 plus the centre, clamped to -1024..1023.
    // render_face_winding reads those bounds as a sign that clamping happened.
    out.sx = int16_t(std::clamp<int64_t>((int64_t(h) * clamp16(x) + int64_t(p.centre_x) * 65536) >> 16, -1024, 1023));
    out.sy = int16_t(std::clamp<int64_t>((int64_t(h) * clamp16(y) + int64_t(p.centre_y) * 65536) >> 16, -1024, 1023));

    double view[3];
    // The float companions repeat the transform in double, without the integer rounding.
    for (int i = 0; i < 3; ++i)
        view[i] = (double(m.m[i][0]) * v.vx + double(m.m[i][1]) * v.vy + double(m.m[i][2]) * v.vz) / 4096.0 + m.t[i];
    // Depth is floored at 16, so points at or behind the eye never divide by zero or a negative.
    const double fz = std::max(16.0, view[2]);
    out.fz = float(fz);
    out.fx = float(std::clamp(p.distance * view[0] / fz + p.centre_x, -1024.0, 1023.0));
    out.fy = float(std::clamp(p.distance * view[1] / fz + p.centre_y, -1024.0, 1023.0));
    out.view_x = float(view[0]);
    out.view_y = float(view[1]);
    out.view_z = float(view[2]);
    return out;
}

VECTOR render_transform_point(const MATRIX& m, const SVECTOR& v)
{
    VECTOR r = matrix_apply_rotation(m, v);
    // Adds in unsigned arithmetic, so an overflow wraps instead of being undefined.
    return VECTOR{int32_t(uint32_t(r.vx) + uint32_t(m.t[0])), int32_t(uint32_t(r.vy) + uint32_t(m.t[1])),
                  int32_t(uint32_t(r.vz) + uint32_t(m.t[2])), 0};
}

void render_place_model(MATRIX& out, const MATRIX& parent, const SVECTOR& offset)
{
    // Sets only the translation; out's rotation stays as the caller set it.
    VECTOR t = render_transform_point(parent, offset);
    out.t[0] = t.vx;
    out.t[1] = t.vy;
    out.t[2] = t.vz;
}

CVECTOR render_light_normal(const LightingEnvironment& e, const MATRIX& light, const SVECTOR& n, CVECTOR color, int fog)
{
    int64_t intensity[3];
    for (int k = 0; k < 3; ++k) {
        int64_t dot = int64_t(light.m[k][0]) * n.vx + int64_t(light.m[k][1]) * n.vy + int64_t(light.m[k][2]) * n.vz;
        // Each light row's dot product with the normal, shifted down 12 bits. A light facing away
        // contributes 0.
        intensity[k] = std::clamp<int64_t>(dot >> 12, 0, 32767);
    }
    const uint8_t channels[3] = {color.r, color.g, color.b};
    uint8_t out[3];
    for (int j = 0; j < 3; ++j) {
        // back is the ambient term, and the colour matrix then mixes the three light intensities
        // into this channel.
        int64_t sum = int64_t(e.back[j]) * 65536;
        for (int k = 0; k < 3; ++k)
            sum += int64_t(e.color.m[j][k]) * intensity[k];
        const int64_t k_value = std::clamp<int64_t>(sum >> 12, 0, 32767);
        int64_t p = (k_value * channels[j]) << 4;
        // fog in 0..4096 interpolates from the lit value toward far: at 0 the lit value stays, and
        // at 4096 p becomes about far * 65536.
        const int64_t q = std::clamp<int64_t>((int64_t(e.far[j]) * 65536 - p) >> 12, -32768, 32767);
        p += int64_t(fog) * q;
        // A value under 65536, which is below 1 after the final >> 16, gives 0; the top clamps at
        // 255.
        out[j] = p < 65536 ? 0 : uint8_t(std::min<int64_t>(255, p >> 16));
    }
    return CVECTOR{out[0], out[1], out[2], color.cd};
}

CVECTOR render_fog_color(const LightingEnvironment& e, CVECTOR color, int fog)
{
    const uint8_t channels[3] = {color.r, color.g, color.b};
    uint8_t out[3];
    for (int j = 0; j < 3; ++j) {
        const int64_t c = channels[j];
        // This is c + (far - c) * fog / 4096. Example: c 100, far 200 and fog 2048 give 100 + 1600
        // * 2048 >> 16 = 150.
        const int64_t value = ((c << 16) + int64_t(clamp16((e.far[j] - c) * 16)) * fog) >> 16;
        out[j] = uint8_t(std::clamp<int64_t>(value, 0, 255));
    }
    return CVECTOR{out[0], out[1], out[2], color.cd};
}

} // namespace gv

void render_project_into(GvScreenVertex* out, const SVECTOR* source, int count, const MATRIX& model_view,
                         const gv::Projection& projection, int depth_shift, int fog_shift)
{
    check_capacity(count);
    // Recorded first, so render_projected_buffer and render_projected_count describe this call; a
    // negative count is stored as 0.
    last_buffer = out;
    last_count = uint32_t(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        gv::ProjectedPoint p = gv::render_project_point(model_view, projection, source[i]);
        GvScreenVertex& v = screen_vertex_store(out[i], p);
        // depth_shift narrows sz for ordering. The sign of fog_shift picks a left or right shift
        // of the 0..4096 depth cue; for example, 1 gives 0..8192.
        v.sz = uint16_t(uint32_t(p.sz) >> depth_shift);
        v.fog = int16_t(fog_shift >= 0 ? p.depth_cue << fog_shift : p.depth_cue >> -fog_shift);
    }
}

void tmd_project_vertices(int count, const MATRIX& model_view, const gv::Projection& projection)
{
    check_capacity(count);
    // An empty model still resets the buffer record, so the faces assembled next see zero
    // vertices.
    if (count <= 0) {
        last_buffer = render_projected_vertices;
        last_count = 0;
        return;
    }
    const SVECTOR* source = source_vertices(model_runtime.tmd, count);
    render_project_into(render_projected_vertices, source, count, model_view, projection, 0, 1);
    const GvPreciseMapTransform* precise = render_precise_map;
    if (!precise || !gv::render_subpixel)
        return;
    // Map vertices: a double-precision transform that skips the fixed-point model-view matrix,
    // so that neighbouring cells meet exactly. The integer members stay as projected.
    const MATRIX& o = precise->orientation;
    const MATRIX& view = precise->view;
    const double offset[3] = {double(precise->offset.vx), double(precise->offset.vy), double(precise->offset.vz)};
    for (int i = 0; i < count; ++i) {
        const SVECTOR& s = source[i];
        double point[3], v[3];
        for (int r = 0; r < 3; ++r)
            point[r] = offset[r] + (double(o.m[r][0]) * s.vx + double(o.m[r][1]) * s.vy + double(o.m[r][2]) * s.vz) / 4096.0;
        for (int r = 0; r < 3; ++r)
            v[r] = (view.m[r][0] * point[0] + view.m[r][1] * point[1] + view.m[r][2] * point[2]) / 4096.0;
        GvScreenVertex& out = render_projected_vertices[i];
        // The same depth floor of 16 and screen clamp as render_project_point.
        const double fz = std::max(16.0, v[2]);
        out.fz = float(fz);
        out.fx = float(std::clamp(projection.distance * v[0] / fz + projection.centre_x, -1024.0, 1023.0));
        out.fy = float(std::clamp(projection.distance * v[1] / fz + projection.centre_y, -1024.0, 1023.0));
        out.view_x = float(v[0]);
        out.view_y = float(v[1]);
        out.view_z = float(v[2]);
    }
}

namespace {

GvScreenVertex* context_buffer(GvTmdContext& context)
{
    // A context without its own buffer shares render_projected_vertices.
    return context.projected ? context.projected : render_projected_vertices;
}

} // namespace

void tmd_project_vertices_depth_shift(GvTmdContext& context, int count, uint8_t shift, const MATRIX& model_view,
                                      const gv::Projection& projection)
{
    check_capacity(count);
    const SVECTOR* source = source_vertices(context, count);
    // A shift above 16 is treated as 16.
    render_project_into(context_buffer(context), source, count, model_view, projection, std::min<int>(shift, 16), 1);
}

void tmd_transform_vertices(GvTmdContext& context, int count, const MATRIX& model_view)
{
    check_capacity(count);
    const SVECTOR* source = source_vertices(context, count);
    GvScreenVertex* out = context_buffer(context);
    last_buffer = out;
    last_count = uint32_t(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        VECTOR v = gv::render_transform_point(model_view, source[i]);
        GvScreenVertex& s = out[i];
        // Clears the float members, leaving fz 0. render_face_winding then skips its view-space
        // test for these vertices, and draw_face leaves out their view positions.
        s = GvScreenVertex{};
        s.sx = int16_t(v.vx);
        s.sy = int16_t(v.vy);
        // View coordinates are truncated to 16 bits, and fog holds the depth as well.
        s.sz = uint16_t(v.vz);
        s.fog = int16_t(v.vz);
        s.fx = float(s.sx);
        s.fy = float(s.sy);
    }
}

void cutscene_tmd_project_vertices(int count, const MATRIX& model_view, const gv::Projection& projection)
{
    check_capacity(count);
    // cutscene_models must be set whenever vertices are requested; both kinds of absence stop
    // through host_fail.
    const SVECTOR* source = cutscene_models ? source_vertices(*cutscene_models, count) : nullptr;
    if (count > 0 && !source)
        gv::host_fail("No selected TMD resource");
    // Writes the cutscene buffer, shifting the depth cue left by the clamped
    // cutscene_depth_cue_shift.
    render_project_into(cutscene_projected_vertices, source, count, model_view, projection, 0,
                        std::clamp(cutscene_depth_cue_shift, 0, 8));
}

void tmd_project_vertices_perspective_right(int count, const MATRIX& model_view, const gv::Projection& projection)
{
    check_capacity(count);
    const SVECTOR* source = cutscene_models ? source_vertices(*cutscene_models, count) : nullptr;
    if (count > 0 && !source)
        gv::host_fail("No selected TMD resource");
    // The negated shift makes render_project_into shift the cue right instead of left.
    render_project_into(cutscene_projected_vertices, source, count, model_view, projection, 0,
                        -std::clamp(cutscene_depth_cue_shift, 0, 8));
}

const GvScreenVertex* render_projected_buffer()
{
    return last_buffer;
}

uint32_t render_projected_count()
{
    return last_count;
}

int render_face_winding(const GvScreenVertex& a, const GvScreenVertex& b, const GvScreenVertex& c)
{
    // A vertex is unreliable when it lies within 32 of the eye plane or its screen position hit a
    // clamp bound.
    auto unsafe = [](const GvScreenVertex& v) {
        return v.view_z < 32.f || v.fx <= -1024.f || v.fx >= 1023.f || v.fy <= -1024.f || v.fy >= 1023.f;
    };
    auto sign = [](double value) { return value > 0.0 ? 1 : value < 0.0 ? -1 : 0; };
    // fz 0 marks vertices that were only transformed, which always take the screen-space tests.
    if (a.fz != 0.f && b.fz != 0.f && c.fz != 0.f && (unsafe(a) || unsafe(b) || unsafe(c))) {
        // Screen positions of vertices behind or beside the eye are meaningless; the sign of
        // the view-space triple product gives the same answer for the visible part.
        const double ax = a.view_x, ay = a.view_y, az = a.view_z;
        const double bx = b.view_x, by = b.view_y, bz = b.view_z;
        const double cx = c.view_x, cy = c.view_y, cz = c.view_z;
        return sign((bx * cy - by * cx) * az + (bz * cx - cz * bx) * ay + (by * cz - bz * cy) * ax);
    }
    if (gv::render_subpixel)
        return sign((double(c.fy) - a.fy) * (double(b.fx) - a.fx) - (double(c.fx) - a.fx) * (double(b.fy) - a.fy));
    // The integer path returns the raw cross product, and callers test only its sign. Example: a
    // (0,0), b (10,0) and c (0,10) give 10 * 10 - 0 = 100.
    return (c.sy - a.sy) * (b.sx - a.sx) - (c.sx - a.sx) * (b.sy - a.sy);
}

GvProjectedFace render_projected_triangle(const GvScreenVertex* buffer, uint32_t a, uint32_t b, uint32_t c)
{
    GvProjectedFace face{};
    // Only a positive winding keeps the face; back-facing and degenerate ones come back with count
    // 0 and visible 0.
    if (render_face_winding(buffer[a], buffer[b], buffer[c]) > 0) {
        face.vertices[0] = buffer[a];
        face.vertices[1] = buffer[b];
        face.vertices[2] = buffer[c];
        face.count = 3;
        face.visible = 1;
    }
    return face;
}

void GvProjectedFace::complete_quad(const GvScreenVertex& vertex)
{
    // There is no winding test for the fourth vertex; the test of the first three decides
    // visibility.
    vertices[3] = vertex;
    count = 4;
}

int32_t GvProjectedFace::ordering_depth() const
{
    if (count == 4)
        return (int32_t(vertices[0].sz) + vertices[1].sz + vertices[2].sz + vertices[3].sz) >> 4;
    return ((int32_t(vertices[0].sz) + vertices[1].sz + vertices[2].sz) / 3) >> 2;
}

int32_t GvProjectedFace::average_fog() const
{
    if (count == 4)
        return (int32_t(vertices[0].fog) + vertices[1].fog + vertices[2].fog + vertices[3].fog) >> 2;
    return (int32_t(vertices[0].fog) + vertices[1].fog + vertices[2].fog) / 3;
}

gv::DrawFace GvProjectedFace::draw_face() const
{
    gv::DrawFace face{};
    face.count = count;
    face.casts_shadow = 1;
    for (int i = 0; i < count && i < 4; ++i) {
        const GvScreenVertex& s = vertices[i];
        gv::FaceVertex& v = face.vertices[i];
        // render_subpixel picks float or integer screen positions for every vertex of the face.
        v.x = gv::render_subpixel ? s.fx : float(s.sx);
        v.y = gv::render_subpixel ? s.fy : float(s.sy);
        v.w = gv::render_perspective ? s.fz : 0.f;
        // fz > 0 only for projected vertices, so vertices that were only transformed never get
        // view positions.
        if (!gv::render_camera_fixed && s.fz > 0.f) {
            v.view_x = s.view_x;
            v.view_y = s.view_y;
            // A view depth of exactly 0 would read as "no view position".
            v.view_z = s.view_z == 0.f ? -0.001f : s.view_z;
        }
    }
    return face;
}

void render_face_uvs(gv::DrawFace& face, const uint16_t* uvs)
{
    for (int i = 0; i < face.count && i < 4; ++i) {
        // The low byte is u and the high byte v, each in 1/256 steps.
        face.vertices[i].u = float(uvs[i] & 0xFF) / 256.f;
        face.vertices[i].v = float(uvs[i] >> 8) / 256.f;
    }
}

gv::FaceMaterial render_face_material(uint16_t tsb, uint16_t cba)
{
    gv::FaceMaterial m{};
    m.textured = 1;
    // tsb bits 0..3 give the page x in steps of 64, bit 4 a page y of 0 or 256, bits 5..6 the
    // blend stored plus 1, and bits 7..8 the mode. Example: tsb 0x15 gives page 320, 256 and blend
    // 1.
    m.page_x = uint16_t((tsb & 0xF) * 64);
    m.page_y = uint16_t(((tsb >> 4) & 1) * 256);
    m.mode = uint8_t((tsb >> 7) & 3);
    m.blend = uint8_t(((tsb >> 5) & 3) + 1);
    // cba bits 0..5 give the colour table x in steps of 16, and bits 6..14 give its row.
    m.clut_x = uint16_t((cba & 0x3F) * 16);
    m.clut_y = uint16_t((cba >> 6) & 0x1FF);
    m.raw = 0;
    return m;
}
