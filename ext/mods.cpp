// Stand-in until the mods land: nothing loads, the panel says so.
#include "ext/mods.h"

#include <imgui.h>

namespace gv::ext {

void mods_start() {}
void mods_shutdown() {}
void mods_poll() {}
void mods_frame(uint8_t) {}
void mods_draw_hud() {}
void mods_draw_panel() { ImGui::TextDisabled("No mods are loaded."); }
int mods_loaded_count() { return 0; }

} // namespace gv::ext
