// The host's input reads with a started host (offscreen window) in forked children: edges
// consumed by every read, quick requests latched in the game, toggled running with its
// messages, the title's quick load, the waits and the mouse capture around context switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

#include "game/game_settings.h"
#include "host/host.h"
#include "host/host_state.h"
#include "host/save_storage.h"
#include "support/processes.h"
#include "support/settings_fixture.h"

namespace {

using test_support::Checks;

// Controls passed straight to gv::input_button, so these tests drive the input state directly
// instead of going through SDL's event queue.
constexpr gv::Control key_tab{gv::input_keyboard, 0x09};
constexpr gv::Control key_shift{gv::input_keyboard, 0x400000E1};
constexpr gv::Control key_f2{gv::input_keyboard, 0x4000003B};
constexpr gv::Control key_f4{gv::input_keyboard, 0x4000003D};
constexpr gv::Control key_w{gv::input_keyboard, 0x77};

// Press and release happen before any read, so a read sees only the press edge and never a held
// key; the quick-key and run-toggle checks below rely on this.
void tap(gv::Control control)
{
    gv::input_button(gv::host.input, control, true);
    gv::input_button(gv::host.input, control, false);
}

// Standard output of the child goes to a file, so the host's messages can be read back.
struct CapturedOutput {
    std::filesystem::path path;
    // The flush comes first so output buffered before the redirect is not written into the file;
    // from then on this child's standard output goes to stdout.txt in the scratch folder.
    explicit CapturedOutput(const std::filesystem::path& folder) : path(folder / "stdout.txt")
    {
        std::fflush(stdout);
        std::freopen(path.c_str(), "w", stdout);
    }
    // Flushing before reading makes sure messages the host has printed but still buffered are
    // included; each call returns everything printed so far, so counts below cover the whole run.
    std::string text()
    {
        std::fflush(stdout);
        return test_support::read_file(path);
    }
};

// Runs `body` in a child with a started host, its save folder and captured standard output.
std::string with_host(const std::map<std::string, std::string>& env,
                      const std::function<void(Checks&, CapturedOutput&, const std::filesystem::path&)>& body)
{
    // The folder and its user settings are made before run_in_child, so the child finds them
    // already in place.
    std::filesystem::path folder = test_support::scratch_folder("input-live");
    test_support::write_user_settings(folder, test_support::console_look_settings);
    // The child's return value, the failures text, comes back as this function's result, so an
    // empty string means every check passed; environment and global changes made in the child stay
    // in that child.
    return test_support::run_in_child([&] {
        Checks checks;
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // This is set after the caller's variables so it always wins, keeping whatever the host
        // writes under the data home inside this test's folder.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // Redirected before host_start so messages printed while starting are captured as well.
        CapturedOutput output(folder);
        // If the host fails to start, the body and host_shutdown are skipped and only this failure
        // is reported.
        if (!checks.expect(gv::host_start(), std::string("host starts: ") + SDL_GetError()))
            return checks.failures;
        checks.expect(gv::save_storage_start(folder.c_str()), "save storage starts");
        body(checks, output, folder);
        gv::host_shutdown();
        return checks.failures;
    });
}

// Each search resumes one character past the last hit, so overlapping matches count: "aaa" holds
// "aa" twice.
int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(InputLive, HeldActionsMakeThePadWordOfTheContext)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput&, const std::filesystem::path&) {
        gv::host_set_input_context(gv::input_context_game);
        gv::input_button(gv::host.input, key_tab, true);
        gv::input_button(gv::host.input, key_w, true);
        checks.expect_eq(gv::host_read_buttons(), 0x1100u, "Tab is select in the game");
        checks.expect_eq(gv::host_read_buttons(), 0x1100u, "held across reads");
        // The context switch reinterprets the keys still held, so the word changes with no new
        // press or release.
        gv::host_set_input_context(gv::input_context_menu);
        checks.expect_eq(gv::host_read_buttons(), 0x1040u, "Tab is cross in a menu");
        gv::input_button(gv::host.input, key_tab, false);
        gv::input_button(gv::host.input, key_w, false);
        checks.expect_eq(gv::host_read_buttons(), 0u, "released");
    });
    EXPECT_EQ(failures, "");
}

// F2 and F4 never show in the pad word; their request is a separate latch that
// host_take_quick_request clears, answering 1 for save and 2 for load.
TEST(InputLive, QuickKeysLatchInTheGameAndALoadWinsOverASave)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput&, const std::filesystem::path&) {
        gv::host_set_input_context(gv::input_context_game);
        // Both taps come before one read, so that read sees both edges and the load takes
        // precedence, giving 2.
        tap(key_f2);
        tap(key_f4);
        checks.expect_eq(gv::host_read_buttons(), 0u, "the quick keys have no pad bit");
        checks.expect_eq(gv::host_take_quick_request(), 2, "F2 then F4 gives a load");
        checks.expect_eq(gv::host_take_quick_request(), 0, "taken once");

        // Latched by a read and kept however long the game waits before taking it.
        tap(key_f2);
        // Five further reads with no new press leave the latched save in place until it is taken.
        for (int i = 0; i < 5; ++i)
            gv::host_read_buttons();
        checks.expect_eq(gv::host_take_quick_request(), 1, "a save survives later reads");

        // A press no read has seen yet is not a request.
        tap(key_f4);
        checks.expect_eq(gv::host_take_quick_request(), 0, "not latched before a read");
        gv::host_read_buttons();
        checks.expect_eq(gv::host_take_quick_request(), 2, "latched by the read");

        // In a menu the read consumes the press without latching it.
        gv::host_set_input_context(gv::input_context_menu);
        tap(key_f4);
        gv::host_read_buttons();
        gv::host_set_input_context(gv::input_context_game);
        // This game read finds no edge, because the menu's read already consumed the F4 press.
        gv::host_read_buttons();
        checks.expect_eq(gv::host_take_quick_request(), 0, "a menu's read consumed the press");
    });
    EXPECT_EQ(failures, "");
}

