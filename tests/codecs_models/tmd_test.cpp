// The TMD reader over hand-laid models: header and object table checks, vertex, normal and
// primitive bounds, and the eight polygon layouts decoded field by field.
#include <gtest/gtest.h>

#include <string>

#include "codecs/tmd.h"
#include "codecs_models/model_fixtures.h"

using fixtures::Aligned;
using fixtures::Writer;

namespace {

// Maps a null result to "ok" so that success and each error message can be compared as plain
// strings; any non-null result is taken to be the error text.
std::string text(const char* failure) { return failure ? failure : "ok"; }

// Wraps the fixture buffer's pointer and size in a view. The buffer must outlive every view made
// from it.
GvTmdView view_of(Aligned& a) { return {a.data(), a.size()}; }

// Writes a 12-byte header of three 32-bit words, with the object count in the third, then pads to
// `total` bytes. For example, header(1, 40) leaves room for exactly one 28-byte object entry.
std::vector<uint8_t> header(uint32_t objects, size_t total)
{
    Writer w;
    // The comma operator runs the writes left to right, so the byte order matches the order
    // written.
    w.u32(0x41), w.u32(0), w.u32(objects);
    w.pad_to(total);
    return w.bytes;
}

// The sizes show that each object entry is 28 bytes after the 12-byte header. Two objects need 68
// bytes, so `short_table` at 67 bytes is one byte short.
TEST(TmdView, HeaderAndObjectTableChecks)
{
    Aligned one_object(header(1, 12 + 28));
    Aligned short_table(header(2, 12 + 28 + 27));
    Aligned short_header(header(0, 11));
    // The second argument makes `data()` land where the checker reports the header as unaligned,
    // as the "unaligned" case expects.
    Aligned shifted(header(0, 12), 2);
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
        std::string expected;
    } cases[] = {
        {"valid", one_object.data(), one_object.size(), "ok"},
        {"no objects", short_header.data(), 12, "ok"},
        {"null", nullptr, 40, "Truncated or unaligned TMD header"},
        {"11 bytes", short_header.data(), 11, "Truncated or unaligned TMD header"},
        {"unaligned", shifted.data(), 12, "Truncated or unaligned TMD header"},
        {"count beyond table", short_table.data(), short_table.size(), "Truncated TMD object table"},
    };
    // Each case's name is streamed into the failure message, so a mismatch points at the row that
    // broke.
    for (const Case& c : cases)
        EXPECT_EQ(text(gv_tmd_view_check(c.data, c.size)), c.expected) << c.name;
}

TEST(TmdObject, IndexMustBeBelowCountAndCapacity)
{
    // Three objects claimed but room for two: the capacity limits the index too.
    Writer w;
    // The count says three objects, but only two 28-byte entries follow.
    w.u32(0), w.u32(0), w.u32(3);
    // Fourteen distinct words fill two entries, so every field of object 1 can be identified by
    // its value: it starts at word 7, giving 107.
    for (uint32_t i = 0; i < 14; ++i)
        w.u32(100 + i);
    Aligned a(w.bytes);
    const GvTmdObject* object = nullptr;
    ASSERT_EQ(gv_tmd_object(view_of(a), 1, &object), nullptr);
    // The first field of object 1 is the word at table position 7.
    EXPECT_EQ(object->vertex_offset, 107u);
    // The seventh field is table word 13, which is 113. It lands in `scale`, the last of the seven
    // fields.
    EXPECT_EQ(object->scale, 113);
    // The returned pointer aims into the caller's buffer at 12 + 1 * 28, with no copy made.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(object), a.data() + 12 + 28);
    // Index 2 is below the claimed count of 3 but past the two entries the bytes hold.
    EXPECT_EQ(text(gv_tmd_object(view_of(a), 2, &object)), "TMD object index exceeds its resource");
    // The same bytes cut to 40 hold only object 0, so index 1 fails even though it succeeded
    // above.
    EXPECT_EQ(text(gv_tmd_object({a.data(), 12 + 28}, 1, &object)), "TMD object index exceeds its resource");
    // An empty view, and a view too short for the 12-byte header, both count as no resource at
    // all. They are not reported as an index error.
    EXPECT_EQ(text(gv_tmd_object({}, 0, &object)), "No selected TMD resource");
    EXPECT_EQ(text(gv_tmd_object({a.data(), 11}, 0, &object)), "No selected TMD resource");
}

