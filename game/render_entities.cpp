// The entity pass: map objects, actors, floor items, effects and map events inside the current
// cell window, each placed relative to the camera, lit, tagged for the frame smoothing and
// submitted; the lights that floor items and fire effects publish; the first-person weapon.
#include <cstdlib>
#include <cstring>

#include "game/actors.h"
#include "game/animation_cache.h"
#include "game/effects.h"
#include "game/floor_items.h"
#include "game/floors.h"
#include "game/game_tables.h"
#include "game/hud.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/render_state.h"
#include "host/present.h"

// Indexed by a floor item's sprite plus its current frame. Entries outside the table are skipped.
// The table is mutable, so the module reset restores it.
GvSpriteQuad floor_item_sprites[kFloorItemSpriteCount] = {
    {144, 0, 32, 32, -512, -960, 1024, 1024},
    {176, 0, 32, 32, -512, -960, 1024, 1024},
    {208, 0, 32, 32, -512, -960, 1024, 1024},
    {176, 0, 32, 32, -512, -960, 1024, 1024},
    {144, 32, 32, 39, -512, -1216, 1024, 1280},
    {176, 32, 32, 39, -512, -1216, 1024, 1280},
    {208, 32, 32, 39, -512, -1216, 1024, 1280},
};

// Indexed by an effect's visual when its clip marks it as a sprite. Visuals at or past the end are
// not drawn.
GvSpriteQuad effect_billboard_sprites[kEffectBillboardCount] = {
    {0, 0, 47, 47, -384, -384, 768, 768},        // 0
    {48, 0, 47, 47, -537, -537, 1075, 1075},     // 1
    {48, 0, 47, 47, -652, -652, 1305, 1305},     // 2
    {96, 0, 47, 47, -691, -691, 1382, 1382},     // 3
    {96, 0, 47, 47, -710, -710, 1420, 1420},     // 4
    {0, 48, 47, 47, -460, -460, 921, 921},       // 5
    {0, 96, 47, 47, -384, -384, 768, 768},       // 6
    {48, 96, 47, 47, -384, -384, 768, 768},      // 7
    {96, 48, 47, 47, -384, -384, 768, 768},      // 8
    {48, 48, 47, 47, -384, -384, 768, 768},      // 9
    {96, 96, 47, 47, -384, -384, 768, 768},      // 10
    {224, 72, 23, 92, -200, -5000, 400, 5000},   // 11
    {224, 118, 23, 92, -200, -5000, 400, 5000},  // 12
    {224, 162, 23, 92, -200, -5000, 400, 5000},  // 13
    {224, 72, 23, 92, -300, -5000, 600, 5000},   // 14
    {224, 118, 23, 92, -300, -5000, 600, 5000},  // 15
    {224, 162, 23, 92, -300, -5000, 600, 5000},  // 16
    {0, 144, 47, 47, -384, -384, 768, 768},      // 17
    {48, 144, 47, 47, -384, -384, 768, 768},     // 18
    {200, 72, 23, 92, -200, -5000, 400, 5000},   // 19
    {200, 118, 23, 92, -200, -5000, 400, 5000},  // 20
    {200, 162, 23, 92, -200, -5000, 400, 5000},  // 21
};