// With player_run_toggle false, Shift runs only while held and prints nothing; with it true, each
// Shift edge read in the game flips running and prints a message.
TEST(InputLive, RunIsHeldOrToggledWithMessages)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput& output, const std::filesystem::path&) {
        gv::host_set_input_context(gv::input_context_game);
        gv::player_run_toggle = false;
        checks.expect(!gv::host_run_held(), "walking at first");
        gv::input_button(gv::host.input, key_shift, true);
        checks.expect(gv::host_run_held(), "running while Shift is held");
        // A read while Shift is held in hold mode must not print, as the zero count of "Running"
        // below confirms.
        gv::host_read_buttons();
        gv::input_button(gv::host.input, key_shift, false);
        checks.expect(!gv::host_run_held(), "walking once Shift is up");
        checks.expect_eq(count_of(output.text(), "Running"), 0, "holding shows no message");

        gv::player_run_toggle = true;
        // In toggle mode the tap alone changes nothing; host_run_held flips only after the next
        // read takes the edge.
        tap(key_shift);
        gv::host_read_buttons();
        checks.expect(gv::host_run_held(), "the first press starts running");
        checks.expect(output.text().find("[quicksave] Running\n") != std::string::npos, "Running shown");
        // A second read with no new press keeps running, since the earlier edge was consumed once.
        gv::host_read_buttons();
        checks.expect(gv::host_run_held(), "still running with Shift up");
        tap(key_shift);
        gv::host_read_buttons();
        checks.expect(!gv::host_run_held(), "the second press walks");
        checks.expect(output.text().find("[quicksave] Walking\n") != std::string::npos, "Walking shown");

        // A press read by a menu is the menu's: it does not toggle, now or later.
        gv::host_set_input_context(gv::input_context_menu);
        tap(key_shift);
        gv::host_read_buttons();
        gv::host_set_input_context(gv::input_context_game);
        gv::host_read_buttons();
        checks.expect(!gv::host_run_held(), "a menu's Shift does not toggle");
        // The counts cover all output since the host started, so exactly one message of each kind
        // proves the menu's Shift printed nothing.
        std::string text = output.text();
        checks.expect_eq(count_of(text, "Running"), 1, "one Running message");
        checks.expect_eq(count_of(text, "Walking"), 1, "one Walking message");
        gv::player_run_toggle = false;
    });
    EXPECT_EQ(failures, "");
}

TEST(InputLive, TitleQuickLoadNeedsAReadableQuickSaveAndNoClassicMode)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput& output, const std::filesystem::path&) {
        // host_start leaves the context at the opening, where F4 asks for a quick load instead of
        // latching a game request.
        checks.expect_eq(int(gv::host.input_context), int(gv::input_context_opening), "the host starts at the opening");
        checks.expect(!gv::host_opening_quick_load(), "nothing asked");

        tap(key_f4);
        // With no quick save stored, the read refuses the load and prints the reason instead of
        // latching anything.
        gv::host_read_buttons();
        checks.expect(!gv::host_opening_quick_load(), "no quick save yet");
        checks.expect(output.text().find("No quick save to load") != std::string::npos, "told why");
        checks.expect_eq(gv::host_take_quick_request(), 0, "no load requested");
        checks.expect(!gv::host_opening_quick_load(), "the failed request is gone");

        // A short record stored in the quick-save slot under the scratch data folder, enough for
        // the title's check to find a quick save, as the later F4 shows.
        const uint8_t record[] = {'G', 'V', 'J', 'P', 'S', 'A', 'V', 'E'};
        checks.expect_eq(gv::save_file_write(gv::kQuickSaveSlot, record, sizeof record), 0, "quick save written");
        // classic_mode is a global, so it is set only around this one press and cleared before the
        // next one.
        gv::classic_mode = true;
        tap(key_f4);
        gv::host_read_buttons();
        checks.expect(!gv::host_opening_quick_load(), "classic mode ignores F4 at the title");
        gv::classic_mode = false;
        // Clearing classic mode does not revive the earlier press, because the read already
        // consumed it.
        checks.expect(!gv::host_opening_quick_load(), "and the press is not kept for later");

        tap(key_f4);
        gv::host_read_buttons();
        checks.expect(gv::host_opening_quick_load(), "F4 at the title loads");
        // The accepted title load carries into the game: the first take after switching answers 2,
        // and the request is gone after that.
        gv::host_set_input_context(gv::input_context_game);
        checks.expect_eq(gv::host_take_quick_request(), 2, "the game's first take answers load");
        checks.expect_eq(gv::host_take_quick_request(), 0, "once");
    });
    EXPECT_EQ(failures, "");
}