// Builds an object whose scale is zero. The fields go in the order vertex offset and count, normal
// offset and count, primitive offset and count.
GvTmdObject object_with(uint32_t vertex_offset, uint32_t vertex_count, uint32_t normal_offset, uint32_t normal_count,
                        uint32_t primitive_offset, uint32_t primitive_count)
{
    return {vertex_offset, vertex_count, normal_offset, normal_count, primitive_offset, primitive_count, 0};
}

TEST(TmdArrays, VertexNormalAndPrimitiveBounds)
{
    // 12-byte header plus 64 bytes addressed by offsets.
    Aligned a(header(0, 12 + 64));
    // Every offset below is measured from byte 12, just past the header, so the 64 addressable
    // bytes run from offset 0 to 64.
    GvTmdView v = view_of(a);
    const uint8_t* vertices = nullptr;
    // Vertices take 8 bytes each here: eight of them at offset 0 end exactly at 64, while offset 8
    // with count 8 runs to 72 and fails.
    EXPECT_EQ(gv_tmd_vertices(v, object_with(0, 8, 0, 0, 0, 0), &vertices), nullptr);
    EXPECT_EQ(vertices, a.data() + 12);
    // An empty array placed exactly at the end is accepted. One byte further, at 65, is refused.
    EXPECT_EQ(gv_tmd_vertices(v, object_with(64, 0, 0, 0, 0, 0), &vertices), nullptr);
    EXPECT_EQ(text(gv_tmd_vertices(v, object_with(65, 0, 0, 0, 0, 0), &vertices)), "TMD vertices exceed their resource");
    EXPECT_EQ(text(gv_tmd_vertices(v, object_with(8, 8, 0, 0, 0, 0), &vertices)), "TMD vertices exceed their resource");
    // 0x20000000 vertices of 8 bytes each come to 2^32 bytes, which is zero in 32-bit arithmetic.
    // The test expects this to be refused rather than wrapped to zero.
    EXPECT_EQ(text(gv_tmd_vertices(v, object_with(0, 0x20000000, 0, 0, 0, 0), &vertices)),
              "TMD vertices exceed their resource");
    // Offset 3 with one vertex ends at 11, inside the data, so only the alignment rule can reject
    // it.
    EXPECT_EQ(text(gv_tmd_vertices(v, object_with(3, 1, 0, 0, 0, 0), &vertices)), "Unaligned TMD vertices");

    GvTmdBytes normals;
    // A zero normal count succeeds with an empty array, even though offset 999 lies outside the
    // resource.
    EXPECT_EQ(gv_tmd_normals(v, object_with(0, 0, 999, 0, 0, 0), &normals), nullptr);
    EXPECT_EQ(normals.size, 0u);
    // One 8-byte normal at offset 56 ends exactly at 64.
    EXPECT_EQ(gv_tmd_normals(v, object_with(0, 0, 56, 1, 0, 0), &normals), nullptr);
    EXPECT_EQ(normals.data, a.data() + 12 + 56);
    EXPECT_EQ(normals.size, 8u);
    // Offset 65 is refused as an offset error before any size check. Offset 57 is inside, so its
    // 8-byte entry running to 65 gives the size message instead.
    EXPECT_EQ(text(gv_tmd_normals(v, object_with(0, 0, 65, 1, 0, 0), &normals)), "TMD offset exceeds its resource");
    EXPECT_EQ(text(gv_tmd_normals(v, object_with(0, 0, 57, 1, 0, 0), &normals)), "TMD normals exceed their resource");

    GvTmdPrimitiveStream stream;
    // As with normals, a zero primitive count is accepted whatever the offset.
    EXPECT_EQ(gv_tmd_primitives(v, object_with(0, 0, 0, 0, 999, 0), &stream), nullptr);
    EXPECT_EQ(stream.count, 0u);
    // `remaining` is the span from the offset to the end of the data: 64 - 60 = 4 bytes.
    EXPECT_EQ(gv_tmd_primitives(v, object_with(0, 0, 0, 0, 60, 1), &stream), nullptr);
    EXPECT_EQ(stream.data, a.data() + 12 + 60);
    EXPECT_EQ(stream.remaining, 4u);
    EXPECT_EQ(text(gv_tmd_primitives(v, object_with(0, 0, 0, 0, 65, 1), &stream)), "TMD offset exceeds its resource");
    // With 4 bytes left, one primitive fits but two do not. This is consistent with each primitive
    // needing at least its 4-byte packet header.
    EXPECT_EQ(text(gv_tmd_primitives(v, object_with(0, 0, 0, 0, 60, 2), &stream)),
              "TMD primitive count exceeds its resource");
}

