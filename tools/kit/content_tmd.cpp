// TMD model writing, model assets with vertex animation, and model archives.
#include "tools/kit/content_internal.h"

#include <cmath>

namespace gv::kit {

namespace {

// Subtracts component by component with no overflow check; its only caller widens the results to
// 64 bits before multiplying them.
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Returns ((b - a) x (c - a)) · n, computed in 64 bits so that products of 16-bit-range
// coordinates cannot overflow; only its sign is used. For a=(0,0,0), b=(1,0,0), c=(0,1,0) and
// n=(0,0,1) the result is 1, so the callers swap to their second corner order; a zero result from
// a degenerate face is swapped too.
int64_t dot_cross(Vec3 a, Vec3 b, Vec3 c, Vec3 n)
{
    Vec3 e1 = sub(b, a), e2 = sub(c, a);
    int64_t cx = int64_t(e1.y) * e2.z - int64_t(e1.z) * e2.y;
    int64_t cy = int64_t(e1.z) * e2.x - int64_t(e1.x) * e2.z;
    int64_t cz = int64_t(e1.x) * e2.y - int64_t(e1.y) * e2.x;
    return cx * n.x + cy * n.y + cz * n.z;
}

// Scales a vector to length 4096. For (3,0,4) the length is 5, giving (2458, 0, 3277) after
// rounding. A zero vector has no direction and yields (0,-4096,0).
Vec3 unit(Vec3 n)
{
    double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    if (len == 0)
        return {0, -4096, 0};
    return {int(std::lround(n.x * 4096.0 / len)), int(std::lround(n.y * 4096.0 / len)),
            int(std::lround(n.z * 4096.0 / len))};
}

// Writes four bytes: olen, ilen, a zero and mode. In every caller ilen equals the bytes that
// follow in the packet, counted in 4-byte words; for the textured quad that is 16 UV bytes, 2
// normal, 8 vertex and 2 pad bytes, which makes 28 bytes, or 7 words.
void header(Bytes& p, uint8_t olen, uint8_t ilen, uint8_t mode)
{
    p.push_back(olen);
    p.push_back(ilen);
    p.push_back(0);
    p.push_back(mode);
}

// Writes only the low 16 bits of v, little-endian, so larger indices are cut off.
void put16(Bytes& p, uint32_t v)
{
    p.push_back(uint8_t(v));
    p.push_back(uint8_t(v >> 8));
}

// Each coordinate is truncated to one byte.
void put_uv(Bytes& p, Uv uv)
{
    p.push_back(uint8_t(uv.u));
    p.push_back(uint8_t(uv.v));
}

} // namespace

// Returns an existing index when an identical vertex sits at or after shared_from, so vertices
// before shared_from are never reused. This is a linear search, so adding vertices to a large
// object costs quadratic time.
int TmdObject::vertex(Vec3 v)
{
    for (size_t i = shared_from; i < vertices.size(); ++i)
        if (vertices[i].x == v.x && vertices[i].y == v.y && vertices[i].z == v.z)
            return int(i);
    vertices.push_back(v);
    return int(vertices.size() - 1);
}

// Normalises before searching, so (0,0,2) and (0,0,5) share one entry. The whole list is searched.
int TmdObject::normal(Vec3 n)
{
    Vec3 u = unit(n);
    for (size_t i = 0; i < normals.size(); ++i)
        if (normals[i].x == u.x && normals[i].y == u.y && normals[i].z == u.z)
            return int(i);
    normals.push_back(u);
    return int(normals.size() - 1);
}

// The console shows a face when its first three corners turn clockwise on screen; in world
// terms (y down) that is when (v1 - v0) x (v2 - v0) points away from the viewer.
void TmdObject::quad_textured(const std::array<Vec3, 4>& loop, Vec3 outward, const TexRect& t)
{
    // The UVs follow loop order: the first corner gets (u0,v0), the second (u1,v0), the third
    // (u1,v1) and the fourth (u0,v1).
    std::array<Vec3, 4> c = loop;
    std::array<Uv, 4> uv = {Uv{t.u0, t.v0}, Uv{t.u1, t.v0}, Uv{t.u1, t.v1}, Uv{t.u0, t.v1}};
    // Console order: 0 and 1 along one edge, 2 next to 0 and 3 next to 1.
    std::array<int, 4> order = {0, 1, 3, 2};
    // A non-negative result means the corners in console order would face the wrong way for
    // outward. {0,3,1,2} mirrors the quad: its first edge becomes 0–3 while keeping the rule that
    // 2 sits next to 0.
    if (dot_cross(c[0], c[1], c[3], outward) >= 0)
        order = {0, 3, 1, 2};
    int n = normal(outward);
    header(primitives, 0x0C, 7, 0x2C);
    put_uv(primitives, uv[order[0]]);
    // cba and tsb ride in the spare halves after the first two UVs; the last two UVs are followed
    // by zeros.
    put16(primitives, t.cba);
    put_uv(primitives, uv[order[1]]);
    put16(primitives, t.tsb);
    put_uv(primitives, uv[order[2]]);
    put16(primitives, 0);
    put_uv(primitives, uv[order[3]]);
    put16(primitives, 0);
    put16(primitives, uint32_t(n));
    for (int k : order)
        put16(primitives, uint32_t(vertex(c[k])));
    // Pads the packet to a whole number of 4-byte words.
    put16(primitives, 0);
    ++primitive_count;
}

void TmdObject::tri_textured(const std::array<Vec3, 3>& loop, Vec3 outward, const TexRect& t,
                             const std::array<Uv, 3>& uvs)
{
    std::array<int, 3> order = {0, 1, 2};
    // The triangle version of the winding test: swapping the last two corners reverses the turn.
    // The caller's uvs stay tied to their own corners.
    if (dot_cross(loop[0], loop[1], loop[2], outward) >= 0)
        order = {0, 2, 1};
    int n = normal(outward);
    header(primitives, 0x07, 5, 0x24);
    put_uv(primitives, uvs[order[0]]);
    put16(primitives, t.cba);
    put_uv(primitives, uvs[order[1]]);
    put16(primitives, t.tsb);
    put_uv(primitives, uvs[order[2]]);
    put16(primitives, 0);
    put16(primitives, uint32_t(n));
    for (int k : order)
        put16(primitives, uint32_t(vertex(loop[k])));
    ++primitive_count;
}

void TmdObject::quad_flat(const std::array<Vec3, 4>& loop, Vec3 outward, Rgb colour, bool translucent)
{
    std::array<int, 4> order = {0, 1, 3, 2};
    if (dot_cross(loop[0], loop[1], loop[3], outward) >= 0)
        order = {0, 3, 1, 2};
    int n = normal(outward);
    // The mode byte is repeated as the fourth byte of the colour word.
    uint8_t mode = translucent ? 0x2A : 0x28;
    header(primitives, 0x05, 4, mode);
    primitives.insert(primitives.end(), {colour.r, colour.g, colour.b, mode});
    put16(primitives, uint32_t(n));
    for (int k : order)
        put16(primitives, uint32_t(vertex(loop[k])));
    put16(primitives, 0);
    ++primitive_count;
}

void TmdObject::tri_flat(const std::array<Vec3, 3>& loop, Vec3 outward, Rgb colour, bool translucent)
{
    std::array<int, 3> order = {0, 1, 2};
    if (dot_cross(loop[0], loop[1], loop[2], outward) >= 0)
        order = {0, 2, 1};
    int n = normal(outward);
    uint8_t mode = translucent ? 0x22 : 0x20;
    header(primitives, 0x04, 3, mode);
    primitives.insert(primitives.end(), {colour.r, colour.g, colour.b, mode});
    put16(primitives, uint32_t(n));
    for (int k : order)
        put16(primitives, uint32_t(vertex(loop[k])));
    ++primitive_count;
}

void TmdObject::quad_gouraud(const std::array<Vec3, 4>& loop, const std::array<Vec3, 4>& norms, Rgb colour)
{
    // The face direction for the winding test is the plain sum of the corner normals. Only its
    // sign is used, so it is left unnormalised.
    Vec3 face = {norms[0].x + norms[1].x + norms[2].x + norms[3].x, norms[0].y + norms[1].y + norms[2].y + norms[3].y,
                 norms[0].z + norms[1].z + norms[2].z + norms[3].z};
    std::array<int, 4> order = {0, 1, 3, 2};
    if (dot_cross(loop[0], loop[1], loop[3], face) >= 0)
        order = {0, 3, 1, 2};
    header(primitives, 0x06, 5, 0x38);
    primitives.insert(primitives.end(), {colour.r, colour.g, colour.b, 0x38});
    // Each corner writes a normal index followed by a vertex index, so the four pairs make the 16
    // bytes that fill the packet without padding.
    for (int k : order) {
        put16(primitives, uint32_t(normal(norms[k])));
        put16(primitives, uint32_t(vertex(loop[k])));
    }
    ++primitive_count;
}

void TmdObject::box(Vec3 lo, Vec3 hi, Rgb colour, int faces, bool translucent)
{
    // Bit 0 of i picks the x bound, bit 1 picks y and bit 2 picks z. For example, v(6) is (lo.x,
    // hi.y, hi.z).
    auto v = [&](int i) { return Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}; };
    // The face bits are 1 for -x, 2 for +x, 4 for -y, 8 for +y, 16 for -z and 32 for +z, so
    // faces=63 draws all six sides. The winding comes out right through quad_flat whatever the
    // loop direction.
    if (faces & 1)
        quad_flat({v(0), v(2), v(6), v(4)}, {-1, 0, 0}, colour, translucent);
    if (faces & 2)
        quad_flat({v(1), v(3), v(7), v(5)}, {1, 0, 0}, colour, translucent);
    if (faces & 4)
        quad_flat({v(0), v(1), v(5), v(4)}, {0, -1, 0}, colour, translucent);
    if (faces & 8)
        quad_flat({v(2), v(3), v(7), v(6)}, {0, 1, 0}, colour, translucent);
    if (faces & 16)
        quad_flat({v(0), v(1), v(3), v(2)}, {0, 0, -1}, colour, translucent);
    if (faces & 32)
        quad_flat({v(4), v(5), v(7), v(6)}, {0, 0, 1}, colour, translucent);
}

