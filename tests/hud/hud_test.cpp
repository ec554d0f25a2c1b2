// The heads-up display's state from the player (gauge widths, status icon, option gating,
// heading) and the notification queue's order, merging of repeats, display timing and sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud.h"
#include "game/player.h"
#include "game/render_state.h"

namespace {

// Widths scale value over maximum onto 50 and round down: 10 of 40 gives 12 (12.5), 39 of 40 gives
// 48 (48.75), and 1 of 1000 gives 0. A zero maximum gives 0 for any value, so nothing is divided
// by zero.
TEST(HudGauges, Widths)
{
    struct Case {
        int value, maximum, width;
    } cases[] = {
        {1, 1000, 0}, {1000, 1000, 50}, {10, 40, 12}, {0, 0, 0}, {5, 0, 0}, {0, 40, 0}, {39, 40, 48}, {1, 1, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_gauge_width(c.value, c.maximum), c.width) << c.value << " of " << c.maximum;
}

// Each test starts from reset module state, a player at full 40 HP and 20 MP, and every option set
// to 1.
class HudFromPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        geometry_render_reset_module_state();
        player_state = GvPlayerState{};
        player_state.max_hp = player_state.hp = 40;
        player_state.max_mp = player_state.mp = 20;
        for (int32_t& o : player_state.options)
            o = 1;
    }
    // Walks hud_sprites up to the entry whose active is 255, which ends the list, and collects the
    // indices whose active is exactly 1.
    std::vector<int> active_entries() const
    {
        std::vector<int> out;
        for (int i = 0; hud_sprites[i].active != 255; ++i)
            if (hud_sprites[i].active == 1)
                out.push_back(i);
        return out;
    }
};

// Entries 0 to 3 and 8 to 11 come with the gauges and 12 with the heading; at most one icon from 4
// to 7 shows. Bit 0 gives 7, bit 1 gives 6, bit 2 gives 4 and bit 3 gives 5, in that priority
// order, and bit 4 alone shows no icon.
TEST_F(HudFromPlayer, StatusIconPriorityAndOptionGating)
{
    struct Case {
        uint16_t status;
        int32_t gauges, heading;
        std::vector<int> active;
    } cases[] = {
        {0, 1, 1, {0, 1, 2, 3, 8, 9, 10, 11, 12}},
        {0x01 | 0x02 | 0x04 | 0x08, 1, 1, {0, 1, 2, 3, 7, 8, 9, 10, 11, 12}}, // bit 0 wins
        {0x02 | 0x08, 1, 0, {0, 1, 2, 3, 6, 8, 9, 10, 11}},                     // bit 1 before bit 3
        {0x04 | 0x08, 1, 1, {0, 1, 2, 3, 4, 8, 9, 10, 11, 12}},
        {0x08 | 0x10, 1, 1, {0, 1, 2, 3, 5, 8, 9, 10, 11, 12}},                 // bit 4 has no icon
        {0x10, 1, 1, {0, 1, 2, 3, 8, 9, 10, 11, 12}},
        {0x01, 0, 1, {12}},  // gauges off: no gauges and no icon
        {0x01, 0, 0, {}},
        {0x01, 2, 2, {}},    // only 1 shows
    };
    // The fixture's state carries over from one case to the next, so each case must set every
    // input it depends on.
    for (const Case& c : cases) {
        player_state.status_flags = c.status;
        player_state.options[2] = c.gauges;
        player_state.options[3] = c.heading;
        hud_update_from_player();
        EXPECT_EQ(active_entries(), c.active) << "status " << c.status << " options " << c.gauges << c.heading;
        // hud_models[0] is active exactly when the heading option is 1, in step with sprite 12.
        EXPECT_EQ(hud_models[0].active == 1, c.heading == 1);
    }
}

