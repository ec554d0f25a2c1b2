// The overlay in a real OpenGL ES context (Mesa llvmpipe, SDL's offscreen driver), fed
// synthetic SDL events the way the host offers them: which events it consumes, how it opens
// and closes, the message line's life, the pad's navigation, the Console's copy and the file
// dialog's answer. Each case runs in its own test process (ctest),
// with its own user folder from the test environment.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ext/console.h"
#include "ext/overlay.h"
#include "ext/overlay_internal.h"
#include "ext/settings.h"
#include "import/language_runtime.h"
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
        SDL_InitSubSystem(SDL_INIT_GAMEPAD);
        // The product's test pad, whose events need no window focus (the offscreen window has none).
        SDL_JoystickID id = gv::ext::virtual_pad_attach("test pad");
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
    // SDL holds back the release of a guide press shorter than 250 ms until that time is up and
    // drops a new press meanwhile; a player's second press comes later than this script's.
    SDL_Delay(300);
    driver.pump();
    driver.press(SDL_GAMEPAD_BUTTON_GUIDE);
    EXPECT_FALSE(gv::ext::overlay_open());
    EXPECT_LT(gv::ext::settings().volume, before);
    EXPECT_EQ(driver.passed_pad_events, 0) << "no pad event reached the game";

    gv::ext::shutdown();
    const std::string saved = test_support::read_file(gv::ext::user_dir() / "settings.json");
    EXPECT_NE(saved.find("\"volume\":\t" + std::to_string(gv::ext::settings().volume)), std::string::npos) << saved;
}

} // namespace

namespace {

namespace fs = std::filesystem;
using namespace gv;

// Dear ImGui's view of where the pad's navigation is.
ImGuiID nav_id() { return ImGui::GetCurrentContext()->NavId; }

// A child window of `parent` by its own name ("Settings" and "page" give "Settings/page_XXXXXXXX").
ImGuiWindow* child_window(const char* parent, const char* child)
{
    std::string prefix = std::string(parent) + "/" + child + "_";
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).rfind(prefix, 0) == 0)
            return window;
    return nullptr;
}

// The id of slider_input's slider part.
ImGuiID slider_id(ImGuiWindow* window, const char* label) { return ImHashStr("##slider", 0, window->GetID(label)); }

// A pad held and released a frame at a time, as PadDriver does, plus holding one button while
// others are pressed and walking the navigation to a given item.
class PadWalk : public PadDriver {
public:
    void hold(SDL_GamepadButton button, bool down)
    {
        SDL_SetJoystickVirtualButton(pad, button, down);
        pump();
    }
    // Presses `direction` until the navigation is on `target`; false after `limit` presses.
    bool walk(SDL_GamepadButton direction, ImGuiID target, int limit = 40)
    {
        for (int i = 0; i < limit && nav_id() != target; ++i)
            press(direction);
        return nav_id() == target;
    }
    // Down first, then up: the item lies somewhere along the column.
    bool reach(ImGuiID target)
    {
        return walk(SDL_GAMEPAD_BUTTON_DPAD_DOWN, target, 30) || walk(SDL_GAMEPAD_BUTTON_DPAD_UP, target, 60);
    }
};

