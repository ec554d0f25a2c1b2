// Model asset headers and the animation decoder: hand-laid headers, a two-clip asset decoded
// array by array, and each failure with its code and printed message.
#include <gtest/gtest.h>

#include <string>

#include "codecs/animation.h"
#include "codecs_models/model_fixtures.h"

using fixtures::Keyframe;
using fixtures::Morph;
using fixtures::Writer;

namespace {

// Writes the five header words (size, clip count, model offset, then zeros for the morph and clip
// table offsets) and resizes to total. A total below 20 cuts the header, so header(20, 0, 20, 19)
// yields 19 bytes.
std::vector<uint8_t> header(uint32_t size, uint32_t clips, uint32_t model_offset, size_t total)
{
    Writer w;
    w.u32(size), w.u32(clips), w.u32(model_offset), w.u32(0), w.u32(0);
    w.pad_to(total);
    return w.bytes;
}

// The cases pin the rules: size from 20 up to the input length, model offset from 20 up to size,
// and at most 256 clips. Clips 256 is accepted although 256 four-byte entries could not fit in 64
// bytes, so this header check does not bound the clip count by size.
TEST(AssetInfo, HeaderRules)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"minimal", header(20, 0, 20, 20), 0},
        {"clips 256", header(64, 256, 32, 64), 0},
        {"shorter than 20", header(19, 0, 19, 20), 2},
        {"size beyond input", header(65, 0, 20, 64), 2},
        {"model offset inside header", header(64, 0, 19, 64), 2},
        {"model offset beyond size", header(40, 0, 41, 64), 2},
        {"clips 257", header(64, 257, 32, 64), 2},
        {"input of 19 bytes", header(20, 0, 20, 19), 2},
    };
    for (const Case& c : cases) {
        GvAssetInfo info{99, 99, 99};
        EXPECT_EQ(gv_asset_info(c.bytes, &info), c.code) << c.name;
    }
    GvAssetInfo info;
    // The input is 100 bytes but the size field says 48; info reports the field.
    std::vector<uint8_t> bytes = header(48, 3, 24, 100);
    ASSERT_EQ(gv_asset_info(bytes, &info), 0);
    EXPECT_EQ(info.size, 48u);
    EXPECT_EQ(info.clip_count, 3u);
    EXPECT_EQ(info.model_offset, 24u);

    testing::internal::CaptureStderr();
    std::vector<uint8_t> bad = header(64, 257, 32, 64);
    EXPECT_EQ(gv_asset_info(bad, &info), 2);
    std::string err = testing::internal::GetCapturedStderr();
    // The message begins with the codec prefix and source file name, then ": invalid asset header"
    // and a newline.
    EXPECT_NE(err.find("gv-codec: animation.cpp:"), std::string::npos) << err;
    EXPECT_NE(err.find(": invalid asset header\n"), std::string::npos) << err;
}