// With max_mp at 0, the MP gauge takes the zero-maximum path and its width is 0, whatever mp
// holds.
TEST_F(HudFromPlayer, GaugesFollowThePlayerAndHeadingTurnsAgainstTheCamera)
{
    player_state.hp = 10;
    player_state.max_mp = 0; // a mod may write one
    player_state.weapon_charge = 2599;
    player_state.magic_charge = 5000;
    game_graphics_runtime.render.camera_angles.vy = 1000;
    hud_update_from_player();
    // 10 of 40 HP gives 12, the same as the 10-of-40 case in the gauge table.
    EXPECT_EQ(hud_sprites[0].quad.width, 12);
    EXPECT_EQ(hud_sprites[1].quad.width, 0);
    // A weapon charge of 2599 gives 25 and a magic charge of 5000 fills the gauge to 50.
    EXPECT_EQ(hud_sprites[2].quad.width, 25);
    EXPECT_EQ(hud_sprites[3].quad.width, 50);
    // The heading turns against the camera: a camera vy of 1000 gives 3096.
    EXPECT_EQ(hud_models[0].rotation.vz, 4096 - 1000);
    game_graphics_runtime.render.camera_angles.vy = 0;
    hud_update_from_player();
    // A camera vy of 0 gives 0 rather than 4096, so the angle is kept within 0 to 4095.
    EXPECT_EQ(hud_models[0].rotation.vz, 0);
}

// The queue driven frame by frame: what each frame shows as "id" or "19=value" (empty when
// nothing is on display), collapsed to the sequence of messages shown.
class NotificationQueue : public ::testing::Test {
protected:
    void SetUp() override { geometry_render_reset_module_state(); }

    // A counted message shows its label in sprite 1 and four digit sprites. Sprites 5 down to 2
    // are read from most to least significant digit; each digit is v / 11, so v 55 reads as 5, and
    // v 110 is a blank.
    std::string shown() const
    {
        const GvHudSprite* s = notification_sprites;
        if (s[1].active) {
            std::string digits;
            for (int i = 5; i >= 2; --i)
                digits += s[i].quad.v == 110 ? ' ' : char('0' + s[i].quad.v / 11);
            return "19=" + digits;
        }
        // Any other message is named by sprite 0's texture position, as "u,v".
        if (s[0].active)
            return std::to_string(s[0].quad.u) + "," + std::to_string(s[0].quad.v);
        return "";
    }
    // Messages shown in order, each with the number of frames it stayed up.
    std::vector<std::pair<std::string, int>> run(int frames)
    {
        std::vector<std::pair<std::string, int>> out;
        std::string last;
        // Frames showing the same text are counted as one showing. A blank frame resets last, so
        // the same text after a gap starts a new entry.
        for (int f = 0; f < frames; ++f) {
            notify_effect_update();
            std::string now = shown();
            if (!now.empty()) {
                if (now != last || out.empty())
                    out.push_back({now, 0});
                ++out.back().second;
            }
            last = now;
        }
        return out;
    }
};

TEST_F(NotificationQueue, MessageLinePerIdAndTiming)
{
    notify_enqueue(5, 0);
    // Id 255 does not enter the queue; read_index ending at 2 below shows that only two entries
    // were taken.
    notify_enqueue(255, 0); // ignored
    notify_enqueue(18, 0);
    auto shown = run(60);
    // Id 5: u 0, v 80; id 18: u 128, v 32. Each is up for the 15 frames and the 4 of the flip.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>{"0,80", 19}));
    EXPECT_EQ(shown[1], (std::pair<std::string, int>{"128,32", 19}));
    const GvNotificationQueue& q = game_graphics_runtime.notifications;
    // state 0 means the queue is idle again once every message has been shown.
    EXPECT_EQ(q.state, 0);
    EXPECT_EQ(q.read_index, 2);
}

