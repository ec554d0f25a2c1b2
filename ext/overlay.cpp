// Stand-in until the overlay lands: it never starts, consumes nothing and draws nothing.
#include "ext/overlay.h"

namespace gv::ext {

namespace {
SDL_Window* main_window = nullptr;
}

bool start(SDL_Window* window, SDL_GLContext)
{
    main_window = window;
    return false;
}

void shutdown() { main_window = nullptr; }
bool process_event(const SDL_Event&) { return false; }
void poll() {}
void game_frame(uint8_t) {}
void draw(int, int) {}
bool overlay_open() { return false; }
bool overlay_captures_input() { return false; }
bool wants_cursor() { return false; }
bool pause_requested() { return false; }
bool pause_keeps_music() { return false; }
bool redraw_while_paused() { return false; }
void show_message(const char*) {}
SDL_Window* window() { return main_window; }

} // namespace gv::ext
