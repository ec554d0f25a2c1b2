// Input state operations, the default bindings, the pad word and the extras the game reads
// beside it (run, mouse look, quick requests), the input context switch and the scripted
// input of automated runs.
#include "host/input.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "game/game_settings.h"
#include "host/host.h"
#include "host/host_state.h"
#include "host/save_storage.h"
#include "import/language_runtime.h"

namespace gv {

namespace {

// Keeps the action state fed by the host's events: a table of bindings, each one a control with an
// action and a down flag, from which held, pressed and released action bits are rebuilt on every
// change. The host_* readers poll first, merge in scripted holds from the GV_TEST_* variables and
// consume the pressed and released edges, while host_take_look turns gathered mouse motion into
// whole angle units. Name calls convert controls and actions to and from text, and the
// scripted-call parsers fire test requests at counted calls. host_set_input_context switches
// contexts and handles mouse capture around each switch.
constexpr double motion_limit = 1000000.0;

// held is rebuilt from scratch, an action being held while any of its bindings is down. Edges pile
// up until taken: held going from 0b01 to 0b10 adds 0b10 to pressed and 0b01 to released.
void input_recompute(InputState& state)
{
    uint32_t held = 0;
    for (uint64_t i = 0; i < state.count; ++i)
        if (state.bindings[i].down)
            held |= action_bit(state.bindings[i].action);
    state.pressed |= held & ~state.held;
    state.released |= state.held & ~held;
    state.held = held;
}

bool same_control(Control a, Control b) { return a.device == b.device && a.code == b.code; }

} // namespace

// Each control appears at most once in the table. Rebinding a bound control moves it to the new
// action and recomputes, since it may be down. A new control is appended up, which changes no bit.
// Returns false for an unknown action or a full table.
bool input_bind(InputState& state, Control control, Action action)
{
    if (action >= action_count)
        return false;
    for (uint64_t i = 0; i < state.count; ++i) {
        if (same_control(state.bindings[i].control, control)) {
            state.bindings[i].action = action;
            input_recompute(state);
            return true;
        }
    }
    if (state.count >= input_max_bindings)
        return false;
    state.bindings[state.count++] = InputBinding{control, action, 0};
    return true;
}

// An unbound control changes nothing, though the state is still recomputed.
void input_button(InputState& state, Control control, bool pressed)
{
    for (uint64_t i = 0; i < state.count; ++i)
        if (same_control(state.bindings[i].control, control))
            state.bindings[i].down = pressed ? 1 : 0;
    input_recompute(state);
}

void input_motion(InputState& state, double dx, double dy)
{
    // Non-finite deltas are dropped whole, so a NaN cannot poison the sum.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    state.motion[0] = std::fmin(std::fmax(state.motion[0] + dx, -motion_limit), motion_limit);
    state.motion[1] = std::fmin(std::fmax(state.motion[1] + dy, -motion_limit), motion_limit);
}

// This goes through recompute, so released edges are recorded for the actions the device held;
// input_clear below records none.
void input_disconnect(InputState& state, InputDevice device)
{
    for (uint64_t i = 0; i < state.count; ++i)
        if (state.bindings[i].control.device == device)
            state.bindings[i].down = 0;
    input_recompute(state);
}

void input_clear(InputState& state)
{
    for (uint64_t i = 0; i < state.count; ++i)
        state.bindings[i].down = 0;
    state.held = 0;
    state.pressed = 0;
    state.released = 0;
    state.motion[0] = 0.0;
    state.motion[1] = 0.0;
}

// held stays as it is; only edges and motion are handed out and reset, so each press is reported
// by one take.
InputFrame input_take(InputState& state)
{
    InputFrame frame;
    frame.held = state.held;
    frame.pressed = state.pressed;
    frame.released = state.released;
    frame.motion[0] = state.motion[0];
    frame.motion[1] = state.motion[1];
    state.pressed = 0;
    state.released = 0;
    state.motion[0] = 0.0;
    state.motion[1] = 0.0;
    return frame;
}

bool input_pressed(const InputFrame& frame, Action action)
{
    // The bound keeps action_bit inside the 32-bit mask.
    return action < 32 && (frame.pressed & action_bit(action)) != 0;
}

std::vector<InputBinding> input_default_bindings()
{
    // Each control appears once. Gamepad codes from 100 up are the axis directions made in
    // host.cpp, and 109 and 111 are the two trigger entries of pad_axis_names. Several actions
    // have two or more controls, held together through input_recompute's OR.
    static const struct {
        InputDevice device;
        uint32_t code;
        Action action;
    } defaults[] = {
        {input_keyboard, 0x77, 0},       {input_keyboard, 0x40000052, 0}, {input_keyboard, 0x73, 1},
        {input_keyboard, 0x40000051, 1}, {input_keyboard, 0x61, 2},       {input_keyboard, 0x64, 3},
        {input_keyboard, 0x40000050, 4}, {input_keyboard, 0x4000004F, 5}, {input_keyboard, 0x4000004B, 6},
        {input_keyboard, 0x4000004E, 7}, {input_keyboard, 0x65, 10},      {input_keyboard, 0x0D, 14},
        {input_keyboard, 0x20, 8},       {input_keyboard, 0x71, 9},       {input_keyboard, 0x09, 11},
        {input_keyboard, 0x08, 15},      {input_keyboard, 0x1B, 13},      {input_keyboard, 0x70, 12},
        {input_keyboard, 0x400000E1, 16}, {input_keyboard, 0x400000E5, 16}, {input_keyboard, 0x4000003B, 17},
        {input_keyboard, 0x4000003D, 18}, {input_mouse, 1, 8},            {input_mouse, 3, 9},
        {input_gamepad, 11, 0},          {input_gamepad, 12, 1},          {input_gamepad, 13, 4},
        {input_gamepad, 14, 5},          {input_gamepad, 3, 8},           {input_gamepad, 2, 9},
        {input_gamepad, 1, 10},          {input_gamepad, 0, 15},          {input_gamepad, 6, 11},
        {input_gamepad, 4, 12},          {input_gamepad, 9, 2},           {input_gamepad, 10, 3},
        {input_gamepad, 7, 16},          {input_gamepad, 100, 4},         {input_gamepad, 101, 5},
        {input_gamepad, 102, 0},         {input_gamepad, 103, 1},         {input_gamepad, 109, 6},
        {input_gamepad, 111, 7},
    };
    std::vector<InputBinding> list;
    for (const auto& d : defaults)
        list.push_back(InputBinding{Control{d.device, d.code}, d.action, 0});
    return list;
}

void input_bind_defaults(InputState& state)
{
    // Entries go through input_bind, so any past the table's capacity are dropped.
    for (const InputBinding& binding : input_default_bindings())
        input_bind(state, binding.control, binding.action);
}

void input_set_bindings(InputState& state, const std::vector<InputBinding>& bindings)
{
    // Everything is released first, so no binding from the old table leaves an action held. A
    // control listed twice ends with the last action given.
    input_clear(state);
    state.count = 0;
    for (const InputBinding& binding : bindings)
        input_bind(state, binding.control, binding.action);
}

namespace {

// Indexed by Action; the text forms used by the name and parse calls.
const char* const action_names[action_count] = {
    "up", "down", "strafe_left", "strafe_right", "left", "right", "look_up", "look_down", "attack", "magic",
    "interact", "inventory", "pause", "escape", "confirm", "back", "run", "quick_save", "quick_load",
};

// Pad buttons by SDL number, then stick and trigger directions by code - 100.
const char* const pad_button_names[] = {
    "South button", "East button", "West button", "North button", "Back button", "Guide button",
    "Start button", "Left stick click", "Right stick click", "Left shoulder", "Right shoulder",
    "D-pad up", "D-pad down", "D-pad left", "D-pad right",
};
// Indexed by code - 100; the null entries leave codes 108 and 110 with no name, so they neither
// print nor parse.
const char* const pad_axis_names[] = {
    "Left stick left", "Left stick right", "Left stick up", "Left stick down",
    "Right stick left", "Right stick right", "Right stick up", "Right stick down",
    nullptr, "Left trigger", nullptr, "Right trigger",
};
const char* const mouse_names[] = {nullptr, "Mouse left", "Mouse middle", "Mouse right"};

} // namespace

const char* input_action_name(Action action)
{
    return action < action_count ? action_names[action] : nullptr;
}

bool input_action_parse(const char* name, Action& action)
{
    // A null name matches nothing.
    for (Action a = 0; name && a < action_count; ++a) {
        if (std::strcmp(name, action_names[a]) == 0) {
            action = a;
            return true;
        }
    }
    return false;
}

std::string input_control_name(Control control)
{
    switch (control.device) {
    case input_keyboard: {
        // Keyboard codes are SDL keycodes; a key without a name gives an empty string.
        const char* name = SDL_GetKeyName(control.code);
        return name ? name : "";
    }
    case input_mouse:
        if (control.code >= 1 && control.code <= 3)
            return mouse_names[control.code];
        if (control.code >= 4 && control.code <= 32)
            return "Mouse " + std::to_string(control.code);
        return "";
    case input_gamepad:
        if (control.code < std::size(pad_button_names))
            return pad_button_names[control.code];
        // The null check skips codes 108 and 110.
        if (control.code >= 100 && control.code - 100 < std::size(pad_axis_names) && pad_axis_names[control.code - 100])
            return pad_axis_names[control.code - 100];
        return "";
    default:
        return "";
    }
}

bool input_control_parse(const char* name, Control& control)
{
    // Empty text is refused before any search.
    if (!name || !*name)
        return false;
    // Searched in the order mouse, pad buttons, pad directions, key names, so text matching a
    // mouse or pad name is never taken as a key.
    for (uint32_t b = 1; b <= 32; ++b) {
        if (input_control_name(Control{input_mouse, b}) == name) {
            control = Control{input_mouse, b};
            return true;
        }
    }
    for (uint32_t b = 0; b < std::size(pad_button_names); ++b) {
        if (std::strcmp(pad_button_names[b], name) == 0) {
            control = Control{input_gamepad, b};
            return true;
        }
    }
    for (uint32_t a = 0; a < std::size(pad_axis_names); ++a) {
        if (pad_axis_names[a] && std::strcmp(pad_axis_names[a], name) == 0) {
            control = Control{input_gamepad, 100 + a};
            return true;
        }
    }
    SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN)
        return false;
    control = Control{input_keyboard, key};
    return true;
}

