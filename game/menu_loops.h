// The frame steps every menu window is built from: one drawn frame with its pad read, the
// opening frames of a window, a step of an option window, a step of a scrolling list, and the
// yes/no question. Each step draws what the caller passes and returns what the player did; the
// caller decides what a confirmation means. Main thread only.
#pragma once

#include <cstdint>

#include "game/menu.h"
#include "host/input.h"

// One frame of a window loop: draws, presents and reads the pad.
template <class Draw>
uint32_t menu_window_frame(Draw draw)
{
    menu_frame_begin();
    draw();
    menu_present_frame();
    return gv::host_read_buttons();
}

// A window's first three frames, the move sound, and the wait for every button to be released.
template <class Draw>
void menu_window_open(Draw draw)
{
    for (int i = 0; i < 3; ++i)
        menu_window_frame(draw);
    menu_play_input_sound(menu_cue_move);
    gv::host_wait_buttons_released(0xFFFF);
}

enum MenuStep : int32_t { menu_step_idle, menu_step_moved, menu_step_confirmed, menu_step_cancelled };

// One frame of a window of `count` options: up and down move `selected` round the options
// with the move sound. The cancel sound and release wait are the caller's.
struct MenuOptionStep {
    MenuStep step;
    uint32_t pressed;
};
template <class Draw>
MenuOptionStep menu_option_frame(int& selected, int count, uint32_t& previous, Draw draw)
{
    const uint32_t buttons = menu_window_frame(draw);
    const uint32_t pressed = menu_pressed(buttons, previous);
    previous = buttons;
    if (pressed & (menu_pad_up | menu_pad_down)) {
        menu_play_input_sound(menu_cue_move);
        selected = ((selected + ((pressed & menu_pad_up) ? -1 : 1)) % count + count) % count;
        return {menu_step_moved, pressed};
    }
    if (pressed & menu_pad_confirm)
        return {menu_step_confirmed, pressed};
    if (pressed & menu_pad_cancel)
        return {menu_step_cancelled, pressed};
    return {menu_step_idle, pressed};
}

// One frame of a scrolling list: the cursor moves and scrolls; with no rows only cancel acts.
// Cancel plays its sound and waits for every button to be released.
template <class Draw>
MenuStep menu_list_frame(GvMenuList& list, uint32_t& previous, Draw draw)
{
    const uint32_t buttons = menu_window_frame(draw);
    const uint32_t pressed = menu_pressed(buttons, previous);
    previous = buttons;
    if (list.count > 0 && menu_list_handle_navigation(&list, buttons, buttons & ~pressed))
        return menu_step_moved;
    if ((pressed & menu_pad_confirm) && list.count > 0)
        return menu_step_confirmed;
    if (pressed & menu_pad_cancel) {
        menu_play_input_sound(menu_cue_cancel);
        gv::host_wait_buttons_released(0xFFFF);
        return menu_step_cancelled;
    }
    return menu_step_idle;
}

// The yes/no question: waits for the buttons to be released, then draws frames with `draw(0)`
// and `highlighted` (0 yes, 1 no) moved by up and down until confirm or cancel; draws one frame
// with `draw(1)` (the answer chosen) and waits for the release again. 0 for yes, -1 for no or
// cancel; `cancel_marks_no` shows a cancel as "no" chosen.
template <class Draw>
int menu_two_option_loop(int& highlighted, bool cancel_marks_no, Draw draw)
{
    gv::host_wait_buttons_released(0xFFFF);
    int answer = 1; // none yet
    uint32_t previous = gv::host_read_buttons();
    while (answer == 1) {
        const uint32_t buttons = menu_window_frame([&] { draw(0); });
        const uint32_t pressed = menu_pressed(buttons, previous);
        previous = buttons;
        if (pressed & (menu_pad_up | menu_pad_down)) {
            menu_play_input_sound(menu_cue_move);
            highlighted ^= 1;
        } else if (pressed & menu_pad_confirm) {
            menu_play_input_sound(menu_cue_confirm);
            answer = highlighted == 0 ? 0 : -1;
        } else if (pressed & menu_pad_cancel) {
            menu_play_input_sound(menu_cue_cancel);
            if (cancel_marks_no)
                highlighted = 1;
            answer = -1;
        }
    }
    menu_frame_begin();
    draw(1);
    menu_present_frame();
    gv::host_wait_buttons_released(0xFFFF);
    return answer;
}
