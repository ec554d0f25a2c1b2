// The texture store: an emulated console video memory (1024 x 512 16-bit words) that TIM files
// are composed into, and a cache of renderer textures, one per texture page key ever drawn.
// A page is decoded and uploaded on first use after each change of video memory; every upload
// or translation marks all cached textures stale. Main thread only (the GL context's thread).
// Failures, out of memory included, come back as false or texture id 0, never as exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/image.h"
#include "codecs/texture_decode.h"

namespace gv {

// Defined by the renderer; declared here too so the renderer's header can include this one.
uint32_t renderer_upload(const Image& image);
void renderer_delete_texture(uint32_t texture);

struct TextureEntry {
    TextureSource source;
    uint32_t texture = 0; // renderer texture id, 0 = none
    bool stale = true;    // the cached texture no longer matches video memory
};

struct TextureStore {
    std::vector<uint16_t> vram;          // empty until the first upload, then 1024 * 512 words
    std::vector<TextureEntry> entries;   // searched linearly; never shrinks before release
    // The renderer calls that textures go through; tests put recording stand-ins here.
    uint32_t (*upload)(const Image& image) = renderer_upload;
    void (*delete_texture)(uint32_t texture) = renderer_delete_texture;
};

// Composes a TIM resource file into video memory (created zero-filled on first use). False when
// the file is refused (video memory is then unchanged) or memory runs out.
bool texture_store_upload_tim(TextureStore* store, const void* data, size_t size);

// Replaces what `old_data` put in video memory by what `new_data` puts there: words where the two
// files' compositions (each onto zeroed memory) differ take the new word; all others stay.
// False, with video memory unchanged, if it is still empty or either file is refused.
bool texture_store_translate_tim(TextureStore* store, const void* old_data, size_t old_size, const void* new_data,
                                 size_t new_size);

// The texture of a page key, decoded and uploaded if stale; 0 when it cannot be decoded or
// uploaded (the next call tries again). 16-bit pages share one key whatever the palette.
uint32_t texture_store_resolve(TextureStore* store, TextureSource source);

// Deletes every cached texture and frees video memory and the cache.
void texture_store_release(TextureStore* store);

} // namespace gv