bool input_control_reserved(Control control)
{
    // Only these two keyboard keys are reserved; no control of another device is.
    return control.device == input_keyboard && (control.code == SDLK_F1 || control.code == SDLK_F11);
}

std::vector<InputBinding> host_bindings()
{
    // Copies controls and actions with down cleared.
    std::vector<InputBinding> list;
    for (uint64_t i = 0; i < host.input.count; ++i)
        list.push_back(InputBinding{host.input.bindings[i].control, host.input.bindings[i].action, 0});
    return list;
}

void host_set_bindings(const std::vector<InputBinding>& bindings)
{
    input_set_bindings(host.input, bindings);
    // Key records are wiped as well; a key held across the change then sends nothing on release,
    // and its next press registers afresh.
    std::memset(host.held_keys, 0, sizeof host.held_keys);
}

bool host_relative_mode()
{
    return host.window && SDL_GetWindowRelativeMouseMode(host.window);
}

void host_set_relative_mode(bool on)
{
    if (host.window)
        SDL_SetWindowRelativeMouseMode(host.window, on);
}

void host_check_capture()
{
    // Compares the platform's mode with the one seen at the last check; only a loss releases
    // anything.
    bool relative = host_relative_mode();
    if (!relative && host.mouse_captured) {
        // In the game or scripted context a lost capture clears restore_capture, so
        // host_set_input_context will not bring it back on a later return to the game.
        if (host.input_context == input_context_game || host.input_context == input_context_scripted)
            host.restore_capture = false;
        input_disconnect(host.input, input_mouse);
        host.input.motion[0] = host.input.motion[1] = 0.0;
        host.look_remainder[0] = host.look_remainder[1] = 0.0;
    }
    host.mouse_captured = relative;
}

