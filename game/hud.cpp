// Sprite submission in the world and on the screen, and the heads-up display: gauges, status
// icon, dial and heading model. The notification queue is in notifications.cpp.
#include "game/hud.h"

#include "game/animation_cache.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/render_state.h"
#include "host/host.h"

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

GvHudModel hud_models[kHudModelCount] = {
    {1, 0, 0, 51, 286, 34, 200, {0, 0, 0, 0}, nullptr}, // heading indicator
    {0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, nullptr},
};

namespace {

constexpr int32_t kSpriteNearestDepth = 5;
constexpr int kGaugeWidth = 50;
constexpr int kChargePerPixel = 100;
constexpr int kHudGaugeEntries[8] = {0, 1, 2, 3, 8, 9, 10, 11};
constexpr int kHudStatusFirst = 4;
constexpr int kHudStatusLast = 7;
constexpr int kHudDial = 12;
// The option indices the display follows: gauges and icons, then dial and heading model.
constexpr int kOptionGauges = 2;
constexpr int kOptionHeading = 3;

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
    sprite_color(face, gv::render_light_normal(*render_lighting, light,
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

int hud_gauge_width(int value, int maximum)
{
    // A maximum of 0 (a mod may write one) has no fraction to show: the gauge is empty.
    if (maximum <= 0)
        return 0;
    return (value * kGaugeWidth + (maximum - 1) / kGaugeWidth) / maximum;
}

int hud_status_icon(uint16_t status_flags)
{
    // Bits 0, 1, 2, 3 in that order of priority; their icons sit at entries 7, 6, 4, 5.
    static const int entry_for_bit[4] = {7, 6, 4, 5};
    for (int bit = 0; bit < 4; ++bit)
        if (status_flags & (1u << bit))
            return entry_for_bit[bit];
    return -1;
}

void hud_update_from_player()
{
    const GvPlayerState& p = player_state;
    const bool gauges = p.options[kOptionGauges] == 1;
    for (int entry : kHudGaugeEntries)
        hud_sprites[entry].active = gauges ? 1 : 0;
    hud_sprites[0].quad.width = int16_t(hud_gauge_width(p.hp, p.max_hp));
    hud_sprites[1].quad.width = int16_t(hud_gauge_width(p.mp, p.max_mp));
    hud_sprites[2].quad.width = int16_t(p.weapon_charge / kChargePerPixel);
    hud_sprites[3].quad.width = int16_t(p.magic_charge / kChargePerPixel);
    for (int entry = kHudStatusFirst; entry <= kHudStatusLast; ++entry)
        hud_sprites[entry].active = 0;
    const int icon = hud_status_icon(p.status_flags);
    if (gauges && icon >= 0)
        hud_sprites[icon].active = 1;
    const uint8_t heading = uint8_t(p.options[kOptionHeading] & 0xFF);
    hud_sprites[kHudDial].active = heading;
    hud_models[0].active = heading;
    hud_models[0].rotation.vz = int16_t(-game_graphics_runtime.render.camera_angles.vy & 0xFFF);
}

void render_hud_models(const MATRIX& light)
{
    GvRenderState& state = game_graphics_runtime.render;
    const MATRIX saved = state.lighting.color;
    state.lighting.color = state.hud_color_matrix;
    for (GvHudModel& model : hud_models) {
        if (model.active != 1)
            break;
        MATRIX m{};
        gv::matrix_set_rotation_xyz(model.rotation, m);
        const int scale[3] = {model.scale, model.scale, 4096};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m.m[row][column] = int16_t((m.m[row][column] * scale[column]) >> 12);
        m.t[0] = model.x;
        m.t[1] = model.y;
        m.t[2] = model.z;
        asset_registry_select(kModelAssetCommon);
        const uint32_t count = tmd_read_object(model_runtime.tmd, 0).vertex_count;
        if (!render_bind_instance_vertices(&model.animation, kModelAssetCommon, model.clip, model.time, count))
            continue;
        tmd_transform_vertices(model_runtime.tmd, int(count), m);
        render_enqueue_tmd(0, 0, light);
    }
    state.lighting.color = saved;
}

void render_hud_sprites(const GvHudSprite* table)
{
    for (const GvHudSprite* s = table; s->active != 255; ++s)
        if (s->active == 1)
            render_screen_sprite(s->quad);
}

void geometry_render_reset_module_state()
{
    gv::restore_initial_value<&hud_sprites>();
    gv::restore_initial_value<&notification_sprites>();
    gv::restore_initial_value<&hud_models>();
    notify_reset_module_state();
}