// A pad alone, from a closed overlay: Guide opens it, the menu bar is reached by holding the
// west button and tapping a shoulder, "Settings" opens the window, and on every page the D-pad
// and the south button pick the page and change one of its settings. No pad event reaches the
// game, and Guide closes the overlay again.
TEST_F(Overlay, APadAloneReachesTheMenuBarAndChangesSomethingOnEveryPage)
{
    PadWalk pad;
    ASSERT_NE(pad.pad, nullptr) << SDL_GetError();
    for (int i = 0; i < 3; ++i)
        pad.pump();
    ASSERT_FALSE(gv::ext::overlay.show_settings);
    pad.press(SDL_GAMEPAD_BUTTON_GUIDE);
    ASSERT_TRUE(gv::ext::overlay_open());

    // Windowing: hold west, tap the right shoulder until the menu bar is the target, let go.
    ImGuiWindow* menu_bar = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_NE(menu_bar, nullptr);
    pad.hold(SDL_GAMEPAD_BUTTON_WEST, true);
    for (int i = 0; i < 4 && ImGui::GetCurrentContext()->NavWindowingTarget != menu_bar; ++i)
        pad.press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    pad.hold(SDL_GAMEPAD_BUTTON_WEST, false);
    pad.pump();
    ASSERT_EQ(ImGui::GetCurrentContext()->NavWindow, menu_bar);
    ImGuiID settings_item = ImHashStr("Settings", 0, menu_bar->GetID("##MenuBar"));
    ASSERT_TRUE(pad.walk(SDL_GAMEPAD_BUTTON_DPAD_LEFT, settings_item, 6));
    pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
    pad.pump();
    ASSERT_TRUE(gv::ext::overlay.show_settings);
    ImGuiWindow* settings = ImGui::FindWindowByName("Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow->RootWindow, settings) << "the new window has the pad";

    gv::ext::Settings& s = gv::ext::settings();
    const gv::ext::Settings before = s;
    struct Page {
        const char* name;
        const char* control;
        bool slider;
        std::function<bool()> changed;
    } pages[] = {
        {"Display", "Show FPS", false, [&] { return s.show_fps != before.show_fps; }},
        {"Audio", "Volume", true, [&] { return s.volume != before.volume; }},
        {"Controls", "Run speed", true, [&] { return s.run_speed != before.run_speed; }},
        {"Gameplay", "Enemies fall after hitting a ceiling mid-jump", false,
         [&] { return s.fix_ceiling_fall != before.fix_ceiling_fall; }},
        {"Language", "Add Japanese disc...", false, [] { return true; }},
        {"Map", "Show minimap", false, [&] { return s.minimap != before.minimap; }},
        {"Interface", "Pause the game while the overlay is open", false,
         [&] { return s.pause_when_open != before.pause_when_open; }},
    };
    pad.press(SDL_GAMEPAD_BUTTON_DPAD_DOWN); // from "Classic mode", above both columns
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        ImGuiWindow* list = child_window("Settings", "pages");
        ASSERT_NE(list, nullptr);
        // Left out of the page into the list, then along it to the page's name.
        ImGuiID entry = list->GetID(page.name);
        for (int i = 0; i < 12 && ImGui::GetCurrentContext()->NavWindow != list; ++i) {
            pad.press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
            if (ImGui::GetCurrentContext()->NavWindow != list)
                pad.press(SDL_GAMEPAD_BUTTON_DPAD_UP); // a control below the list's last row
        }
        auto position = [&](ImGuiID id) {
            for (size_t i = 0; i < std::size(pages); ++i)
                if (list->GetID(pages[i].name) == id)
                    return int(i);
            return -1;
        };
        for (int i = 0; i < 8 && nav_id() != entry; ++i) {
            int at = position(nav_id());
            ASSERT_GE(at, 0) << "left the list: " << std::hex << nav_id() << " in "
                             << ImGui::GetCurrentContext()->NavWindow->Name;
            pad.press(at < position(entry) ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_UP);
        }
        ASSERT_EQ(nav_id(), entry);
        pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
        ASSERT_EQ(gv::ext::overlay.settings_page, page.name);
        ImGuiWindow* content = child_window("Settings", "page");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, content) << "the page's first control has the pad";
        ImGuiID control = page.slider ? slider_id(content, page.control) : content->GetID(page.control);
        ASSERT_TRUE(pad.reach(control)) << page.control;
        pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
        if (page.slider) {
            for (int i = 0; i < 5; ++i)
                pad.press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
            pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
        }
        EXPECT_TRUE(page.changed()) << page.control;
    }
    EXPECT_TRUE(gv::ext::pause_requested()) << "the Interface page's pause took";

    // Past SDL's guide debounce (see above), the same button closes the overlay again.
    SDL_Delay(300);
    pad.pump();
    pad.press(SDL_GAMEPAD_BUTTON_GUIDE);
    EXPECT_FALSE(gv::ext::overlay_open());
    EXPECT_EQ(pad.passed_pad_events, 0) << "no pad event reached the game";
}

