// TMD models read in place: the object table, vertex and normal arrays and the polygon
// primitive stream of the console's model format, every offset checked against the model's
// bytes. Nothing is copied; the views point into the caller's buffer (the resource arena).
// Each check returns null on success or the fixed text of the failure, which the game turns
// into a fatal error; the functions themselves never stop the program.
// Multi-byte values are little-endian; the records below mirror the file layout, so models are
// read on little-endian hosts only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "model records mirror little-endian files");

inline constexpr uint64_t kGvTmdHeaderBytes = 12;
inline constexpr uint64_t kGvTmdObjectBytes = 28;
inline constexpr uint64_t kGvTmdVectorBytes = 8;
// Faces index a projected-vertex buffer of this many entries.
inline constexpr uint32_t kGvTmdMaxFaceVertex = 999;

// A model's bytes; a null pointer means no model.
struct GvTmdView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// One object table entry. Offsets count from the start of the object table (model offset 12).
struct GvTmdObject {
    uint32_t vertex_offset;    // 0x00
    uint32_t vertex_count;     // 0x04
    uint32_t normal_offset;    // 0x08
    uint32_t normal_count;     // 0x0C
    uint32_t primitive_offset; // 0x10
    uint32_t primitive_count;  // 0x14
    int32_t scale;             // 0x18, not used
};
static_assert(offsetof(GvTmdObject, vertex_offset) == 0x00 && offsetof(GvTmdObject, vertex_count) == 0x04);
static_assert(offsetof(GvTmdObject, normal_offset) == 0x08 && offsetof(GvTmdObject, normal_count) == 0x0C);
static_assert(offsetof(GvTmdObject, primitive_offset) == 0x10 && offsetof(GvTmdObject, primitive_count) == 0x14);
static_assert(offsetof(GvTmdObject, scale) == 0x18 && sizeof(GvTmdObject) == kGvTmdObjectBytes);

// A vertex or normal as stored: x, y, z and an unused word (the console's SVECTOR layout).
struct GvTmdVector {
    int16_t x;   // 0x0
    int16_t y;   // 0x2
    int16_t z;   // 0x4
    int16_t pad; // 0x6
};
static_assert(offsetof(GvTmdVector, z) == 4 && sizeof(GvTmdVector) == kGvTmdVectorBytes);

// An object's normal array.
struct GvTmdBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// One primitive: its mode byte and body (ilen * 4 bytes after the 4-byte header).
struct GvTmdPacket {
    uint8_t mode = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// The primitives of one object still to be read.
struct GvTmdPrimitiveStream {
    const uint8_t* data = nullptr; // the next primitive's header
    size_t remaining = 0;          // bytes from `data` to the end of the model
    uint32_t count = 0;            // primitives left
};

// Mode byte of a polygon primitive: 001 in bits 5-7, then these layout bits.
enum : uint8_t {
    kGvTmdModeCodeMask = 0xE0,
    kGvTmdModePolygon = 0x20,
    kGvTmdModeReserved = 0x01,
    kGvTmdModeSemiTransparent = 0x02,
    kGvTmdModeTextured = 0x04,
    kGvTmdModeQuad = 0x08,
    kGvTmdModeSmooth = 0x10,
};

// One decoded face. Unused entries are 0: the fourth vertex of a triangle, the normals after
// the first of a flat face, uvs/tsb/cba of an untextured face, colour of a textured face.
struct GvTmdFace {
    uint16_t vertices[4];
    uint16_t normals[4];
    uint16_t uvs[4]; // u in the low byte, v in the high byte
    uint16_t tsb;    // texture page attribute, undecoded
    uint16_t cba;    // palette attribute, undecoded
    uint32_t colour; // r, g, b and code byte as stored (little-endian word)
};

// "Truncated or unaligned TMD header" / "Truncated TMD object table", or null.
const char* gv_tmd_view_check(const uint8_t* data, size_t size);

// The object table entry `index` of `view`, in place (4-byte aligned when the model is).
// "No selected TMD resource" / "TMD object index exceeds its resource", or null.
const char* gv_tmd_object(GvTmdView view, uint32_t index, const GvTmdObject** object);

// The object's vertex array, at least 2-byte aligned.
// "TMD vertices exceed their resource" / "Unaligned TMD vertices", or null.
const char* gv_tmd_vertices(GvTmdView view, const GvTmdObject& object, const uint8_t** vertices);

// The object's normal array; empty for no normals.
// "TMD offset exceeds its resource" / "TMD normals exceed their resource", or null.
const char* gv_tmd_normals(GvTmdView view, const GvTmdObject& object, GvTmdBytes* normals);

// Normal `index` of an array. "TMD face normal exceeds its array", or null.
const char* gv_tmd_normal(GvTmdBytes normals, uint32_t index, GvTmdVector* normal);

// The object's primitives; empty for none.
// "TMD offset exceeds its resource" / "TMD primitive count exceeds its resource", or null.
const char* gv_tmd_primitives(GvTmdView view, const GvTmdObject& object, GvTmdPrimitiveStream* stream);

// Takes the next primitive and advances the stream past it.
// "Truncated TMD primitive header" / "Truncated TMD primitive body", or null.
const char* gv_tmd_next_packet(GvTmdPrimitiveStream* stream, GvTmdPacket* packet);

// Decodes a polygon primitive; every vertex index it uses must be at most 999 and below
// `projected_count`. "Unsupported TMD face layout" / "TMD primitive is shorter than its face
// layout" / "TMD face vertex exceeds its projected array", or null.
const char* gv_tmd_decode_face(const GvTmdPacket& packet, uint32_t projected_count, GvTmdFace* face);
