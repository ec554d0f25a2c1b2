// The model asset registry: single assets, model archives filling the 48 slots, selection,
// and the fatal messages of bad headers, archives and animations.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/animation_cache.h"
#include "game/model_assets.h"

using fixtures::Aligned;
using fixtures::Keyframe;
using fixtures::Morph;
using fixtures::Writer;

namespace {

// Builds a bare TMD model whose only varying feature is its vertex count; every vertex sits at (1,
// 2, 3) and there are no normals or faces, so tests can tell slots apart by reading the count
// back.
std::vector<uint8_t> model_of(uint32_t vertices)
{
    return fixtures::tmd(std::vector<fixtures::Vec>(vertices, fixtures::Vec{1, 2, 3}), {}, {});
}

// Wraps a model of the given vertex count in an asset with an animation table holding one clip,
// which the registry must accept.
std::vector<uint8_t> animated(uint32_t vertices)
{
    return fixtures::asset({{{0, 4, 0, {}}}}, {{0, {0, {{1, 1, 1}}}}}, model_of(vertices));
}

// Registry slots, the current TMD and the animation table live in model_runtime, so each test
// starts and ends from a reset module state.
class AssetRegistry : public testing::Test {
protected:
    void SetUp() override { model_assets_reset_module_state(); }
    void TearDown() override { model_assets_reset_module_state(); }
};

TEST_F(AssetRegistry, SetRegistersModelAndAnimation)
{
    std::vector<uint8_t> bytes = animated(4);
    Aligned a(bytes);
    GvAssetInfo info;
    // The asset header gives the offset of the TMD inside the asset and the asset's total size,
    // from which the expected slot view is derived.
    ASSERT_EQ(gv_asset_info(bytes, &info), 0);
    asset_registry_set(21, a.data(), a.size());
    // The slot is a view into the caller's buffer that starts at the model offset, so the buffer
    // must outlive the registration.
    EXPECT_EQ(model_runtime.assets[21].data, a.data() + info.model_offset);
    EXPECT_EQ(model_runtime.assets[21].size, info.size - info.model_offset);
    // Registering also makes the new slot the current TMD.
    EXPECT_EQ(model_runtime.tmd.current.data, model_runtime.assets[21].data);
    EXPECT_EQ(model_runtime.animations[21].clips.size(), 1u);
    EXPECT_EQ(model_runtime.animations[21].vertex_count, 4u);

    // An unanimated asset replaces the animation with an empty one.
    Aligned plain(fixtures::asset({}, {}, model_of(4)));
    // Setting an occupied slot overwrites both the model view and its animation entry.
    asset_registry_set(21, plain.data(), plain.size());
    EXPECT_TRUE(model_runtime.animations[21].clips.empty());
    EXPECT_EQ(model_runtime.animations[21].vertex_count, 0u);

    // Selecting a slot re-points the current TMD at that slot's model.
    asset_registry_select(21);
    EXPECT_EQ(model_runtime.tmd.current.data, model_runtime.assets[21].data);
}

TEST_F(AssetRegistry, ArchiveFillsConsecutiveSlots)
{
    // 18 assets from slot 30 fill the registry to slot 47; they differ in vertex count.
    Writer w;
    // Archive header: a 16-bit asset count followed by a 16-bit zero word, then the assets back to
    // back.
    w.u16(18), w.u16(0);
    for (uint32_t i = 0; i < 18; ++i)
        w.raw(i % 2 ? animated(i + 1) : fixtures::asset({}, {}, model_of(i + 1)));
    Aligned archive(w.bytes);
    asset_registry_load_tmd_archive(30, archive.data(), archive.size());
    for (uint32_t i = 0; i < 18; ++i) {
        // Assigning current directly lets tmd_read_object read each slot without going through
        // asset_registry_select.
        model_runtime.tmd.current = model_runtime.assets[30 + i];
        EXPECT_EQ(tmd_read_object(model_runtime.tmd, 0).vertex_count, i + 1) << "slot " << 30 + i;
        EXPECT_EQ(model_runtime.animations[30 + i].clips.size(), i % 2) << "slot " << 30 + i;
    }
    EXPECT_EQ(model_runtime.assets[29].data, nullptr);

    Writer none;
    none.u16(0), none.u16(0);
    Aligned empty(none.bytes);
    // An empty archive starting at slot 48 is accepted, so the range check lets start plus count
    // reach 48 but not go past it.
    asset_registry_load_tmd_archive(48, empty.data(), empty.size());
}

TEST_F(AssetRegistry, FatalMessages)
{
    Writer one_too_many;
    // Nineteen assets from slot 30 would run to slot 48, and a start of 49 is out of range even
    // before any asset is read.
    one_too_many.u16(19), one_too_many.u16(0);
    Aligned big(one_too_many.bytes);
    EXPECT_EXIT(asset_registry_load_tmd_archive(30, big.data(), big.size()), testing::ExitedWithCode(1),
                "Model archive exceeds the asset registry");
    EXPECT_EXIT(asset_registry_load_tmd_archive(49, big.data(), big.size()), testing::ExitedWithCode(1),
                "Model archive exceeds the asset registry");
    // Fewer than the four header bytes, or no data at all, fails before the count is used.
    EXPECT_EXIT(asset_registry_load_tmd_archive(0, big.data(), 3), testing::ExitedWithCode(1),
                "Truncated model archive header");
    EXPECT_EXIT(asset_registry_load_tmd_archive(0, nullptr, 100), testing::ExitedWithCode(1),
                "Truncated model archive header");

    // An archive that promises two assets but holds one.
    Writer short_archive;
    // The count promises two assets, so the second header is read past the end of the buffer and
    // is refused.
    short_archive.u16(2), short_archive.u16(0);
    short_archive.raw(animated(3));
    Aligned truncated(short_archive.bytes);
    EXPECT_EXIT(asset_registry_load_tmd_archive(0, truncated.data(), truncated.size()), testing::ExitedWithCode(1),
                "Invalid model asset header");

    Aligned good(animated(4));
    // An out-of-range slot and an asset one byte shorter than its header claims produce the same
    // message.
    EXPECT_EXIT(asset_registry_set(48, good.data(), good.size()), testing::ExitedWithCode(1),
                "Invalid model asset header");
    EXPECT_EXIT(asset_registry_set(0, good.data(), good.size() - 1), testing::ExitedWithCode(1),
                "Invalid model asset header");

    // A model offset that leaves the TMD off its 4-byte alignment.
    Writer shifted{animated(4)};
    GvAssetInfo info;
    ASSERT_EQ(gv_asset_info(shifted.bytes, &info), 0);
    // Two bytes are inserted before the model, and the size at offset 0 and the model offset at 8
    // are raised by two, so the header stays consistent but the TMD no longer starts on a 4-byte
    // boundary.
    shifted.bytes.insert(shifted.bytes.begin() + info.model_offset, {0, 0});
    shifted.put_u32(0, info.size + 2);
    shifted.put_u32(8, info.model_offset + 2);
    Aligned unaligned(shifted.bytes);
    EXPECT_EXIT(asset_registry_set(0, unaligned.data(), unaligned.size()), testing::ExitedWithCode(1),
                "Truncated or unaligned TMD header");

    // The vertex limit for animated models is 1000: 1001 is fatal and 1000 is accepted.
    Aligned huge(animated(1001));
    EXPECT_EXIT(asset_registry_set(0, huge.data(), huge.size()), testing::ExitedWithCode(1),
                "Animated model exceeds vertex capacity\\.");
    Aligned capacity(animated(1000));
    asset_registry_set(0, capacity.data(), capacity.size());

    // A morph reaching past the model's 2 vertices.
    Aligned bad_morph(fixtures::asset({{{0, 4, 0, {}}}}, {{0, {1, {{1, 1, 1}, {1, 1, 1}}}}}, model_of(2)));
    EXPECT_EXIT(asset_registry_set(0, bad_morph.data(), bad_morph.size()), testing::ExitedWithCode(1),
                "Cannot decode model animation resource\\.");

    // Slot 5 is in range but was never set; slot 48 is outside the registry, and both give the
    // same message.
    EXPECT_EXIT(asset_registry_select(5), testing::ExitedWithCode(1), "Unregistered model asset");
    EXPECT_EXIT(asset_registry_select(48), testing::ExitedWithCode(1), "Unregistered model asset");
}

TEST_F(AssetRegistry, ReplacingAnAssetReleasesItsPosedInstances)
{
    // Two buffers with identical contents, so only the slot differs between the two bindings.
    Aligned first(animated(4)), second(animated(4));
    asset_registry_set(10, first.data(), first.size());
    asset_registry_set(11, second.data(), second.size());
    GvAnimationCacheRecord* on_ten = nullptr;
    GvAnimationCacheRecord* on_eleven = nullptr;
    ASSERT_TRUE(render_bind_instance_vertices(&on_ten, 10, 0, 0, 4));
    ASSERT_TRUE(render_bind_instance_vertices(&on_eleven, 11, 0, 0, 4));
    // Replacing asset 10 clears the caller-held record pointer bound to it through the stored
    // pointer-to-pointer, while the binding to slot 11 survives.
    asset_registry_set(10, second.data(), second.size());
    EXPECT_EQ(on_ten, nullptr);
    EXPECT_NE(on_eleven, nullptr);
}

} // namespace
