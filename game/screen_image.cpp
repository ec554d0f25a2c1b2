/*
 * Shows a TIM picture full screen under the menu input context, brightening one step per frame
 * from 33 up to 127. It returns after the first press that begins once all buttons were released,
 * then waits for release and restores the previous input context.
 */
#include "game/screen_image.h"

#include <cstdint>

#include "game/render_state.h"
#include "game/resource_files.h"
#include "game/test_trace.h"
#include "game/tim_upload.h"
#include "host/host.h"
#include "host/input.h"

int screen_show_image_until_input(const char* path)
{
    uint8_t* buffer = game_graphics_runtime.picture_buffer;
    if (!buffer || !path)
        return 1;
    uint64_t size = 0;
    const int result = resource_file_load_into(buffer, kPictureBufferBytes, path, &size);
    if (result != 0)
        return result;
    tim_upload_images(buffer, size_t(size));
    test_trace_picture(path);
    const gv::InputContext previous = gv::host_set_input_context(gv::input_context_menu);
    int brightness = 32;
    bool released = false;
    for (;;) {
        if (brightness < 127)
            ++brightness;
        display_present_system_screen(brightness);
        gv::host_wait_frame();
        const uint32_t buttons = gv::host_read_buttons();
        // Until a frame with no button down is seen, presses are ignored, so a button still held
        // from the menu cannot close the picture.
        if (!released) {
            released = buttons == 0;
            continue;
        }
        if (buttons != 0)
            break;
    }
    gv::host_wait_buttons_released(0xFFFF);
    gv::host_set_input_context(previous);
    return 0;
}
