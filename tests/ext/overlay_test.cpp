// The overlay in a real OpenGL ES context (Mesa llvmpipe, SDL's offscreen driver), fed
// synthetic SDL events the way the host offers them: which events it consumes, how it opens
// and closes, and the message line's life. Each case runs in its own test process (ctest),
// with its own user folder from the test environment.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ext/overlay.h"
#include "ext/overlay_internal.h"
#include "ext/settings.h"
#include "support/gl_context.h"
#include "support/processes.h"

namespace {

SDL_Event key(SDL_Keycode code, bool down, bool repeat = false, SDL_Keymod mod = SDL_KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = code;
    event.key.scancode = SDL_GetScancodeFromKey(code, nullptr);
    event.key.down = down;
    event.key.repeat = repeat;
    event.key.mod = mod;
    return event;
}

SDL_Event mouse_motion()
{
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.x = 5.f;
    event.motion.y = 5.f;
    return event;
}

class Overlay : public ::testing::Test {
protected:
    gv_test::GlContext* gl = nullptr;
    void SetUp() override
    {
        gl = &gv_test::gl_context_open(960, 720);
        ASSERT_TRUE(gl->context) << SDL_GetError();
        ASSERT_TRUE(gv::ext::start(gl->window, gl->context));
    }
    void TearDown() override { gv::ext::shutdown(); }
    void frame() { gv::ext::draw(960, 720); }
};

TEST_F(Overlay, F1HeldOpensOnceAndItsReleaseIsConsumed)
{
    EXPECT_FALSE(gv::ext::overlay_open());
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F1, true)));
    EXPECT_TRUE(gv::ext::overlay_open());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(gv::ext::process_event(key(SDLK_F1, true, true))) << "repeat " << i;
    EXPECT_TRUE(gv::ext::overlay_open()) << "repeats do not toggle";
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F1, false)));
    frame();
    EXPECT_TRUE(gv::ext::overlay_open());
    EXPECT_TRUE(gv::ext::wants_cursor());
    EXPECT_FALSE(gv::ext::pause_requested()) << "pause_when_open is off by default";
    // Keyboard and mouse stay with the overlay while it is open, and reach the game after.
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_W, true)));
    EXPECT_TRUE(gv::ext::process_event(mouse_motion()));
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F1, true)));
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F1, false)));
    EXPECT_FALSE(gv::ext::overlay_open());
    EXPECT_FALSE(gv::ext::process_event(key(SDLK_W, true)));
    EXPECT_FALSE(gv::ext::process_event(mouse_motion()));
    gv::ext::settings().pause_when_open = true;
    gv::ext::process_event(key(SDLK_F1, true));
    EXPECT_TRUE(gv::ext::pause_requested());
    EXPECT_FALSE(gv::ext::pause_keeps_music());
}

TEST_F(Overlay, EscapeClosesButNotWhileTheConsoleFilterIsEdited)
{
    EXPECT_FALSE(gv::ext::process_event(key(SDLK_ESCAPE, true))) << "closed: Escape is the game's pause";
    EXPECT_FALSE(gv::ext::process_event(key(SDLK_ESCAPE, false)));
    gv::ext::process_event(key(SDLK_F1, true));
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_ESCAPE, true)));
    EXPECT_FALSE(gv::ext::overlay_open());

    gv::ext::process_event(key(SDLK_F1, true));
    gv::ext::overlay.show_console = true;
    frame();
    ImGuiWindow* console = ImGui::FindWindowByName("Console");
    ASSERT_NE(console, nullptr);
    ImGui::ActivateItemByID(console->GetID("##filter"));
    frame();
    frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the filter field has the keyboard";
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_ESCAPE, true))) << "consumed by the field";
    EXPECT_TRUE(gv::ext::overlay_open());
}

TEST_F(Overlay, MReachesTheGameOnlyWhileClosedAndF11TogglesFullscreen)
{
    EXPECT_FALSE(gv::ext::process_event(key(SDLK_M, true)));
    gv::ext::process_event(key(SDLK_F1, true));
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_M, true)));
    bool before = gv::ext::settings().fullscreen;
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F11, true)));
    EXPECT_EQ(gv::ext::settings().fullscreen, !before);
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_F11, false)));
    EXPECT_TRUE(gv::ext::process_event(key(SDLK_RETURN, true, false, SDL_KMOD_LALT)));
    EXPECT_EQ(gv::ext::settings().fullscreen, before);
}

