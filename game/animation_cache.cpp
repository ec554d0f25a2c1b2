/*
 * Poses animated models through a pool of cache records in model_runtime.animation_cache. A record
 * is in state 0 when free, 1 when stale and 2 when bound in the current pass.
 * render_bind_instance_vertices allocates or re-sets an instance's record and rebuilds its base
 * pose only when the clip or keyframe changes. It then copies that pose into the shared
 * model_runtime.animated_vertices and adds the keyframe's blend morph scaled by its weight.
 * Calling animation_cache_mark_stale, then binding, then animation_cache_release_stale frees every
 * record not bound in between.
 */
#include "game/animation_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/host.h"

// Full weight in 12-bit fixed point: animation_scale_delta shifts right by 12, so a weight of 4096
// leaves a delta unchanged.
static constexpr int32_t kAnimationFullWeight = 4096;

void animation_cache_release(GvAnimationCacheRecord* record)
{
    record->state = 0;
    // The instance pointer is cleared only while it still names this record, so an instance
    // already holding another record keeps it.
    if (record->owner && *record->owner == record)
        *record->owner = nullptr;
    record->owner = nullptr;
    // Swapping with an empty vector gives the memory back, unlike the clear in
    // animation_cache_reset.
    std::vector<SVECTOR>().swap(record->base_pose);
}

void animation_cache_release_all()
{
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        if (record.state != 0)
            animation_cache_release(&record);
    }
}

void animation_cache_mark_stale()
{
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        // Binding sets state 2, so any record still at 1 when animation_cache_release_stale runs
        // was not bound since this call.
        if (record.state != 0)
            record.state = 1;
    }
}

void animation_cache_release_stale()
{
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        if (record.state == 1)
            animation_cache_release(&record);
    }
}

void animation_cache_reset()
{
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        // Owner fields and the instance pointers they name are left as they are.
        record.state = 0;
        record.base_pose.clear();
    }
}

GvAnimationCacheRecord* animation_cache_allocate()
{
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        if (record.state == 0) {
            // The clip of 255 makes the first bind see a clip change and build the base pose. The
            // record stays in state 0 until a bind sets it to 2.
            record.clip = 255;
            return &record;
        }
    }
    return nullptr;
}

