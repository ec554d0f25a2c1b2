/*
 * Decodes a model asset's header and animation tables into the flat arrays of GvAnimationData.
 * read_asset_info validates the header. gv_animation_decode then trims the input to the asset's
 * declared size and runs decode_clips before decode_morphs, because the clips gather the morph
 * numbers that decide which morphs are read. Every table offset comes from the asset, and every
 * read goes through Reader's bounds check, so a bad offset throws Error. The keyframe,
 * morph-number and delta arrays are each kept under the asset's size in bytes, so their growth
 * stays proportional to the input.
 */
#include "codecs/animation.h"

#include <algorithm>
#include <utility>

namespace {

using gv::codec::Bytes;
using gv::codec::Reader;
using gv::codec::check;

// The first three header words, in file order, are size, clip count and model offset; the words at
// 12 and 16 are the table offsets read by the decoders below.
GvAssetInfo read_asset_info(Bytes data)
{
    Reader r(data);
    GvAssetInfo info;
    info.size = r.u32();
    info.clip_count = r.u32();
    info.model_offset = r.u32();
    // Because size is checked against data.size(), gv_animation_decode may later cut the input to
    // info.size without another check.
    check(info.size >= kGvAssetHeaderBytes && info.size <= data.size() && info.model_offset >= kGvAssetHeaderBytes
              && info.model_offset <= info.size && info.clip_count <= kGvAssetMaxClips,
          "invalid asset header");
    return info;
}

// Throws when fewer than four bytes remain at offset, like every Reader read.
uint32_t u32_at(Bytes asset, uint64_t offset) { return Reader(asset, offset).u32(); }

// Reads the clips and keyframes, collecting every morph number a keyframe uses.
void decode_clips(Bytes asset, const GvAssetInfo& info, GvAnimationData& out, std::vector<uint16_t>& used)
{
    // The clip table holds one 4-byte offset per clip, so clip 2's offset sits at clip_table + 8;
    // the sum is done in 64 bits so it cannot wrap.
    uint32_t clip_table = u32_at(asset, 16);
    for (uint32_t c = 0; c < info.clip_count; ++c) {
        Reader clip(asset, u32_at(asset, uint64_t(clip_table) + 4ull * c));
        uint16_t keyframe_count = clip.u16();
        check(keyframe_count != 0, "animation clip has no keyframes");
        // The two bytes after the count are skipped; the keyframe offsets start at byte 4 of the
        // clip.
        clip.skip(2);
        // A clip stores where its keyframes begin in the shared array, so every clip's keyframes
        // stay contiguous.
        out.clips.push_back({out.keyframes.size(), keyframe_count});
        for (uint16_t k = 0; k < keyframe_count; ++k) {
            Reader key(asset, clip.u32());
            GvAnimationKeyframe frame;
            frame.reverse = key.u16();
            frame.duration = key.u16();
            frame.blend_morph = key.u16();
            uint16_t n = key.u16();
            Bytes numbers = key.bytes(2ull * n);
            // Checked before anything is pushed: with an asset of 100 bytes and 90 morph numbers
            // already stored, a keyframe listing 20 more is refused.
            check(out.keyframes.size() < info.size && out.morph_numbers.size() + n <= info.size,
                  "animation keyframes exceed input budget");
            frame.first_morph = out.morph_numbers.size();
            frame.morph_count = n;
            out.keyframes.push_back(frame);
            // The blend morph is recorded as used too, so decode_morphs reads it even when no
            // morph list names it.
            used.push_back(frame.blend_morph);
            for (uint16_t i = 0; i < n; ++i) {
                uint16_t number = gv::codec::le16(numbers.data() + 2 * i);
                used.push_back(number);
                out.morph_numbers.push_back(number);
            }
        }
    }
}

// Reads every used morph, in ascending number order, with its deltas.
void decode_morphs(Bytes asset, const GvAssetInfo& info, uint32_t vertex_count, std::vector<uint16_t>& used,
                   GvAnimationData& out)
{
    // Sorting and removing duplicates makes each morph read once, in ascending number order.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    uint32_t morph_table = u32_at(asset, 12);
    for (uint32_t number : used) {
        // The morph table is indexed by morph number, up to 65535, so the offset is computed in 64
        // bits.
        Reader morph(asset, u32_at(asset, uint64_t(morph_table) + 4ull * number));
        morph.skip(4);
        uint32_t first = morph.u32();
        uint32_t count = morph.u32();
        // Written as a subtraction so it cannot overflow: with 100 vertices, first 90 allows a
        // count up to 10, and 11 is refused.
        check(first <= vertex_count && vertex_count - first >= count, "morph vertices exceed model bounds");
        check(out.deltas.size() + count <= info.size, "animation deltas exceed input budget");
        Bytes deltas = morph.bytes(8ull * count);
        // Growing to number + 1 leaves any skipped numbers as zero entries.
        if (out.morphs.size() < number + 1ull)
            out.morphs.resize(number + 1ull);
        out.morphs[number] = {first, out.deltas.size(), count};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* d = deltas.data() + 8ull * i;
            // Each delta takes 8 bytes; only the first three signed 16-bit components are kept.
            out.deltas.push_back({int16_t(gv::codec::le16(d)), int16_t(gv::codec::le16(d + 2)),
                                  int16_t(gv::codec::le16(d + 4))});
        }
    }
}

} // namespace

int gv_asset_info(Bytes data, GvAssetInfo* info)
{
    // guard also turns allocation failures into code 2, unlike gv_animation_decode.
    return gv::codec::guard([&] { *info = read_asset_info(data); });
}

int gv_animation_decode(Bytes data, uint32_t vertex_count, GvAnimationData* out)
{
    // Not gv::codec::guard: allocation failures must reach the caller as themselves.
    try {
        GvAssetInfo info = read_asset_info(data);
        // From here on, offsets are read relative to the asset start, and reads stop at its
        // declared size.
        Bytes asset = data.first(info.size);
        GvAnimationData result;
        // With no clips, neither table is read, and vertex_count may be zero.
        if (info.clip_count == 0) {
            result.vertex_count = vertex_count;
            *out = std::move(result);
            return gv::codec::kOk;
        }
        check(vertex_count != 0, "animated asset has no vertices");
        result.vertex_count = vertex_count;
        std::vector<uint16_t> used;
        decode_clips(asset, info, result, used);
        decode_morphs(asset, info, vertex_count, used, result);
        *out = std::move(result);
        return gv::codec::kOk;
    } catch (const gv::codec::Error& e) {
        gv::codec::report(e);
        return e.code;
    }
}