uint32_t input_pad_word(uint32_t held, InputContext context)
{
    // Console pad bit of each action; run and the quick keys have none.
    static constexpr uint16_t pad_bits[action_count] = {
        0x1000, 0x4000, 0x0004, 0x0008, 0x8000, 0x2000, 0x0001, 0x0002, 0x0010, 0x0080,
        0x0020, 0x0100, 0x0800, 0x0800, 0x0020, 0x0040, 0x0000, 0x0000, 0x0000,
    };
    // Some actions share pad bits: pause with escape, and interact with confirm. In a menu,
    // inventory and escape both give 0x0040, the bit back gives.
    constexpr Action inventory = 11;
    constexpr Action escape = 13;
    constexpr uint32_t cross = 0x0040;
    uint32_t word = 0;
    // Example: actions 0 and 8 held outside a menu give 0x1000 | 0x0010 = 0x1010.
    for (Action action = 0; action < action_count; ++action) {
        if (!(held & action_bit(action)))
            continue;
        if (context == input_context_menu && (action == inventory || action == escape))
            word |= cross;
        else
            word |= pad_bits[action];
    }
    return word;
}

namespace {

struct ScriptName {
    const char* name;
    Action action;
};

std::vector<ScriptedHold> script_parse(const char* text, const ScriptName* names, size_t name_count)
{
    // Parses comma-separated start:name:count entries. An entry that doesn't scan as two integers
    // around a name of up to 15 lowercase letters or underscores is skipped, as is a name missing
    // from the table. With up as action 0, 30:up:5 adds a hold of action 0 from read 30 for 5
    // reads.
    std::vector<ScriptedHold> script;
    if (!text)
        return script;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string entry(rest.substr(0, comma));
        // The last entry has no comma; rest becomes empty and the loop ends.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        int start = 0, count = 0;
        char name[16] = {};
        if (std::sscanf(entry.c_str(), "%d:%15[a-z_]:%d", &start, name, &count) != 3)
            continue;
        for (size_t i = 0; i < name_count; ++i)
            if (std::strcmp(name, names[i].name) == 0)
                script.push_back(ScriptedHold{start, count, names[i].action});
    }
    return script;
}

} // namespace

