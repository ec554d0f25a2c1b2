// The in-game overlay as the host sees it: it gets every window event first, may ask for a
// pause or a free cursor, and draws over each presented frame. All calls run on the main thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

namespace gv::ext {

// Called once after the window and its GL context exist; false leaves the overlay off.
bool start(SDL_Window* window, SDL_GLContext context);
void shutdown();
// True when the overlay consumed the event and it must not reach the game.
bool process_event(const SDL_Event& event);
// Once per host poll: mods and the settings' delayed save.
void poll();
// Once per presented game frame, with the host's input context.
void game_frame(uint8_t input_context);
// Draws the overlay over the frame about to be swapped (window pixels).
void draw(int width, int height);
bool overlay_open();
bool overlay_captures_input();
bool wants_cursor();
bool pause_requested();
bool pause_keeps_music();
bool redraw_while_paused();
// Shows a short message line over the game.
void show_message(const char* text);
SDL_Window* window();

} // namespace gv::ext
