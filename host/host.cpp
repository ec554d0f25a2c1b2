// Window, event pump, pause and waits. The arithmetic lives in clock.cpp; this file only asks
// the platform for the time, sleeps and draws.
#include "host/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ext/overlay.h"
#include "host/clock.h"
#include "host/host_state.h"
#include "host/save_storage.h"
#include "host/version.h"
#include "import/language_runtime.h"
#include "renderer/renderer.h"
#include "sound/sound.h"

namespace gv {

// Drives the platform side of the game through the one shared host record. host_start opens SDL,
// the OpenGL ES window, the renderer, sound and the overlay, and host_shutdown closes them and
// resets the record. host_poll drains SDL events into the input state and runs the per-poll sound,
// overlay and test-hook work, and it keeps looping while a pause is in force. The clock and wait
// calls turn ticks and pacer targets into game-clock nanoseconds and loop in wait_until_ns, which
// polls, draws interpolated frames when due and sleeps. Every wait goes through host_poll, so
// input, pauses and quitting are handled while the game waits.
HostState host;

namespace {

// A stick deflection past this magnitude, in either direction, counts as a press of that
// direction's virtual button; SDL axis values run from -32768 to 32767.
constexpr Sint16 axis_threshold = 16000;
constexpr uint64_t paused_sleep_ms = 16;

// Opens the first listed gamepad that opens and stops once host.gamepad is set; with a pad already
// open it opens nothing. The id array is freed in every case.
void open_first_gamepad()
{
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (!ids)
        return;
    for (int i = 0; i < count && !host.gamepad; ++i)
        host.gamepad = SDL_OpenGamepad(ids[i]);
    SDL_free(ids);
}

// Events from any other pad are ignored, so only one pad feeds input; this is false while none is
// open.
bool is_our_gamepad(SDL_JoystickID id)
{
    return host.gamepad && SDL_GetGamepadID(host.gamepad) == id;
}

bool is_our_window(SDL_WindowID id)
{
    return host.window && SDL_GetWindowID(host.window) == id;
}

// Re-presents the last composed frame, with the overlay over it.
void present_retained()
{
    if (!host.window)
        return;
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(host.window, &width, &height);
    // A zero-sized drawable, as when minimized, is not drawn.
    if (width <= 0 || height <= 0)
        return;
    // The order matters: game frame, then overlay over it, then capture so the capture includes
    // the overlay, and the swap last.
    renderer_present_retained(&host.renderer, width, height);
    ext::draw(width, height);
    capture_frame_if_requested(width, height);
    SDL_GL_SwapWindow(host.window);
}

void handle_key(const SDL_KeyboardEvent& key)
{
    // Repeats are dropped so each physical press gives one press; scancodes outside 1..511 would
    // fall outside held_keys.
    if (!host.focused || key.repeat || key.scancode < 1 || key.scancode > 511)
        return;
    uint32_t& slot = host.held_keys[key.scancode];
    if (key.down) {
        // A second down for a key already recorded sends nothing.
        if (slot != 0)
            return;
        // The keycode is fixed at press time, so a layout change while held still releases it.
        slot = SDL_GetKeyFromScancode(key.scancode, SDL_KMOD_NONE, true);
        if (slot != 0)
            input_button(host.input, Control{input_keyboard, slot}, true);
        return;
    }
    uint32_t keycode = slot;
    slot = 0;
    if (keycode == 0)
        return;
    // Two physical keys can carry the same keycode; the release is sent only when neither is still
    // down, so letting go of one keeps the action held.
    for (uint32_t held : host.held_keys)
        if (held == keycode)
            return;
    input_button(host.input, Control{input_keyboard, keycode}, false);
}

void handle_mouse_button(const SDL_MouseButtonEvent& button)
{
    if (!host.focused)
        return;
    if (host.input_context == input_context_game && button.down
        && (!host.mouse_captured || !host_relative_mode())) {
        // A click that only captures the mouse does not reach the game.
        host_set_relative_mode(true);
        return;
    }
    // Every other click and every release reach the bindings; nothing arrives while the window is
    // unfocused.
    input_button(host.input, Control{input_mouse, button.button}, button.down);
}

void handle_event(const SDL_Event& event)
{
    // The overlay sees each event first, and an event it consumes never reaches the game.
    if (ext::process_event(event))
        return;
    switch (event.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        // Ends the process from inside the poll with status 0 after closing everything;
        // host_request_quit relies on this.
        host_shutdown();
        std::exit(0);
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_RESTORED:
        // Only events for the game window redraw, re-presenting the last frame so the window has
        // content without the game drawing again.
        if (is_our_window(event.window.windowID))
            present_retained();
        break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
        host.focused = true;
        break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        // Losing focus drops held input, key records and look leftovers and releases the mouse, so
        // nothing stays held while away; restore_capture is cleared so the next switch into the
        // game does not recapture. Gaining focus recaptures nothing.
        if (host.focused) {
            host.focused = false;
            host.restore_capture = false;
            input_clear(host.input);
            std::memset(host.held_keys, 0, sizeof host.held_keys);
            host.look_remainder[0] = host.look_remainder[1] = 0.0;
            host_set_relative_mode(false);
        }
        break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        handle_key(event.key);
        break;
    case SDL_EVENT_MOUSE_MOTION:
        // Motion counts only as look input: focused, in the game context and in relative mode.
        if (host.focused && host.input_context == input_context_game && host_relative_mode())
            input_motion(host.input, double(event.motion.xrel), double(event.motion.yrel));
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        handle_mouse_button(event.button);
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (host.focused && is_our_gamepad(event.gaxis.which)) {
            // Each axis becomes two virtual buttons: 100 + 2 * axis for the negative side, 101 + 2
            // * axis for the positive. Axis 1 at -20000 puts 102 down and 103 up; both are sent on
            // every motion, so coming back inside the threshold releases both.
            uint32_t axis = event.gaxis.axis;
            input_button(host.input, Control{input_gamepad, 100 + 2 * axis}, event.gaxis.value < -axis_threshold);
            input_button(host.input, Control{input_gamepad, 101 + 2 * axis}, event.gaxis.value > axis_threshold);
        }
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        if (host.focused && is_our_gamepad(event.gbutton.which))
            input_button(host.input, Control{input_gamepad, event.gbutton.button}, event.gbutton.down);
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        // Only one pad is held at a time; an added pad is opened only when none is open.
        if (!host.gamepad)
            host.gamepad = SDL_OpenGamepad(event.gdevice.which);
        break;
    case SDL_EVENT_GAMEPAD_REMOVED:
        if (is_our_gamepad(event.gdevice.which)) {
            SDL_CloseGamepad(host.gamepad);
            host.gamepad = nullptr;
            // The pad's bindings are released before any other connected pad is opened.
            input_disconnect(host.input, input_gamepad);
            open_first_gamepad();
        }
        break;
    default:
        break;
    }
}

// Automation hooks, each read once: GV_TEST_QUIT_AFTER_TICKS=N closes the window once the
// game clock reaches tick N; GV_TEST_FAIL=TEXT fails with TEXT at the first poll.
void run_test_hooks()
{
    // These statics read the environment on the first call only; -1 switches the quit hook off.
    static const char* quit_text = std::getenv("GV_TEST_QUIT_AFTER_TICKS");
    static const long long quit_after = quit_text ? std::atoll(quit_text) : -1;
    static bool quit_sent = false;
    static const char* fail_text = std::getenv("GV_TEST_FAIL");
    // The fail hook fires only once a window exists.
    if (fail_text && host.window)
        host_fail(fail_text);
    if (quit_after >= 0 && !quit_sent && host_clock_tick() >= uint64_t(quit_after)) {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        // quit_sent takes the push result, so a push that fails is tried again on the next poll.
        quit_sent = SDL_PushEvent(&quit);
    }
}

void per_poll_work()
{
    // Capture is checked first, so a capture lost since the last poll releases the mouse controls
    // before anything else runs.
    host_check_capture();
    // The free-running clock measures the game alone: its virtual time would let the mixer run
    // ahead of the audio stream, and the sound processor is not part of the game's budget.
    if (!host_free_run)
        sound_poll();
    ext::poll();
    run_test_hooks();

    bool open = ext::overlay_open();
    // Any opening or closing of the overlay clears held input and key records, so a key pressed on
    // one side and released on the other cannot stay stuck.
    if (open != host.overlay_was_open) {
        input_clear(host.input);
        std::memset(host.held_keys, 0, sizeof host.held_keys);
        host.look_remainder[0] = host.look_remainder[1] = 0.0;
        host.overlay_was_open = open;
    }

    bool cursor = ext::wants_cursor();
    // When the overlay starts wanting the cursor, the current capture is remembered and the mouse
    // is released with its bindings; when it stops, capture returns only if it was on before and
    // the window is focused in the game context.
    if (cursor != host.overlay_had_cursor) {
        if (cursor) {
            host.capture_before_overlay = host_relative_mode();
            input_disconnect(host.input, input_mouse);
            host_set_relative_mode(false);
        } else if (host.capture_before_overlay && host.focused && host.input_context == input_context_game) {
            host_set_relative_mode(true);
        }
        host.overlay_had_cursor = cursor;
    }
}

// Enters or leaves the pause; true while one is in force.
bool update_pause()
{
    // Read once; when GV_TEST_NO_PAUSE is set, pause_level is told that focus does not pause.
    static const bool focus_pauses = std::getenv("GV_TEST_NO_PAUSE") == nullptr;
    // The level last handed to the sound engine, so sound_set_pause runs only on a change.
    static SoundPause applied = 0;
    bool requested = ext::pause_requested();
    SoundPause level = pause_level(focus_pauses, host.focused, requested, requested && ext::pause_keeps_music());
    // The real platform time: the frozen clock would record a pause of zero length.
    pause_transition(host.paused, host.paused_ns, host.pause_started_ns, level, SDL_GetTicksNS());
    if (level != applied) {
        sound_set_pause(level);
        applied = level;
    }
    return host.paused;
}

void draw_paused_frame()
{
    if (!ext::redraw_while_paused() || !host.focused)
        return;
    // The argument is the game clock at the start of the pause. With the origin at 1 s, 2 s of
    // earlier pauses and a pause starting at 10 s, frames are drawn for 7 s of game time.
    if (render_smoothing && host_smoothing_face_count() > 0)
        host_smoothing_present(host.pause_started_ns - host.clock_origin_ns - host.paused_ns);
    else
        present_retained();
}

// The free-running clock's time: waits move it to their target at once.
uint64_t free_run_ns = 0;

// The wait loop: pumps events, draws due interpolated frames, sleeps at most 8 ms at a time.
uint64_t wait_until_ns(uint64_t target)
{
    // Free run: one poll, then the virtual clock jumps to the target; max keeps it from moving
    // back when the target has already passed, and the virtual time is what is returned.
    if (host_free_run) {
        host_poll();
        free_run_ns = std::max(free_run_ns, target);
        return free_run_ns;
    }
    for (;;) {
        host_poll();
        uint64_t now = host_clock_ns();
        // Interpolated frames are drawn only with smoothing on, a frame held, the game or scripted
        // context and no pause.
        bool may_draw = host_smoothing_holds_frame() && render_smoothing
            && (host.input_context == input_context_game || host.input_context == input_context_scripted)
            && !host.paused;
        WaitStep step = wait_step(now, target, may_draw, may_draw ? host_smoothing_next_present_ns() : 0);
        if (step.done)
            return now;
        // After drawing, the loop polls and reads the clock again instead of sleeping, because
        // drawing took time.
        if (step.draw_now) {
            host_smoothing_present(now);
            continue;
        }
        SDL_DelayNS(step.sleep_ns);
    }
}

} // namespace

bool host_start()
{
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return false;
    }
    // These attributes must be set before the window and context are created so that an OpenGL ES
    // 3.0 context is requested.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);