std::vector<ScriptedHold> input_script_parse(const char* text)
{
    // Only these seven names; any other action name is ignored here and needs
    // input_actions_script_parse.
    static const ScriptName names[] = {
        {"up", 0}, {"down", 1}, {"left", 4}, {"right", 5}, {"confirm", 14}, {"back", 15}, {"inventory", 11},
    };
    return script_parse(text, names, std::size(names));
}

std::vector<ScriptedHold> input_actions_script_parse(const char* text)
{
    static const ScriptName names[] = {
        {"up", 0},           {"down", 1},        {"strafe_left", 2}, {"strafe_right", 3}, {"left", 4},
        {"right", 5},        {"look_up", 6},     {"look_down", 7},   {"attack", 8},       {"magic", 9},
        {"interact", 10},    {"inventory", 11},  {"pause", 12},      {"escape", 13},      {"confirm", 14},
        {"back", 15},        {"run", 16},        {"quick_save", 17}, {"quick_load", 18},
    };
    return script_parse(text, names, std::size(names));
}

uint32_t input_script_held(const std::vector<ScriptedHold>& script, uint64_t read)
{
    // A read counts when start <= read < start + count, so 30:up:5 covers reads 30 to 34, and a
    // count of 0 or less holds nothing.
    uint32_t held = 0;
    for (const ScriptedHold& hold : script)
        if (int64_t(read) >= hold.start && int64_t(read) < hold.start + hold.count)
            held |= action_bit(hold.action);
    return held;
}

bool input_scripted_call_parse(const char* text, ScriptedCall& out)
{
    if (!text)
        return false;
    const char* at = std::strchr(text, '@');
    // The word must be nonempty and shorter than out.word, which leaves room for the terminating
    // zero since out is zeroed before the copy.
    if (!at || at == text || size_t(at - text) >= sizeof out.word)
        return false;
    // A digit must follow '@' directly, so a sign or a space is refused; text after the digits is
    // ignored. Example: s@3 gives word s and call 3.
    if (!std::isdigit(static_cast<unsigned char>(at[1])))
        return false;
    errno = 0;
    unsigned long long call = std::strtoull(at + 1, nullptr, 10);
    if (errno == ERANGE)
        return false;
    out = ScriptedCall{};
    std::memcpy(out.word, text, size_t(at - text));
    out.call = call;
    return true;
}

std::vector<ScriptedCall> input_scripted_calls_parse(const char* text)
{
    std::vector<ScriptedCall> calls;
    if (!text)
        return calls;
    std::string list(text);
    size_t start = 0;
    // <= lets the text after a trailing comma be parsed too; that empty piece fails and is
    // skipped, as does empty input.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        ScriptedCall call;
        if (input_scripted_call_parse(list.substr(start, end - start).c_str(), call))
            calls.push_back(call);
        start = end + 1;
    }
    return calls;
}

