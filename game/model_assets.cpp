/*
 * Wraps the checked TMD and asset parsers so that each caller either gets a valid result or the
 * game stops with a message, because every gv_ call returns a failure string that tmd_check turns
 * into host_fail. A GvTmdContext keeps views registered by slot, one current view and a current
 * vertex pointer. tmd_register, tmd_select and asset_registry_select change the current view, and
 * the object, normal, primitive and vertex readers all read from that current view. The asset
 * registry validates each model, decodes its animation into model_runtime and evicts stale
 * animation cache records before replacing them. Archive loading walks consecutive assets by their
 * leading size words.
 */
#include "game/model_assets.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "game/animation_cache.h"
#include "host/host.h"

// Shared state for the whole module: the TMD context, the per-slot asset views, the decoded
// animations and the animation cache.
GvModelRuntime model_runtime;

void model_assets_reset_module_state()
{
    // The initial value is the empty runtime: nothing registered, every cache record free.
    model_runtime = GvModelRuntime{};
}

// A null failure string means success.
static void tmd_check(const char* failure)
{
    if (failure)
        gv::host_fail(failure);
}

// The slot must be below both the context's own slot_count and kTmdGameSlots.
static void tmd_check_slot(const GvTmdContext& context, GvTmdSlot slot)
{
    if (slot >= context.slot_count || slot >= kTmdGameSlots)
        gv::host_fail("Invalid TMD slot");
}

// The whole buffer is validated before it is wrapped. The view only points at the caller's bytes
// and does not own them.
GvTmdView tmd_resource_view(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    tmd_check(gv_tmd_view_check(bytes, size));
    return GvTmdView{bytes, size};
}

// Registering also makes the new view current, so later reads use it until another register or
// select.
void tmd_register(GvTmdContext& context, GvTmdSlot slot, const void* data, size_t size)
{
    GvTmdView view = tmd_resource_view(data, size);
    tmd_check_slot(context, slot);
    context.slots[slot] = view;
    context.current = view;
}

// Fails on a slot that was never registered or was cleared by tmd_release_last_allocation.
void tmd_select(GvTmdContext& context, GvTmdSlot slot)
{
    tmd_check_slot(context, slot);
    if (!context.slots[slot].data)
        gv::host_fail("Unregistered TMD slot");
    context.current = context.slots[slot];
}

const GvTmdObject* tmd_get_object(const GvTmdContext& context, uint32_t index)
{
    const GvTmdObject* object = nullptr;
    tmd_check(gv_tmd_object(context.current, index, &object));
    return object;
}

// Returns a copy of the object record rather than a pointer into the resource.
GvTmdObject tmd_read_object(const GvTmdContext& context, uint32_t index)
{
    return *tmd_get_object(context, index);
}

void tmd_select_object_vertices(GvTmdContext& context, uint32_t index)
{
    const GvTmdObject* object = tmd_get_object(context, index);
    const uint8_t* vertices = nullptr;
    tmd_check(gv_tmd_vertices(context.current, *object, &vertices));
    // Points into the current resource's bytes, so it is valid only while that resource stays
    // loaded.
    context.vertices = reinterpret_cast<const SVECTOR*>(vertices);
}

// Takes any buffer without checks, replacing the vertices chosen by tmd_select_object_vertices.
void tmd_set_current_vertices(GvTmdContext& context, const SVECTOR* vertices)
{
    context.vertices = vertices;
}

GvTmdBytes tmd_normal_bytes(const GvTmdContext& context, const GvTmdObject& object)
{
    GvTmdBytes normals;
    tmd_check(gv_tmd_normals(context.current, object, &normals));
    return normals;
}

SVECTOR tmd_read_normal(GvTmdBytes normals, uint32_t index)
{
    GvTmdVector n{};
    tmd_check(gv_tmd_normal(normals, index, &n));
    return SVECTOR{n.x, n.y, n.z, n.pad};
}

GvTmdPrimitiveStream tmd_primitive_stream(const GvTmdContext& context, const GvTmdObject& object)
{
    GvTmdPrimitiveStream stream;
    tmd_check(gv_tmd_primitives(context.current, object, &stream));
    return stream;
}

// Advances the stream in place, so packets come out in file order.
GvTmdPacket tmd_next_packet(GvTmdPrimitiveStream& stream)
{
    GvTmdPacket packet;
    tmd_check(gv_tmd_next_packet(&stream, &packet));
    return packet;
}

