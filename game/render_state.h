// The game's render and display state and the frame it draws once per update: the camera,
// projection, lighting environment and fixed light matrices (`game_graphics_runtime`), the
// colour presets and the small colour and fog helpers scripted effects drive, the order of a
// frame (camera, map, heads-up display, entities, weapon, present, pacing), the entity pass
// with its visibility rules and tags, and the full-screen system pictures.
// Everything runs on the main thread; `render_reset_module_state` and the other resets put the
// globals back to their program-start values before each session.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/projection.h"
#include "game/render_map_cells.h"
#include "renderer/face.h"

struct GvActor;
struct GvMapObject;
struct GvMapEvent;
struct GvEffectRecord;
struct GvFloorItem;

using GvGameColorPreset = uint8_t; // 0..6
using GvSystemScreen = uint8_t;    // 0..3; 3 is the pause screen

inline constexpr int kColorPresetCount = 7;
inline constexpr int kRenderLightMatrixCount = 6;
inline constexpr int kRetextureEntries = 16;
inline constexpr uint64_t kPictureBufferBytes = 0x32C80; // 208,000
inline constexpr int kNotificationSlots = 8;

// Fixed light matrices by use.
enum : int {
    render_light_actor = 0,
    render_light_floor_item = 1,
    render_light_effect = 2,
    render_light_map_event = 3,
    render_light_hud_model = 4,
    render_light_notification = 5,
};

// Entity tag bases (unique per frame; the frame smoothing matches faces by them).
inline constexpr uint16_t kEntityTagMapObject = 1;
inline constexpr uint16_t kEntityTagActor = 256;
inline constexpr uint16_t kEntityTagEffect = 512;
inline constexpr uint16_t kEntityTagMapEvent = 1024;

struct GvRenderState {
    gv::LightingEnvironment lighting = {
        MATRIX{{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}}, {60, 60, 60}, {0, 0, 0}};
    gv::Projection projection = {160, 120, 200, 11000};
    MATRIX view_matrix = {};
    MATRIX pitch_matrix = {};
    MATRIX light_directions = {{{3800, -2800, 0}, {-3000, -3600, -3400}, {-1300, 2700, 800}}, {0, 0, 0}};
    int32_t fog_target = 11000;
    VECTOR camera_position = {};
    SVECTOR camera_angles = {};
    int16_t camera_column = 0;
    int16_t camera_row = 0;
    MATRIX orientation_matrices[4] = {};
    MATRIX light_directions_copy = {};
    MATRIX hud_color_matrix = {};
    MATRIX orientation_light_matrices[4] = {};
};

struct GvDisplayState {
    gv::FrameStyle style = {0, gv::blend_average, 0.f, 0.f, 0.f, 0, 0, 320, 240};
    uint8_t buffer_index = 0; // flips with every frame begun; the menus' panel parity
};

// Sprite drawing state: the current colour (the current material is
// `render_retexture_material`), the materials `render_initialize` sets and the HUD brightness.
struct GvSpriteState {
    CVECTOR color = {128, 128, 128, 0};
    gv::FaceMaterial world = {};
    gv::FaceMaterial hud = {};
    gv::FaceMaterial notification_text = {};
    gv::FaceMaterial notification_digits = {};
    uint8_t hud_brightness = 0;
};

// Queued notification messages (255 = empty slot) and the one on display.
struct GvNotificationQueue {
    uint8_t ids[kNotificationSlots] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint16_t values[kNotificationSlots] = {};
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    uint8_t state = 0; // 0 idle, 2 showing, 3 flipping away
    uint8_t countdown = 0;
    uint16_t flip_angle = 0;
};

struct GvGraphicsRuntimeGame {
    GvDisplayState display;
    GvRenderState render;
    uint8_t* picture_buffer = nullptr; // kPictureBufferBytes in the resource arena
    gv::FaceMaterial retexture[kRetextureEntries] = {};
    GvCellWindowView cell_window = {}; // the window of the last render_map_cells
    GvSpriteState sprites;
    GvNotificationQueue notifications;
};

extern GvGraphicsRuntimeGame game_graphics_runtime;
extern MATRIX color_matrix_table[kColorPresetCount];
extern MATRIX render_light_matrices[kRenderLightMatrixCount];

// Display and render state to their initial values, then render_initialize.
void display_initialize();
// Picture buffer from the resource arena, orientation and light matrices, sprite materials,
// animation cache reset.
void render_initialize();
// Floor 5 only: retexture entries 1..3.
void render_prepare_actor_textures(GvFloorId floor);
// Stores what is given (either may be null) and derives the camera cell and matrices.
void render_set_view_transform(GvRenderState& state, const VECTOR* position, const SVECTOR* angles);

void display_begin_frame(GvDisplayState& display);
void display_present_frame(GvDisplayState& display);
void display_flip_buffer_index();
// Shows system picture "E<n>." until a button is pressed (screen 3 first waits for all up).
void display_show_system_screen(GvSystemScreen screen);
// Presents the loaded system picture at brightness 0..128.
void display_present_system_screen(int brightness);

void lighting_set_active_color_matrix(GvGameColorPreset preset);
// t in 4096ths: each element from + ((to - from) * t >> 12).
void lighting_set_color_matrix(GvRenderState& state, const MATRIX& from, const MATRIX& to, int t);
void fog_set_near(GvRenderState& state, int32_t value);
void fog_interpolate_near(GvRenderState& state, int32_t a, int32_t b, int t);
void color_lerp_cvector(const CVECTOR& from, const CVECTOR& to, CVECTOR& out, int t);
uint16_t color_lerp_rgb555(uint16_t a, uint16_t b, int t);

// One game frame: draws, presents and waits for the next update slot.
void render_frame(const VECTOR& position, const SVECTOR& angles);

// The entity pass and the per-kind submitters.
void render_entities();
void render_map_object(const GvMapObject& object);
void render_actor(GvActor& actor);
void render_effect(GvEffectRecord& effect, const MATRIX& light);
void render_map_event(GvMapEvent& event, const MATRIX& light);
void render_floor_item(GvRenderState& state, const GvSpriteQuad* sprites, GvFloorItem& item, const MATRIX& light);
void render_publish_light(int32_t x, int32_t y, int32_t z, int radius, float r, float g, float b, float flicker);
void render_weapon();
void menu_render_item_model(const MATRIX& light, const MATRIX& model_view);
// The flicker seed of a light at (x, z): x * 73856093 ^ z * 19349663, wrapping.
uint32_t render_light_seed(int32_t x, int32_t z);

// The built-in sprite tables of floor items (by first entry + frame) and effect billboards.
extern GvSpriteQuad floor_item_sprites[kFloorItemSpriteCount];
extern GvSpriteQuad effect_billboard_sprites[kEffectBillboardCount];

void render_reset_module_state();
void render_frame_reset_module_state();
void entity_render_reset_module_state();
