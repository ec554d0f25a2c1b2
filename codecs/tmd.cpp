/*
 * Bounds-checks a TMD model that stays in the caller's buffer and hands out pointers into it. The
 * header check vets the object table, and an object entry is then taken in place. Its vertex,
 * normal and primitive ranges are each checked before use, and the primitive stream is consumed
 * one packet at a time and decoded into faces. Every offset counts from the object table, 12 bytes
 * in. Range checks compare against the bytes still left rather than adding offsets, so no sum can
 * wrap. The only state is the stream struct, which the caller owns and which gv_tmd_next_packet
 * advances.
 */
#include "codecs/tmd.h"

#include "codecs/codec.h"

namespace {

using gv::codec::le16;
using gv::codec::le32;

// Counts whole 28-byte entries after the 12-byte header; e.g. a 70-byte model holds (70 - 12) / 28
// = 2. Sizes below the header give 0 instead of wrapping the unsigned subtraction.
uint64_t object_capacity(size_t size) { return size < kGvTmdHeaderBytes ? 0 : (size - kGvTmdHeaderBytes) / kGvTmdObjectBytes; }

// Guards table_bytes, whose subtraction of the header size would wrap for a view shorter than 12
// bytes; alignment is not rechecked here.
bool view_usable(GvTmdView view) { return view.data && view.size >= kGvTmdHeaderBytes; }

// Bytes of the model after the object table's start, the frame every object offset counts from.
uint64_t table_bytes(GvTmdView view) { return view.size - kGvTmdHeaderBytes; }

const char* const kNoModel = "No selected TMD resource";

// Body layout of one polygon kind: the size of the texture or colour part and the smallest body.
struct FaceLayout {
    uint32_t texture_bytes; // colour (4) or texture part (12 or 16)
    uint32_t minimum;       // smallest body that holds the layout
};

// Worked: a textured smooth quad needs 16 texture bytes plus 4 * 2 = 8 halfwords, minimum 32; a
// flat untextured triangle needs 4 colour bytes plus 3 + 1 = 4 halfwords, minimum 12.
FaceLayout face_layout(bool textured, bool quad, bool smooth)
{
    uint32_t texture = textured ? (quad ? 16 : 12) : 4;
    uint32_t corners = quad ? 4 : 3;
    // Smooth faces pair a normal with each corner's vertex; flat faces store one normal followed
    // by the vertices.
    uint32_t indices = smooth ? corners * 2 : corners + 1;
    return {texture, texture + indices * 2};
}

} // namespace

