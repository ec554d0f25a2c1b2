// Sprite submission in the world and on the screen, and the heads-up display's stand-ins.
#include "game/hud.h"

#include "game/module_reset.h"
#include "game/render_state.h"
#include "host/host.h"
#include "game/test_trace.h"

SVECTOR render_sprite_light_normal = {0, 0, 4096, 0};

GvHudSprite hud_sprites[kHudSpriteCount] = {
    {1, {80, 3, 1, 5, 31, 21, 50, 5}},      // HP gauge
    {1, {80, 3, 1, 5, 31, 35, 50, 5}},      // MP gauge
    {1, {80, 21, 1, 2, 129, 22, 50, 2}},    // attack-charge gauge
    {1, {80, 21, 1, 2, 129, 36, 50, 2}},    // magic-charge gauge
    {0, {0, 80, 56, 16, 199, 22, 56, 16}},  // status icons for bits 2, 3, 1, 0
    {0, {0, 96, 56, 16, 199, 22, 56, 16}},
    {0, {0, 64, 56, 16, 199, 22, 56, 16}},
    {0, {0, 112, 56, 16, 199, 22, 56, 16}},
    {1, {0, 0, 74, 11, 10, 18, 74, 11}},    // gauge frames
    {1, {0, 16, 74, 11, 10, 32, 74, 11}},
    {1, {0, 32, 92, 8, 94, 19, 92, 8}},
    {1, {0, 48, 92, 8, 94, 33, 92, 8}},
    {1, {0, 128, 33, 32, 269, 18, 33, 32}}, // heading indicator dial
    {255, {}},
};

GvHudSprite notification_sprites[kNotificationSpriteCount] = {
    {0, {0, 0, 127, 15, -64, -96, 127, 15}},  // message line
    {0, {0, 0, 127, 15, -60, -96, 127, 15}},  // label of the counted message
    {0, {240, 0, 7, 11, -60, -93, 7, 11}},    // ones to thousands digits
    {0, {240, 0, 7, 11, -70, -93, 7, 11}},
    {0, {240, 0, 7, 11, -80, -93, 7, 11}},
    {0, {240, 0, 7, 11, -90, -93, 7, 11}},
};

namespace {

constexpr int32_t kSpriteNearestDepth = 5;

void sprite_uvs(gv::DrawFace& face, const GvSpriteQuad& q)
{
    const uint8_t us[4] = {q.u, uint8_t(q.u + q.du), q.u, uint8_t(q.u + q.du)};
    const uint8_t vs[4] = {q.v, q.v, uint8_t(q.v + q.dv), uint8_t(q.v + q.dv)};
    for (int i = 0; i < 4; ++i) {
        face.vertices[i].u = float(us[i]) / 256.f;
        face.vertices[i].v = float(vs[i]) / 256.f;
    }
}

void sprite_color(gv::DrawFace& face, CVECTOR c)
{
    const float unit = face.material.textured ? 128.f : 255.f;
    for (int i = 0; i < face.count; ++i) {
        gv::FaceVertex& v = face.vertices[i];
        v.r = float(c.r) / unit;
        v.g = float(c.g) / unit;
        v.b = float(c.b) / unit;
        v.a = 1.f;
    }
}

} // namespace

void render_enqueue_sprite(const GvSpriteQuad& q, int16_t depth_offset, GvSpriteDepthCueMode mode,
                           const MATRIX& light, const MATRIX& model_view, const gv::Projection& projection)
{
    const SVECTOR corners[4] = {
        {q.x, q.y, 0, 0},
        {int16_t(q.x + q.width), q.y, 0, 0},
        {q.x, int16_t(q.y + q.height), 0, 0},
        {int16_t(q.x + q.width), int16_t(q.y + q.height), 0, 0},
    };
    const gv::ProjectedPoint origin = gv::render_project_point(model_view, projection, SVECTOR{0, 0, 0, 0});
    gv::DrawFace face{};
    face.count = 4;
    face.casts_shadow = 1;
    int fog = 0;
    for (int i = 0; i < 4; ++i) {
        const gv::ProjectedPoint p = gv::render_project_point(model_view, projection, corners[i]);
        gv::FaceVertex& v = face.vertices[i];
        v.x = gv::render_subpixel ? p.fx : float(p.sx);
        v.y = gv::render_subpixel ? p.fy : float(p.sy);
        v.w = gv::render_perspective ? p.fz : 0.f;
        if (!gv::render_camera_fixed && p.fz > 0.f) {
            v.view_x = p.view_x;
            v.view_y = p.view_y;
            v.view_z = p.view_z == 0.f ? -0.001f : p.view_z;
        }
        fog = p.depth_cue;
    }
    if (mode == 1)
        fog += fog >> 1;
    sprite_uvs(face, q);
    face.material = render_retexture_material;
    const GvSpriteState& sprites = game_graphics_runtime.sprites;
    sprite_color(face, gv::render_light_normal(game_graphics_runtime.render.lighting, light,
                                               render_sprite_light_normal, sprites.color, fog));
    const int32_t depth = depth_offset + (origin.sz >> 2);
    if (depth < kSpriteNearestDepth)
        return;
    face.depth = depth & 0x3FFF;
    gv::host_enqueue_face(face);
}

void render_screen_sprite(const GvSpriteQuad& q)
{
    gv::DrawFace face{};
    face.count = 4;
    const float xs[4] = {float(q.x), float(q.x + q.width), float(q.x), float(q.x + q.width)};
    const float ys[4] = {float(q.y), float(q.y), float(q.y + q.height), float(q.y + q.height)};
    for (int i = 0; i < 4; ++i) {
        face.vertices[i].x = xs[i];
        face.vertices[i].y = ys[i];
    }
    sprite_uvs(face, q);
    face.material = render_retexture_material;
    sprite_color(face, game_graphics_runtime.sprites.color);
    face.casts_shadow = 1;
    face.depth = 1;
    gv::host_enqueue_face(face);
}

// Stand-in: the gauges, status icon and dial are not updated from the player yet.
void hud_update_from_player() {}

// Stand-in: the heading model is not drawn yet.
void render_hud_models(const MATRIX&) {}

// Stand-in: the heads-up sprites are not drawn yet.
void render_hud_sprites(const GvHudSprite*) {}

// Stand-in: messages are dropped (automated runs still see them).
void notify_enqueue(GvNotificationId id, int value) { test_trace_notify(int(id), value); }

// Stand-in: no message is ever on display.
void notify_effect_update() {}

// Stand-in: no notification sprite is active.
void render_notification_sprites() {}

// The heading models are not kept yet; the notification queue is part of the graphics runtime
// and restored with it.
void geometry_render_reset_module_state()
{
    gv::restore_initial_value<&hud_sprites>();
    gv::restore_initial_value<&notification_sprites>();
}