TEST(OverlayMessage, FadesOutAndEndsAt1800Ms)
{
    struct {
        uint64_t elapsed;
        float fade;
    } cases[] = {{0, 1.f}, {1399, 1.f}, {1400, 1.f}, {1600, 0.5f}, {1700, 0.25f}, {1800, 0.f}, {60000, 0.f}};
    for (auto c : cases)
        EXPECT_FLOAT_EQ(gv::ext::message_fade(c.elapsed), c.fade) << c.elapsed;
    EXPECT_GT(gv::ext::message_fade(1799), 0.f);
}

TEST_F(Overlay, TheMessageIsDrawnUntil1800Ms)
{
    frame();
    int empty = ImGui::GetDrawData()->TotalVtxCount;
    gv::ext::show_message("Running");
    frame();
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, empty);
    gv::ext::message_started = SDL_GetTicks() - 1790;
    frame();
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, empty);
    gv::ext::message_started = SDL_GetTicks() - 1800;
    frame();
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, empty);
}

} // namespace

namespace {

// A virtual gamepad driven a frame at a time: each press is held for one frame and released
// for one, every event offered to the overlay as the host would; the pad events the overlay
// lets through are what the game would have seen.
class PadDriver {
public:
    SDL_Joystick* pad = nullptr;
    int passed_pad_events = 0;
    PadDriver()
    {
        // The offscreen window never has the focus that pad events otherwise wait for.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_InitSubSystem(SDL_INIT_GAMEPAD);
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
        desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
        desc.name = "test pad";
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        pad = id ? SDL_OpenJoystick(id) : nullptr;
        // As the host does: pad events come only from an opened gamepad.
        gamepad = id ? SDL_OpenGamepad(id) : nullptr;
    }
    SDL_Gamepad* gamepad = nullptr;
    void pump()
    {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            bool pad_input = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || event.type == SDL_EVENT_GAMEPAD_BUTTON_UP
                || event.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
            if (!gv::ext::process_event(event) && pad_input)
                ++passed_pad_events;
        }
        gv::ext::draw(960, 720);
    }
    void press(SDL_GamepadButton button)
    {
        SDL_SetJoystickVirtualButton(pad, button, true);
        pump();
        SDL_SetJoystickVirtualButton(pad, button, false);
        pump();
    }
};

TEST_F(Overlay, APadAloneOpensTheOverlayLowersTheVolumeAndClosesIt)
{
    PadDriver driver;
    ASSERT_NE(driver.pad, nullptr) << SDL_GetError();
    for (int i = 0; i < 3; ++i)
        driver.pump();
    gv::ext::overlay.show_settings = true;
    gv::ext::overlay.show_mods = false;
    gv::ext::overlay.settings_page = "Audio";
    const int before = gv::ext::settings().volume;

    driver.press(SDL_GAMEPAD_BUTTON_GUIDE);
    ASSERT_TRUE(gv::ext::overlay_open());
    // Navigation starts on Classic mode; down is the Volume slider. The south button starts a
    // tweak, five D-pad steps left lower it, the south button ends it.
    driver.press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    driver.press(SDL_GAMEPAD_BUTTON_SOUTH);
    for (int i = 0; i < 5; ++i)
        driver.press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    driver.press(SDL_GAMEPAD_BUTTON_SOUTH);
    // SDL's virtual pad reports its guide button only once in this process; the closing press is
    // handed in as the event the host would pump from a real pad.
    for (bool down : {true, false}) {
        SDL_Event guide{};
        guide.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        guide.gbutton.button = SDL_GAMEPAD_BUTTON_GUIDE;
        guide.gbutton.down = down;
        EXPECT_TRUE(gv::ext::process_event(guide)) << "the guide button never reaches the game";
    }
    EXPECT_FALSE(gv::ext::overlay_open());
    EXPECT_LT(gv::ext::settings().volume, before);
    EXPECT_EQ(driver.passed_pad_events, 0) << "no pad event reached the game";

    gv::ext::shutdown();
    const std::string saved = test_support::read_file(gv::ext::user_dir() / "settings.json");
    EXPECT_NE(saved.find("\"volume\":\t" + std::to_string(gv::ext::settings().volume)), std::string::npos) << saved;
}

} // namespace