    host.window = SDL_CreateWindow(program_title(), 960, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (host.window)
        host.gl_context = SDL_GL_CreateContext(host.window);
    if (!host.window || !host.gl_context) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        // host_shutdown releases whatever was created, SDL included.
        host_shutdown();
        return false;
    }
    // No vertical sync: all pacing comes from the host's own clock.
    SDL_GL_SetSwapInterval(0);

    char error[2048] = {};
    if (!renderer_init(&host.renderer, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        host_shutdown();
        return false;
    }
    input_bind_defaults(host.input);
    open_first_gamepad();
    // The origin is taken after the window and renderer have started, so start-up time is not game
    // time.
    host.clock_origin_ns = SDL_GetTicksNS();
    // Tests whose runs need many ticks but no real time run the clock unpaced.
    if (std::getenv("GV_TEST_FREE_RUN"))
        host_free_run = true;
    host.focused = true;
    // Without sound the game goes on silently; the sound engine has said why.
    sound_start();
    // The overlay starts last, once the window and context it draws into exist.
    ext::start(host.window, host.gl_context);
    return true;
}

void host_shutdown()
{
    // Extensions, language resources, sound and save storage close first; the renderer is released
    // while its GL context still exists, then the context and the window.
    ext::shutdown();
    language_resources_stop();
    sound_shutdown();
    save_storage_shutdown();
    if (host.gamepad)
        SDL_CloseGamepad(host.gamepad);
    if (host.gl_context) {
        renderer_release(&host.renderer);
        SDL_GL_DestroyContext(host.gl_context);
    }
    if (host.window)
        SDL_DestroyWindow(host.window);
    // Resetting the record nulls every handle, so a second call skips all the releases.
    host = HostState();
    SDL_Quit();
}

void host_fail(const char* message)
{
    static bool failing = false;
    if (!message)
        message = "(null)";
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    // A failure inside the shutdown below ends the process without another round.
    if (!failing) {
        failing = true;
        // Without a window only the standard-error line is written.
        if (host.window) {
            // Relative mode is dropped and sound paused so the box can be used with a free cursor
            // and in silence.
            SDL_SetWindowRelativeMouseMode(host.window, false);
            sound_set_paused(true);
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Gorvane — Error", message, host.window);
        }
        host_shutdown();
    }
    std::exit(1);
}

void host_show_message(const char* message)
{
    std::printf("[quicksave] %s\n", message);
    ext::show_message(message);
}

void host_language_status(const char* message)
{
    std::printf("%s (%s)\n", message, language_name(game_language()));
    std::fflush(stdout);
}

void host_poll()
{
    // Each round drains every queued event and then does the per-poll work; it returns only once
    // update_pause reports no pause, so a paused game stays in this loop.
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handle_event(event);
        per_poll_work();
        if (!update_pause())
            return;
        // Motion gathered while paused is thrown away each round so it cannot turn the view on
        // resuming.
        host.input.motion[0] = host.input.motion[1] = 0.0;
        draw_paused_frame();
        SDL_Delay(paused_sleep_ms);
    }
}

