// Lua mods in the user folder's "mods": found by a scan every half second, started when
// enabled in settings.json, reloaded when their files change, called once per game frame and
// once per drawn frame, and listed in the overlay's Mods window. Each mod runs in its own
// contained Lua state (no files, processes or native code; a memory cap and a time budget per
// call); any failure stops only that mod, with its error in the log and the window.
// Main thread only.
#pragma once

#include <cstdint>

namespace gv::ext {

// Copies the example mods beside the program into a new user folder, then scans.
void mods_start();
// Stops every mod (on_unload, config stored into its settings entry) before the final
// settings write.
void mods_shutdown();
// Rescans the mods folder when 500 ms have passed since the last scan.
void mods_poll();
// A key event as the window delivered it (before the overlay takes it): presses shorter than a
// frame still reach the next game frame once.
void mods_key_event(int scancode, bool down);
// Once per presented game frame: the frame counter, input context and keys, then on_frame.
void mods_frame(uint8_t input_context);
// Inside the overlay's Dear ImGui frame: every running mod's on_draw.
void mods_draw_hud();
// The Mods window's content.
void mods_draw_panel();
int mods_loaded_count();

} // namespace gv::ext