namespace {

// Map objects with a higher definition index are never drawn.
constexpr uint8_t kMapObjectLastDrawn = 132;
constexpr int kActorNearReachBelow = -12; // flagged actors: cells -12..11 from the camera's
constexpr int kActorNearReachAbove = 11;
// The per-axis cutoff for lights keeps each camera offset below 32767, so its conversion to 16
// bits is exact.
constexpr int32_t kLightReach = 30000;
// Subtracted from a floor item's y to place its light.
constexpr int kFloorItemLightLift = 480;
constexpr int kFloorItemLightRadius = 5200;
constexpr int kEffectLightRadius = 6000;
// Asset indices: map events start at 10 plus their model, effects at 30 plus their visual.
constexpr uint32_t kMapEventAssetFirst = 10;
constexpr uint32_t kEffectAssetFirst = 30;
constexpr int16_t kEffectDepthOffset = 100;
// An effect whose clip is 255 is drawn as a billboard sprite instead of an animated model.
constexpr uint8_t kSpriteClip = 255;
constexpr uint8_t kNoVisual = 255;

// Entity position minus camera, each component truncated to 16 bits.
SVECTOR camera_offset(const GvRenderState& state, const VECTOR& position)
{
    // Offsets beyond the 16-bit range wrap, so only entities fairly close to the camera are placed
    // correctly.
    return SVECTOR{int16_t(position.vx - state.camera_position.vx), int16_t(position.vy - state.camera_position.vy),
                   int16_t(position.vz - state.camera_position.vz), 0};
}

// Model-view of an entity with its own rotation R: the view turned by R, placed at the offset.
MATRIX entity_model_view(const GvRenderState& state, const VECTOR& position, const MATRIX& rotation)
{
    MATRIX model_view{};
    // The translation comes from the camera offset through the view rotation alone, so the
    // entity's own rotation never moves its origin.
    gv::render_place_model(model_view, state.view_matrix, camera_offset(state, position));
    gv::matrix_multiply_rotation(state.view_matrix, rotation, model_view);
    return model_view;
}

// R_y(yaw) x R_x(x angle).
MATRIX yaw_then_pitch(int yaw, int x_angle)
{
    MATRIX ry{}, rx{}, out{};
    matrix_set_rotation_y(int16_t(yaw), ry);
    matrix_set_rotation_x(int16_t(x_angle), rx);
    // In the product Ry·Rx, the x rotation acts on a vertex first and the yaw second.
    gv::matrix_multiply_rotation(ry, rx, out);
    return out;
}

// Poses object 0 of the asset for an instance; the unposed vertices when the cache declines.
uint32_t animated_bind(GvAnimationCacheRecord** instance, uint32_t asset, uint32_t clip, uint32_t time)
{
    asset_registry_select(asset);
    // The vertex count always comes from object 0 of the selected asset, whether or not the pose
    // is applied.
    const uint32_t count = tmd_read_object(model_runtime.tmd, 0).vertex_count;
    if (!render_bind_instance_vertices(instance, asset, clip, time, count))
        tmd_select_object_vertices(model_runtime.tmd, 0);
    return count;
}

bool entity_cell_visible(int32_t x, int32_t z)
{
    // Integer division truncates toward zero, so small negative coordinates such as -100 still
    // fall in cell 0.
    return render_cell_visible(z / kMapCellSize, x / kMapCellSize);
}

// Which colour, if any, a sprite effect lights its surroundings with.
bool effect_light_color(uint8_t visual, float rgb[3], float& flicker)
{
    // Visuals 0 to 4 give a warm light with flicker 0.6. The listed cool visuals give a blue light
    // with 0.9. All others give no light.
    if (visual <= 4) {
        rgb[0] = 1.2f, rgb[1] = 0.55f, rgb[2] = 0.2f;
        flicker = 0.6f;
        return true;
    }
    switch (visual) {
    case 6: case 7: case 11: case 12: case 13: case 17: case 18: case 19: case 20: case 21:
        rgb[0] = 0.55f, rgb[1] = 0.7f, rgb[2] = 1.3f;
        flicker = 0.9f;
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t render_light_seed(int32_t x, int32_t z)
{
    // Depends only on world x and z, so a light keeps the same seed from frame to frame as the
    // camera moves. The unsigned products wrap modulo 2^32.
    return (uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u);
}

void render_publish_light(int32_t x, int32_t y, int32_t z, int radius, float r, float g, float b, float flicker)
{
    const GvRenderState& state = game_graphics_runtime.render;
    // The differences are taken in 64 bits so that distant positions cannot overflow before the
    // reach test.
    const int64_t dx = int64_t(x) - state.camera_position.vx;
    const int64_t dy = int64_t(y) - state.camera_position.vy;
    const int64_t dz = int64_t(z) - state.camera_position.vz;
    if (std::llabs(dx) > kLightReach || std::llabs(dy) > kLightReach || std::llabs(dz) > kLightReach)
        return;
    // After the reach test the offsets fit in 16 bits, and the view matrix turns them into the
    // view space the host lights use.
    const VECTOR p = gv::render_transform_point(state.view_matrix, SVECTOR{int16_t(dx), int16_t(dy), int16_t(dz), 0});
    gv::host_add_light(float(p.vx), float(p.vy), float(p.vz), float(radius), r, g, b, flicker, render_light_seed(x, z));
}

void render_map_object(const GvMapObject& object)
{
    const GvRenderState& state = game_graphics_runtime.render;
    const MATRIX rotation = yaw_then_pitch(object.rotation.y, object.rotation.x);
    const MATRIX model_view = entity_model_view(state, object.position, rotation);
    MATRIX light{};
    // The light directions are multiplied by the object's rotation, so normals in model space are
    // lit as if they were turned with the model.
    gv::matrix_multiply_rotation(state.light_directions, rotation, light);
    const uint8_t object_class = map_object_state.definitions.definitions[object.definition].object_class;
    // Object classes 0 and 1 are offset by 15, classes 2 and 3 by 180, and all others by 0.
    const int16_t depth_offset = object_class <= 1 ? 15 : object_class <= 3 ? 180 : 0;
    // The definition index serves as the object number inside model set 1, which render_entities
    // selects before the first object.
    tmd_select_object_vertices(model_runtime.tmd, object.definition);
    tmd_project_vertices(int(tmd_read_object(model_runtime.tmd, object.definition).vertex_count), model_view,
                         state.projection);
    render_enqueue_tmd(object.definition, depth_offset, light);
}

void render_actor(GvActor& actor)
{
    const GvRenderState& state = game_graphics_runtime.render;
    const GvActorDefinition& definition = actor_definition(actor);
    // The low nibble picks the asset and the high nibble the retexture slot, so 0x23 gives asset 3
    // with retexture 2. A slot of 0 keeps the model's own textures.
    const uint32_t asset = definition.model & 0x0F;
    const uint32_t retexture = definition.model >> 4;
    // Actor yaw is negated, unlike map objects.
    const MATRIX rotation = yaw_then_pitch(-actor.rotation.y, actor.rotation.x);
    const MATRIX model_view = entity_model_view(state, actor.position, rotation);
    MATRIX light{};
    gv::matrix_multiply_rotation(render_light_matrices[render_light_actor], rotation, light);
    const uint32_t count = animated_bind(&actor.animation, asset, actor.clip, actor.phase);
    tmd_project_vertices(int(count), model_view, state.projection);
    if (retexture != 0) {
        // The shared material stays set after the actor. render_entities overwrites it before the
        // floor items.
        render_retexture_material = game_graphics_runtime.retexture[retexture];
        render_enqueue_tmd_retextured(0, 0, light);
    } else {
        render_enqueue_tmd(0, 0, light);
    }
}

void render_map_event(GvMapEvent& event, const MATRIX& light)
{
    const GvRenderState& state = game_graphics_runtime.render;
    MATRIX rotation{};
    gv::matrix_set_rotation_xyz(event.rotation, rotation);
    const MATRIX model_view = entity_model_view(state, event.position, rotation);
    // The light comes unchanged from the caller, without the event's rotation, unlike actors and
    // map objects.
    const uint32_t count = animated_bind(&event.animation, kMapEventAssetFirst + event.model, event.clip, event.phase);
    tmd_project_vertices(int(count), model_view, state.projection);
    render_enqueue_tmd(0, 0, light);
}

void render_effect(GvEffectRecord& effect, const MATRIX& light)
{
    if (effect.visual == kNoVisual)
        return;
    const GvRenderState& state = game_graphics_runtime.render;
    MATRIX rotation{};
    matrix_set_rotation_yxz(GvEulerAngles{effect.rotation.vx, effect.rotation.vy, effect.rotation.vz}, rotation);
    // The axis scale goes into the rotation part, so it reaches the model-view matrix and the
    // sprite placement.
    gv::matrix_scale_axes(rotation, VECTOR{effect.scale[0], effect.scale[1], effect.scale[2], 0});

    if (effect.clip == kSpriteClip) {
        // Billboards keep the camera's heading: only its pitch turns them.
        if (effect.visual >= kEffectBillboardCount)
            return;
        MATRIX model_view{};
        gv::render_place_model(model_view, state.view_matrix, camera_offset(state, effect.position));
        // The pitch matrix replaces the full view rotation, so the sprite turns only with the
        // camera's pitch.
        gv::matrix_multiply_rotation(state.pitch_matrix, rotation, model_view);
        render_enqueue_sprite(effect_billboard_sprites[effect.visual], kEffectDepthOffset, 0, light, model_view,
                              state.projection);
        // Only billboards can publish a light. Model effects never do.
        float rgb[3];
        float flicker = 0.f;
        if (effect_light_color(effect.visual, rgb, flicker))
            render_publish_light(effect.position.vx, effect.position.vy, effect.position.vz, kEffectLightRadius, rgb[0],
                                 rgb[1], rgb[2], flicker);
        return;
    }
    const MATRIX model_view = entity_model_view(state, effect.position, rotation);
    // The phase is cut to 16 bits to serve as the animation time.
    const uint32_t count = animated_bind(&effect.animation, kEffectAssetFirst + effect.visual, effect.clip,
                                         uint16_t(effect.phase));
    tmd_project_vertices(int(count), model_view, state.projection);
    render_enqueue_tmd(0, kEffectDepthOffset, light);
}

void render_floor_item(GvRenderState& state, const GvSpriteQuad* sprites, GvFloorItem& item, const MATRIX& light)
{
    MATRIX model_view{};
    gv::render_place_model(model_view, state.view_matrix, camera_offset(state, VECTOR{item.x, item.y, item.z, 0}));
    int16_t depth_offset = 200;
    const uint8_t orientation = item.flags;
    // A non-zero flag value is a heading in steps of 64 angle units, starting from -1024: flag 16
    // gives 0 and flag 1 gives -960. Such items sit slightly nearer in the ordering, at 150
    // instead of 200.
    if (orientation != 0) {
        MATRIX turn{};
        matrix_set_rotation_y(int16_t(orientation * 64 - 1024), turn);
        gv::matrix_multiply_rotation(state.view_matrix, turn, model_view);
        depth_offset = 150;
    } else {
        // Only the rotation part is copied, so the translation set above survives and the item
        // faces the camera's heading.
        std::memcpy(model_view.m, state.pitch_matrix.m, sizeof model_view.m);
    }
    const int entry = int(item.sprite) + item.start_frame;
    if (entry >= 0 && entry < kFloorItemSpriteCount)
        render_enqueue_sprite(sprites[entry], depth_offset, 0, light, model_view, state.projection);
    // The frame advances even when the entry was out of range. With frames at 0 or 1 it resets to
    // 0 every time.
    if (++item.start_frame >= item.frames)
        item.start_frame = 0;
}

void render_entities()
{
    GvGraphicsRuntimeGame& g = game_graphics_runtime;
    GvRenderState& state = g.render;

    // Model set 1 is selected lazily, only if some map object is visible. This pass must run
    // before the actors, whose binding selects other assets.
    bool objects_selected = false;
    for (int i = 0; i < kMapObjectPoolSize; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition > kMapObjectLastDrawn || !render_cell_visible(object.cell_row, object.cell_column))
            continue;
        if (!objects_selected) {
            tmd_select(model_runtime.tmd, 1);
            objects_selected = true;
        }
        // The tag is stamped on every face queued until it is changed, and the same tag is
        // reported to the host with the entity's position and yaw.
        gv::render_entity_tag = uint16_t(kEntityTagMapObject + i);
        gv::host_report_entity(gv::render_entity_tag, object.position.vx, object.position.vy, object.position.vz,
                               object.rotation.y, 1);
        render_map_object(object);
    }

    for (int i = 0; i < kActorPoolSize; ++i) {
        GvActor& actor = actor_state.pool[i];
        if (actor.kind == kActorFree || actor.state != actor_state_active)
            continue;
        bool visible;
        // Flagged actors skip the visibility window and are drawn anywhere within -12 to 11 cells
        // of the camera in both directions.
        if (actor.flag == 0) {
            visible = render_cell_visible(actor.cell_row, actor.cell_column);
        } else {
            const int dr = actor.cell_row - state.camera_row, dc = actor.cell_column - state.camera_column;
            visible = dr >= kActorNearReachBelow && dr <= kActorNearReachAbove && dc >= kActorNearReachBelow
                && dc <= kActorNearReachAbove;
        }
        if (!visible)
            continue;
        gv::render_entity_tag = uint16_t(kEntityTagActor + i);
        gv::host_report_entity(gv::render_entity_tag, actor.position.vx, actor.position.vy, actor.position.vz,
                               actor.rotation.y, 255);
        render_actor(actor);
    }

    // Floor items are queued untagged.
    gv::render_entity_tag = 0;
    // Both values are set before any floor item is drawn. This also discards the last actor's
    // retexture material.
    render_retexture_material = g.sprites.world;
    g.sprites.color = CVECTOR{180, 180, 180, 0};
    // Bounded both by the stored count and by the array capacity.
    for (int i = 0; i < floor_item_storage.count && i < int(kGvFloorItemCapacity); ++i) {
        GvFloorItem& item = floor_item_storage.items[i];
        if (!entity_cell_visible(item.x, item.z))
            continue;
        render_floor_item(state, floor_item_sprites, item, render_light_matrices[render_light_floor_item]);
        const int64_t dx = int64_t(item.x) - state.camera_position.vx;
        const int64_t dy = int64_t(item.y) - kFloorItemLightLift - state.camera_position.vy;
        const int64_t dz = int64_t(item.z) - state.camera_position.vz;
        // Items beyond the light reach are still drawn but publish no light.
        if (std::llabs(dx) > kLightReach || std::llabs(dy) > kLightReach || std::llabs(dz) > kLightReach)
            continue;
        const VECTOR p =
            gv::render_transform_point(state.view_matrix, SVECTOR{int16_t(dx), int16_t(dy), int16_t(dz), 0});
        // Every floor item gives the same warm light at full flicker, seeded by its position.
        gv::host_add_light(float(p.vx), float(p.vy), float(p.vz), float(kFloorItemLightRadius), 1.0f, 0.62f, 0.3f, 1.0f,
                           render_light_seed(item.x, item.z));
    }

    for (int i = 0; i < kEffectPoolSize; ++i) {
        GvEffectRecord& effect = effect_state.pool[i];
        // Effects of kind 255 are skipped along with free records.
        if (effect.type == kEffectFree || effect.kind == 255 || !entity_cell_visible(effect.position.vx, effect.position.vz))
            continue;
        gv::render_entity_tag = uint16_t(kEntityTagEffect + i);
        gv::host_report_entity(gv::render_entity_tag, effect.position.vx, effect.position.vy, effect.position.vz, 0, 0);
        render_effect(effect, render_light_matrices[render_light_effect]);
    }

    for (int i = 0; i < kMapEventPoolSize; ++i) {
        GvMapEvent& event = map_runtime_state.events[i];
        if (event.kind != map_event_live || !render_cell_visible(event.cell_row, event.cell_column))
            continue;
        gv::render_entity_tag = uint16_t(kEntityTagMapEvent + i);
        gv::host_report_entity(gv::render_entity_tag, event.position.vx, event.position.vy, event.position.vz, 0, 0);
        render_map_event(event, render_light_matrices[render_light_map_event]);
    }
    // Cleared so that whatever is queued after this pass carries no entity tag.
    gv::render_entity_tag = 0;
}

void render_weapon()
{
    const GvPlayerState& player = player_state;
    // Console behaviour: the weapon is drawn only while a swing runs (time 0xFFFF is idle).
    if (uint16_t(player.swing_phase) == 0xFFFF || !player.weapon_record)
        return;
    const GvWeaponRecord& record = *player.weapon_record;
    // The weapon's distance goes into a copy, so the frame's projection stays unchanged.
    gv::Projection projection = game_graphics_runtime.render.projection;
    projection.distance = uint16_t(record.projection_distance);
    MATRIX model{};
    gv::matrix_set_rotation_xyz(weapon_record_rotation(record), model);
    // The model matrix is never combined with the view, so the weapon stays fixed to the camera.
    model.t[0] = record.offset_x;
    model.t[1] = record.offset_y;
    model.t[2] = record.offset_z;
    asset_registry_select(kModelAssetWeapon);
    const uint32_t count = tmd_read_object(model_runtime.tmd, 0).vertex_count;
    if (!render_bind_instance_vertices(&player_state.weapon_animation, kModelAssetWeapon, 0,
                                       uint16_t(player.swing_phase), count))
        return;
    tmd_project_vertices_depth_shift(model_runtime.tmd, int(count), 3, model, projection);
    // A larger forward offset lowers the ordering offset: offset_z 640 gives 50 - 20 = 30.
    render_enqueue_tmd(0, int16_t(50 - (record.offset_z >> 5)), render_light_matrices[render_light_actor]);
}

void menu_render_item_model(const MATRIX& light, const MATRIX& model_view)
{
    // The item preview uses colour matrix 0 and object 0 of model set 4, pushed back by 1000 in
    // the ordering.
    lighting_set_active_color_matrix(0);
    tmd_select(model_runtime.tmd, 4);
    tmd_select_object_vertices(model_runtime.tmd, 0);
    tmd_project_vertices(int(tmd_read_object(model_runtime.tmd, 0).vertex_count), model_view,
                         game_graphics_runtime.render.projection);
    render_enqueue_tmd(0, 1000, light);
}

void entity_render_reset_module_state()
{
    // Both sprite tables are mutable globals, so a module reset puts back their initial entries.
    gv::restore_initial_value<&effect_billboard_sprites>();
    gv::restore_initial_value<&floor_item_sprites>();
}