void TmdObject::box_textured(Vec3 lo, Vec3 hi, const TexRect& t, int faces)
{
    auto v = [&](int i) { return Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}; };
    // The starting corner of each loop sets where (u0,v0) lands. On the -x face, u runs along z
    // from hi.z to lo.z and v runs from lo.y to hi.y.
    if (faces & 1)
        quad_textured({v(4), v(0), v(2), v(6)}, {-1, 0, 0}, t);
    if (faces & 2)
        quad_textured({v(1), v(5), v(7), v(3)}, {1, 0, 0}, t);
    if (faces & 4)
        quad_textured({v(0), v(1), v(5), v(4)}, {0, -1, 0}, t);
    if (faces & 8)
        quad_textured({v(6), v(7), v(3), v(2)}, {0, 1, 0}, t);
    if (faces & 16)
        quad_textured({v(0), v(1), v(3), v(2)}, {0, 0, -1}, t);
    if (faces & 32)
        quad_textured({v(5), v(4), v(6), v(7)}, {0, 0, 1}, t);
}

Bytes tmd_write(const std::vector<TmdObject>& objects)
{
    ByteWriter w;
    // The three header words are 0x41, 0 and the object count; a 28-byte entry for each object is
    // reserved and filled in afterwards.
    w.u32(0x41);
    w.u32(0);
    w.u32(uint32_t(objects.size()));
    size_t table = w.size();
    w.zeros(28 * objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const TmdObject& o = objects[i];
        size_t entry = table + 28 * i;
        // Offsets are measured from the start of the object table, not from the start of the file.
        uint32_t vertex_offset = uint32_t(w.size() - table);
        // Each vertex, and below each normal, takes 8 bytes: x, y, z and a zero pad. Since every
        // primitive packet is also a whole number of words, every offset stays 4-aligned.
        for (const Vec3& v : o.vertices) {
            w.s16(v.x);
            w.s16(v.y);
            w.s16(v.z);
            w.s16(0);
        }
        uint32_t normal_offset = uint32_t(w.size() - table);
        for (const Vec3& n : o.normals) {
            w.s16(n.x);
            w.s16(n.y);
            w.s16(n.z);
            w.s16(0);
        }
        uint32_t primitive_offset = uint32_t(w.size() - table);
        w.append(o.primitives);
        w.put_u32(entry + 0, vertex_offset);
        w.put_u32(entry + 4, uint32_t(o.vertices.size()));
        w.put_u32(entry + 8, normal_offset);
        w.put_u32(entry + 12, uint32_t(o.normals.size()));
        w.put_u32(entry + 16, primitive_offset);
        w.put_u32(entry + 20, o.primitive_count);
        // The seventh word of each entry is always zero.
        w.put_u32(entry + 24, 0);
    }
    w.align(4);
    return w.data;
}