TEST(TmdArrays, NormalIndexAndValues)
{
    Writer w;
    // Each normal is four 16-bit values, 8 bytes. The fourth value (0 here, 9 in the next normal)
    // is not compared.
    w.s16(4096), w.s16(-4096), w.s16(7), w.s16(0);
    w.s16(-1), w.s16(2), w.s16(-3), w.s16(9);
    GvTmdBytes normals{w.bytes.data(), w.bytes.size()};
    GvTmdVector n{};
    // Index 1 reads bytes 8 to 15, the second row written.
    ASSERT_EQ(gv_tmd_normal(normals, 1, &n), nullptr);
    EXPECT_EQ(n.x, -1);
    EXPECT_EQ(n.y, 2);
    EXPECT_EQ(n.z, -3);
    ASSERT_EQ(gv_tmd_normal(normals, 0, &n), nullptr);
    EXPECT_EQ(n.x, 4096);
    EXPECT_EQ(n.y, -4096);
    // Two 8-byte normals fill 16 bytes, so index 2 is out of range. An empty array refuses even
    // index 0.
    EXPECT_EQ(text(gv_tmd_normal(normals, 2, &n)), "TMD face normal exceeds its array");
    EXPECT_EQ(text(gv_tmd_normal({}, 0, &n)), "TMD face normal exceeds its array");
}

TEST(TmdPackets, StreamWalksPrimitivesAndStopsAtTruncation)
{
    // Two primitives: ilen 1 then ilen 2, followed by 4 stray bytes.
    Writer w;
    // Header bytes are: an ignored byte, a word count, another ignored byte, then the mode. A
    // count of 1 gives a 4-byte body right after the header.
    w.u8(0), w.u8(1), w.u8(0), w.u8(0x20), w.u32(0xAABBCCDD);
    // A word count of 2 gives an 8-byte body. The next packet follows straight after it.
    w.u8(0), w.u8(2), w.u8(0), w.u8(0x24), w.u32(1), w.u32(2);
    // A word count of 5 promises 20 bytes, but the buffer ends after this header.
    w.u8(0), w.u8(5), w.u8(0), w.u8(0x20);
    // The stream starts with 24 bytes and 3 packets to read. Each successful call lowers both
    // numbers.
    GvTmdPrimitiveStream stream{w.bytes.data(), w.bytes.size(), 3};
    GvTmdPacket p;
    ASSERT_EQ(gv_tmd_next_packet(&stream, &p), nullptr);
    EXPECT_EQ(p.mode, 0x20);
    EXPECT_EQ(p.size, 4u);
    EXPECT_EQ(p.body, w.bytes.data() + 4);
    ASSERT_EQ(gv_tmd_next_packet(&stream, &p), nullptr);
    EXPECT_EQ(p.mode, 0x24);
    EXPECT_EQ(p.size, 8u);
    // After two packets, 24 - 8 - 12 leaves 4 bytes and one packet still expected.
    EXPECT_EQ(stream.count, 1u);
    EXPECT_EQ(stream.remaining, 4u);
    // The third header promises 20 body bytes with none left.
    GvTmdPrimitiveStream saved = stream;
    EXPECT_EQ(text(gv_tmd_next_packet(&stream, &p)), "Truncated TMD primitive body");
    stream = saved;
    // Three bytes cannot hold a 4-byte header.
    stream.remaining = 3;
    EXPECT_EQ(text(gv_tmd_next_packet(&stream, &p)), "Truncated TMD primitive header");
    stream = saved;
    // With no packets left to read, the stream reports a truncated header even though bytes
    // remain. This is how a walk ends.
    stream.count = 0;
    EXPECT_EQ(text(gv_tmd_next_packet(&stream, &p)), "Truncated TMD primitive header");
}

struct FaceCase {
    const char* name;
    uint8_t mode;
    std::vector<uint8_t> body;
    GvTmdFace expected;
};

