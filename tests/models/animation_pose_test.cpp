// Posing animated instances: keyframe choice and blend weights (reversed keyframes, zero
// durations, times past the clip), the fixed-point blend, the 12-record cache with its frame
// cycle, and the fatal checks.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/animation_cache.h"
#include "game/model_assets.h"

using fixtures::Aligned;

namespace {

// Four vertices; clip 0: keyframe 0 (10 ticks, morph 1, blend 5), keyframe 1 (reversed,
// 20 ticks, blend 3); clip 1: a zero-length keyframe, then one of 8 ticks with morph 1.
std::vector<uint8_t> walker_asset()
{
    return fixtures::asset({{{0, 10, 5, {1}}, {1, 20, 3, {}}}, {{0, 0, 5, {}}, {0, 8, 3, {1}}}},
                           {
                               {1, {1, {{10, -20, 30}}}},
                               {3, {2, {{-1, -2, -3}, {4, 5, 6}}}},
                               {5, {0, {{1000, -1000, 7}, {0, 0, 0}, {1, 1, 1}, {-3, 3, 32767}}}},
                           },
                           fixtures::tmd({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {}, {}));
}

struct V {
    int x, y, z;
};

void expect_pose(const std::vector<V>& expected, const char* what)
{
    const SVECTOR* v = model_runtime.tmd.vertices;
    ASSERT_EQ(v, model_runtime.animated_vertices) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(v[i].vx, expected[i].x) << what << " vertex " << i;
        EXPECT_EQ(v[i].vy, expected[i].y) << what << " vertex " << i;
        EXPECT_EQ(v[i].vz, expected[i].z) << what << " vertex " << i;
    }
}

class AnimationPose : public testing::Test {
protected:
    void SetUp() override
    {
        model_assets_reset_module_state();
        asset_registry_set(0, asset.data(), asset.size());
    }
    void TearDown() override { model_assets_reset_module_state(); }
    Aligned asset{walker_asset()};
};

TEST_F(AnimationPose, KeyframesAndWeights)
{
    GvAnimationCacheRecord* instance = nullptr;
    struct Case {
        const char* name;
        uint32_t clip, time;
        std::vector<V> pose;
    } cases[] = {
        // Keyframe 0 at weight 2048: morph 1 in full, blend morph 5 at half; -3 * 2048 >> 12 is -2.
        {"clip 0 time 5", 0, 5, {{500, -500, 3}, {110, -20, 30}, {0, 100, 0}, {-2, 1, 16483}}},
        {"clip 0 time 0", 0, 0, {{0, 0, 0}, {110, -20, 30}, {0, 100, 0}, {0, 0, 100}}},
        // Reversed keyframe 1: full weight at its first tick, half-way at 2048.
        {"clip 0 time 10", 0, 10, {{0, 0, 0}, {100, 0, 0}, {-1, 98, -3}, {4, 5, 106}}},
        {"clip 0 time 20", 0, 20, {{0, 0, 0}, {100, 0, 0}, {-1, 99, -2}, {2, 2, 103}}},
        // Past the clip's 30 ticks: the last keyframe at full weight, reverse notwithstanding.
        {"clip 0 time 30", 0, 30, {{0, 0, 0}, {100, 0, 0}, {-1, 98, -3}, {4, 5, 106}}},
        {"clip 0 time 5000", 0, 5000, {{0, 0, 0}, {100, 0, 0}, {-1, 98, -3}, {4, 5, 106}}},
        // Time 0 skips the zero-length keyframe: keyframe 1 at weight 0.
        {"clip 1 time 0", 1, 0, {{0, 0, 0}, {110, -20, 30}, {0, 100, 0}, {0, 0, 100}}},
        // Only the clip number's low 8 bits count.
        {"clip 257 time 4", 257, 4, {{0, 0, 0}, {110, -20, 30}, {-1, 99, -2}, {2, 2, 103}}},
        {"back to clip 0 time 5", 0, 5, {{500, -500, 3}, {110, -20, 30}, {0, 100, 0}, {-2, 1, 16483}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(render_bind_instance_vertices(&instance, 0, c.clip, c.time, 4)) << c.name;
        expect_pose(c.pose, c.name);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->state, 2);
        EXPECT_EQ(instance->owner, &instance);
    }
}

TEST_F(AnimationPose, SumsWrapAroundSixteenBits)
{
    // One keyframe whose morph and blend morph are the same extreme delta.
    Aligned extreme(fixtures::asset({{{0, 1, 7, {7}}}}, {{7, {0, {{32767, -32768, 0}}}}},
                                    fixtures::tmd({{100, -100, 0}}, {}, {})));
    asset_registry_set(3, extreme.data(), extreme.size());
    GvAnimationCacheRecord* instance = nullptr;
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 3, 0, 0, 1));
    expect_pose({{-32669, 32668, 0}}, "morph only");
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 3, 0, 1, 1));
    expect_pose({{98, -100, 0}}, "morph and full blend");
}

