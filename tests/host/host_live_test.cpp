// The started host in a real window and OpenGL ES context (offscreen driver): its window, the
// pause that freezes the game clock, and keyboard and mouse events reaching the input state.
// Each case starts and shuts the host down in a forked child, since both are process-wide.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/clock.h"
#include "host/host.h"
#include "host/host_state.h"
#include "support/processes.h"

namespace {

using test_support::Checks;

void push_window_event(SDL_EventType type)
{
    SDL_Event event{};
    event.type = type;
    event.window.windowID = SDL_GetWindowID(gv::host.window);
    SDL_PushEvent(&event);
}

void push_key(SDL_Scancode scancode, bool down, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.windowID = SDL_GetWindowID(gv::host.window);
    event.key.scancode = scancode;
    event.key.down = down;
    event.key.repeat = repeat;
    SDL_PushEvent(&event);
}

void push_mouse_button(uint8_t button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.windowID = SDL_GetWindowID(gv::host.window);
    event.button.button = button;
    event.button.down = down;
    SDL_PushEvent(&event);
}

constexpr uint32_t up_bit = gv::action_bit(0);
constexpr uint32_t attack_bit = gv::action_bit(8);

// Runs `body` with a started host; `no_pause` sets or removes GV_TEST_NO_PAUSE first.
std::string with_host(bool no_pause, const std::function<void(Checks&)>& body)
{
    std::filesystem::path user = test_support::scratch_folder("host-live-user");
    return test_support::run_in_child([&] {
        Checks checks;
        if (no_pause)
            setenv("GV_TEST_NO_PAUSE", "1", 1);
        else
            unsetenv("GV_TEST_NO_PAUSE");
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        if (!checks.expect(gv::host_start(), std::string("host starts: ") + SDL_GetError()))
            return checks.failures;
        body(checks);
        gv::host_shutdown();
        return checks.failures;
    });
}

TEST(HostLive, OpensA960x720GlesWindowWithDefaultBindings)
{
    std::string failures = with_host(true, [](Checks& checks) {
        int width = 0, height = 0;
        SDL_GetWindowSize(gv::host.window, &width, &height);
        checks.expect_eq(width, 960, "window width");
        checks.expect_eq(height, 720, "window height");
        checks.expect_eq(std::string(SDL_GetWindowTitle(gv::host.window)), std::string("Gorvane"), "title");
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        checks.expect(version && std::strncmp(version, "OpenGL ES 3.", 12) == 0,
                      std::string("GL version: ") + (version ? version : "none"));
        checks.expect_eq(gv::host.input.count, uint64_t(43), "default bindings");
        checks.expect(gv::host.focused, "focused from the start");
        // The clock starts near zero and the waits reach the tick they were given.
        uint64_t start_tick = gv::host_clock_tick();
        checks.expect(start_tick < 60, "clock starts at host start");
        uint64_t at = gv::host_wait_until_tick(start_tick + 3);
        checks.expect(at >= gv::clock_tick_start_ns(start_tick + 3), "wait returns at its tick");
        checks.expect(gv::host_clock_tick() >= start_tick + 3, "tick reached");
    });
    EXPECT_EQ(failures, "");
}

TEST(HostLive, LosingFocusFreezesTheClockUntilFocusReturns)
{
    std::string failures = with_host(false, [](Checks& checks) {
        gv::host_poll();
        uint64_t clock_before = gv::host_clock_ns();
        uint64_t real_before = SDL_GetTicksNS();
        push_window_event(SDL_EVENT_WINDOW_FOCUS_LOST);
        std::thread refocus([] {
            SDL_Delay(400);
            push_window_event(SDL_EVENT_WINDOW_FOCUS_GAINED);
        });
        gv::host_poll(); // stays inside until the focus returns
        refocus.join();
        uint64_t clock_after = gv::host_clock_ns();
        uint64_t real_after = SDL_GetTicksNS();
        checks.expect(gv::host.focused, "focused again");
        checks.expect(!gv::host.paused, "pause over");
        checks.expect(real_after - real_before >= 400000000, "the poll waited for the focus");
        checks.expect(clock_after - clock_before + 300000000 < real_after - real_before,
                      "game clock stood still: moved " + std::to_string(clock_after - clock_before) + " ns in "
                          + std::to_string(real_after - real_before) + " ns");
        checks.expect(gv::host.paused_ns >= 300000000, "pause time recorded");
    });
    EXPECT_EQ(failures, "");
}

TEST(HostLive, WithNoPauseHookLosingFocusOnlyClearsInput)
{
    std::string failures = with_host(true, [](Checks& checks) {
        push_key(SDL_SCANCODE_W, true);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, up_bit, "W holds up");
        uint64_t clock_before = gv::host_clock_ns();
        push_window_event(SDL_EVENT_WINDOW_FOCUS_LOST);
        gv::host_poll(); // returns at once: no pause
        checks.expect(!gv::host.focused && !gv::host.paused, "unfocused, not paused");
        checks.expect_eq(gv::host.input.held, 0u, "focus loss releases held actions");
        checks.expect_eq(gv::host.input.pressed | gv::host.input.released, 0u, "no edges are left or made");
        checks.expect_eq(gv::host.held_keys[SDL_SCANCODE_W], 0u, "held keys cleared");
        SDL_Delay(50);
        checks.expect(gv::host_clock_ns() - clock_before >= 50000000, "clock runs on");
        // Keys are ignored while unfocused.
        push_key(SDL_SCANCODE_W, true);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, 0u, "no input while unfocused");
    });
    EXPECT_EQ(failures, "");
}

TEST(HostLive, KeysReleaseByTheKeycodeStoredAtPress)
{
    std::string failures = with_host(true, [](Checks& checks) {
        // W and the Up arrow both hold up; up stays held until both are released.
        push_key(SDL_SCANCODE_W, true);
        push_key(SDL_SCANCODE_UP, true);
        push_key(SDL_SCANCODE_W, true, true); // a repeat changes nothing
        gv::host_poll();
        checks.expect_eq(gv::host.held_keys[SDL_SCANCODE_W], uint32_t('w'), "W went down as w");
        push_key(SDL_SCANCODE_W, false);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, up_bit, "up held by the arrow");
        push_key(SDL_SCANCODE_UP, false);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, 0u, "up released");

        // Two physical keys that went down as the same keycode: releasing one keeps the control.
        push_key(SDL_SCANCODE_W, true);
        gv::host_poll();
        gv::host.held_keys[SDL_SCANCODE_Z] = 'w'; // as if Z had been w under another layout
        push_key(SDL_SCANCODE_W, false);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, up_bit, "w still held by the other key");
        push_key(SDL_SCANCODE_Z, false);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held, 0u, "released with the last key");
    });
    EXPECT_EQ(failures, "");
}

TEST(HostLive, AClickThatOnlyCapturesTheMouseDoesNotReachTheGame)
{
    std::string failures = with_host(true, [](Checks& checks) {
        gv::host_set_input_context(gv::input_context_game);
        gv::host_set_relative_mode(false);
        gv::host_poll();
        push_mouse_button(1, true);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held & attack_bit, 0u, "capturing click swallowed");
        push_mouse_button(1, false);
        gv::host_poll();

        // In a menu the mouse is free and a click is a click.
        gv::host_set_input_context(gv::input_context_menu);
        checks.expect(!gv::host_relative_mode(), "menus free the cursor");
        push_mouse_button(1, true);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held & attack_bit, attack_bit, "click reaches the menu");
        push_mouse_button(1, false);
        gv::host_poll();
        checks.expect_eq(gv::host.input.held & attack_bit, 0u, "button released");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