GvTmdFace tmd_decode_face(const GvTmdPacket& packet, uint32_t projected_count)
{
    GvTmdFace face{};
    tmd_check(gv_tmd_decode_face(packet, projected_count, &face));
    return face;
}

// Clears current and vertices only when they belong to this slot, leaving another selected model
// untouched. The slot's data is expected to be the arena's most recent allocation.
void tmd_release_last_allocation(GvTmdContext& context, GvMemoryArena& arena, GvTmdSlot slot)
{
    tmd_check_slot(context, slot);
    if (context.current.data && context.current.data == context.slots[slot].data) {
        context.current = {};
        context.vertices = nullptr;
    }
    context.slots[slot] = {};
    memory_release_last(arena);
}

void asset_registry_set(uint32_t slot, const void* data, size_t available)
{
    const uint8_t* asset = static_cast<const uint8_t*>(data);
    GvAssetInfo info;
    if (slot >= kModelAssetSlots || !asset || gv_asset_info({asset, available}, &info) != 0)
        gv::host_fail("Invalid model asset header");

    GvTmdContext& tmd = model_runtime.tmd;
    // The TMD part runs from model_offset to the end of the asset, info.size.
    GvTmdView view = tmd_resource_view(asset + info.model_offset, info.size - info.model_offset);
    model_runtime.assets[slot] = view;
    tmd.current = view;

    uint32_t vertex_count = 0;
    // Only an animated asset (one with clips) needs object 0's vertex count, which must fit
    // kAnimatedVertexCapacity, and selects those vertices.
    if (info.clip_count != 0) {
        vertex_count = tmd_read_object(tmd, 0).vertex_count;
        if (vertex_count > kAnimatedVertexCapacity)
            gv::host_fail("Animated model exceeds vertex capacity.");
        tmd_select_object_vertices(tmd, 0);
    }

    GvAnimationData animation;
    int result = 0;
    // Allocation and container-size exceptions from decoding become game failures instead of
    // escaping.
    try {
        result = gv_animation_decode({asset, info.size}, vertex_count, &animation);
    } catch (const std::bad_alloc&) {
        gv::host_fail("Cannot allocate decoded animation data.");
    } catch (const std::length_error&) {
        gv::host_fail("Decoded animation exceeds container capacity.");
    }
    if (result != 0)
        gv::host_fail("Cannot decode model animation resource.");

    // Cache records built from this slot's previous animation are released before it is replaced,
    // so no record refers to the old data.
    for (GvAnimationCacheRecord& record : model_runtime.animation_cache) {
        if (record.asset == int16_t(slot))
            animation_cache_release(&record);
    }
    model_runtime.animations[slot] = std::move(animation);
}

void asset_registry_load_tmd_archive(uint32_t first_slot, const void* data, size_t length)
{
    const uint8_t* archive = static_cast<const uint8_t*>(data);
    // The count is a 16-bit little-endian value. Bytes 2 and 3 are not read, and assets start at
    // offset 4.
    if (!archive || length <= 3)
        gv::host_fail("Truncated model archive header");
    uint32_t count = uint32_t(archive[0]) | (uint32_t(archive[1]) << 8);
    // Written as a subtraction so first_slot + count cannot overflow.
    if (first_slot > kModelAssetSlots || count > kModelAssetSlots - first_slot)
        gv::host_fail("Model archive exceeds the asset registry");
    size_t cursor = 4;
    for (uint32_t i = 0; i < count; ++i) {
        asset_registry_set(first_slot + i, archive + cursor, length - cursor);
        // asset_registry_set accepted the size word, so the asset lies within the archive.
        const uint8_t* size = archive + cursor;
        // Each asset begins with its 32-bit size. Example: count 2 with a first size of 0x100 puts
        // the second asset at 4 + 256 = 260.
        cursor += uint32_t(size[0]) | (uint32_t(size[1]) << 8) | (uint32_t(size[2]) << 16) | (uint32_t(size[3]) << 24);
    }
}

// Changes only the current view. context.vertices keeps whatever it pointed at before.
void asset_registry_select(uint32_t slot)
{
    if (slot >= kModelAssetSlots || !model_runtime.assets[slot].data)
        gv::host_fail("Unregistered model asset");
    model_runtime.tmd.current = model_runtime.assets[slot];
}
