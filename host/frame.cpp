// The host's frame bookkeeping: the menu preview and starting a frame. Presenting it is in
// present.cpp, interpolated frames in frame_smoothing.cpp.
#include "game/projection.h"
#include "host/host.h"
#include "host/host_state.h"

namespace gv {

bool render_smoothing = false;
bool host_free_run = false;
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
    host.faces.clear();
    host.light_count = 0;
    host.entity_poses.clear();
    render_entity_tag = 0;
}

} // namespace gv