// Colour part, texture part (triangle or quad) and index runs as the layout table gives them.
std::vector<uint8_t> bytes_of(std::initializer_list<uint16_t> words)
{
    // Each value is written as a 16-bit word in the order listed.
    Writer w;
    for (uint16_t v : words)
        w.u16(v);
    return w.bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    // `a` is taken by value, so the caller's vector is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The colour part is four bytes. The expected colour 0x20332211 is these bytes read as one
// little-endian word.
const std::vector<uint8_t> kColour = {0x11, 0x22, 0x33, 0x20};
// The textured triangle part is laid out as uv0, cba, uv1, tsb, uv2 and a padding word. The 0xEEEE
// padding must never show up in any decoded field.
const std::vector<uint8_t> kTexTri = bytes_of({0x0102, 0x7FC0, 0x0304, 0x001F, 0x0506, 0xEEEE});
// The quad part extends the triangle part with uv3 and a second padding word, 16 bytes in all.
const std::vector<uint8_t> kTexQuad = bytes_of({0x0102, 0x7FC0, 0x0304, 0x001F, 0x0506, 0xEEEE, 0x0708, 0xEEEE});

TEST(TmdFaces, EachLayoutDecodesFieldByField)
{
    // Textured faces expect colour 0, because their bodies carry no colour part.
    const uint32_t colour = 0x20332211;
    // Flat index runs give one normal and then the vertices. Smooth runs alternate normal and
    // vertex. A flat quad ends with a padding word.
    FaceCase cases[] = {
        {"flat triangle", 0x20, concat(kColour, bytes_of({5, 1, 2, 3})), {{1, 2, 3, 0}, {5, 0, 0, 0}, {}, 0, 0, colour}},
        {"flat textured triangle", 0x24, concat(kTexTri, bytes_of({5, 1, 2, 3})),
         {{1, 2, 3, 0}, {5, 0, 0, 0}, {0x0102, 0x0304, 0x0506, 0}, 0x001F, 0x7FC0, 0}},
        {"flat quad", 0x28, concat(kColour, bytes_of({5, 1, 2, 3, 4, 0})), {{1, 2, 3, 4}, {5, 0, 0, 0}, {}, 0, 0, colour}},
        {"flat textured quad", 0x2C, concat(kTexQuad, bytes_of({5, 1, 2, 3, 4, 0})),
         {{1, 2, 3, 4}, {5, 0, 0, 0}, {0x0102, 0x0304, 0x0506, 0x0708}, 0x001F, 0x7FC0, 0}},
        {"smooth triangle", 0x30, concat(kColour, bytes_of({5, 1, 6, 2, 7, 3})), {{1, 2, 3, 0}, {5, 6, 7, 0}, {}, 0, 0, colour}},
        {"smooth textured triangle", 0x34, concat(kTexTri, bytes_of({5, 1, 6, 2, 7, 3})),
         {{1, 2, 3, 0}, {5, 6, 7, 0}, {0x0102, 0x0304, 0x0506, 0}, 0x001F, 0x7FC0, 0}},
        {"smooth quad", 0x38, concat(kColour, bytes_of({5, 1, 6, 2, 7, 3, 8, 4})),
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {}, 0, 0, colour}},
        {"smooth textured quad", 0x3C, concat(kTexQuad, bytes_of({5, 1, 6, 2, 7, 3, 8, 4})),
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {0x0102, 0x0304, 0x0506, 0x0708}, 0x001F, 0x7FC0, 0}},
        // Semi-transparency is read by the drawing code, not the decoder.
        {"semi-transparent textured triangle", 0x26, concat(kTexTri, bytes_of({5, 1, 2, 3})),
         {{1, 2, 3, 0}, {5, 0, 0, 0}, {0x0102, 0x0304, 0x0506, 0}, 0x001F, 0x7FC0, 0}},
    };
    for (const FaceCase& c : cases) {
        GvTmdFace face;
        // Filling the face with 0xCD first means any field the decoder does not set cannot pass by
        // happening to be zero.
        std::memset(&face, 0xCD, sizeof face);
        // A limit of 1000 is above every index in these bodies, so only layout decoding is under
        // test.
        ASSERT_EQ(gv_tmd_decode_face({c.mode, c.body.data(), c.body.size()}, 1000, &face), nullptr) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(face.vertices[i], c.expected.vertices[i]) << c.name << " vertex " << i;
            EXPECT_EQ(face.normals[i], c.expected.normals[i]) << c.name << " normal " << i;
            EXPECT_EQ(face.uvs[i], c.expected.uvs[i]) << c.name << " uv " << i;
        }
        EXPECT_EQ(face.tsb, c.expected.tsb) << c.name;
        EXPECT_EQ(face.cba, c.expected.cba) << c.name;
        EXPECT_EQ(face.colour, c.expected.colour) << c.name;
    }
}

TEST(TmdFaces, MinimumBodyPerLayout)
{
    struct {
        uint8_t mode;
        size_t minimum;
    } layouts[] = {{0x20, 12}, {0x24, 20}, {0x28, 14}, {0x2C, 26}, {0x30, 16}, {0x34, 24}, {0x38, 20}, {0x3C, 32}};
    // 32 zero bytes cover the largest minimum. Index 0 is below the limit of 1, so only the length
    // decides each result.
    std::vector<uint8_t> zeros(32, 0);
    for (auto l : layouts) {
        GvTmdFace face;
        EXPECT_EQ(gv_tmd_decode_face({l.mode, zeros.data(), l.minimum}, 1, &face), nullptr) << int(l.mode);
        EXPECT_EQ(text(gv_tmd_decode_face({l.mode, zeros.data(), l.minimum - 1}, 1, &face)),
                  "TMD primitive is shorter than its face layout")
            << int(l.mode);
    }
}

