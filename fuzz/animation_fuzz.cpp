// Fuzzes model assets: the header, the animation decoder against the asset's own model, and,
// for assets the game would accept, registration and posing at a clip and time taken from the
// input's first three bytes. Decoded indices are checked to stay inside their arrays, as the
// posing code relies on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/animation.h"
#include "codecs/tmd.h"
#include "game/animation_cache.h"
#include "game/model_assets.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void check_indices(const GvAnimationData& a)
{
    for (const GvAnimationClipData& c : a.clips)
        require(c.keyframe_count > 0 && c.first_keyframe + c.keyframe_count <= a.keyframes.size());
    for (const GvAnimationKeyframe& k : a.keyframes) {
        require(k.first_morph + k.morph_count <= a.morph_numbers.size());
        require(k.blend_morph < a.morphs.size());
    }
    for (uint16_t n : a.morph_numbers)
        require(n < a.morphs.size());
    for (const GvAnimationMorph& m : a.morphs) {
        require(m.first_delta + m.delta_count <= a.deltas.size());
        require(m.first_vertex + m.delta_count <= a.vertex_count || m.delta_count == 0);
    }
}

// The model's object-0 vertex count when the game would register and pose the asset, else -1.
int64_t accepted_vertex_count(const uint8_t* asset, const GvAssetInfo& info)
{
    GvTmdView view{asset + info.model_offset, info.size - info.model_offset};
    if (gv_tmd_view_check(view.data, view.size))
        return -1;
    const GvTmdObject* object = nullptr;
    const uint8_t* vertices = nullptr;
    if (gv_tmd_object(view, 0, &object) || object->vertex_count > kAnimatedVertexCapacity
        || gv_tmd_vertices(view, *object, &vertices))
        return -1;
    return object->vertex_count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    uint32_t clip = data[0];
    uint32_t time = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    size -= 3;
    std::unique_ptr<uint8_t[]> asset(new uint8_t[size ? size : 1]);
    std::memcpy(asset.get(), data + 3, size);
    gv::codec::Bytes bytes(asset.get(), size);

    GvAssetInfo info;
    if (gv_asset_info(bytes, &info) != 0)
        return 0;
    // The decoder alone, for any vertex count.
    GvAnimationData animation;
    if (gv_animation_decode(bytes, time, &animation) == 0)
        check_indices(animation);

    // The game's path, for assets whose model it would accept.
    int64_t vertex_count = accepted_vertex_count(asset.get(), info);
    if (vertex_count < 0)
        return 0;
    if (info.clip_count) {
        GvAnimationData posed;
        if (vertex_count == 0 || gv_animation_decode(bytes, uint32_t(vertex_count), &posed) != 0)
            return 0;
        check_indices(posed);
    }
    asset_registry_set(0, asset.get(), size);
    GvAnimationCacheRecord* first = nullptr;
    GvAnimationCacheRecord* second = nullptr;
    uint32_t clips = uint32_t(model_runtime.animations[0].clips.size());
    uint32_t pose_clip = clips ? clip % clips : 0;
    render_bind_instance_vertices(&first, 0, pose_clip, time, uint32_t(vertex_count));
    render_bind_instance_vertices(&second, 0, pose_clip, time / 2, uint32_t(vertex_count));
    render_bind_instance_vertices(&first, 0, clips ? (clip + 1) % clips : 0, time * 3, uint32_t(vertex_count));
    animation_cache_release_all();
    model_assets_reset_module_state();
    return 0;
}
