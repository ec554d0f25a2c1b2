// The notification queue: eight waiting messages, one on display at a time. A message shows
// for 15 frames, then flips away about the x axis over 4 frames; repeats of one message that
// wait in a row show once, while every counted message (id 19, with its value) shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/hud.h"
#include "game/test_trace.h"
#include "game/render_state.h"
#include "host/host.h"

namespace {

// notification_start sets the countdown to 15, and the showing state turns to flipping on the
// update that brings it to zero.
constexpr uint8_t kShowFrames = 15;
// The flip adds 128 per update and stops at 512, so it takes four updates: 128, 256, 384, 512.
constexpr uint16_t kFlipStep = 128;
constexpr uint16_t kFlipEnd = 512;
constexpr uint8_t kCountedLabelU = 128;
constexpr uint8_t kCountedLabelV = 48;
// Digit cells are 11 rows tall in the digit texture: digit d sits at v = d × 11, and cell 10 (v =
// 110) is the blank.
constexpr int kDigitCellHeight = 11;
constexpr int kBlankDigit = 10;
constexpr int kCountedDigits = 4;
constexpr int32_t kNotificationDistance = 200;
constexpr int32_t kNotificationDrop = 160;

enum : uint8_t { notify_idle = 0, notify_showing = 2, notify_flipping = 3 };

uint32_t test_update_count = 0;

void notification_sprites_hide()
{
    for (GvHudSprite& s : notification_sprites)
        s.active = 0;
}

// The value's low four decimal digits, right-aligned, blanks before the first digit (a value
// of 0 shows a single 0), into sprites 2 (ones) to 5 (thousands).
void notification_show_count(uint16_t value)
{
    unsigned rest = value;
    for (int i = 0; i < kCountedDigits; ++i) {
        GvHudSprite& s = notification_sprites[2 + i];
        s.active = 1;
        // Only leading zeros are blanked; the ones cell always shows a digit. For 305 the cells
        // read 5, 0, 3 and blank.
        const bool blank = i > 0 && rest == 0;
        notification_digit_set_v(s.quad, blank ? kBlankDigit : int(rest % 10));
        rest /= 10;
    }
}

void notification_start(GvNotificationQueue& q)
{
    const uint8_t id = q.ids[q.read_index];
    q.state = notify_showing;
    q.countdown = kShowFrames;
    q.flip_angle = 0;
    notification_sprites_hide();
    if (id == kNotificationCounted) {
        notification_sprites[1].active = 1;
        notification_sprites[1].quad.u = kCountedLabelU;
        notification_sprites[1].quad.v = kCountedLabelV;
        notification_show_count(q.values[q.read_index]);
    } else {
        notification_sprites[0].active = 1;
        // Bit 4 of the id picks column u 0 or 128 and the low four bits pick a 16-row band, so id
        // 5 gets (0, 80) and id 17 gets (128, 16).
        notification_sprites[0].quad.u = uint8_t((id * 8) & 0x80);
        notification_sprites[0].quad.v = uint8_t((id * 16) & 0xFF);
    }
}

// Removes the message on display; a plain message takes its repeats waiting right after it.
void notification_remove(GvNotificationQueue& q)
{
    const uint8_t id = q.ids[q.read_index];
    int removed = 0;
    // Each waiting copy keeps its own slot until the first one finishes. The loop stops at a
    // different or empty slot, or after all eight slots; a counted message clears only its own
    // slot.
    do {
        q.ids[q.read_index] = kNotificationNone;
        q.read_index = uint8_t((q.read_index + 1) % kNotificationSlots);
        ++removed;
    } while (id != kNotificationCounted && removed < kNotificationSlots && q.ids[q.read_index] == id);
}

// "ID[:VALUE]@N" entries separated by commas; malformed entries are skipped.
void notify_test_apply(const char* text, uint32_t update)
{
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        // For example "3@10,19:250@12" enqueues id 3 on update 10, and id 19 with value 250 on
        // update 12; an entry without @N, or with an id outside 0 to kNotificationNone - 1,
        // enqueues nothing.
        const long id = std::strtol(p, &end, 10);
        long value = 0;
        bool ok = end != p;
        p = end;
        if (ok && *p == ':') {
            value = std::strtol(p + 1, &end, 10);
            ok = end != p + 1;
            p = end;
        }
        long at = -1;
        if (ok && *p == '@') {
            at = std::strtol(p + 1, &end, 10);
            ok = end != p + 1;
            p = end;
        } else {
            ok = false;
        }
        if (ok && at == long(update) && id >= 0 && id < kNotificationNone)
            notify_enqueue(GvNotificationId(id), int(value));
        // After a malformed entry, parsing resumes just past the next comma, or stops if there is
        // none.
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
}

} // namespace