// Four vertices and no normals or primitives; the tests pass 4 as the vertex count that bounds
// morph vertices.
const std::vector<uint8_t> kModel = fixtures::tmd({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {}, {});

// With no clips the decoder empties clips and morphs that were prefilled and stores the caller's
// vertex count of 7, not the model's 4.
TEST(AnimationDecode, UnanimatedAssetKeepsOnlyTheVertexCount)
{
    std::vector<uint8_t> asset = fixtures::asset({}, {}, kModel);
    GvAnimationData data;
    data.clips.resize(3);
    ASSERT_EQ(gv_animation_decode(asset, 7, &data), 0);
    EXPECT_TRUE(data.clips.empty());
    EXPECT_TRUE(data.morphs.empty());
    EXPECT_EQ(data.vertex_count, 7u);
}

TEST(AnimationDecode, TwoClipsDecodedArrayByArray)
{
    // Clip 0: two keyframes; clip 1: one reversed keyframe. Morph 5 is only a blend morph,
    // morph 1 is used by two keyframes, morphs 0, 2-4 are never used.
    std::vector<std::vector<Keyframe>> clips = {
        {{0, 10, 5, {1}}, {0, 20, 1, {3, 1}}},
        {{1, 8, 3, {}}},
    };
    // Each entry is {first_vertex, deltas}. Morph 5 covers vertices 0 to 3, exactly filling the
    // four-vertex model.
    std::map<uint16_t, Morph> morphs = {
        {1, {1, {{10, -20, 30}}}},
        {3, {2, {{-1, -2, -3}, {4, 5, 6}}}},
        {5, {0, {{7, 8, 9}, {0, 0, 0}, {1, 1, 1}, {32767, -32768, 2}}}},
    };
    std::vector<uint8_t> asset = fixtures::asset(clips, morphs, kModel);
    asset.resize(asset.size() + 16, 0xEE); // bytes past the asset are not read
    GvAnimationData data;
    // Keyframes, morph numbers, morphs and deltas come out as flat arrays; each record points into
    // the next array by a first index and a count.
    ASSERT_EQ(gv_animation_decode(asset, 4, &data), 0);

    // first_keyframe is a running total, so clip 1 starts after clip 0's two keyframes.
    ASSERT_EQ(data.clips.size(), 2u);
    EXPECT_EQ(data.clips[0].first_keyframe, 0u);
    EXPECT_EQ(data.clips[0].keyframe_count, 2u);
    EXPECT_EQ(data.clips[1].first_keyframe, 2u);
    EXPECT_EQ(data.clips[1].keyframe_count, 1u);

    // first_morph is likewise a running total over morph_numbers. Keyframe 2 has no morphs yet
    // still gets first_morph 3, the total so far. Morph number 1 appears twice because numbers are
    // copied as listed, not deduplicated.
    ASSERT_EQ(data.keyframes.size(), 3u);
    EXPECT_EQ(data.keyframes[0].duration, 10);
    EXPECT_EQ(data.keyframes[0].blend_morph, 5);
    EXPECT_EQ(data.keyframes[0].first_morph, 0u);
    EXPECT_EQ(data.keyframes[0].morph_count, 1u);
    EXPECT_EQ(data.keyframes[1].first_morph, 1u);
    EXPECT_EQ(data.keyframes[1].morph_count, 2u);
    EXPECT_EQ(data.keyframes[2].reverse, 1);
    EXPECT_EQ(data.keyframes[2].first_morph, 3u);
    EXPECT_EQ(data.keyframes[2].morph_count, 0u);
    EXPECT_EQ(data.morph_numbers, (std::vector<uint16_t>{1, 3, 1}));

    // Morphs in ascending number order; unused numbers are zero entries.
    ASSERT_EQ(data.morphs.size(), 6u);
    EXPECT_EQ(data.morphs[0].delta_count, 0u);
    EXPECT_EQ(data.morphs[1].first_vertex, 1u);
    EXPECT_EQ(data.morphs[1].first_delta, 0u);
    EXPECT_EQ(data.morphs[1].delta_count, 1u);
    EXPECT_EQ(data.morphs[3].first_vertex, 2u);
    EXPECT_EQ(data.morphs[3].first_delta, 1u);
    EXPECT_EQ(data.morphs[3].delta_count, 2u);
    EXPECT_EQ(data.morphs[4].delta_count, 0u);
    EXPECT_EQ(data.morphs[5].first_delta, 3u);
    EXPECT_EQ(data.morphs[5].delta_count, 4u);

    ASSERT_EQ(data.deltas.size(), 7u);
    EXPECT_EQ(data.deltas[0].dx, 10);
    EXPECT_EQ(data.deltas[0].dy, -20);
    EXPECT_EQ(data.deltas[2].dz, 6);
    // The s16 extremes 32767 and -32768 come back unchanged.
    EXPECT_EQ(data.deltas[6].dx, 32767);
    EXPECT_EQ(data.deltas[6].dy, -32768);
    EXPECT_EQ(data.vertex_count, 4u);
}

// vertex_count is preset to 123 as a sentinel; after any non-zero return it must still be 123,
// showing that a failing decode writes nothing to the output.
std::string decode_failure(const std::vector<uint8_t>& asset, uint32_t vertex_count, int* code)
{
    GvAnimationData data;
    data.vertex_count = 123;
    testing::internal::CaptureStderr();
    *code = gv_animation_decode(asset, vertex_count, &data);
    std::string err = testing::internal::GetCapturedStderr();
    if (*code != 0) {
        EXPECT_EQ(data.vertex_count, 123u) << "output touched on failure";
    }
    return err;
}

// An asset whose morph table starts 2 bytes before its end: entry 0 is cut short.
std::vector<uint8_t> morph_table_at_end()
{
    // Header offset 12 holds the morph table offset; moving it to two bytes before the end leaves
    // morph 0's four-byte entry cut short.
    Writer w{fixtures::asset({{{0, 1, 0, {}}}}, {{0, {0, {{1, 1, 1}}}}}, kModel)};
    w.put_u32(12, uint32_t(w.size() - 2));
    return w.bytes;
}

// Bounds against 4 vertices: first vertex 5 is refused even with no deltas, and first vertex 3
// with 2 deltas reaches vertex 5 and is refused, while morph 5 above, at 0 plus 4, passes. "No
// vertices" is refused only because the asset has a clip.
TEST(AnimationDecode, FailuresAndTheirMessages)
{
    Morph small{0, {{1, 1, 1}}};
    struct Case {
        const char* name;
        std::vector<uint8_t> asset;
        uint32_t vertex_count;
        std::string message;
    } cases[] = {
        {"no vertices", fixtures::asset({{{0, 1, 0, {}}}}, {{0, small}}, kModel), 0, "animated asset has no vertices"},
        {"empty clip", fixtures::asset({{}}, {}, kModel), 4, "animation clip has no keyframes"},
        {"first vertex past the model", fixtures::asset({{{0, 1, 0, {}}}}, {{0, {5, {}}}}, kModel), 4,
         "morph vertices exceed model bounds"},
        {"morph runs past the model", fixtures::asset({{{0, 1, 0, {}}}}, {{0, {3, {{1, 1, 1}, {1, 1, 1}}}}}, kModel), 4,
         "morph vertices exceed model bounds"},
        {"morph number without a table entry", morph_table_at_end(), 4, "truncated input at "},
    };
    for (const Case& c : cases) {
        int code = 0;
        std::string err = decode_failure(c.asset, c.vertex_count, &code);
        EXPECT_EQ(code, 2) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(err.rfind("gv-codec: animation.cpp:", 0), 0u) << c.name << ": " << err;
    }
}

// An asset whose tables share records: `clips` clip-table entries point at one clip of
// `keyframes` entries, all pointing at one keyframe listing morphs 0 to `numbers` - 1 and
// blending morph `blend`; `morph_entries` morph-table entries all point at one morph of `deltas` deltas.
std::vector<uint8_t> shared_asset(uint32_t clips, uint32_t keyframes, uint32_t numbers, uint16_t blend,
                                  uint32_t morph_entries, uint32_t deltas)
{
    // Layout: the clip table sits at 20, all clip entries point at one clip record, all of its
    // keyframe entries point at one keyframe, and all morph entries point at one morph whose
    // deltas are (1, 2, 3). The header words are patched at the end, once the size and the offsets
    // are known.
    Writer w;
    w.pad_to(20);
    uint32_t clip_table = uint32_t(w.size());
    uint32_t clip_at = clip_table + 4 * clips;
    for (uint32_t c = 0; c < clips; ++c)
        w.u32(clip_at);
    uint32_t keyframe_at = clip_at + 4 + 4 * keyframes;
    w.u16(keyframes), w.u16(0);
    for (uint32_t k = 0; k < keyframes; ++k)
        w.u32(keyframe_at);
    w.u16(0), w.u16(1), w.u16(blend), w.u16(numbers);
    for (uint32_t n = 0; n < numbers; ++n)
        w.u16(n);
    w.align(4);
    uint32_t morph_table = uint32_t(w.size());
    uint32_t morph_at = morph_table + 4 * morph_entries;
    for (uint32_t m = 0; m < morph_entries; ++m)
        w.u32(morph_at);
    w.u32(0), w.u32(0), w.u32(deltas);
    for (uint32_t d = 0; d < deltas; ++d)
        w.s16(1), w.s16(2), w.s16(3), w.s16(0);
    uint32_t model_offset = uint32_t(w.size());
    w.raw(kModel);
    w.put_u32(0, uint32_t(w.size()));
    w.put_u32(4, clips);
    w.put_u32(8, model_offset);
    w.put_u32(12, morph_table);
    w.put_u32(16, clip_table);
    return w.bytes;
}

// Repeated references inflate the decoded totals while the asset stays small. The first case
// yields 32 keyframes and 128 morph numbers from 228 bytes and passes. shared_asset(256, 16, ...)
// yields 4096 keyframes from 1216 bytes and is refused. In the last case vertex count 1000 lets 0
// + 100 deltas pass the model bounds, so only the 6400-delta budget can fail.
TEST(AnimationDecode, BudgetsBoundTheOutputByTheAssetSize)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> asset;
        uint32_t vertex_count;
        const char* message; // null: decodes
    } cases[] = {
        {"shared records within budget", shared_asset(2, 16, 4, 0, 4, 2), 4, nullptr},
        {"keyframe total reaches the asset size", shared_asset(256, 16, 0, 0, 1, 1), 4,
         "animation keyframes exceed input budget"},
        {"morph-number total passes the asset size", shared_asset(1, 100, 100, 0, 100, 1), 4,
         "animation keyframes exceed input budget"},
        {"delta total passes the asset size", shared_asset(1, 1, 64, 0, 64, 100), 1000,
         "animation deltas exceed input budget"},
    };
    for (const Case& c : cases) {
        int code = 0;
        std::string err = decode_failure(c.asset, c.vertex_count, &code);
        if (!c.message) {
            EXPECT_EQ(code, 0) << c.name << ": " << err;
            continue;
        }
        EXPECT_EQ(code, 2) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

} // namespace
