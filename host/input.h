// Input: physical controls bound to the game's 19 abstract actions, and the host calls that
// turn held actions into the console's 16-bit pad word. The event pump feeds the state through
// input_button, input_motion, input_disconnect and input_clear; everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gv {

// 0 keyboard, 1 mouse, 2 gamepad.
using InputDevice = uint8_t;
inline constexpr InputDevice input_keyboard = 0;
inline constexpr InputDevice input_mouse = 1;
inline constexpr InputDevice input_gamepad = 2;

// Keyboard: SDL keycode. Mouse: button number. Gamepad: button number, or 100 + 2 * axis for an
// axis' negative direction and 101 + 2 * axis for its positive one.
struct Control {
    InputDevice device = 0;
    uint32_t code = 0;
};

// Actions 0..18: up, down, strafe_left, strafe_right, left, right, look_up, look_down, attack,
// magic, interact, inventory, pause, escape, confirm, back, run, quick_save, quick_load.
using Action = uint8_t;
inline constexpr Action action_count = 19;

// Who reads input now: 0 opening, 1 game, 2 menu, 3 scripted sequence.
using InputContext = uint8_t;
inline constexpr InputContext input_context_opening = 0;
inline constexpr InputContext input_context_game = 1;
inline constexpr InputContext input_context_menu = 2;
inline constexpr InputContext input_context_scripted = 3;

inline constexpr size_t input_max_bindings = 96;

struct InputBinding {
    Control control;
    Action action = 0;
    uint8_t down = 0;
};

struct InputState {
    InputBinding bindings[input_max_bindings] = {};
    uint64_t count = 0;
    uint32_t held = 0;
    uint32_t pressed = 0;
    uint32_t released = 0;
    double motion[2] = {0.0, 0.0};
};

struct InputFrame {
    uint32_t held = 0;
    uint32_t pressed = 0;
    uint32_t released = 0;
    double motion[2] = {0.0, 0.0};
};

constexpr uint32_t action_bit(Action action) { return uint32_t(1) << action; }

// Binds a control to an action (rebinding keeps its down state); false for an action above 18
// or when all 96 bindings are used.
bool input_bind(InputState& state, Control control, Action action);
void input_button(InputState& state, Control control, bool pressed);
// Adds relative mouse motion; non-finite values are ignored, sums stay within +-1,000,000.
void input_motion(InputState& state, double dx, double dy);
// Releases every control of a device (a gamepad unplugged, the mouse released).
void input_disconnect(InputState& state, InputDevice device);
// Forgets every held control without producing press or release edges.
void input_clear(InputState& state);
InputFrame input_take(InputState& state);
bool input_pressed(const InputFrame& frame, Action action);
// The bindings the host installs at start (the table below, in order).
void input_bind_defaults(InputState& state);
// The default table itself: control and action pairs.
std::vector<InputBinding> input_default_bindings();
// Replaces every binding with the list (at most 96 are kept), dropping held state without edges.
void input_set_bindings(InputState& state, const std::vector<InputBinding>& bindings);

// Readable names, as the settings file stores bindings and the overlay shows them.
// Actions: "up", "down", "strafe_left", ..., "quick_load"; null above 18.
const char* input_action_name(Action action);
bool input_action_parse(const char* name, Action& action);
// Controls: the platform's key name ("W", "Left Shift", "Page Up"), "Mouse left", "Mouse middle",
// "Mouse right", "Mouse N", the pad's "South button", "D-pad up", "Left stick left",
// "Left trigger" and so on. Empty for a code without a name.
std::string input_control_name(Control control);
// The inverse; false for a name no control carries.
bool input_control_parse(const char* name, Control& control);
// Controls the player may not bind: F1 and F11 belong to the overlay.
bool input_control_reserved(Control control);

// The host's live bindings, for the settings and the overlay.
std::vector<InputBinding> host_bindings();
void host_set_bindings(const std::vector<InputBinding>& bindings);

// Host calls. Each of the reads pumps events first.
uint32_t host_read_buttons();
uint32_t host_wait_buttons_released(uint32_t mask);
uint32_t host_wait_button_press();
bool host_run_held();
// Mouse look since the last take, in angle units (4096 per turn).
struct LookDelta {
    int32_t yaw = 0;
    int32_t pitch = 0;
};
LookDelta host_take_look();
// 0 none, 1 quick save, 2 quick load.
int host_take_quick_request();
bool host_opening_quick_load();
InputContext host_set_input_context(InputContext context);

// The console pad word for a set of held actions in a context (menus turn inventory and escape
// into cross).
uint32_t input_pad_word(uint32_t held, InputContext context);

// Scripted input for automated runs. The host reads each GV_TEST_* variable once; these parse
// the variables' text so that the rules can be checked on any string.
// One GV_TEST_INPUT entry: the action counts as held during reads start .. start + count - 1.
struct ScriptedHold {
    int64_t start = 0;
    int64_t count = 0;
    Action action = 0;
};
// Comma-separated "start:name:count" entries (names up, down, left, right, confirm, back,
// inventory); entries that do not match or name another word are dropped.
std::vector<ScriptedHold> input_script_parse(const char* text);
// GV_TEST_ACTIONS: the same form with every action name of the bindings table (up, down,
// strafe_left, strafe_right, left, right, look_up, look_down, attack, magic, interact,
// inventory, pause, escape, confirm, back, run, quick_save, quick_load).
std::vector<ScriptedHold> input_actions_script_parse(const char* text);
// The action bits the script holds during read number `read` (counting from 0).
uint32_t input_script_held(const std::vector<ScriptedHold>& script, uint64_t read);
// "WORD@N" of GV_TEST_QUICK and GV_TEST_LANGUAGE: the word and the call N (from 1) it acts on.
struct ScriptedCall {
    char word[16] = {};
    uint64_t call = 0;
};
// False for null text, an empty word, no '@' or no decimal number after it.
bool input_scripted_call_parse(const char* text, ScriptedCall& out);
// A comma-separated list of "WORD@N" entries (GV_TEST_QUICK: "s@40,l@90"); entries that do not
// parse are dropped.
std::vector<ScriptedCall> input_scripted_calls_parse(const char* text);

} // namespace gv
