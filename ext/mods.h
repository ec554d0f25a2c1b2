// The mods as the overlay drives them: started and stopped with it, polled with the host,
// stepped once per presented game frame, and drawn as a HUD (always) and a panel (the Mods
// window). Stand-in until the mods land: no mod is ever loaded.
#pragma once

#include <cstdint>

namespace gv::ext {

void mods_start();
// Stores each mod's configuration into its settings entry before the final settings write.
void mods_shutdown();
void mods_poll();
void mods_frame(uint8_t input_context);
void mods_draw_hud();
// The Mods window's content.
void mods_draw_panel();
int mods_loaded_count();

} // namespace gv::ext
