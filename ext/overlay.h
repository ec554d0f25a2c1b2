// The in-game overlay (Dear ImGui over the game picture): a menu bar opened with F1 or the pad's
// Guide button, the Settings, Mods, Console and About windows, and, open or not, the mods' HUD,
// the automap, the item description, a transient message line and the frame-rate text.
// The host gets every window event to it first, asks it for a pause or a free cursor, and lets
// it draw over each presented frame before the swap. While it is open no keyboard, mouse or pad
// event reaches the game. All calls run on the main thread.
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

// The rectangle (window pixels) where the game picture is presented, and the part of it that
// shows the game's original 320 columns.
struct ViewRect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
};
ViewRect game_view();
ViewRect original_view();

// A slider with a box to type the value beside it, then the label. Both clamp to the range; a
// float step above 0 rounds slider values to multiples of it. True when the value changed;
// `released` is set when either part was released after an edit.
bool slider_input(const char* label, float* value, float minimum, float maximum, const char* format, float step,
                  bool* released = nullptr);
bool slider_input(const char* label, int* value, int minimum, int maximum, const char* format,
                  bool* released = nullptr);

// The message line's opacity `elapsed_ms` after it was shown: whole for 1400 ms, then fading
// to nothing at 1800 ms.
float message_fade(uint64_t elapsed_ms);

} // namespace gv::ext