void notification_digit_set_v(GvSpriteQuad& quad, int digit)
{
    quad.v = uint8_t(digit * kDigitCellHeight);
}

void notify_enqueue(GvNotificationId id, int value)
{
    if (id == kNotificationNone)
        return;
    // The trace records every call with a real id, including one that the full queue then drops.
    test_trace_notify(int(id), value);
    GvNotificationQueue& q = game_graphics_runtime.notifications;
    // A slot is free only once notification_remove has cleared it, so an occupied write slot means
    // the ring is full; write_index advances only when a message is stored.
    if (q.ids[q.write_index] != kNotificationNone)
        return; // full: the newest message is dropped
    q.ids[q.write_index] = id;
    if (id == kNotificationCounted)
        q.values[q.write_index] = uint16_t(value);
    q.write_index = uint8_t((q.write_index + 1) % kNotificationSlots);
}

void notify_effect_update()
{
    GvNotificationQueue& q = game_graphics_runtime.notifications;
    switch (q.state) {
    // A waiting message starts on the same update that finds it; after a removal, the next message
    // starts one update later, from idle.
    case notify_idle:
        if (q.ids[q.read_index] != kNotificationNone)
            notification_start(q);
        break;
    case notify_showing:
        if (--q.countdown == 0)
            q.state = notify_flipping;
        break;
    case notify_flipping:
        q.flip_angle = uint16_t(q.flip_angle + kFlipStep);
        if (q.flip_angle >= kFlipEnd) {
            q.flip_angle = kFlipEnd;
            notification_sprites_hide();
            notification_remove(q);
            q.state = notify_idle;
        }
        break;
    default:
        q.state = notify_idle;
        break;
    }
}

void render_notification_sprites()
{
    GvGraphicsRuntimeGame& g = game_graphics_runtime;
    MATRIX model_view{};
    // The flip angle rotates every active sprite about the x axis, with the sprites placed at the
    // fixed offset (0, 160, 200).
    matrix_set_rotation_x(int16_t(g.notifications.flip_angle), model_view);
    model_view.t[0] = 0;
    model_view.t[1] = kNotificationDrop;
    model_view.t[2] = kNotificationDistance;
    const MATRIX& light = render_light_matrices[render_light_notification];
    render_retexture_material = g.sprites.notification_text;
    // Sprites 0 and 1 (plain message and counted label) use the text material; sprites 2 onward
    // are digits.
    for (int i = 0; i < 2; ++i)
        if (notification_sprites[i].active == 1)
            render_enqueue_sprite(notification_sprites[i].quad, 0, 0, light, model_view, g.render.projection);
    render_retexture_material = g.sprites.notification_digits;
    for (int i = 2; i < kNotificationSpriteCount; ++i)
        if (notification_sprites[i].active == 1)
            render_enqueue_sprite(notification_sprites[i].quad, 0, 0, light, model_view, g.render.projection);
}

void notify_test_update()
{
    // The variable is read once, on the first call; the counter still advances on every call when
    // it is unset.
    static const char* text = std::getenv("GV_TEST_NOTIFY");
    if (text)
        notify_test_apply(text, test_update_count);
    ++test_update_count;
}

void notify_reset_module_state()
{
    game_graphics_runtime.notifications = GvNotificationQueue{};
    test_update_count = 0;
}