void host_request_quit()
{
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
}

uint64_t host_clock_ns()
{
    // In free run the time is the virtual clock, moved only by waits.
    if (host_free_run)
        return free_run_ns;
    // The pause state and its start go to clock.cpp so the reading holds at the pause start while
    // paused; paused_ns removes earlier pauses.
    uint64_t now = clock_platform_now(host.paused, host.pause_started_ns, SDL_GetTicksNS());
    return clock_game_ns(now, host.clock_origin_ns, host.paused_ns);
}

uint64_t host_clock_tick()
{
    return clock_tick_of_ns(host_clock_ns());
}

uint64_t host_wait_until_tick(uint64_t tick)
{
    return wait_until_ns(clock_tick_start_ns(tick));
}

uint64_t host_wait_frame()
{
    // From any point inside tick N this waits for the start of tick N + 1.
    return host_wait_until_tick(host_clock_tick() + 1);
}

UpdatePacer host_begin_update_pacer(uint32_t frequency)
{
    // host_fail does not return, so an invalid frequency never yields a pacer.
    if (!pacer_frequency_valid(frequency))
        host_fail("Invalid update frequency");
    // Polling first sits out any pause in force before the start time is read.
    host_poll();
    UpdatePacer pacer;
    pacer.next_ns = host_clock_ns();
    pacer.frequency = frequency;
    pacer.remainder = 0;
    return pacer;
}

void host_wait_update(UpdatePacer* pacer)
{
    // A default-constructed pacer has frequency 0 and fails this check.
    if (!pacer || !pacer_frequency_valid(pacer->frequency))
        host_fail("Uninitialized update pacer");
    // The target advances before the wait, and pacer_settle gets the time the wait actually
    // returned.
    pacer_advance(*pacer);
    uint64_t now = wait_until_ns(pacer->next_ns);
    pacer_settle(*pacer, now);
}

Renderer* host_renderer()
{
    return &host.renderer;
}

} // namespace gv
