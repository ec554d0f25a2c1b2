// The host: the only layer that talks to the platform. It owns the window with its OpenGL ES 3.0
// context, the event pump, one gamepad, the pausable 60 Hz game clock and the waits that pace the
// game. The game calls these flat functions from the main thread only; a wait returns only
// when no pause is in force, so the game clock never moves while the game is paused.
#pragma once

#include <cstdint>

namespace gv {

struct Renderer;

// A fixed-rate pacer owned by its caller: next update time (game-clock ns), updates per second
// (1 to 1,000,000,000) and the nanosecond remainder carried between updates.
struct UpdatePacer {
    uint64_t next_ns = 0;
    uint32_t frequency = 0;
    uint32_t remainder = 0;
};

// The item shown in a menu frame and its value; item -1 means none.
struct MenuPreview {
    int32_t item = -1;
    int32_t value = 0;
};

// Settings applied by the extensions: interpolated frames on or off, and their rate (0 the
// display's refresh rate, negative no limit, positive frames per second).
extern bool render_smoothing;
extern int render_frame_limit;

extern MenuPreview menu_preview_building;
extern MenuPreview menu_preview_shown;

// Opens platform, window, renderer, input, sound and overlay; false (after printing why) when
// the platform, window, context or renderer cannot start. Sound failing is not fatal.
// For benchmarks of the game logic: every wait returns at once, moving a virtual clock to its
// target; presenting a frame draws nothing and waits mix no sound.
extern bool host_free_run;

bool host_start();
// Closes the window as the user would: the next poll ends the program with status 0.
void host_request_quit();
// Closes everything in reverse order; safe to call when nothing was started.
void host_shutdown();
// Shows `message` on standard error and in an error box titled "Gorvane — Error", then ends
// the process with status 1.
[[noreturn]] void host_fail(const char* message);
// Prints "[quicksave] message" and shows it briefly in the overlay.
void host_show_message(const char* message);
// Prints "message (language name)".
void host_language_status(const char* message);

// Pumps every pending event, then feeds sound and overlay; stays inside while paused.
void host_poll();
// The game clock: platform time since start, less the time spent paused.
uint64_t host_clock_ns();
uint64_t host_clock_tick();
// Waits until the given 60 Hz tick has begun; returns the game clock at return.
uint64_t host_wait_until_tick(uint64_t tick);
// Waits until the next tick begins.
uint64_t host_wait_frame();
UpdatePacer host_begin_update_pacer(uint32_t frequency);
// Waits for the pacer's next update; after an overrun of one period it restarts from now.
void host_wait_update(UpdatePacer* pacer);

Renderer* host_renderer();
void host_menu_preview_item(uint8_t item, int32_t value);
MenuPreview host_menu_preview();
// Starts a frame: the menu preview being built, the queued faces, lights and entity poses are
// cleared and the entity tag is 0.
void host_begin_frame();

} // namespace gv