static bool animation_pose_resize(GvAnimationCacheRecord* record, uint32_t vertex_count)
{
    // A failed allocation throws std::bad_alloc, which becomes false so the caller can free memory
    // and retry.
    try {
        record->base_pose.resize(vertex_count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

static void animation_record_claim(GvAnimationCacheRecord* record, GvAnimationCacheRecord** instance,
                                   uint32_t asset_slot)
{
    record->clip = 255;
    record->asset = int16_t(asset_slot);
    record->owner = instance;
    *instance = record;
}

// Sets a record up for the instance; on running out of memory every record is given back
// once and the sizing retried.
static void animation_record_setup(GvAnimationCacheRecord* record, GvAnimationCacheRecord** instance,
                                   uint32_t asset_slot, uint32_t vertex_count)
{
    animation_record_claim(record, instance, asset_slot);
    if (animation_pose_resize(record, vertex_count))
        return;
    animation_cache_release_all();
    // animation_cache_release_all may have released this very record and nulled *instance, so the
    // claim is made again before the retry.
    animation_record_claim(record, instance, asset_slot);
    if (!animation_pose_resize(record, vertex_count))
        gv::host_fail("Cannot allocate animation vertices.");
}

static void animation_add_delta(SVECTOR& v, const GvAnimationDelta& d)
{
    // Sums are cut to 16 bits, not clamped, unlike the scaled blend deltas.
    v.vx = int16_t(v.vx + d.dx);
    v.vy = int16_t(v.vy + d.dy);
    v.vz = int16_t(v.vz + d.dz);
}

static int16_t animation_scale_delta(int32_t weight, int16_t delta)
{
    // Arithmetic shift: rounds towards minus infinity, as the console did.
    int32_t scaled = (weight * delta) >> 12;
    // Example: weight 2048 and delta -3 give -6144 >> 12 = -2, where division would give -1.
    return int16_t(std::clamp(scaled, -32768, 32767));
}

bool render_bind_instance_vertices(GvAnimationCacheRecord** instance, uint32_t asset_slot, uint32_t clip,
                                   uint32_t time, uint32_t vertex_count)
{
    if (vertex_count > kAnimatedVertexCapacity)
        gv::host_fail("Animated model exceeds vertex capacity.");
    asset_registry_select(asset_slot);
    GvTmdContext& tmd = model_runtime.tmd;
    const GvAnimationData& animation = model_runtime.animations[asset_slot];

    // An asset without clips hands back any record the instance held and draws object 0's vertices
    // unposed.
    if (animation.clips.empty()) {
        if (*instance)
            animation_cache_release(*instance);
        tmd_select_object_vertices(tmd, 0);
        return true;
    }
    if (vertex_count != animation.vertex_count)
        gv::host_fail("Animation vertex count differs from its model.");
    // Only the low 8 bits pick the clip: 0x103 selects clip 3.
    uint8_t clip_index = uint8_t(clip & 0xFF);
    if (clip_index >= animation.clips.size())
        gv::host_fail("Animation clip index exceeds its resource.");

    GvAnimationCacheRecord* record = *instance;
    if (!record) {
        record = animation_cache_allocate();
        if (!record)
            return false;
        animation_record_setup(record, instance, asset_slot, vertex_count);
    } else if (record->asset != int16_t(asset_slot)) {
        std::vector<SVECTOR>().swap(record->base_pose);
        animation_record_setup(record, instance, asset_slot, vertex_count);
    }

    // The keyframe whose span holds the time; past the clip's end, the last one at full weight.
    const GvAnimationClipData& clip_data = animation.clips[clip_index];
    uint64_t keyframe = clip_data.keyframe_count - 1;
    int32_t weight = kAnimationFullWeight;
    uint64_t start = 0;
    for (uint64_t k = 0; k < clip_data.keyframe_count; ++k) {
        const GvAnimationKeyframe& frame = animation.keyframes[clip_data.first_keyframe + k];
        // Example: durations 10 and 20 with time 15 skip the first span (start becomes 10), then t
        // = 5 * 4096 / 20 = 1024, or 3072 for a reverse frame. A zero-length frame is never
        // chosen, so its duration is never a divisor.
        if (time >= start && time < start + frame.duration) {
            keyframe = k;
            int32_t t = int32_t((time - start) * kAnimationFullWeight / frame.duration);
            weight = frame.reverse ? kAnimationFullWeight - t : t;
            break;
        }
        start += frame.duration;
    }
    const GvAnimationKeyframe& frame = animation.keyframes[clip_data.first_keyframe + keyframe];

    // The base pose is rebuilt only on a new clip or keyframe. Time moving within one keyframe
    // changes only the blend weight below.
    if (record->clip != clip_index || record->keyframe != int16_t(keyframe)) {
        tmd_select_object_vertices(tmd, 0);
        // The base pose starts from object 0's own vertices, which are current right after the
        // select.
        std::memcpy(record->base_pose.data(), tmd.vertices, vertex_count * sizeof(SVECTOR));
        for (uint64_t m = 0; m < frame.morph_count; ++m) {
            // Keyframes name their morphs through morph_numbers rather than directly.
            const GvAnimationMorph& morph = animation.morphs[animation.morph_numbers[frame.first_morph + m]];
            for (uint64_t i = 0; i < morph.delta_count; ++i)
                animation_add_delta(record->base_pose[morph.first_vertex + i], animation.deltas[morph.first_delta + i]);
        }
        // The blend morph is kept on the record so that later binds of the same keyframe can reuse
        // it without this block.
        record->blend_morph = frame.blend_morph;
        record->clip = clip_index;
        record->keyframe = int16_t(keyframe);
    }

    // Every bind overwrites this shared array, so the posed vertices hold only until the next
    // bind.
    SVECTOR* posed = model_runtime.animated_vertices;
    std::memcpy(posed, record->base_pose.data(), vertex_count * sizeof(SVECTOR));
    const GvAnimationMorph& blend = animation.morphs[record->blend_morph];
    for (uint64_t i = 0; i < blend.delta_count; ++i) {
        const GvAnimationDelta& d = animation.deltas[blend.first_delta + i];
        GvAnimationDelta scaled{animation_scale_delta(weight, d.dx), animation_scale_delta(weight, d.dy),
                                animation_scale_delta(weight, d.dz)};
        animation_add_delta(posed[blend.first_vertex + i], scaled);
    }
    tmd_set_current_vertices(tmd, posed);
    // State 2 keeps the record from being freed by animation_cache_release_stale.
    record->state = 2;
    return true;
}