// With more lines captured than the window keeps, the Console shows the newest 8000; its
// filter narrows them.
TEST_F(Overlay, TheConsoleWindowKeepsTheNewest8000Lines)
{
    gv::ext::console_start();
    gv::ext::overlay.show_console = true;
    auto print_lines = [](int from, int to) {
        for (int i = from; i < to; ++i)
            std::printf("console line %d\n", i);
        std::fflush(stdout);
    };
    auto wait_for_line = [&](int number) {
        std::string text = "console line " + std::to_string(number);
        for (int i = 0; i < 1000; ++i) {
            frame();
            if (!gv::ext::overlay.console_lines.empty() && gv::ext::overlay.console_lines.back().text == text)
                return true;
            SDL_Delay(10);
        }
        return false;
    };
    print_lines(0, 5000);
    ASSERT_TRUE(wait_for_line(4999));
    print_lines(5000, 9000);
    ASSERT_TRUE(wait_for_line(8999));
    const auto& lines = gv::ext::overlay.console_lines;
    ASSERT_EQ(lines.size(), 8000u);
    EXPECT_EQ(lines.front().text, "console line 1000");
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].serial, lines[i - 1].serial + 1) << "no line lost or repeated at " << i;

    // The filter: only the matching rows are drawn.
    frame();
    int all = ImGui::GetDrawData()->TotalVtxCount;
    std::snprintf(gv::ext::overlay.console_filter, sizeof gv::ext::overlay.console_filter, "line 8999");
    frame();
    frame();
    EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, all);
}

// The open-file dialog answers on whatever thread it likes; the Language page takes the answer
// up at its next frame: a chosen disc image starts that task, a cancel starts nothing, and a
// dialog that cannot be shown leaves the page usable.
TEST_F(Overlay, FileDialogAnswersFromAnotherThreadReachTheLanguagePage)
{
    ASSERT_FALSE(language_available(language_japanese)) << "this process has no game files";
    gv::ext::overlay.open = true;
    gv::ext::overlay.show_settings = true;
    gv::ext::overlay.settings_page = "Language";
    gv::ext::overlay.show_mods = false;
    frame();
    ImGuiWindow* content = child_window("Settings", "page");
    ASSERT_NE(content, nullptr);

    auto answer = [](int kind, const char* path) {
        {
            std::lock_guard<std::mutex> lock(gv::ext::overlay.pick_lock);
            gv::ext::overlay.pick_pending = kind;
        }
        std::thread dialog([path] {
            const char* files[] = {path, nullptr};
            gv::ext::overlay_file_picked(nullptr, files, 0);
        });
        dialog.join();
    };

    // Cancelled: the list holds no file.
    answer(2, nullptr);
    frame();
    EXPECT_EQ(language_task_state(nullptr), language_task_idle);
    EXPECT_EQ(gv::ext::overlay.pick_done, 0) << "taken up";

    // The button itself: this machine has no dialog service, so SDL answers at once with an
    // error, which is handled as a cancel.
    ImGui::ActivateItemByID(content->GetID("Add Japanese disc..."));
    frame();
    frame();
    frame();
    EXPECT_EQ(language_task_state(nullptr), language_task_idle);

    // A chosen disc image starts the disc task with that path; its failure shows on the page.
    fs::path missing = fs::temp_directory_path() / "gv-overlay-no-such-disc.cue";
    answer(2, missing.string().c_str());
    EXPECT_EQ(gv::ext::overlay.pick_done, 2) << "held until the page's next frame";
    frame();
    EXPECT_EQ(gv::ext::overlay.pick_done, 0);
    EXPECT_TRUE(gv::ext::overlay.pick_path.empty());
    std::string message;
    uint8_t state = language_task_running;
    for (int i = 0; i < 500 && state == language_task_running; ++i) {
        SDL_Delay(10);
        state = language_task_state(&message);
    }
    EXPECT_EQ(state, language_task_failed) << message;
    EXPECT_FALSE(message.empty());
    language_task_clear();
}

} // namespace