namespace {

// The GV_TEST_* input hooks as read from the environment at first use.
struct TestHooks {
    std::vector<ScriptedHold> input;
    bool run = false;
    std::vector<ScriptedCall> quick;
    bool language_set = false;
    ScriptedCall language;
    bool title_load = false;
    double spin = 0.0;
    double tilt = 0.0;
    bool trace_reads = false;
};

const TestHooks& test_hooks()
{
    // Built on the first call and fixed after that; GV_TEST_ACTIONS holds are appended after
    // GV_TEST_INPUT's and both count the same reads.
    static const TestHooks hooks = [] {
        TestHooks h;
        h.input = input_script_parse(std::getenv("GV_TEST_INPUT"));
        std::vector<ScriptedHold> actions = input_actions_script_parse(std::getenv("GV_TEST_ACTIONS"));
        h.input.insert(h.input.end(), actions.begin(), actions.end());
        h.run = std::getenv("GV_TEST_RUN") != nullptr;
        h.quick = input_scripted_calls_parse(std::getenv("GV_TEST_QUICK"));
        h.language_set = input_scripted_call_parse(std::getenv("GV_TEST_LANGUAGE"), h.language);
        h.title_load = std::getenv("GV_TEST_TITLE_LOAD") != nullptr;
        const char* spin = std::getenv("GV_TEST_SPIN");
        const char* tilt = std::getenv("GV_TEST_TILT");
        // Text atof cannot parse gives 0.0, which leaves the view still.
        h.spin = spin ? std::atof(spin) : 0.0;
        h.tilt = tilt ? std::atof(tilt) : 0.0;
        h.trace_reads = std::getenv("GV_TEST_TRACE") != nullptr;
        return h;
    }();
    return hooks;
}

// Calls counted for the scripted hooks: pad-word reads from 0, quick-request takes from 1.
uint64_t button_reads = 0;
uint64_t quick_takes = 0;
bool title_load_used = false;

// Actions 16 to 18 have no pad bit, so they are read from the edges and the held mask directly.
constexpr uint32_t run_bit = action_bit(16);
constexpr uint32_t quick_save_bit = action_bit(17);
constexpr uint32_t quick_load_bit = action_bit(18);

// Mouse counts per angle unit, 3000 / 4096 = 375 / 512: a power-of-two denominator, so the
// leftover counts below are exact and no fraction of a turn is ever lost.
constexpr double counts_per_unit = 375.0 / 512.0;

} // namespace

uint32_t host_read_buttons()
{
    host_poll();
    // The counter moves on every read in every context, so script read numbers count all
    // host_read_buttons calls.
    const uint64_t read = button_reads++;
    // Scripted holds are ORed into the real ones but add no pressed edges, so the quick and run
    // handling below sees only real presses.
    uint32_t held = host.input.held | input_script_held(test_hooks().input, read);
    // Reads outside the game's own (menus, pictures, dialogue) are traced, so scripts can place
    // their GV_TEST_INPUT entries.
    if (test_hooks().trace_reads && host.input_context != input_context_game)
        std::printf("[test] read %llu context %u\n", static_cast<unsigned long long>(read),
                    unsigned(host.input_context));
    uint32_t pressed = host.input.pressed;
    if (host.input_context == input_context_game) {
        // Quick requests gather here until host_take_quick_request takes them.
        host.quick_request |= pressed & (quick_save_bit | quick_load_bit);
        // In toggle mode each run press flips walking and running and announces the new state.
        if (player_run_toggle && (pressed & run_bit)) {
            host.run_toggled = !host.run_toggled;
            host_show_message(host.run_toggled ? "Running" : "Walking");
        }
    }
    if (host.input_context == input_context_opening && (pressed & quick_load_bit))
        host.opening_quick_load = true;
    // Edges are consumed by every read, whatever the context.
    host.input.pressed = 0;
    host.input.released = 0;
    // The word is built from held actions, not edges.
    return input_pad_word(held, host.input_context);
}

uint32_t host_wait_buttons_released(uint32_t mask)
{
    uint32_t word = host_read_buttons();
    // A mask of 0 returns after a single read.
    while (word & mask) {
        host_wait_until_tick(host_clock_tick() + 1);
        word = host_read_buttons();
    }
    return word;
}

uint32_t host_wait_button_press()
{
    uint32_t word = host_read_buttons();
    // Held buttons count, so a button still down from before ends the wait at once.
    while (word == 0) {
        host_wait_until_tick(host_clock_tick() + 1);
        word = host_read_buttons();
    }
    return word;
}

bool host_run_held()
{
    host_poll();
    // In toggle mode the toggled flag stands for the key; the GV_TEST_RUN hook forces running in
    // either mode.
    if (player_run_toggle)
        return host.run_toggled || test_hooks().run;
    return test_hooks().run || (host.input.held & run_bit) != 0;
}

