// Near-plane clipping: which faces are cut, the triangle fans that replace them, the values
// interpolated at the cut and the re-projection of every vertex of a clipped face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/frame_smoothing.h"

namespace {

// Builds a vertex with a view position and its screen projection: focal length 200, centre (160,
// 120), depth raised to at least 16, screen coordinates clamped to [−1024, 1023]. For example
// at(−5000, 0, 100) gives x = −9840, clamped to −1024.
gv::FaceVertex at(float vx, float vy, float vz, float u = 0.f, float r = 1.f)
{
    gv::FaceVertex v{};
    v.view_x = vx, v.view_y = vy, v.view_z = vz;
    const float z = std::max(16.f, vz);
    v.x = std::clamp(200.f * vx / z + 160.f, -1024.f, 1023.f);
    v.y = std::clamp(200.f * vy / z + 120.f, -1024.f, 1023.f);
    v.u = u, v.r = r, v.a = 1.f;
    return v;
}

// Tags each face with depth 300, texturing and entity tag 77, so the tests can check that clipped
// triangles carry these over.
gv::DrawFace face(std::initializer_list<gv::FaceVertex> vertices, int depth = 300)
{
    gv::DrawFace f{};
    f.count = uint8_t(vertices.size());
    int i = 0;
    for (const gv::FaceVertex& v : vertices)
        f.vertices[i++] = v;
    f.depth = depth;
    f.material.textured = 1;
    f.entity_tag = 77;
    return f;
}

// Returns the rebuilt list only when clip_near_plane reports it rebuilt one; otherwise the input
// list is drawn as it is.
std::vector<gv::DrawFace> clip(const std::vector<gv::DrawFace>& faces, bool subpixel, bool* rebuilt = nullptr)
{
    std::vector<gv::DrawFace> out;
    bool done = gv::clip_near_plane(gv::FaceList{faces.data(), faces.size(), {}}, gv::Projection{}, subpixel, out);
    if (rebuilt)
        *rebuilt = done;
    return done ? out : faces;
}

TEST(NearClip, SafeListsAreDrawnUnchanged)
{
    std::vector<gv::DrawFace> faces = {face({at(-10, 0, 100), at(10, 0, 100), at(0, 10, 100)}),
                                       // no view position: never clipped, wherever it is on screen
                                       face({gv::FaceVertex{}, gv::FaceVertex{}, gv::FaceVertex{}})};
    // The second face has an all-zero view position, so its off-screen vertex does not trigger
    // clipping.
    faces[1].vertices[0].x = -2000.f;
    bool rebuilt = true;
    clip(faces, true, &rebuilt);
    EXPECT_FALSE(rebuilt);
}

TEST(NearClip, TrianglesBehindTheEyeBecomeFansEndingAtDepth32)
{
    struct Case {
        const char* what;
        gv::DrawFace input;
        size_t triangles;
    } cases[] = {
        {"one vertex behind: a quad, two triangles", face({at(-100, 0, 200), at(100, 0, 200), at(0, 50, 0.5f)}), 2},
        {"two vertices behind: one triangle", face({at(-100, 0, 200), at(100, 0, 8), at(0, 50, -40)}), 1},
        {"all behind: dropped", face({at(-100, 0, 20), at(100, 0, 8), at(0, 50, -40)}), 0},
        {"a quad crossing the plane: triangles only", face({at(-100, 50, 10), at(100, 50, 10), at(-100, 50, 200),
                                                            at(100, 50, 200)}),
         2},
        {"in front but off the projectable screen", face({at(-5000, 0, 100), at(100, 0, 100), at(0, 50, 100)}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<gv::DrawFace> out = clip({c.input}, true);
        ASSERT_EQ(out.size(), c.triangles);
        for (const gv::DrawFace& t : out) {
            EXPECT_EQ(t.count, 3);
            EXPECT_EQ(t.entity_tag, 77);
            EXPECT_EQ(t.depth, 300);
            for (int k = 0; k < 3; ++k) {
                const gv::FaceVertex& v = t.vertices[k];
                // Every output vertex lies at or beyond the plane.
                EXPECT_GE(v.view_z, 32.f);
                // Re-projected without clamping.
                EXPECT_FLOAT_EQ(v.x, 200.f * v.view_x / v.view_z + 160.f);
                EXPECT_FLOAT_EQ(v.y, 200.f * v.view_y / v.view_z + 120.f);
            }
        }
    }
}

TEST(NearClip, CutValuesFanOrderAndUntouchedNeighbours)
{
    // A quad in the console's order: 0-1 the near edge (behind the eye), 2-3 the far edge.
    gv::DrawFace quad = face({at(-100, 50, -64, 0.f, 0.f), at(100, 50, -64, 1.f, 0.f), at(-100, 50, 128, 0.f, 1.f),
                              at(100, 50, 128, 1.f, 1.f)});
    // Gives the far edge v = 1 so the cut point's v can be checked at 0.5.
    quad.vertices[1].v = 0.f, quad.vertices[3].v = 1.f;
    for (gv::FaceVertex& v : quad.vertices)
        v.w = 1.f; // perspective-textured
    gv::DrawFace neighbour = face({at(-10, 0, 100), at(10, 0, 100), at(0, 10, 100)});
    bool rebuilt = false;
    // Sub-pixel positioning is off here, so re-projected positions are floored.
    std::vector<gv::DrawFace> out = clip({neighbour, quad}, false, &rebuilt);
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].count, 3);
    // Faces keep their list order, and the uncut neighbour is copied through byte for byte.
    EXPECT_EQ(std::memcmp(out[0].vertices, neighbour.vertices, sizeof neighbour.vertices), 0);
    // The polygon runs 0, 1, 3, 2: cut on edge 1-3 and on edge 2-0, half-way in depth.
    // Its vertices: cut(1-3), 3, 2, cut(2-0); fan (0, 1, 2) and (0, 2, 3).
    const gv::DrawFace& a = out[1];
    const gv::DrawFace& b = out[2];
    // Edge 1–3 runs from depth −64 to 128, so the plane at 32 is crossed at t = 96 / 192 = 0.5,
    // giving u = 1, v = 0.5 and r = 0.5.
    EXPECT_FLOAT_EQ(a.vertices[0].view_z, 32.f);
    EXPECT_FLOAT_EQ(a.vertices[0].view_x, 100.f);
    EXPECT_FLOAT_EQ(a.vertices[0].u, 1.f);
    EXPECT_FLOAT_EQ(a.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(a.vertices[0].r, 0.5f);
    EXPECT_FLOAT_EQ(a.vertices[1].view_x, 100.f);
    EXPECT_FLOAT_EQ(a.vertices[1].view_z, 128.f);
    EXPECT_FLOAT_EQ(a.vertices[2].view_x, -100.f);
    EXPECT_FLOAT_EQ(b.vertices[2].view_z, 32.f);
    EXPECT_FLOAT_EQ(b.vertices[2].view_x, -100.f);
    // Floored positions with sub-pixel off: 200 x 100 / 32 + 160 = 785, 200 x 50 / 32 + 120 = 432.5.
    EXPECT_EQ(a.vertices[0].x, 785.f);
    EXPECT_EQ(a.vertices[0].y, 432.f);
    EXPECT_EQ(a.vertices[1].x, 316.f); // 200 x 100 / 128 + 160 = 316.25
    // w follows the view depth when the face was perspective-textured.
    EXPECT_FLOAT_EQ(a.vertices[0].w, 32.f);
    EXPECT_FLOAT_EQ(a.vertices[1].w, 128.f);
    // The fourth vertex slot of a triangle is left zeroed.
    EXPECT_EQ(a.vertices[3].view_z, 0.f);

    for (gv::FaceVertex& v : quad.vertices)
        v.w = 0.f;
    // With w reset to zero the face is not perspective-textured, so w stays 0; with sub-pixel on,
    // y keeps the fraction 432.5.
    out = clip({quad}, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].vertices[0].w, 0.f);
    EXPECT_FLOAT_EQ(out[0].vertices[0].y, 432.5f);
}

} // namespace
