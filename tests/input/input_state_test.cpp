// The input state and the pad word built from it: bindings shared by several controls, the
// binding limits, mouse motion limits, and the console bit each action gives in each context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/input.h"

namespace {

using gv::Control;
using gv::InputState;
using gv::action_bit;

// key_w, key_up and pad_up are each bound to action 0 by input_bind_defaults, as the tests below
// rely on.
constexpr Control key_w{gv::input_keyboard, 0x77};
constexpr Control key_up{gv::input_keyboard, 0x40000052};
constexpr Control pad_up{gv::input_gamepad, 11};
constexpr Control stick_up{gv::input_gamepad, 102};

TEST(InputState, AnActionStaysHeldUntilEveryControlBoundToItIsUp)
{
    InputState state;
    gv::input_bind_defaults(state);
    // Three controls are pressed in one frame, yet action 0 gets a single press edge.
    gv::input_button(state, key_w, true);
    gv::input_button(state, pad_up, true);
    gv::input_button(state, stick_up, true);
    gv::InputFrame first = gv::input_take(state);
    EXPECT_EQ(first.held, action_bit(0));
    EXPECT_EQ(first.pressed, action_bit(0)) << "one press edge for the first control only";

    // Action 0 stays held while pad_up is still down.
    gv::input_button(state, key_w, false);
    gv::input_button(state, stick_up, false);
    gv::InputFrame second = gv::input_take(state);
    EXPECT_EQ(second.held, action_bit(0));
    EXPECT_EQ(second.pressed | second.released, 0u) << "releasing some controls makes no edge";

    gv::input_button(state, pad_up, false);
    gv::InputFrame third = gv::input_take(state);
    EXPECT_EQ(third.held, 0u);
    EXPECT_EQ(third.released, action_bit(0));
}

TEST(InputState, DisconnectReleasesOnlyThatDevice)
{
    InputState state;
    gv::input_bind_defaults(state);
    gv::input_button(state, key_up, true);
    gv::input_button(state, pad_up, true);
    // The defaults bind gamepad button 3 to attack, action 8.
    gv::input_button(state, Control{gv::input_gamepad, 3}, true); // attack on the north button
    gv::input_take(state);
    // Releases every gamepad control. The keyboard's up keeps action 0 held, so only attack gets a
    // released edge.
    gv::input_disconnect(state, gv::input_gamepad);
    gv::InputFrame frame = gv::input_take(state);
    EXPECT_EQ(frame.held, action_bit(0)) << "up still held by the keyboard arrow";
    EXPECT_EQ(frame.released, action_bit(8));
}

TEST(InputState, ClearForgetsHeldControlsWithoutEdges)
{
    InputState state;
    gv::input_bind_defaults(state);
    gv::input_button(state, key_w, true);
    // Motion builds up until input_take; clearing drops it along with the held controls.
    gv::input_motion(state, 5.0, 6.0);
    gv::input_clear(state);
    gv::InputFrame frame = gv::input_take(state);
    EXPECT_EQ(frame.held | frame.pressed | frame.released, 0u);
    EXPECT_EQ(frame.motion[0], 0.0);
    // The control counts as up: pressing it again is a fresh press.
    gv::input_button(state, key_w, true);
    EXPECT_EQ(gv::input_take(state).pressed, action_bit(0));
}

TEST(InputState, BindingLimitsAndRebinding)
{
    InputState state;
    // Action 19 lies past actions 0 to 18, so the binding is refused and nothing is stored.
    EXPECT_FALSE(gv::input_bind(state, key_w, 19));
    EXPECT_EQ(state.count, 0u);
    // Fills the table to input_max_bindings, which is 96 entries.
    for (uint32_t i = 0; i < gv::input_max_bindings; ++i)
        ASSERT_TRUE(gv::input_bind(state, Control{gv::input_keyboard, 1000 + i}, 0));
    EXPECT_FALSE(gv::input_bind(state, key_w, 0)) << "a 97th binding is refused";

    // Rebinding a held control moves the held bit to the new action.
    gv::input_button(state, Control{gv::input_keyboard, 1000}, true);
    // Rebinding a control that is already bound replaces its entry, so count stays at the maximum.
    EXPECT_TRUE(gv::input_bind(state, Control{gv::input_keyboard, 1000}, 8));
    EXPECT_EQ(state.count, gv::input_max_bindings);
    EXPECT_EQ(state.held, action_bit(8));
}

TEST(InputState, MotionIgnoresNonFiniteValuesAndIsClamped)
{
    InputState state;
    gv::input_motion(state, 10.0, -4.0);
    // A call with any non-finite value is dropped whole; the 1.0 beside the NaN is not added
    // either.
    gv::input_motion(state, std::numeric_limits<double>::quiet_NaN(), 1.0);
    gv::input_motion(state, 1.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(state.motion[0], 10.0);
    EXPECT_EQ(state.motion[1], -4.0);
    // Each axis is clamped after adding. 10 + 900000 + 900000 = 1800010 becomes 1000000, and -4 -
    // 1800000 becomes -1000000.
    gv::input_motion(state, 900000.0, -900000.0);
    gv::input_motion(state, 900000.0, -900000.0);
    EXPECT_EQ(state.motion[0], 1000000.0);
    EXPECT_EQ(state.motion[1], -1000000.0);
}

// One pad-word case: the actions held together, the context, and the word expected.
struct PadCase {
    const char* what;
    std::initializer_list<uint8_t> actions;
    gv::InputContext context;
    uint32_t word;
};

TEST(InputPadWord, ActionsGiveTheirConsoleBits)
{
    using namespace gv;
    // Actions 16 to 18 have no console bit. In a menu, all nineteen actions give 0xF8FF: 0xF000
    // from up, down, left and right, plus start 0x0800 and the low byte 0xFF. Select 0x0100 is
    // absent there because inventory becomes cross.
    const PadCase cases[] = {
        {"up", {0}, input_context_game, 0x1000},
        {"down", {1}, input_context_game, 0x4000},
        {"strafe left", {2}, input_context_game, 0x0004},
        {"strafe right", {3}, input_context_game, 0x0008},
        {"left", {4}, input_context_game, 0x8000},
        {"right", {5}, input_context_game, 0x2000},
        {"look up", {6}, input_context_game, 0x0001},
        {"look down", {7}, input_context_game, 0x0002},
        {"attack", {8}, input_context_game, 0x0010},
        {"magic", {9}, input_context_game, 0x0080},
        {"interact", {10}, input_context_game, 0x0020},
        {"inventory in game", {11}, input_context_game, 0x0100},
        {"pause", {12}, input_context_game, 0x0800},
        {"escape in game", {13}, input_context_game, 0x0800},
        {"confirm", {14}, input_context_game, 0x0020},
        {"back", {15}, input_context_game, 0x0040},
        {"run, quick save and quick load have no bit", {16, 17, 18}, input_context_game, 0},
        {"up and down together", {0, 1}, input_context_game, 0x5000},
        {"left and right together", {4, 5}, input_context_game, 0xA000},
        {"inventory in a menu is cross", {11}, input_context_menu, 0x0040},
        {"escape in a menu is cross", {13}, input_context_menu, 0x0040},
        {"pause in a menu stays start", {12}, input_context_menu, 0x0800},
        {"interact and confirm share circle", {10, 14}, input_context_menu, 0x0020},
        {"inventory at the opening is select", {11}, input_context_opening, 0x0100},
        {"escape in a scripted sequence is start", {13}, input_context_scripted, 0x0800},
        {"everything in a menu", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         input_context_menu, 0xF8FF},
    };
    for (const PadCase& c : cases) {
        uint32_t held = 0;
        // ORing each action's bit gives the held mask that input_pad_word maps.
        for (uint8_t action : c.actions)
            held |= action_bit(action);
        EXPECT_EQ(input_pad_word(held, c.context), c.word) << c.what;
    }
}

} // namespace
