// One game frame in its fixed order: camera, lights' wall grid, map cells, heads-up display,
// notifications, entities, weapon, present, and the wait for the next update slot.
#include "game/animation_cache.h"
#include "game/game_settings.h"
#include "game/hud.h"
#include "game/map_grids.h"
#include "game/module_reset.h"
#include "game/render_map_cells.h"
#include "game/render_state.h"
#include "game/session.h"
#include "host/present.h"
#include "renderer/renderer.h"

MATRIX render_light_matrices[kRenderLightMatrixCount] = {
    {{{0, -3600, 0}, {4096, 0, -4096}, {0, 4096, 3000}}, {0, 0, 0}},         // actors, weapon
    {{{0, 0, 4096}, {0, 0, 4096}, {0, 0, 0}}, {0, 0, 0}},                    // floor-item sprites
    {{{0, 0, 4096}, {0, 0, 4096}, {0, -4096, 0}}, {0, 0, 0}},                // effects
    {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}},                 // map events
    {{{0, 0, -4096}, {3800, 0, -3800}, {-3800, 0, -3800}}, {0, 0, 0}},       // heads-up models
    {{{0, 0, 3800}, {3800, 0, -3800}, {-3800, 0, -3800}}, {0, 0, 0}},        // notification sprites
};

namespace {

// The wall grid handed to the lighting: 1 where the collision grid holds a wall.
uint8_t light_occluder_grid[kMapGridSide * kMapGridSide];

void light_occluders_publish()
{
    for (int row = 0; row < kMapGridSide; ++row)
        for (int column = 0; column < kMapGridSide; ++column)
            light_occluder_grid[row * kMapGridSide + column] = map_collision_grid[row][column] == 0 ? 1 : 0;
    gv::host_light_occluders(light_occluder_grid, kMapGridSide, kMapGridSide, float(kMapCellSize));
}

} // namespace

void render_frame(const VECTOR& position, const SVECTOR& angles)
{
    GvGraphicsRuntimeGame& g = game_graphics_runtime;
    render_set_view_transform(g.render, &position, &angles);
    display_begin_frame(g.display);
    gv::host_frame_camera(g.render.camera_position, g.render.camera_angles, g.render.projection);
    if (gv::render_dynamic_lights && gv::render_light_occlusion)
        light_occluders_publish();
    animation_cache_mark_stale();
    render_map_cells();

    hud_update_from_player();
    render_hud_models(render_light_matrices[render_light_hud_model]);
    render_retexture_material = g.sprites.hud;
    const uint8_t brightness = g.sprites.hud_brightness;
    g.sprites.color = CVECTOR{brightness, brightness, brightness, 0};
    render_hud_sprites(hud_sprites);
    notify_effect_update();
    g.sprites.color = CVECTOR{255, 255, 255, 0};

    gv::render_camera_fixed = true;
    render_notification_sprites();
    gv::render_camera_fixed = false;

    render_entities();

    gv::render_camera_fixed = true;
    render_weapon();
    gv::render_camera_fixed = false;

    display_present_frame(g.display);
    animation_cache_release_stale();
    frame_pacer_wait();
}

void render_frame_reset_module_state()
{
    gv::restore_initial_value<&render_light_matrices>();
}
