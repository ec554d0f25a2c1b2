/*
 * Keeps an emulated video memory and a cache of renderer textures, one entry per texture source
 * key. Uploading or translating a TIM file composes it into video memory, then marks every cache
 * entry stale. Resolving finds or appends the key's entry and decodes and re-uploads its page only
 * while it is stale. All texture creation and deletion goes through the store's two function
 * pointers.
 */
#include "renderer/texture_store.h"

#include <new>
#include <span>

#include "codecs/tim.h"

namespace gv {
namespace {

codec::Bytes file_bytes(const void* data, size_t size)
{
    // Null data becomes an empty byte range, so the composer gets an empty file rather than a null
    // pointer.
    if (!data)
        return {};
    return codec::Bytes(static_cast<const uint8_t*>(data), size);
}

void entries_mark_stale(TextureStore* store)
{
    for (TextureEntry& entry : store->entries)
        entry.stale = true;
}

} // namespace

bool texture_store_upload_tim(TextureStore* store, const void* data, size_t size)
{
    if (!store)
        return false;
    try {
        if (store->vram.empty())
            store->vram.assign(kGvVramWords, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (gv_tim_compose(file_bytes(data, size), store->vram) != 0)
        return false;
    // Reached only after a successful compose, so a refused file leaves every entry's state as it
    // was.
    entries_mark_stale(store);
    return true;
}

bool texture_store_translate_tim(TextureStore* store, const void* old_data, size_t old_size, const void* new_data,
                                 size_t new_size)
{
    if (!store || store->vram.size() < kGvVramWords)
        return false;
    std::vector<uint16_t> old_vram;
    std::vector<uint16_t> new_vram;
    try {
        old_vram.assign(kGvVramWords, 0);
        new_vram.assign(kGvVramWords, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each file is composed onto its own zeroed buffer, so differing words are exactly where the
    // two compositions disagree; store->vram is touched only after both succeed.
    if (gv_tim_compose(file_bytes(old_data, old_size), old_vram) != 0
        || gv_tim_compose(file_bytes(new_data, new_size), new_vram) != 0)
        return false;
    for (size_t i = 0; i < kGvVramWords; ++i) {
        if (old_vram[i] != new_vram[i])
            store->vram[i] = new_vram[i];
    }
    entries_mark_stale(store);
    return true;
}

uint32_t texture_store_resolve(TextureStore* store, TextureSource source)
{
    if (!store)
        return 0;
    if (source.mode == 2) {
        // Mode 2 keys ignore the palette position, so sources differing only in clut_x/clut_y
        // share one entry.
        source.clut_x = 0;
        source.clut_y = 0;
    }

    size_t index = 0;
    while (index < store->entries.size() && !(store->entries[index].source == source))
        ++index;
    if (index == store->entries.size()) {
        try {
            store->entries.push_back(TextureEntry{source, 0, true});
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    TextureEntry& entry = store->entries[index];
    if (entry.stale) {
        Image page;
        // On failure the entry stays stale and keeps its old id, so the next call retries.
        if (!texture_decode(page, source, store->vram.data(), store->vram.size()))
            return 0;
        uint32_t texture = store->upload ? store->upload(page) : 0;
        if (texture == 0)
            return 0;
        // The old texture is deleted only after its replacement uploaded.
        if (entry.texture != 0 && store->delete_texture)
            store->delete_texture(entry.texture);
        entry.texture = texture;
        entry.stale = false;
    }
    return entry.texture;
}

void texture_store_release(TextureStore* store)
{
    if (!store)
        return;
    for (const TextureEntry& entry : store->entries) {
        if (entry.texture != 0 && store->delete_texture)
            store->delete_texture(entry.texture);
    }
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<uint16_t>().swap(store->vram);
    std::vector<TextureEntry>().swap(store->entries);
}

} // namespace gv