// Pushes a synthetic key event addressed to the host's window, so host_poll and the waits handle
// it like a real key; only type, window, scancode and the down flag are set, the rest stays zero.
void push_key(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.windowID = SDL_GetWindowID(gv::host.window);
    event.key.scancode = scancode;
    event.key.down = down;
    SDL_PushEvent(&event);
}

TEST(InputLive, WaitsReturnOnReleaseAndOnPress)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput&, const std::filesystem::path&) {
        gv::host_set_input_context(gv::input_context_menu);
        // With nothing held the wait returns immediately with the current word, 0.
        checks.expect_eq(gv::host_wait_buttons_released(0xFFFFFFFF), 0u, "nothing held: returns at once");

        push_key(SDL_SCANCODE_RETURN, true);
        // Polling takes the pushed press, so Return is already held before the release thread
        // starts.
        gv::host_poll();
        // The release is pushed from a second thread 150 ms later, while the main thread is
        // blocked in the wait below.
        std::thread release([] {
            SDL_Delay(150);
            push_key(SDL_SCANCODE_RETURN, false);
        });
        uint64_t before = SDL_GetTicksNS();
        // A mask of only 0x0040 returns at once with the held word 0x0020, since Return's bit lies
        // outside the mask.
        checks.expect_eq(gv::host_wait_buttons_released(0x0040), 0x0020u, "other bits do not hold the wait");
        // Every bit is in this mask, so it blocks until the pushed release arrives and returns the
        // last word read.
        uint32_t last = gv::host_wait_buttons_released(0xFFFFFFFF);
        uint64_t waited = SDL_GetTicksNS() - before;
        release.join();
        checks.expect_eq(last, 0u, "returns the last word, all up");
        // The bound is set below the 150 ms delay, so the check proves the wait blocked without
        // depending on exact timing.
        checks.expect(waited >= 100000000, "waited for the release: " + std::to_string(waited) + " ns");

        std::thread press([] {
            SDL_Delay(100);
            push_key(SDL_SCANCODE_BACKSPACE, true);
        });
        // Blocks until the thread's Backspace press arrives and returns the word of that press.
        uint32_t word = gv::host_wait_button_press();
        press.join();
        checks.expect_eq(word, 0x0040u, "Backspace is cross");
    });
    EXPECT_EQ(failures, "");
}

TEST(InputLive, MenusFreeTheCursorAndTheGameTakesItBack)
{
    std::string failures = with_host({}, [](Checks& checks, CapturedOutput&, const std::filesystem::path&) {
        gv::host_set_input_context(gv::input_context_game);
        // Without relative mouse mode there is nothing to check, so the test ends with no failure.
        if (!SDL_SetWindowRelativeMouseMode(gv::host.window, true) || !gv::host_relative_mode())
            return; // this video driver has no relative mode
        // A poll is needed before mouse_captured reflects the capture.
        gv::host_poll();
        checks.expect(gv::host.mouse_captured, "captured in the game");
        // Half a count taken leaves a fractional look_remainder, and the second motion stays
        // pending, so the switch to a menu has both to drop.
        gv::input_motion(gv::host.input, 0.5, 0.0);
        gv::host_take_look();
        gv::input_motion(gv::host.input, 7.0, 3.0);

        checks.expect_eq(int(gv::host_set_input_context(gv::input_context_menu)), int(gv::input_context_game),
                         "returns the previous context");
        checks.expect(!gv::host_relative_mode(), "a menu frees the cursor");
        checks.expect(gv::host.restore_capture, "remembers the game had it");
        checks.expect(gv::host.input.motion[0] == 0.0 && gv::host.look_remainder[0] == 0.0, "motion dropped");

        gv::host_set_input_context(gv::input_context_game);
        checks.expect(gv::host_relative_mode(), "the game recaptures on return");
        checks.expect(gv::host.mouse_captured, "and knows it");
        checks.expect(!gv::host.restore_capture, "restore done");

        // The scripted context keeps the capture; the opening drops it for good.
        gv::host_set_input_context(gv::input_context_scripted);
        checks.expect(gv::host_relative_mode(), "scripted sequences keep the capture");
        gv::host_set_input_context(gv::input_context_game);
        // Entered from the game so the opening starts from a captured state and must clear
        // restore_capture.
        gv::host_set_input_context(gv::input_context_opening);
        checks.expect(!gv::host_relative_mode(), "the opening frees the cursor");
        checks.expect(!gv::host.restore_capture, "and forgets it");
        gv::host_set_input_context(gv::input_context_game);
        // With restore_capture cleared, returning to the game does not recapture; capture then
        // waits for a click, which this test never sends.
        checks.expect(!gv::host_relative_mode(), "a game after the opening waits for a click");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
