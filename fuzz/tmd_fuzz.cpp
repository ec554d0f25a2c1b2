// Fuzzes the TMD reader with an arbitrary model: header and object table, every object's
// vertex, normal and primitive arrays, every primitive decoded as a face and every face normal
// looked up, as the drawing code walks a model. The bytes sit in an exact-size buffer so any
// read past the model is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/tmd.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void walk_object(GvTmdView view, const GvTmdObject& object)
{
    const uint8_t* vertices = nullptr;
    if (!gv_tmd_vertices(view, object, &vertices)) {
        require(vertices >= view.data + 12 && vertices + uint64_t(object.vertex_count) * 8 <= view.data + view.size);
        require(reinterpret_cast<uintptr_t>(vertices) % 2 == 0);
    }
    GvTmdBytes normals;
    const bool have_normals = !gv_tmd_normals(view, object, &normals);
    GvTmdPrimitiveStream stream;
    if (gv_tmd_primitives(view, object, &stream))
        return;
    uint32_t projected = object.vertex_count < 1000 ? object.vertex_count : 1000;
    GvTmdPacket packet;
    for (int guard = 0; guard < 4096 && !gv_tmd_next_packet(&stream, &packet); ++guard) {
        require(packet.body + packet.size <= view.data + view.size);
        GvTmdFace face;
        if (gv_tmd_decode_face(packet, projected, &face))
            continue;
        bool quad = packet.mode & kGvTmdModeQuad;
        for (int i = 0; i < (quad ? 4 : 3); ++i)
            require(face.vertices[i] < projected);
        if (!have_normals)
            continue;
        GvTmdVector n;
        for (int i = 0; i < 4; ++i) {
            if (!gv_tmd_normal(normals, face.normals[i], &n))
                require(uint64_t(face.normals[i]) * 8 + 8 <= normals.size);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap block: aligned for the model and bounded for the sanitizer.
    std::unique_ptr<uint8_t[]> model(new uint8_t[size ? size : 1]);
    std::memcpy(model.get(), data, size);
    if (gv_tmd_view_check(model.get(), size))
        return 0;
    GvTmdView view{model.get(), size};
    for (uint32_t i = 0; i < 64; ++i) {
        const GvTmdObject* object = nullptr;
        if (gv_tmd_object(view, i, &object))
            break;
        walk_object(view, *object);
    }
    return 0;
}
