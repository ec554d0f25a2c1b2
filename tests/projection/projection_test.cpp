// The fixed-point projection against values worked out by hand from the console's reciprocal
// division, the projection variants and their buffers, face assembly, winding, ordering depth
// and the lighting formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/model_assets.h"
#include "game/projection.h"

namespace {

MATRIX identity(int tx = 0, int ty = 0, int tz = 0)
{
    MATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    m.t[0] = tx, m.t[1] = ty, m.t[2] = tz;
    return m;
}

SVECTOR sv(int x, int y, int z)
{
    return SVECTOR{int16_t(x), int16_t(y), int16_t(z), 0};
}

struct Settings {
    bool subpixel, perspective, camera_fixed;
    Settings(bool s, bool p, bool c = false) : subpixel(gv::render_subpixel), perspective(gv::render_perspective),
                                               camera_fixed(gv::render_camera_fixed)
    {
        gv::render_subpixel = s, gv::render_perspective = p, gv::render_camera_fixed = c;
    }
    ~Settings() { gv::render_subpixel = subpixel, gv::render_perspective = perspective, gv::render_camera_fixed = camera_fixed; }
};

// Integer screen position and depth cue of one vertex at view (x, y, z), default projection.
// Expected values follow the reciprocal division step by step (h is the 16.16 scale).
TEST(ProjectPoint, IntegerResultsPinned)
{
    struct Case {
        int x, y, z;
        int sx, sy, sz, cue;
    } cases[] = {
        {100, 0, 200, 260, 120, 200, 0},      // h = 65536 exactly: 160 + 100
        {-77, -50, 200, 83, 70, 200, 0},      // negative offsets floor
        {100, 0, 100, 359, 120, 100, 0},      // 2 x 100 is not above 200: h saturates at 0x1FFFF
        {1000, 1000, 100, 1023, 1023, 100, 0}, // ... and the position clamps
        {-1000, -1000, 100, -1024, -1024, 100, 0},
        {100, 0, 101, 358, 120, 101, 0},      // h = 129773
        {150, 0, 300, 260, 120, 300, 0},      // h = 43691
        {100, 100, 1000, 179, 139, 1000, 0},  // h = 13107
        {1000, 0, 11000, 178, 120, 11000, 0}, // h = 1192: the cue is still 0 at the fog distance
        {1000, 0, 11001, 178, 120, 11001, 2}, // h = 1191
        {1000, 0, 20000, 169, 120, 20000, 2305},
        {1000, 0, 55000, 163, 120, 55000, 4096},
        {0, 0, 70000, 160, 120, 65535, 4096}, // depth clamps to 16 bits
        {0, 0, -50, 160, 120, 0, 0},          // behind the eye: depth 0, scale saturated
    };
    gv::Projection p;
    for (const Case& c : cases) {
        gv::ProjectedPoint r = gv::render_project_point(identity(c.x, c.y, c.z), p, sv(0, 0, 0));
        SCOPED_TRACE(testing::Message() << "view " << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(r.sx, c.sx);
        EXPECT_EQ(r.sy, c.sy);
        EXPECT_EQ(r.sz, c.sz);
        EXPECT_EQ(r.depth_cue, c.cue);
    }
}

TEST(ProjectPoint, RotationTranslationAndFloatCompanions)
{
    // A quarter turn about y: model (x, y, z) goes to view (z, y, -x) with this matrix.
    MATRIX m{};
    m.m[0][2] = 4096;
    m.m[1][1] = 4096;
    m.m[2][0] = -4096;
    m.t[0] = 10, m.t[1] = 20, m.t[2] = 400;
    gv::Projection p;
    p.centre_x = 100, p.centre_y = 50, p.distance = 300;
    gv::ProjectedPoint r = gv::render_project_point(m, p, sv(-200, 30, 90));
    EXPECT_FLOAT_EQ(r.view_x, 100.f);
    EXPECT_FLOAT_EQ(r.view_y, 50.f);
    EXPECT_FLOAT_EQ(r.view_z, 600.f);
    EXPECT_FLOAT_EQ(r.fz, 600.f);
    EXPECT_FLOAT_EQ(r.fx, 300.f * 100.f / 600.f + 100.f);
    EXPECT_FLOAT_EQ(r.fy, 300.f * 50.f / 600.f + 50.f);
    EXPECT_EQ(r.sx, 150);
    EXPECT_EQ(r.sy, 75);

    // Sub-pixel values keep the fraction the integers drop, and clamp like them.
    gv::ProjectedPoint q = gv::render_project_point(identity(1, 0, 300), gv::Projection{}, sv(0, 0, 0));
    EXPECT_FLOAT_EQ(q.fx, 160.f + 200.f / 300.f);
    EXPECT_EQ(q.sx, 160);
    gv::ProjectedPoint behind = gv::render_project_point(identity(500, 0, -10), gv::Projection{}, sv(0, 0, 0));
    EXPECT_FLOAT_EQ(behind.fz, 16.f);
    EXPECT_FLOAT_EQ(behind.view_z, -10.f);
    EXPECT_FLOAT_EQ(behind.fx, 1023.f);

    // render_place_model: the parent's rotation applied to the offset, plus its translation.
    MATRIX placed = identity();
    gv::render_place_model(placed, m, sv(-200, 30, 90));
    EXPECT_EQ(placed.t[0], 100);
    EXPECT_EQ(placed.t[1], 50);
    EXPECT_EQ(placed.t[2], 600);
    EXPECT_EQ(placed.m[0][0], 4096);
}

class ProjectionBuffers : public testing::Test {
protected:
    void SetUp() override { model_assets_reset_module_state(); }
    void TearDown() override { model_assets_reset_module_state(); }
};

TEST_F(ProjectionBuffers, VariantsStoreTheirDepthAndFog)
{
    SVECTOR vertices[2] = {sv(0, 0, 0), sv(0, 0, 8999)};
    tmd_set_current_vertices(model_runtime.tmd, vertices);
    const MATRIX m = identity(0, 0, 11001); // cue 2 and 4096
    gv::Projection p;

    tmd_project_vertices(2, m, p);
    EXPECT_EQ(render_projected_buffer(), render_projected_vertices);
    EXPECT_EQ(render_projected_count(), 2u);
    EXPECT_EQ(render_projected_vertices[0].sz, 11001);
    EXPECT_EQ(render_projected_vertices[0].fog, 4);
    EXPECT_EQ(render_projected_vertices[1].sz, 20000);
    EXPECT_EQ(render_projected_vertices[1].fog, 2 * 2305);

    tmd_project_vertices_depth_shift(model_runtime.tmd, 2, 3, m, p);
    EXPECT_EQ(render_projected_vertices[1].sz, 20000 >> 3);
    EXPECT_EQ(render_projected_vertices[1].fog, 2 * 2305);

    GvTmdContext opening;
    opening.slot_count = kTmdCutsceneSlots;
    opening.vertices = vertices;
    cutscene_models = &opening;
    cutscene_depth_cue_shift = 2;
    cutscene_tmd_project_vertices(2, m, p);
    EXPECT_EQ(render_projected_buffer(), cutscene_projected_vertices);
    EXPECT_EQ(cutscene_projected_vertices[1].fog, 2305 << 2);
    tmd_project_vertices_perspective_right(2, m, p);
    EXPECT_EQ(cutscene_projected_vertices[1].fog, 2305 >> 2);
    cutscene_models = nullptr;
    cutscene_depth_cue_shift = 1;

    // No projection at all: view coordinates in the integer members, 16 bits each.
    SVECTOR far_vertex[1] = {sv(7, -8, 100)};
    tmd_set_current_vertices(model_runtime.tmd, far_vertex);
    tmd_transform_vertices(model_runtime.tmd, 1, identity(0, 0, 70000));
    const GvScreenVertex& t = render_projected_vertices[0];
    EXPECT_EQ(t.sx, 7);
    EXPECT_EQ(t.sy, -8);
    EXPECT_EQ(t.sz, uint16_t(70100));
    EXPECT_EQ(t.fog, int16_t(70100));
    EXPECT_FLOAT_EQ(t.fx, 7.f);
    EXPECT_EQ(t.fz, 0.f);
    EXPECT_EQ(t.view_z, 0.f);
}

TEST_F(ProjectionBuffers, PreciseMapTransformReplacesTheFloatMembers)
{
    Settings on(true, false);
    SVECTOR vertices[1] = {sv(333, 0, 0)};
    tmd_set_current_vertices(model_runtime.tmd, vertices);
    GvPreciseMapTransform precise{identity(), identity(), VECTOR{0, 0, 1000, 0}};
    // Orientation: a quarter turn about y, model x goes to view -z.
    precise.orientation = MATRIX{};
    precise.orientation.m[0][2] = 4096;
    precise.orientation.m[1][1] = 4096;
    precise.orientation.m[2][0] = -4096;
    // The fixed-point model-view matrix is deliberately off; the integer members use it.
    render_precise_map = &precise;
    tmd_project_vertices(1, identity(0, 0, 5000), gv::Projection{});
    render_precise_map = nullptr;
    const GvScreenVertex& v = render_projected_vertices[0];
    EXPECT_FLOAT_EQ(v.view_z, 1000.f - 333.f);
    EXPECT_FLOAT_EQ(v.view_x, 0.f);
    EXPECT_EQ(v.sz, 5000);
}

TEST_F(ProjectionBuffers, CapacityIsAThousandVertices)
{
    std::vector<SVECTOR> vertices(1001, sv(0, 0, 0));
    tmd_set_current_vertices(model_runtime.tmd, vertices.data());
    tmd_project_vertices(1000, identity(0, 0, 500), gv::Projection{});
    EXPECT_EQ(render_projected_count(), 1000u);
    EXPECT_EXIT(tmd_project_vertices(1001, identity(0, 0, 500), gv::Projection{}), testing::ExitedWithCode(1),
                "Model exceeds projected vertex capacity.");
}

GvScreenVertex screen(int sx, int sy, float fx, float fy, float vx = 0, float vy = 0, float vz = 500)
{
    GvScreenVertex v{};
    v.sx = int16_t(sx), v.sy = int16_t(sy), v.fx = fx, v.fy = fy, v.fz = std::max(16.f, vz);
    v.view_x = vx, v.view_y = vy, v.view_z = vz;
    return v;
}

TEST(FaceWinding, IntegerSubpixelAndViewSpace)
{
    // Clockwise on screen (y down) is front-facing.
    GvScreenVertex a = screen(0, 0, 0.f, 0.f), b = screen(10, 0, 10.f, 0.f), c = screen(0, 10, 0.f, 10.f);
    {
        Settings off(false, false);
        EXPECT_EQ(render_face_winding(a, b, c), 100);
        EXPECT_EQ(render_face_winding(a, c, b), -100);
        // Sub-pixel positions that disagree with the integers are not looked at.
        GvScreenVertex c2 = screen(0, 10, 0.f, -10.f);
        EXPECT_GT(render_face_winding(a, b, c2), 0);
    }
    {
        Settings on(true, false);
        GvScreenVertex c2 = screen(0, 10, 0.f, -10.f);
        EXPECT_EQ(render_face_winding(a, b, c2), -1);
        EXPECT_EQ(render_face_winding(a, b, c), 1);
    }
    // A vertex behind the near limit: the view-space triple product decides, whatever the
    // (meaningless) screen positions say.
    GvScreenVertex p = screen(0, 0, 0.f, 0.f, -100, -100, 200);
    GvScreenVertex q = screen(0, 0, 0.f, 0.f, 100, -100, 200);
    GvScreenVertex r = screen(0, 0, 0.f, 0.f, -100, 100, 10);
    EXPECT_EQ(render_face_winding(p, q, r), 1);
    EXPECT_EQ(render_face_winding(p, r, q), -1);
}

TEST(ProjectedFace, OrderingDepthFogAndDrawFace)
{
    GvScreenVertex buffer[4];
    const int depths[4] = {1000, 1001, 1002, 2000};
    const int fogs[4] = {10, 20, 31, 100};
    for (int i = 0; i < 4; ++i) {
        buffer[i] = screen(i * 10, (i % 2) * 10, i * 10.5f, (i % 2) * 10.25f, float(i), float(-i), float(300 + i));
        buffer[i].sz = uint16_t(depths[i]);
        buffer[i].fog = int16_t(fogs[i]);
    }
    Settings off(false, false);
    GvProjectedFace face = render_projected_triangle(buffer, 0, 2, 1);
    ASSERT_EQ(face.visible, 1);
    EXPECT_EQ(face.count, 3);
    EXPECT_EQ(face.ordering_depth(), (3003 / 3) >> 2);
    EXPECT_EQ(face.average_fog(), 61 / 3);
    face.complete_quad(buffer[3]);
    EXPECT_EQ(face.count, 4);
    EXPECT_EQ(face.ordering_depth(), 5003 >> 4);
    EXPECT_EQ(face.average_fog(), 161 >> 2);
    EXPECT_EQ(render_projected_triangle(buffer, 0, 1, 2).visible, 0);

    face.vertices[0].view_z = 0.f; // exactly on the eye plane
    gv::DrawFace d = face.draw_face();
    EXPECT_EQ(d.count, 4);
    EXPECT_EQ(d.casts_shadow, 1);
    EXPECT_EQ(d.vertices[1].x, 20.f); // the integer position: buffer[2]
    EXPECT_EQ(d.vertices[0].w, 0.f);
    EXPECT_FLOAT_EQ(d.vertices[0].view_z, -0.001f);
    EXPECT_FLOAT_EQ(d.vertices[1].view_z, 302.f);
    {
        Settings raised(true, true);
        gv::DrawFace e = face.draw_face();
        EXPECT_FLOAT_EQ(e.vertices[1].x, 21.f);
        EXPECT_FLOAT_EQ(e.vertices[1].w, 302.f);
    }
    {
        Settings fixed(true, true, true);
        gv::DrawFace e = face.draw_face();
        EXPECT_FLOAT_EQ(e.vertices[1].w, 302.f);
        EXPECT_EQ(e.vertices[1].view_z, 0.f);
        EXPECT_EQ(e.vertices[1].view_x, 0.f);
    }

    const uint16_t uvs[4] = {0x0000, 0xFF80, 0x1234, 0x0102};
    render_face_uvs(d, uvs);
    EXPECT_FLOAT_EQ(d.vertices[1].u, 128.f / 256.f);
    EXPECT_FLOAT_EQ(d.vertices[1].v, 255.f / 256.f);
    EXPECT_FLOAT_EQ(d.vertices[2].u, 0x34 / 256.f);
    EXPECT_FLOAT_EQ(d.vertices[3].v, 1.f / 256.f);
}

TEST(FaceMaterial, TexturePageAndPaletteWords)
{
    // Page 5 of the lower row, blend bits 2, 8-bit palette; palette at column 48, row 480.
    gv::FaceMaterial m = render_face_material(5 | 1 << 4 | 2 << 5 | 1 << 7, 3 | 480 << 6);
    EXPECT_EQ(m.textured, 1);
    EXPECT_EQ(m.page_x, 320);
    EXPECT_EQ(m.page_y, 256);
    EXPECT_EQ(m.blend, 3);
    EXPECT_EQ(m.mode, 1);
    EXPECT_EQ(m.clut_x, 48);
    EXPECT_EQ(m.clut_y, 480);
    EXPECT_EQ(m.raw, 0);
}

gv::LightingEnvironment environment(int back, int far)
{
    gv::LightingEnvironment e{};
    for (int j = 0; j < 3; ++j) {
        e.color.m[j][0] = 4096; // every channel follows light 0
        e.back[j] = back;
        e.far[j] = far;
    }
    return e;
}

TEST(Lighting, NormalColourDepthCue)
{
    MATRIX light{};
    light.m[0][2] = -4096; // light 0 shines along +z onto normals facing -z
    const SVECTOR facing = sv(0, 0, -4096), away = sv(0, 0, 4096), half = sv(0, 0, -2048);
    const CVECTOR c{128, 200, 40, 0x3C};
    struct Case {
        const char* what;
        SVECTOR normal;
        int back, far, fog;
        CVECTOR expected;
    } cases[] = {
        {"full light keeps the colour", facing, 0, 0, 0, {128, 200, 40, 0x3C}},
        {"half light halves it", half, 0, 0, 0, {64, 100, 20, 0x3C}},
        {"no light, no ambient", away, 0, 0, 0, {0, 0, 0, 0x3C}},
        // Back colour 60 is 60 x 16 = 960 / 4096 of full light: 128 x 960 / 4096 = 30.
        {"ambient only", away, 60, 0, 0, {30, 46, 9, 0x3C}},
        // Full fog reaches the far colour: P + 4096 x ((F x 65536 - P) >> 12).
        {"full depth cue", facing, 0, 255, 4096, {255, 255, 255, 0x3C}},
        {"full depth cue toward grey", facing, 0, 100, 4096, {100, 100, 100, 0x3C}},
        {"half depth cue", facing, 0, 0, 2048, {64, 100, 20, 0x3C}},
        // Twice the depth cue overshoots and is clamped by the channel range.
        {"vertex fog beyond the far colour", facing, 0, 255, 8192, {255, 255, 255, 0x3C}},
    };
    for (const Case& k : cases) {
        CVECTOR r = gv::render_light_normal(environment(k.back, k.far), light, k.normal, c, k.fog);
        SCOPED_TRACE(k.what);
        EXPECT_EQ(r.r, k.expected.r);
        EXPECT_EQ(r.g, k.expected.g);
        EXPECT_EQ(r.b, k.expected.b);
        EXPECT_EQ(r.cd, k.expected.cd);
    }
    CVECTOR fogged = gv::render_fog_color(environment(0, 200), CVECTOR{100, 200, 250, 7}, 2048);
    EXPECT_EQ(fogged.r, 150);
    EXPECT_EQ(fogged.g, 200);
    EXPECT_EQ(fogged.b, 225);
    EXPECT_EQ(fogged.cd, 7);
    EXPECT_EQ(gv::render_fog_color(environment(0, 200), CVECTOR{100, 0, 0, 0}, 4096).r, 200);
}

} // namespace
