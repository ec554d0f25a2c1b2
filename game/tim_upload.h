// The game's entry for its TIM files: every image file goes into the renderer's texture store
// through `tim_upload_images`; a file the store refuses ends the program.
#pragma once

#include <cstddef>

namespace gv {
struct TextureStore;
}

// The texture store the game's images go to: the one inside the host's renderer.
gv::TextureStore* tim_upload_store();

// Composes a TIM resource file into video memory; on failure calls `gv::host_fail` with
// "Invalid TIM resource or texture allocation failure.".
void tim_upload_images(const void* data, size_t size);