TEST_F(AnimationPose, CacheCycleAndThirteenthInstance)
{
    GvAnimationCacheRecord* instances[13] = {};
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(render_bind_instance_vertices(&instances[i], 0, 0, uint32_t(i), 4)) << i;
    SVECTOR* before = model_runtime.animated_vertices;
    model_runtime.tmd.vertices = nullptr;
    EXPECT_FALSE(render_bind_instance_vertices(&instances[12], 0, 0, 0, 4));
    EXPECT_EQ(instances[12], nullptr);
    EXPECT_EQ(model_runtime.tmd.vertices, nullptr) << "nothing is bound when no record is free";

    // A frame that draws only instance 3: every other record is freed and its owner cleared.
    animation_cache_mark_stale();
    for (auto& record : model_runtime.animation_cache)
        EXPECT_EQ(record.state, 1);
    GvAnimationCacheRecord* kept = instances[3];
    ASSERT_TRUE(render_bind_instance_vertices(&instances[3], 0, 0, 5, 4));
    EXPECT_EQ(instances[3], kept);
    animation_cache_release_stale();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(instances[i] != nullptr, i == 3) << i;
    EXPECT_EQ(kept->state, 2);
    EXPECT_TRUE(render_bind_instance_vertices(&instances[12], 0, 0, 0, 4));
    EXPECT_EQ(instances[12], &model_runtime.animation_cache[0]);
    EXPECT_EQ(model_runtime.tmd.vertices, before);

    animation_cache_release_all();
    EXPECT_EQ(instances[3], nullptr);
    EXPECT_EQ(instances[12], nullptr);
    for (auto& record : model_runtime.animation_cache) {
        EXPECT_EQ(record.state, 0);
        EXPECT_EQ(record.base_pose.capacity(), 0u);
    }
    GvAnimationCacheRecord* first = animation_cache_allocate();
    EXPECT_EQ(first, &model_runtime.animation_cache[0]);
    EXPECT_EQ(first->clip, 255);
}

TEST_F(AnimationPose, ResetKeepsPoseMemory)
{
    GvAnimationCacheRecord* instance = nullptr;
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 0, 0, 5, 4));
    animation_cache_reset();
    EXPECT_EQ(instance->state, 0);
    EXPECT_TRUE(instance->base_pose.empty());
    EXPECT_GE(instance->base_pose.capacity(), 4u);
}

TEST_F(AnimationPose, UnanimatedAssetAndAssetChange)
{
    Aligned plain(fixtures::asset({}, {}, fixtures::tmd({{5, 6, 7}, {8, 9, 10}}, {}, {})));
    asset_registry_set(1, plain.data(), plain.size());
    Aligned other(walker_asset());
    asset_registry_set(2, other.data(), other.size());

    GvAnimationCacheRecord* instance = nullptr;
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 0, 0, 5, 4));
    GvAnimationCacheRecord* record = instance;
    // The same record follows the instance to another asset and poses afresh.
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 2, 0, 0, 4));
    EXPECT_EQ(instance, record);
    EXPECT_EQ(record->asset, 2);
    expect_pose({{0, 0, 0}, {110, -20, 30}, {0, 100, 0}, {0, 0, 100}}, "asset 2 clip 0 time 0");

    // An unanimated asset frees the instance's record and draws the model's own vertices.
    ASSERT_TRUE(render_bind_instance_vertices(&instance, 1, 0, 5, 2));
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(record->state, 0);
    ASSERT_NE(model_runtime.tmd.vertices, nullptr);
    EXPECT_EQ(model_runtime.tmd.vertices[1].vz, 10);
}

TEST_F(AnimationPose, FatalChecks)
{
    GvAnimationCacheRecord* instance = nullptr;
    EXPECT_EXIT(render_bind_instance_vertices(&instance, 0, 0, 0, 1001), testing::ExitedWithCode(1),
                "Animated model exceeds vertex capacity\\.");
    EXPECT_EXIT(render_bind_instance_vertices(&instance, 0, 0, 0, 3), testing::ExitedWithCode(1),
                "Animation vertex count differs from its model\\.");
    EXPECT_EXIT(render_bind_instance_vertices(&instance, 0, 2, 0, 4), testing::ExitedWithCode(1),
                "Animation clip index exceeds its resource\\.");
    EXPECT_EXIT(render_bind_instance_vertices(&instance, 9, 0, 0, 4), testing::ExitedWithCode(1),
                "Unregistered model asset");
}

} // namespace
