/*
 * Uploads TIM image data to the renderer's texture store and ends the program through
 * gv::host_fail when the store rejects it.
 */
#include "game/tim_upload.h"

#include "host/host.h"
#include "renderer/renderer.h"
#include "renderer/texture_store.h"

gv::TextureStore* tim_upload_store()
{
    return &gv::host_renderer()->textures;
}

void tim_upload_images(const void* data, size_t size)
{
    if (!gv::texture_store_upload_tim(tim_upload_store(), data, size))
        gv::host_fail("Invalid TIM resource or texture allocation failure.");
}