TEST_F(NotificationQueue, FlipAngleRisesToHalfTurnOverFourFrames)
{
    notify_enqueue(3, 0);
    std::vector<int> angles;
    for (int f = 0; f < 20; ++f) {
        notify_effect_update();
        angles.push_back(game_graphics_runtime.notifications.flip_angle);
    }
    // Frames 15 to 19 are the flip: the angle rises by 128 each frame, from 0 to 512.
    EXPECT_EQ(std::vector<int>(angles.begin() + 15, angles.end()), (std::vector<int>{0, 128, 256, 384, 512}));
    // After the flip's last frame nothing is on display any more.
    EXPECT_EQ(shown(), "");
}

TEST_F(NotificationQueue, RepeatsShowOnceCountedMessagesEachShow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> queued;
        std::vector<std::string> shown;
    } cases[] = {
        {"three equal lines", {{7, 0}, {7, 0}, {7, 0}}, {"0,112"}},
        {"three counted", {{19, 25}, {19, 25}, {19, 25}}, {"19=  25", "19=  25", "19=  25"}},
        {"equal lines apart", {{7, 0}, {8, 0}, {7, 0}}, {"0,112", "0,128", "0,112"}},
        {"eight equal lines", {{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}, {"0,32"}},
        {"digits", {{19, 0}, {19, 9}, {19, 1234}, {19, 60005}}, {"19=   0", "19=   9", "19=1234", "19=0005"}},
    };
    for (const Case& c : cases) {
        // The queue lives in module-wide state, so each case resets it before queuing.
        geometry_render_reset_module_state();
        for (auto [id, value] : c.queued)
            notify_enqueue(GvNotificationId(id), value);
        std::vector<std::string> got;
        for (auto& [text, frames] : run(200)) {
            got.push_back(text);
            // Every showing, merged or not, lasts the 15 frames plus the 4 of the flip.
            EXPECT_EQ(frames, 19) << c.name;
        }
        EXPECT_EQ(got, c.shown) << c.name;
        const GvNotificationQueue& q = game_graphics_runtime.notifications;
        // All ids return to 255 once every message has been shown, the same value that enqueuing
        // 255 is ignored for.
        for (uint8_t id : q.ids)
            EXPECT_EQ(id, 255) << c.name << ": the queue is empty again";
    }
}

TEST_F(NotificationQueue, NinthWaitingMessageIsDropped)
{
    // Eight slots fill with ids 0 to 7; the ninth enqueue finds the queue full and is dropped, not
    // held back.
    for (int id = 0; id < 9; ++id)
        notify_enqueue(GvNotificationId(id), 0);
    std::vector<std::string> got;
    // 400 frames cover the eight showings of 19 frames each (152 frames) with room to spare.
    for (auto& [text, frames] : run(400))
        got.push_back(text);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front(), "0,0");
    EXPECT_EQ(got.back(), "0,112"); // id 7; id 8 never shows
    // Once a slot is free again the queue takes messages.
    notify_enqueue(8, 0);
    auto after = run(40);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, "0,128");
}

TEST_F(NotificationQueue, CountedMessageSprites)
{
    notify_enqueue(19, 25);
    notify_effect_update();
    const GvHudSprite* s = notification_sprites;
    // A counted message hides sprite 0 and shows its label through sprite 1 at u 128, v 48.
    EXPECT_EQ(s[0].active, 0);
    EXPECT_EQ(s[1].active, 1);
    EXPECT_EQ(s[1].quad.u, 128);
    EXPECT_EQ(s[1].quad.v, 48);
    // Digits are stored as v = digit * 11: 25 gives 55 for the ones and 22 for the tens.
    EXPECT_EQ(s[2].quad.v, 55); // ones: 5
    EXPECT_EQ(s[3].quad.v, 22); // tens: 2
    // The hundreds and thousands of 25 are blanks, v 110, not zeros.
    EXPECT_EQ(s[4].quad.v, 110);
    EXPECT_EQ(s[5].quad.v, 110);
    // Digit sprites run leftward, from the ones at x -60 to the thousands at x -90.
    EXPECT_EQ(s[2].quad.x, -60);
    EXPECT_EQ(s[5].quad.x, -90);
}

} // namespace
