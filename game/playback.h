// Cutscenes: the opening (0: the fly-through of the castle approach, the title and the
// prologue, looping until the player starts or loads a game) and the ending (1: the closing
// scene and the credits, which never return; the player leaves by closing the window).
// The cutscenes keep their own arena, render and display state, map grids, models, entity pool
// and sound state, all reset on entry, and draw with the game's own drawing functions run on
// that state. Every scene's files come from the folder B0; a missing or malformed one ends the
// program with the resource messages. Main thread only.
#pragma once

#include <cstdint>

#include "codecs/placements.h"
#include "game/floor_items.h"
#include "game/map_grids.h"
#include "game/model_assets.h"
#include "game/render_map_cells.h"
#include "game/render_state.h"
#include "game/resource_chunks.h"

using GvCutscene = int32_t; // 0 the opening, 1 the ending

inline constexpr int kOpeningEntityCount = 32;
inline constexpr uint8_t kOpeningEntityEmpty = 255;
inline constexpr uint8_t kOpeningDrawnModels = 32; // only model ids below this are drawn
inline constexpr int kOpeningRingFirst = 24;        // entries 24..27: the cylinder's rings
inline constexpr int kOpeningRingCount = 4;
inline constexpr uint64_t kOpeningPictureBytes = 312000;

struct GvOpeningEntity {
    uint8_t model; // 255 empty
    int16_t column;
    int16_t row;
    VECTOR position;
    GvEulerAngles rotation; // drawn in y-x-z order
    int16_t scale[3];       // 4096 = 1
};

struct GvOpeningEntityPool {
    GvOpeningEntity entries[kOpeningEntityCount];
};

// The cutscenes' counterpart of game_graphics_runtime.
struct GvOpenGraphicsRuntime {
    GvDisplayState display;
    GvRenderState render;
    GvTmdContext models; // slot 0 the map model, slot 1 the entity models
    GvMapAttributeGrid attributes;
    GvMapGrid heights;
    GvMapOrientationGrid orientations;
    GvMapGrid collision_flags;
    GvMapCollisionGrid collision;
    GvCellWindow windows[kCellWindowCount];
    GvCellWindowView window; // the window of the last fly-through frame
    GvFloorItemStorage items;
    GvSpriteState sprites;
    uint8_t* picture_buffer;
};

enum GvOpeningInputAction : uint8_t {
    opening_input_none = 0,
    opening_input_button = 1,
    opening_input_skip = 2, // select, or an accepted title quick load
};

enum GvOpeningCylinderTransitionMode : int32_t {
    opening_cylinder_rise = 0,
    opening_cylinder_hide = 1,
    opening_cylinder_sink = 2,
    opening_cylinder_place = 3,
};

extern GvOpenGraphicsRuntime open_graphics_runtime;
extern GvOpeningEntityPool opening_entity_state;
extern uint8_t opening_input_action;

// The presets fades blend between: 0 normal, 1 black, 2 bright, 3 and 4 the credits' tints.
extern MATRIX cutscene_color_matrix_table[5];
// The fade quad's screen rectangle and starting grey.
extern int16_t opening_fade_rect[4];
extern uint8_t opening_fade_color;

// Called with each scene's name as it starts ("flythrough", "title", "prologue", "skip",
// "ending", "credits"; and "final music" when the credits load their last bank and music);
// tests watch the sequence through it. Null by default.
extern void (*opening_scene_observer)(GvCutscene cutscene, const char* scene);

void cutscene_play(GvCutscene cutscene);
void opening_run(GvCutscene cutscene);
void opening_poll_input();
void opening_fade_in();

void opening_scene0_run();
void opening_scene1_run();
void opening_scene3_run();
void opening_ending_scene_run();
[[noreturn]] void opening_ending_scroll_run();

void opening_cylinder_transition(GvOpeningCylinderTransitionMode mode, const VECTOR& position);
// Camera (either may be null to keep it), entities, present; no wait. The first half alone
// lets a scene add its screen quads before presenting.
void opening_render_frame(const VECTOR* position, const SVECTOR* angles);
void opening_render_entities_frame(const VECTOR* position, const SVECTOR* angles);
// Camera, map cells, the entities within the window and the floor items, present; no wait.
void opening_scene0_render_frame(const VECTOR& position, const SVECTOR& angles);

void opening_resources_load_scene0();
void opening_resources_load_scene1();
void opening_resources_load_scene3();
void opening_resources_load_ending();
void opening_resources_load_ending_entities();
void opening_resources_load_ending_sequence();

// Entry j takes placement j; with base 0 y is the placement's height less 100 x the cell's
// floor height, otherwise base + height. "Invalid opening entity placements" on a bad list.
void opening_entity_pool_load_placements(GvResourceChunk chunk, int32_t base);
GvOpeningEntity* opening_entity_find_by_object_id(GvOpeningEntityPool& pool, uint8_t model);
// The two doors (models 13 and 14; either may be missing): closed at yaw 0, and one step of
// their opening (+16 and -16) while the first is below a quarter turn; false once open.
struct GvOpeningDoors {
    GvOpeningEntity* left;
    GvOpeningEntity* right;
};
GvOpeningDoors opening_doors_close();
bool opening_doors_open_step(const GvOpeningDoors& doors);
void opening_entity_render(GvOpeningEntity& entity);
// Fade of the colour matrix between two presets of cutscene_color_matrix_table, t in 4096ths.
void opening_set_color_fade(int from, int to, int t);
// Screen-space quads of the cutscenes.
void sprite_add_ft4(const int16_t rect[4], const uint8_t uv[4], const gv::FaceMaterial& material, CVECTOR color,
                    uint16_t depth);
void sprite_add_f4(const int16_t rect[4], CVECTOR color, uint16_t depth);
void sprite_add_g4(const int16_t rect[4], const CVECTOR colors[4]);

// Shared between the scenes: one frame's present, the scene's trace line, the waits.
void opening_present(const gv::FrameStyle& style);
void opening_scene_begin(GvCutscene cutscene, const char* scene);
void opening_wait_frames(int frames);

void playback_reset_module_state();