Bytes asset_write(const Bytes& tmd, const Animation* animation)
{
    ByteWriter w;
    // The 20-byte header is patched at the end with the total size, the clip count, and the model,
    // morph table and clip table offsets, all measured from the start of the asset.
    w.zeros(20);
    uint32_t clip_count = animation ? uint32_t(animation->clips.size()) : 0;
    uint32_t morph_table = 0, clip_table = 0;
    // Morphs are written only when there is at least one clip. With no animation or no clips, both
    // table offsets stay 0.
    if (animation && clip_count) {
        // Clip table, clips, keyframes.
        clip_table = uint32_t(w.size());
        w.zeros(4 * clip_count);
        for (uint32_t c = 0; c < clip_count; ++c) {
            const Clip& clip = animation->clips[c];
            // Each clip holds a u16 keyframe count, a u16 zero and then one 4-byte offset for each
            // keyframe.
            w.put_u32(clip_table + 4 * c, uint32_t(w.size()));
            size_t clip_at = w.size();
            w.u16(uint32_t(clip.keyframes.size()));
            w.u16(0);
            w.zeros(4 * clip.keyframes.size());
            for (size_t k = 0; k < clip.keyframes.size(); ++k) {
                const Keyframe& kf = clip.keyframes[k];
                w.put_u32(clip_at + 4 + 4 * k, uint32_t(w.size()));
                // A keyframe holds reverse, duration, blend_morph, the morph count and the morph
                // indices, padded to 4 bytes so the next keyframe starts aligned.
                w.u16(kf.reverse);
                w.u16(kf.duration);
                w.u16(kf.blend_morph);
                w.u16(uint32_t(kf.morphs.size()));
                for (uint16_t m : kf.morphs)
                    w.u16(m);
                w.align(4);
            }
        }
        // Morph table and morphs.
        morph_table = uint32_t(w.size());
        w.zeros(4 * animation->morphs.size());
        for (size_t m = 0; m < animation->morphs.size(); ++m) {
            const Morph& morph = animation->morphs[m];
            w.put_u32(morph_table + 4 * m, uint32_t(w.size()));
            // A morph is a zero word, the first vertex and the delta count, followed by 8-byte
            // deltas laid out like TMD vertices.
            w.u32(0);
            w.u32(morph.first_vertex);
            w.u32(uint32_t(morph.deltas.size()));
            for (const Vec3& d : morph.deltas) {
                w.s16(d.x);
                w.s16(d.y);
                w.s16(d.z);
                w.s16(0);
            }
        }
    }
    w.align(4);
    uint32_t model_offset = uint32_t(w.size());
    w.append(tmd);
    w.align(4);
    // The size is recorded after the final alignment, so it covers the padded model.
    w.put_u32(0, uint32_t(w.size()));
    w.put_u32(4, clip_count);
    w.put_u32(8, model_offset);
    w.put_u32(12, morph_table);
    w.put_u32(16, clip_table);
    return w.data;
}

Bytes archive_write(const std::vector<Bytes>& assets)
{
    ByteWriter w;
    // A u16 asset count and a u16 zero come before the assets, which are joined with no offset
    // table. Assets made by asset_write start with their own total size, which marks where each
    // one ends.
    w.u16(uint32_t(assets.size()));
    w.u16(0);
    for (const Bytes& a : assets)
        w.append(a);
    return w.data;
}

} // namespace gv::kit
