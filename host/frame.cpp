// The host's frame bookkeeping: the menu preview and, until frame presentation lands, a
// frame-smoothing store that never holds a frame, so the waits only sleep.
#include "host/host.h"
#include "host/host_state.h"

namespace gv {

bool render_smoothing = false;
int render_frame_limit = 0;

MenuPreview menu_preview_building;
MenuPreview menu_preview_shown;

void host_menu_preview_item(uint8_t item, int32_t value)
{
    menu_preview_building = MenuPreview{int32_t(item), value};
}

MenuPreview host_menu_preview()
{
    return menu_preview_shown;
}

void host_begin_frame()
{
    menu_preview_building = MenuPreview{};
}

bool host_smoothing_holds_frame() { return false; }
uint64_t host_smoothing_next_present_ns() { return 0; }
void host_smoothing_present(uint64_t) {}

} // namespace gv