// The leftover is kept in mouse counts (look_remainder), not in angle units: the same turn,
// but exact, so 3000 counts give exactly 4096 units however they are split between reads.
LookDelta host_take_look()
{
    // Through input_motion, so a non-finite hook value is dropped and the sum stays clamped.
    input_motion(host.input, test_hooks().spin, test_hooks().tilt);
    // The hook values are added on every take, turning the view steadily in scripted runs.
    int32_t whole[2] = {};
    for (int axis = 0; axis < 2; ++axis) {
        double counts = host.input.motion[axis] + host.look_remainder[axis];
        // trunc rounds toward zero, so the leftover keeps the motion's sign and stays under one
        // unit. Example: 1000 counts / (375/512) = 1365.33 gives 1365 units, and 1000 - 1365 *
        // 375/512 = 0.244140625 counts carry to the next take.
        double units = std::trunc(counts / counts_per_unit);
        host.look_remainder[axis] = counts - units * counts_per_unit;
        whole[axis] = int32_t(units);
        host.input.motion[axis] = 0.0;
    }
    // The horizontal result is negated; the vertical keeps its sign.
    return LookDelta{-whole[0], whole[1]};
}

int host_take_quick_request()
{
    const TestHooks& hooks = test_hooks();
    // Calls are numbered from 1 and every call counts, whether or not it returns a request.
    uint64_t call = ++quick_takes;
    if (hooks.language_set && hooks.language.call == call) {
        char code[3] = {};
        Language language{};
        // Up to two lowercase letters at the start of the language hook's word are parsed as a
        // language code, requested only at the matching call.
        if (std::sscanf(hooks.language.word, "%2[a-z]", code) == 1 && language_parse(code, language))
            language_request(language);
    }
    for (const ScriptedCall& quick : hooks.quick)
        if (quick.call == call)
            return quick.word[0] == 's' ? 1 : 2;
    uint32_t request = host.quick_request;
    host.quick_request = 0;
    // When both were pressed, load wins over save.
    if (request & quick_load_bit)
        return 2;
    if (request & quick_save_bit)
        return 1;
    return 0;
}

bool host_opening_quick_load()
{
    // The title-load hook counts only on the first call, since title_load_used is set on every
    // call.
    bool wanted = host.opening_quick_load || (test_hooks().title_load && !title_load_used);
    // classic_mode refuses the load, but the flags below are still cleared.
    if (classic_mode)
        wanted = false;
    host.opening_quick_load = false;
    title_load_used = true;
    if (!wanted)
        return false;
    // Read only to see that the quick save exists and reads; the load itself comes later.
    static uint8_t buffer[kSaveFileMaxBytes];
    uint64_t size = 0;
    if (save_file_read(kQuickSaveSlot, buffer, sizeof buffer, &size) != kSaveOk) {
        host_show_message("No quick save to load");
        return false;
    }
    // Queues a load, so the next host_take_quick_request returns 2 unless a scripted entry for
    // that call comes first.
    host.quick_request = quick_load_bit;
    return true;
}

InputContext host_set_input_context(InputContext context)
{
    InputContext previous = host.input_context;
    // The first check settles any capture lost before the switch, so restore_capture is judged on
    // the current mode.
    host_check_capture();
    // Leaving the game records whether the mouse is captured so a return can restore it; entering
    // the opening forgets it.
    if (previous == input_context_game && context != input_context_game)
        host.restore_capture = host_relative_mode();
    if (context == input_context_opening)
        host.restore_capture = false;
    host.input_context = context;
    // Motion and leftovers are dropped so look input never carries across contexts.
    host.input.motion[0] = host.input.motion[1] = 0.0;
    host.look_remainder[0] = host.look_remainder[1] = 0.0;
    if (context == input_context_opening || context == input_context_menu)
        host_set_relative_mode(false);
    if (previous != input_context_game && context == input_context_game) {
        // Recapture happens only when returning to the game focused, with a capture recorded and
        // not already on; a failure is printed and play goes on.
        if (host.focused && host.restore_capture && !host_relative_mode()) {
            if (!host.window || !SDL_SetWindowRelativeMouseMode(host.window, true))
                std::fprintf(stderr, "Cannot restore mouse capture: %s\n", SDL_GetError());
        }
        // Cleared on every entry to the game, so one departure restores capture at most once.
        host.restore_capture = false;
    }
    // The second check brings mouse_captured up to date; a release done above for the opening or a
    // menu is seen with the new context, so restore_capture survives it.
    host_check_capture();
    // The previous context is returned so the caller can switch back to it.
    return previous;
}

} // namespace gv
