// Model submission from a hand-built TMD: which primitive kinds become faces, culling, the
// material from the texture words, lighting and colours, ordering depth with its drop rule,
// and the entity tag stamped by the queue.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/model_assets.h"
#include "game/projection.h"
#include "host/host.h"
#include "host/host_state.h"

namespace {

using fixtures::Writer;

// A square of side 200 at model z = 0: 0 and 1 along the top edge, 2 and 3 along the bottom.
const std::vector<fixtures::Vec> kSquare = {{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 0}};
// Normal 0 faces the camera, normal 1 faces half away.
const std::vector<fixtures::Vec> kNormals = {{0, 0, -4096}, {0, 0, -2048}};

std::vector<uint8_t> flat(uint8_t mode, std::vector<uint16_t> vertices, uint32_t colour = 0x00326496)
{
    Writer w;
    w.u32(colour); // r 0x96, g 0x64, b 0x32
    w.u16(0);      // normal
    for (uint16_t v : vertices)
        w.u16(v);
    w.align(4);
    return fixtures::primitive(mode, w.bytes);
}

constexpr uint16_t kTsb = 5 | 1 << 4 | 2 << 5 | 1 << 7;
constexpr uint16_t kCba = 3 | 480 << 6;

std::vector<uint8_t> textured(uint8_t mode, std::vector<uint16_t> vertices)
{
    Writer w;
    const bool quad = vertices.size() == 4;
    w.u16(0x1000), w.u16(kCba), w.u16(0x10FF), w.u16(kTsb), w.u16(0xFF00), w.u16(0);
    if (quad)
        w.u16(0xFFFF), w.u16(0);
    w.u16(0);
    for (uint16_t v : vertices)
        w.u16(v);
    w.align(4);
    return fixtures::primitive(mode, w.bytes);
}

std::vector<uint8_t> smooth(uint8_t mode, std::vector<uint16_t> vertices, std::vector<uint16_t> normals)
{
    Writer w;
    w.u32(0x00326496);
    for (size_t i = 0; i < vertices.size(); ++i)
        w.u16(normals[i]), w.u16(vertices[i]);
    w.align(4);
    return fixtures::primitive(mode, w.bytes);
}

class Submission : public testing::Test {
protected:
    void SetUp() override
    {
        model_assets_reset_module_state();
        gv::host.faces.clear();
        // Every channel follows light 0 at full strength, no ambient, grey fog.
        for (int j = 0; j < 3; ++j) {
            environment.color.m[j][0] = 4096;
            environment.far[j] = 100;
        }
        render_lighting = &environment;
        light.m[0][2] = -4096;
    }
    void TearDown() override
    {
        model_assets_reset_module_state();
        gv::host.faces.clear();
        gv::render_entity_tag = 0;
    }

    // Registers the model, projects it at view depth `depth` and submits it.
    void submit(const std::vector<std::vector<uint8_t>>& primitives, int depth, int16_t depth_offset = 0,
                bool retextured = false)
    {
        model = std::make_unique<fixtures::Aligned>(fixtures::tmd(kSquare, kNormals, primitives));
        tmd_register(model_runtime.tmd, 0, model->data(), model->size());
        tmd_select_object_vertices(model_runtime.tmd, 0);
        MATRIX m{};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
        m.t[2] = depth;
        tmd_project_vertices(4, m, gv::Projection{});
        if (retextured)
            render_enqueue_tmd_retextured(0, depth_offset, light);
        else
            render_enqueue_tmd(0, depth_offset, light);
    }