TEST(TmdFaces, UnsupportedModesAndVertexLimits)
{
    // This body is long enough for the largest layout, so each refusal comes from the mode alone.
    std::vector<uint8_t> body = concat(kTexQuad, bytes_of({0, 0, 1, 2, 3, 0}));
    GvTmdFace face;
    // 0x26 is decoded above, yet 0x25 and 0x21 are refused, along with modes outside 0x20 to 0x3C.
    for (uint8_t mode : {0x25, 0x21, 0x00, 0x40, 0x60, 0xA4, 0xE0})
        EXPECT_EQ(text(gv_tmd_decode_face({mode, body.data(), body.size()}, 1000, &face)), "Unsupported TMD face layout")
            << int(mode);

    // Index 1000 fails even when the projected array is larger; each used corner is checked.
    std::vector<uint8_t> high = concat(kColour, bytes_of({0, 0, 1, 1000}));
    EXPECT_EQ(text(gv_tmd_decode_face({0x20, high.data(), high.size()}, 2000, &face)),
              "TMD face vertex exceeds its projected array");
    // Indices must be strictly below the limit: 999 passes with 1000 and fails with 999.
    std::vector<uint8_t> edge = concat(kColour, bytes_of({0, 999, 1, 2}));
    EXPECT_EQ(gv_tmd_decode_face({0x20, edge.data(), edge.size()}, 1000, &face), nullptr);
    EXPECT_EQ(text(gv_tmd_decode_face({0x20, edge.data(), edge.size()}, 999, &face)),
              "TMD face vertex exceeds its projected array");
    // As a quad, this body's fourth corner, 9, is checked against the limit of 9 and fails.
    std::vector<uint8_t> fourth = concat(kColour, bytes_of({0, 0, 1, 2, 9, 0}));
    EXPECT_EQ(text(gv_tmd_decode_face({0x28, fourth.data(), fourth.size()}, 9, &face)),
              "TMD face vertex exceeds its projected array");
    // A triangle does not read past its third corner.
    EXPECT_EQ(gv_tmd_decode_face({0x20, fourth.data(), fourth.size()}, 3, &face), nullptr);
}

TEST(TmdModel, WholeModelWalk)
{
    using fixtures::Vec;
    // The two triangles list the same corners in opposite order, so the second packet can be told
    // apart from the first.
    std::vector<uint8_t> model = fixtures::tmd({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, -4096, 0}},
                                               {fixtures::flat_triangle(0, 1, 2), fixtures::flat_triangle(2, 1, 0)});
    Aligned a(model);
    ASSERT_EQ(gv_tmd_view_check(a.data(), a.size()), nullptr);
    const GvTmdObject* object = nullptr;
    ASSERT_EQ(gv_tmd_object(view_of(a), 0, &object), nullptr);
    const uint8_t* vertices = nullptr;
    // The vertex pointer is read as an array of vectors, so v[2] is the third point given.
    ASSERT_EQ(gv_tmd_vertices(view_of(a), *object, &vertices), nullptr);
    const GvTmdVector* v = reinterpret_cast<const GvTmdVector*>(vertices);
    EXPECT_EQ(v[2].x, 7);
    EXPECT_EQ(v[2].z, 9);
    GvTmdPrimitiveStream stream;
    ASSERT_EQ(gv_tmd_primitives(view_of(a), *object, &stream), nullptr);
    GvTmdPacket p;
    GvTmdFace face;
    ASSERT_EQ(gv_tmd_next_packet(&stream, &p), nullptr);
    // The first packet is skipped so that the second triangle's reversed corners are the ones
    // decoded.
    ASSERT_EQ(gv_tmd_next_packet(&stream, &p), nullptr);
    // The object's own vertex count, 3, serves as the limit, so indices 0 to 2 pass.
    ASSERT_EQ(gv_tmd_decode_face(p, object->vertex_count, &face), nullptr);
    EXPECT_EQ(face.vertices[0], 2);
    EXPECT_EQ(face.vertices[2], 0);
    // With both packets read the count is exhausted, and the walk ends with the same message as
    // the count-zero probe above.
    EXPECT_EQ(text(gv_tmd_next_packet(&stream, &p)), "Truncated TMD primitive header");
}

} // namespace
