// Input state operations, the default bindings and the input context switch. The pad-word
// reads are stand-ins that pump events and report nothing held until the controls land.
#include "host/input.h"

#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "host/host_state.h"

namespace gv {

namespace {

constexpr double motion_limit = 1000000.0;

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

void input_button(InputState& state, Control control, bool pressed)
{
    for (uint64_t i = 0; i < state.count; ++i)
        if (same_control(state.bindings[i].control, control))
            state.bindings[i].down = pressed ? 1 : 0;
    input_recompute(state);
}

void input_motion(InputState& state, double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    state.motion[0] = std::fmin(std::fmax(state.motion[0] + dx, -motion_limit), motion_limit);
    state.motion[1] = std::fmin(std::fmax(state.motion[1] + dy, -motion_limit), motion_limit);
}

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
    return action < 32 && (frame.pressed & action_bit(action)) != 0;
}

void input_bind_defaults(InputState& state)
{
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
    for (const auto& d : defaults)
        input_bind(state, Control{d.device, d.code}, d.action);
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
    bool relative = host_relative_mode();
    if (!relative && host.mouse_captured) {
        if (host.input_context == input_context_game || host.input_context == input_context_scripted)
            host.restore_capture = false;
        input_disconnect(host.input, input_mouse);
        host.input.motion[0] = host.input.motion[1] = 0.0;
        host.look_remainder[0] = host.look_remainder[1] = 0.0;
    }
    host.mouse_captured = relative;
}

// Stand-in until the pad word is built from the held actions: pumps events, reports nothing.
uint32_t host_read_buttons()
{
    host_poll();
    host.input.pressed = 0;
    host.input.released = 0;
    return 0;
}

uint32_t host_wait_buttons_released(uint32_t mask)
{
    uint32_t word = host_read_buttons();
    while (word & mask) {
        host_wait_until_tick(host_clock_tick() + 1);
        word = host_read_buttons();
    }
    return word;
}

uint32_t host_wait_button_press()
{
    uint32_t word = host_read_buttons();
    while (word == 0) {
        host_wait_until_tick(host_clock_tick() + 1);
        word = host_read_buttons();
    }
    return word;
}

// Stand-ins: no run, look or quick requests until the controls land.
bool host_run_held() { return false; }

LookDelta host_take_look()
{
    host.input.motion[0] = host.input.motion[1] = 0.0;
    return LookDelta{};
}

int host_take_quick_request()
{
    host.quick_request = 0;
    return 0;
}

bool host_opening_quick_load()
{
    host.opening_quick_load = false;
    return false;
}

InputContext host_set_input_context(InputContext context)
{
    InputContext previous = host.input_context;
    host_check_capture();
    if (previous == input_context_game && context != input_context_game)
        host.restore_capture = host_relative_mode();
    if (context == input_context_opening)
        host.restore_capture = false;
    host.input_context = context;
    host.input.motion[0] = host.input.motion[1] = 0.0;
    host.look_remainder[0] = host.look_remainder[1] = 0.0;
    if (context == input_context_opening || context == input_context_menu)
        host_set_relative_mode(false);
    if (previous != input_context_game && context == input_context_game) {
        if (host.focused && host.restore_capture && !host_relative_mode()) {
            if (!host.window || !SDL_SetWindowRelativeMouseMode(host.window, true))
                std::fprintf(stderr, "Cannot restore mouse capture: %s\n", SDL_GetError());
        }
        host.restore_capture = false;
    }
    host_check_capture();
    return previous;
}

} // namespace gv
