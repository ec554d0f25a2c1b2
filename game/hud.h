// Sprites, heads-up display and notifications as the frame composition calls them: the two
// sprite submitters (world billboards through the projection, screen rectangles in front of
// everything), the heads-up gauges, status icon, dial and heading model (from the player's
// state and options each frame), and the queue of pop-up messages that show for 15 frames and
// then flip away over 4. The tables and the queue are restored by the module resets before
// each session; everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/fixed_math.h"
#include "game/projection.h"

inline constexpr int kFloorItemSpriteCount = 7;
inline constexpr int kEffectBillboardCount = 22;
inline constexpr int kHudSpriteCount = 14;
inline constexpr int kNotificationSpriteCount = 6;

struct GvSpriteQuad {
    uint8_t u;      // top-left texel
    uint8_t v;
    uint8_t du;     // texel width and height
    uint8_t dv;
    int16_t x;      // top-left corner: model units (world) or pixels (screen)
    int16_t y;
    int16_t width;
    int16_t height;
};
static_assert(offsetof(GvSpriteQuad, x) == 4 && sizeof(GvSpriteQuad) == 12);

struct GvHudSprite {
    uint8_t active; // 1 draw, 0 hidden, 255 end of table
    GvSpriteQuad quad;
};

struct GvAnimationCacheRecord;

// A model drawn on the screen without projection (the heading indicator); a record whose
// active byte is not 1 ends the table.
struct GvHudModel {
    uint8_t active;
    uint8_t clip;       // animation clip
    uint16_t time;      // animation time
    uint16_t scale;     // 4096 = 1, applied to x and y
    int16_t x, y, z;    // screen position and depth
    SVECTOR rotation;
    GvAnimationCacheRecord* animation;
};
static_assert(sizeof(GvHudModel) == 32);
inline constexpr int kHudModelCount = 2;

// Notification ids are lines of the message texture, except the counted message.
inline constexpr uint8_t kNotificationCounted = 19;
inline constexpr uint8_t kNotificationNone = 255;

// 0: the depth cue as projected; 1: the depth cue x 1.5.
using GvSpriteDepthCueMode = uint8_t;
using GvNotificationId = uint8_t;

// The normal lighting world sprites: (0, 0, 4096).
extern SVECTOR render_sprite_light_normal;
// The heads-up sprites (gauges, status icons, frames, dial; the last entry ends the table) and
// the notification sprites (message line, label, four digits).
extern GvHudSprite hud_sprites[kHudSpriteCount];
extern GvHudSprite notification_sprites[kNotificationSpriteCount];
extern GvHudModel hud_models[kHudModelCount];

// Projects the quad's origin and corners with `model_view` and queues one lit face with the
// current sprite material and colour; dropped when offset + origin depth / 4 is below 5.
void render_enqueue_sprite(const GvSpriteQuad& quad, int16_t depth_offset, GvSpriteDepthCueMode mode,
                           const MATRIX& light, const MATRIX& model_view, const gv::Projection& projection);
// Queues the quad's screen rectangle at ordering depth 1.
void render_screen_sprite(const GvSpriteQuad& quad);

// Heads-up display steps of a game frame, in the order the frame calls them.
// Gauges and status icon follow option index 2, the dial and heading model option index 3;
// the heading model turns against the camera's yaw.
void hud_update_from_player();
void render_hud_models(const MATRIX& light);
void render_hud_sprites(const GvHudSprite* table);
void notify_enqueue(GvNotificationId id, int value);
void notify_effect_update();
void render_notification_sprites();

// A gauge's width: value * 50 / maximum, rounded as the console does; 0 when maximum is 0.
int hud_gauge_width(int value, int maximum);
// The status icon entry (4..7) for the player's status flags, or -1 for none.
int hud_status_icon(uint16_t status_flags);
// Sets the quad's v to digit * 11 (digit 10 is the blank cell).
void notification_digit_set_v(GvSpriteQuad& quad, int digit);
// "GV_TEST_NOTIFY=ID[:VALUE]@N,...": queues each listed message at game update N (counted
// from 0 in each session); the session calls it once per update, before the frame.
void notify_test_update();

void geometry_render_reset_module_state();
// The notification queue emptied and the test hook's update count back to 0.
void notify_reset_module_state();
