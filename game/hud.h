// Sprites, heads-up display and notifications as the frame composition calls them. The two
// sprite submitters are complete (world billboards through the projection, screen rectangles
// in front of everything); the heads-up display, its models and the notification queue are
// small stand-ins until the display of gauges and messages is built: they keep their names
// and calling order but draw nothing.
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

// 0: the depth cue as projected; 1: the depth cue x 1.5.
using GvSpriteDepthCueMode = uint8_t;
using GvNotificationId = uint8_t;

// The normal lighting world sprites: (0, 0, 4096).
extern SVECTOR render_sprite_light_normal;
// The heads-up sprites (gauges, status icons, frames, dial; the last entry ends the table) and
// the notification sprites (message line, label, four digits).
extern GvHudSprite hud_sprites[kHudSpriteCount];
extern GvHudSprite notification_sprites[kNotificationSpriteCount];

// Projects the quad's origin and corners with `model_view` and queues one lit face with the
// current sprite material and colour; dropped when offset + origin depth / 4 is below 5.
void render_enqueue_sprite(const GvSpriteQuad& quad, int16_t depth_offset, GvSpriteDepthCueMode mode,
                           const MATRIX& light, const MATRIX& model_view, const gv::Projection& projection);
// Queues the quad's screen rectangle at ordering depth 1.
void render_screen_sprite(const GvSpriteQuad& quad);

// Heads-up display steps of a game frame, in the order the frame calls them.
void hud_update_from_player();
void render_hud_models(const MATRIX& light);
void render_hud_sprites(const GvHudSprite* table);
void notify_enqueue(GvNotificationId id, int value);
void notify_effect_update();
void render_notification_sprites();

void geometry_render_reset_module_state();
