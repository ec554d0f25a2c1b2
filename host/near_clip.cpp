// Near-plane clipping of world faces before they reach the renderer. The console had no such
// clipping and dropped oversized polygons; with view positions we can cut a face at view depth
// 32 and project what is left exactly, so walls beside the camera do not vanish.
#include <algorithm>
#include <cmath>
#include <new>

#include "host/frame_smoothing.h"

namespace gv {

namespace {

constexpr float near_z = 32.f;

bool unsafe(const FaceVertex& v)
{
    return v.view_z < near_z || v.x <= -1024.f || v.x >= 1023.f || v.y <= -1024.f || v.y >= 1023.f;
}

bool needs_clipping(const DrawFace& face)
{
    if (face.count != 3 && face.count != 4)
        return false;
    bool any_unsafe = false;
    for (int i = 0; i < face.count; ++i) {
        if (face.vertices[i].view_z == 0.f)
            return false;
        any_unsafe = any_unsafe || unsafe(face.vertices[i]);
    }
    return any_unsafe;
}

FaceVertex lerp(const FaceVertex& a, const FaceVertex& b, float t)
{
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    FaceVertex v = a;
    v.u = mix(a.u, b.u), v.v = mix(a.v, b.v);
    v.r = mix(a.r, b.r), v.g = mix(a.g, b.g), v.b = mix(a.b, b.b), v.a = mix(a.a, b.a);
    v.w = mix(a.w, b.w);
    v.view_x = mix(a.view_x, b.view_x), v.view_y = mix(a.view_y, b.view_y);
    // Exactly on the plane, so the renderer never takes it for a vertex behind the eye.
    v.view_z = near_z;
    return v;
}

void clip_face(const DrawFace& face, const Projection& projection, bool subpixel, std::vector<DrawFace>& out)
{
    static const int triangle_order[3] = {0, 1, 2};
    static const int quad_order[4] = {0, 1, 3, 2};
    const int* order = face.count == 4 ? quad_order : triangle_order;
    FaceVertex polygon[8];
    int n = 0;
    for (int i = 0; i < face.count; ++i) {
        const FaceVertex& a = face.vertices[order[i]];
        const FaceVertex& b = face.vertices[order[(i + 1) % face.count]];
        const bool a_in = a.view_z >= near_z, b_in = b.view_z >= near_z;
        if (a_in)
            polygon[n++] = a;
        if (a_in != b_in)
            polygon[n++] = lerp(a, b, (near_z - a.view_z) / (b.view_z - a.view_z));
    }
    if (n < 3)
        return;
    const bool perspective = face.vertices[0].w > 0.f;
    for (int i = 0; i < n; ++i) {
        FaceVertex& v = polygon[i];
        float x = float(projection.distance) * v.view_x / v.view_z + float(projection.centre_x);
        float y = float(projection.distance) * v.view_y / v.view_z + float(projection.centre_y);
        v.x = subpixel ? x : std::floor(x);
        v.y = subpixel ? y : std::floor(y);
        v.w = perspective ? v.view_z : 0.f;
    }
    for (int k = 1; k + 1 < n; ++k) {
        DrawFace triangle = face;
        triangle.count = 3;
        triangle.vertices[0] = polygon[0];
        triangle.vertices[1] = polygon[k];
        triangle.vertices[2] = polygon[k + 1];
        triangle.vertices[3] = FaceVertex{};
        out.push_back(triangle);
    }
}

} // namespace

bool clip_near_plane(const FaceList& list, const Projection& projection, bool subpixel, std::vector<DrawFace>& out)
{
    if (!list.faces || std::none_of(list.faces, list.faces + list.count, needs_clipping))
        return false;
    try {
        out.clear();
        out.reserve(list.count + list.count / 4 + 8);
        for (size_t i = 0; i < list.count; ++i) {
            if (needs_clipping(list.faces[i]))
                clip_face(list.faces[i], projection, subpixel, out);
            else
                out.push_back(list.faces[i]);
        }
    } catch (const std::bad_alloc&) {
        // Without room for the clipped list the faces go as they are; the renderer drops the
        // oversized ones as the console did.
        out.clear();
        return false;
    }
    return true;
}

} // namespace gv