// The 4-byte alignment test lets gv_tmd_object return GvTmdObject pointers into the buffer. The
// count at offset 8 must fit; e.g. a 68-byte model allows (68 - 12) / 28 = 2 objects.
const char* gv_tmd_view_check(const uint8_t* data, size_t size)
{
    if (!data || size < kGvTmdHeaderBytes || reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return "Truncated or unaligned TMD header";
    if (le32(data + 8) > object_capacity(size))
        return "Truncated TMD object table";
    return nullptr;
}

// Tests the index against both the count at offset 8 and the bytes present, so it also holds for a
// view that never went through gv_tmd_view_check.
const char* gv_tmd_object(GvTmdView view, uint32_t index, const GvTmdObject** object)
{
    if (!view_usable(view))
        return kNoModel;
    if (index >= le32(view.data + 8) || index >= object_capacity(view.size))
        return "TMD object index exceeds its resource";
    *object = reinterpret_cast<const GvTmdObject*>(view.data + kGvTmdHeaderBytes + uint64_t(index) * kGvTmdObjectBytes);
    return nullptr;
}

const char* gv_tmd_vertices(GvTmdView view, const GvTmdObject& object, const uint8_t** vertices)
{
    if (!view_usable(view))
        return kNoModel;
    uint64_t available = table_bytes(view);
    // The offset is compared first so that available - vertex_offset cannot wrap, and the count is
    // widened to 64 bits so count * 8 cannot overflow.
    if (object.vertex_offset > available
        || uint64_t(object.vertex_count) * kGvTmdVectorBytes > available - object.vertex_offset)
        return "TMD vertices exceed their resource";
    const uint8_t* p = view.data + kGvTmdHeaderBytes + object.vertex_offset;
    if (reinterpret_cast<uintptr_t>(p) % 2 != 0)
        return "Unaligned TMD vertices";
    *vertices = p;
    return nullptr;
}

const char* gv_tmd_normals(GvTmdView view, const GvTmdObject& object, GvTmdBytes* normals)
{
    *normals = {};
    // A zero count returns before the view is examined, so an object without normals succeeds even
    // with a null view and keeps the empty array set above.
    if (object.normal_count == 0)
        return nullptr;
    if (!view_usable(view))
        return kNoModel;
    uint64_t available = table_bytes(view);
    if (object.normal_offset > available)
        return "TMD offset exceeds its resource";
    uint64_t bytes = uint64_t(object.normal_count) * kGvTmdVectorBytes;
    if (bytes > available - object.normal_offset)
        return "TMD normals exceed their resource";
    *normals = {view.data + kGvTmdHeaderBytes + object.normal_offset, size_t(bytes)};
    return nullptr;
}

// The bound is size / 8 whole entries; each field is read with le16, so the array needs no
// alignment.
const char* gv_tmd_normal(GvTmdBytes normals, uint32_t index, GvTmdVector* normal)
{
    if (index >= normals.size / kGvTmdVectorBytes)
        return "TMD face normal exceeds its array";
    const uint8_t* p = normals.data + uint64_t(index) * kGvTmdVectorBytes;
    *normal = {int16_t(le16(p)), int16_t(le16(p + 2)), int16_t(le16(p + 4)), int16_t(le16(p + 6))};
    return nullptr;
}

// Only checks that every primitive's 4-byte header could fit; bodies are checked one at a time as
// packets are taken, and the stream runs to the end of the model.
const char* gv_tmd_primitives(GvTmdView view, const GvTmdObject& object, GvTmdPrimitiveStream* stream)
{
    *stream = {};
    if (object.primitive_count == 0)
        return nullptr;
    if (!view_usable(view))
        return kNoModel;
    uint64_t available = table_bytes(view);
    if (object.primitive_offset > available)
        return "TMD offset exceeds its resource";
    uint64_t remaining = available - object.primitive_offset;
    // E.g. with 100 bytes left, 25 primitives pass and 26 fail.
    if (uint64_t(object.primitive_count) * 4 > remaining)
        return "TMD primitive count exceeds its resource";
    *stream = {view.data + kGvTmdHeaderBytes + object.primitive_offset, size_t(remaining), object.primitive_count};
    return nullptr;
}

// Header byte 1 is the body length in 4-byte words and byte 3 the mode; e.g. header[1] = 7 gives a
// 28-byte body and the stream advances 32 bytes. A spent count reports a truncated header, so
// reading stops after count packets.
const char* gv_tmd_next_packet(GvTmdPrimitiveStream* stream, GvTmdPacket* packet)
{
    if (stream->count == 0 || stream->remaining < 4)
        return "Truncated TMD primitive header";
    const uint8_t* header = stream->data;
    size_t body = size_t(header[1]) * 4;
    // The remaining >= 4 test above keeps this subtraction from wrapping.
    if (body > stream->remaining - 4)
        return "Truncated TMD primitive body";
    *packet = {header[3], header + 4, body};
    stream->data += 4 + body;
    stream->remaining -= 4 + body;
    stream->count -= 1;
    return nullptr;
}

// Only polygon codes without the reserved bit are accepted, and the body length is checked against
// the layout before any byte is read; the semi-transparent bit is accepted but not decoded.
const char* gv_tmd_decode_face(const GvTmdPacket& packet, uint32_t projected_count, GvTmdFace* face)
{
    uint8_t mode = packet.mode;
    if ((mode & kGvTmdModeCodeMask) != kGvTmdModePolygon || (mode & kGvTmdModeReserved) != 0)
        return "Unsupported TMD face layout";
    bool textured = mode & kGvTmdModeTextured;
    bool quad = mode & kGvTmdModeQuad;
    bool smooth = mode & kGvTmdModeSmooth;
    FaceLayout layout = face_layout(textured, quad, smooth);
    if (packet.size < layout.minimum)
        return "TMD primitive is shorter than its face layout";

    GvTmdFace out{};
    const uint8_t* b = packet.body;
    uint32_t corners = quad ? 4 : 3;
    // Texture part: uv, cba, uv, tsb, uv at 0 to 8, and for quads a fourth uv at 12; bytes 10-11
    // are skipped.
    if (textured) {
        out.uvs[0] = le16(b + 0);
        out.cba = le16(b + 2);
        out.uvs[1] = le16(b + 4);
        out.tsb = le16(b + 6);
        out.uvs[2] = le16(b + 8);
        if (quad)
            out.uvs[3] = le16(b + 12);
    } else {
        out.colour = le32(b);
    }
    const uint8_t* idx = b + layout.texture_bytes;
    for (uint32_t i = 0; i < corners; ++i) {
        // Smooth: corner i has its normal at 4i and its vertex at 4i + 2. Flat: one normal at 0,
        // then vertices at 2, 4, 6 (and 8).
        if (smooth) {
            out.normals[i] = le16(idx + 4 * i);
            out.vertices[i] = le16(idx + 4 * i + 2);
        } else {
            out.vertices[i] = le16(idx + 2 + 2 * i);
        }
    }
    if (!smooth)
        out.normals[0] = le16(idx);
    // Both limits apply; e.g. with projected_count 40, index 40 fails. *face is written only after
    // every index passes, so a failure leaves it unchanged.
    for (uint32_t i = 0; i < corners; ++i) {
        if (out.vertices[i] > kGvTmdMaxFaceVertex || out.vertices[i] >= projected_count)
            return "TMD face vertex exceeds its projected array";
    }
    *face = out;
    return nullptr;
}