    gv::LightingEnvironment environment{};
    MATRIX light{};
    std::unique_ptr<fixtures::Aligned> model;
};

TEST_F(Submission, KindsCullingAndMaterials)
{
    gv::render_entity_tag = 257;
    submit({flat(0x28, {0, 1, 2, 3}),        // flat quad
            flat(0x2A, {0, 1, 2, 3}),        // semi-transparent flat quad
            textured(0x24, {0, 1, 2}),       // textured triangle
            textured(0x26, {0, 1, 2}),       // textured semi-transparent: skipped
            flat(0x20, {0, 2, 1}),           // faces away: culled
            flat(0x28, {1, 0, 3, 2}),        // first three face away, the fourth would not: culled
            smooth(0x30, {0, 1, 2}, {0, 1, 0})},
           1000);
    ASSERT_EQ(gv::host.faces.size(), 4u);
    const gv::DrawFace& quad = gv::host.faces[0];
    EXPECT_EQ(quad.count, 4);
    EXPECT_EQ(quad.semi_transparent, 0);
    EXPECT_EQ(quad.shaded, 0);
    EXPECT_EQ(quad.material.textured, 0);
    EXPECT_EQ(quad.casts_shadow, 1);
    EXPECT_EQ(quad.entity_tag, 257);
    EXPECT_EQ(quad.depth, 4000 >> 4);
    // Integer positions at depth 1000 (h = 13107): -100 -> 140, 100 -> 179 (x); 100 and 139 (y).
    EXPECT_EQ(quad.vertices[0].x, 140.f);
    EXPECT_EQ(quad.vertices[0].y, 100.f);
    EXPECT_EQ(quad.vertices[3].x, 179.f);
    EXPECT_EQ(quad.vertices[3].y, 139.f);
    // The packet colour fully lit, over 255 for untextured faces.
    EXPECT_FLOAT_EQ(quad.vertices[2].r, 150.f / 255.f);
    EXPECT_FLOAT_EQ(quad.vertices[2].g, 100.f / 255.f);
    EXPECT_FLOAT_EQ(quad.vertices[2].b, 50.f / 255.f);
    EXPECT_FLOAT_EQ(quad.vertices[2].a, 1.f);

    EXPECT_EQ(gv::host.faces[1].semi_transparent, 1);

    const gv::DrawFace& tri = gv::host.faces[2];
    EXPECT_EQ(tri.count, 3);
    EXPECT_EQ(tri.depth, (3000 / 3) >> 2);
    EXPECT_EQ(tri.material.textured, 1);
    EXPECT_EQ(tri.material.page_x, 320);
    EXPECT_EQ(tri.material.page_y, 256);
    EXPECT_EQ(tri.material.blend, 3);
    EXPECT_EQ(tri.material.mode, 1);
    EXPECT_EQ(tri.material.clut_x, 48);
    EXPECT_EQ(tri.material.clut_y, 480);
    EXPECT_FLOAT_EQ(tri.vertices[1].u, 255.f / 256.f);
    EXPECT_FLOAT_EQ(tri.vertices[1].v, 16.f / 256.f);
    EXPECT_FLOAT_EQ(tri.vertices[2].v, 255.f / 256.f);
    // The textured base colour 128 fully lit is 1.0 (neutral).
    EXPECT_FLOAT_EQ(tri.vertices[0].r, 1.f);

    const gv::DrawFace& shaded = gv::host.faces[3];
    EXPECT_EQ(shaded.shaded, 1);
    EXPECT_FLOAT_EQ(shaded.vertices[0].r, 150.f / 255.f);
    EXPECT_FLOAT_EQ(shaded.vertices[1].r, 75.f / 255.f); // its own, half-lit normal
}

TEST_F(Submission, DepthCueOfFlatAndShadedKinds)
{
    // At view depth 20000 each vertex's fog is 2 x 2305, which overshoots the far colour 100:
    // 150 + (100 - 150) x 4610 / 4096, truncated.
    tmd_textured_primitive_color = CVECTOR{128, 128, 128, 0};
    submit({flat(0x20, {0, 1, 2}), smooth(0x30, {0, 1, 2}, {0, 0, 0}), smooth(0x32, {0, 1, 2}, {0, 0, 0}),
            textured(0x2C, {0, 1, 2, 3})},
           20000);
    ASSERT_EQ(gv::host.faces.size(), 4u);
    // Flat: the average fog; shaded: vertex 0's fog; the semi-transparent shaded kind: none.
    EXPECT_FLOAT_EQ(gv::host.faces[0].vertices[0].r, 93.f / 255.f);
    EXPECT_FLOAT_EQ(gv::host.faces[1].vertices[2].r, 93.f / 255.f);
    EXPECT_FLOAT_EQ(gv::host.faces[2].vertices[2].r, 150.f / 255.f);
    EXPECT_FLOAT_EQ(gv::host.faces[3].vertices[0].r, 96.f / 128.f);
}

TEST_F(Submission, DepthOffsetDropAndWrap)
{
    // Ordering depth 250 at view depth 1000.
    submit({flat(0x28, {0, 1, 2, 3})}, 1000, -246);
    EXPECT_TRUE(gv::host.faces.empty());
    submit({flat(0x28, {0, 1, 2, 3})}, 1000, -245);
    ASSERT_EQ(gv::host.faces.size(), 1u);
    EXPECT_EQ(gv::host.faces[0].depth, 5);
    gv::host.faces.clear();
    submit({flat(0x28, {0, 1, 2, 3})}, 1000, 32767);
    ASSERT_EQ(gv::host.faces.size(), 1u);
    EXPECT_EQ(gv::host.faces[0].depth, (250 + 32767) & 0x3FFF);
}

TEST_F(Submission, RetexturedAndUnlitVariants)
{
    render_retexture_material = gv::FaceMaterial{1, 832, 256, 0, 491, 1, 1, 0};
    retextured_primitive_color = CVECTOR{64, 64, 64, 0};
    submit({flat(0x28, {0, 1, 2, 3}), textured(0x24, {0, 1, 2})}, 1000, 0, true);
    ASSERT_EQ(gv::host.faces.size(), 1u);
    EXPECT_EQ(gv::host.faces[0].material.page_x, 832);
    EXPECT_EQ(gv::host.faces[0].material.clut_y, 491);
    EXPECT_FLOAT_EQ(gv::host.faces[0].vertices[0].r, 0.5f);
    retextured_primitive_color = CVECTOR{128, 128, 128, 0};
    render_retexture_material = gv::FaceMaterial{};

    gv::host.faces.clear();
    cutscene_unlit_color = CVECTOR{51, 102, 64, 0};
    model = std::make_unique<fixtures::Aligned>(
        fixtures::tmd(kSquare, kNormals, {flat(0x20, {0, 1, 2}), textured(0x24, {0, 1, 2}), flat(0x28, {0, 1, 2, 3})}));
    tmd_register(model_runtime.tmd, 0, model->data(), model->size());
    tmd_select_object_vertices(model_runtime.tmd, 0);
    MATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    m.t[2] = 1000;
    tmd_project_vertices(4, m, gv::Projection{});
    render_enqueue_unlit_triangles(0, 0);
    ASSERT_EQ(gv::host.faces.size(), 2u);
    EXPECT_FLOAT_EQ(gv::host.faces[0].vertices[1].g, 102.f / 255.f);
    EXPECT_FLOAT_EQ(gv::host.faces[1].vertices[1].g, 102.f / 128.f);
    cutscene_unlit_color = CVECTOR{128, 128, 128, 0};
}

TEST_F(Submission, FaceIndexBeyondTheProjectedVerticesIsFatal)
{
    auto run = [&] {
        model = std::make_unique<fixtures::Aligned>(fixtures::tmd(kSquare, kNormals, {flat(0x28, {0, 1, 2, 3})}));
        tmd_register(model_runtime.tmd, 0, model->data(), model->size());
        tmd_select_object_vertices(model_runtime.tmd, 0);
        tmd_project_vertices(3, MATRIX{}, gv::Projection{});
        render_enqueue_tmd(0, 0, light);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "TMD face vertex exceeds its projected array");
}

} // namespace
