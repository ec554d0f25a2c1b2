// The cutscenes' frame: entry and the scene sequence, input, the fade quad, scene resources,
// entity placements and drawing, the frames, screen quads and the cylinder transition.
#include "game/playback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/audio.h"
#include "game/camera_paths.h"
#include "game/memory_arena.h"
#include "game/module_reset.h"
#include "game/projection.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"
#include "host/host.h"
#include "host/input.h"
#include "host/present.h"

GvOpenGraphicsRuntime open_graphics_runtime;
GvOpeningEntityPool opening_entity_state;
uint8_t opening_input_action = opening_input_none;
// Called with the cutscene and a scene name by every trace_scene call and when the ending's final
// music starts; null means no observer.
void (*opening_scene_observer)(GvCutscene cutscene, const char* scene) = nullptr;

// Rows red, green, blue of each preset the cutscenes fade between.
MATRIX cutscene_color_matrix_table[5] = {
    {{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    {{{4095, 4095, 4095}, {4095, 4095, 4095}, {4095, 4095, 4095}}, {0, 0, 0}},
    {{{170, 682, 682}, {170, 341, 341}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 0}, {375, 375, 375}, {0, 0, 0}}, {0, 0, 0}},
};

// The fade quad is x, y, width, height, so it spans x 32 to 287 and y 0 to 240.
int16_t opening_fade_rect[4] = {32, 0, 255, 240};
// Starting grey of opening_fade_in, which adds 6 per frame for 18 frames: from 0 the quad ends at
// grey 108.
uint8_t opening_fade_color = 0;

namespace {

constexpr uint64_t kCellWindowTableBytes = 4096;
constexpr int kFadeFrames = 18;
constexpr int kFadeStep = 6;
// opening_initialize builds the four orientation matrices at yaws 0, 1024, 2048 and 3072.
constexpr int kQuarterTurn = 1024;
// Placement ids of 32 and above are accepted and kept, though never drawn (the credits fill
// the pool's first entries with them).
constexpr GvPlacementLimits kOpeningPlacementLimits = {100, 256, 2000};
constexpr uint16_t kShadedQuadDepth = 16367;
constexpr int kRingModel = 19;
// The left door opens from yaw 0 to 1024 in steps of 16, which takes 64 steps, while the right
// door turns the same amount the other way.
constexpr int16_t kDoorOpenYaw = 1024;
constexpr int16_t kDoorStep = 16;

uint64_t arena_mark = 0; // allocations kept by the scene before ("the remembered point")

GvCutscene current_cutscene = 0;

gv::FaceMaterial cutscene_material(uint16_t page_x, uint16_t page_y, uint16_t clut_x, uint16_t clut_y, uint8_t mode)
{
    return gv::FaceMaterial{1, page_x, page_y, clut_x, clut_y, mode, gv::blend_average, 0};
}

void trace_scene(GvCutscene cutscene, const char* scene)
{
    static const bool trace = std::getenv("GV_TEST_TRACE") != nullptr;
    if (trace) {
        std::printf("[test] cutscene %d scene %s\n", int(cutscene), scene);
        std::fflush(stdout);
    }
    if (opening_scene_observer)
        opening_scene_observer(cutscene, scene);
}

struct LoadedFile {
    uint8_t* data;
    uint64_t size;
    GvResourceChunkCursor cursor;
};

// The whole file becomes the cutscene arena's newest allocation, and the cursor starts at its
// first chunk.
LoadedFile file_load(const char* name)
{
    LoadedFile f{};
    resource_file_load_allocated(cutscene_memory_arena, &f.data, name, &f.size);
    f.cursor = resource_chunks_begin(f.data, f.size);
    return f;
}

// The image file is released right after the upload, which relies on it still being the arena's
// newest allocation.
void images_upload(const char* name)
{
    LoadedFile f = file_load(name);
    tim_upload_images(f.data, f.size);
    memory_release_last(cutscene_memory_arena);
}

void arena_remember() { arena_mark = cutscene_memory_arena.count; }

// Releases newest-first until only the allocations counted at the mark remain; with the count
// already at or below the mark, nothing happens.
void arena_back_to_mark()
{
    while (cutscene_memory_arena.count > arena_mark)
        memory_release_last(cutscene_memory_arena);
}

// The mark goes to 0 as well, so a later arena_back_to_mark cannot point past the emptied arena.
void arena_reset()
{
    memory_allocation_reset(cutscene_memory_arena);
    arena_mark = 0;
}

void music_and_bank_close()
{
    audio_stop_sequence(audio_stop_cut);
    audio_close_vab(cutscene_audio_state);
}

void models_register(GvTmdSlot slot, GvResourceChunk chunk)
{
    tmd_register(open_graphics_runtime.models, slot, chunk.data, size_t(chunk.size));
}

// Chunks are read in a fixed order whether or not a part is wanted, keeping the cursor aligned:
// the sound bank (two chunks skipped without with_bank), the map grids, one unused chunk, the
// floor items, one more unused chunk, then the entity placements.
void mixa_load(const char* name, bool with_bank, bool with_map, int32_t entity_base, bool with_entities)
{
    LoadedFile f = file_load(name);
    if (with_bank)
        cutscene_audio_load_vab(audio_bank_resource(f.cursor));
    else {
        resource_chunk_next(f.cursor);
        resource_chunk_next(f.cursor);
    }
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    const GvResourceChunk grids = resource_chunk_next(f.cursor);
    if (with_map)
        map_grids_load(grids, o.attributes, o.heights, o.orientations, o.collision_flags, o.collision);
    resource_chunk_next(f.cursor);
    const GvResourceChunk items = resource_chunk_next(f.cursor);
    if (with_map)
        item_load_floor_placements(o.items, o.heights, items.data, items.size);
    resource_chunk_next(f.cursor);
    const GvResourceChunk entities = resource_chunk_next(f.cursor);
    if (with_entities)
        opening_entity_pool_load_placements(entities, entity_base);
}

// render_set_view_transform updates the render state first, so the host camera receives the
// position, angles and projection just set.
void frame_camera(const VECTOR* position, const SVECTOR* angles)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    render_set_view_transform(o.render, position, angles);
    display_begin_frame(o.display);
    gv::host_frame_camera(o.render.camera_position, o.render.camera_angles, o.render.projection);
}

bool entity_in_window(const GvOpeningEntity& e)
{
    const GvOpenGraphicsRuntime& o = open_graphics_runtime;
    const GvCellWindowView& w = o.window;
    if (!w.cells)
        return false;
    // The entity's cell is shifted by the render camera's cell minus the window's camera cell:
    // with camera row 40, window camera row 5 and entity row 38, j is 38 - 35 = 3. A nonzero cell
    // means visible; no window, or a cell outside it, means hidden.
    const int j = e.row - (o.render.camera_row - int(w.camera_row));
    const int k = e.column - (o.render.camera_column - int(w.camera_column));
    if (j < 0 || j >= w.height || k < 0 || k >= w.width)
        return false;
    return w.cells[j * w.width + k] != 0;
}

void quad_positions(gv::DrawFace& face, const int16_t rect[4])
{
    // Corners go top-left, top-right, bottom-left, bottom-right, the same order the callers' uv
    // and colour arrays use.
    const float x0 = rect[0], y0 = rect[1], x1 = float(rect[0] + rect[2]), y1 = float(rect[1] + rect[3]);
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    face.count = 4;
    for (int i = 0; i < 4; ++i) {
        face.vertices[i].x = xs[i];
        face.vertices[i].y = ys[i];
        face.vertices[i].a = 1.f;
    }
}

} // namespace

void opening_scene_begin(GvCutscene cutscene, const char* scene) { trace_scene(cutscene, scene); }

void opening_present(const gv::FrameStyle& style) { gv::host_present_frame(style); }

void opening_wait_frames(int frames)
{
    for (int i = 0; i < frames; ++i)
        gv::host_wait_frame();
}

void sprite_add_ft4(const int16_t rect[4], const uint8_t uv[4], const gv::FaceMaterial& material, CVECTOR color,
                    uint16_t depth)
{
    gv::DrawFace face{};
    quad_positions(face, rect);
    // Texture coordinates are bytes over 256. Colours are divided by 128, so 128 maps to 1.0 and
    // larger values brighten, unlike sprite_add_f4 and sprite_add_g4, which divide by 255.
    const float u0 = uv[0] / 256.f, v0 = uv[1] / 256.f, u1 = uv[2] / 256.f, v1 = uv[3] / 256.f;
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& v = face.vertices[i];
        v.u = us[i];
        v.v = vs[i];
        v.r = color.r / 128.f;
        v.g = color.g / 128.f;
        v.b = color.b / 128.f;
    }
    face.material = material;
    face.casts_shadow = 1;
    face.depth = depth;
    gv::host_enqueue_face(face);
}

void sprite_add_f4(const int16_t rect[4], CVECTOR color, uint16_t depth)
{
    gv::DrawFace face{};
    quad_positions(face, rect);
    for (gv::FaceVertex& v : face.vertices) {
        v.r = color.r / 255.f;
        v.g = color.g / 255.f;
        v.b = color.b / 255.f;
    }
    face.casts_shadow = 1;
    face.depth = depth;
    gv::host_enqueue_face(face);
}

void sprite_add_g4(const int16_t rect[4], const CVECTOR colors[4])
{
    gv::DrawFace face{};
    quad_positions(face, rect);
    for (int i = 0; i < 4; ++i) {
        face.vertices[i].r = colors[i].r / 255.f;
        face.vertices[i].g = colors[i].g / 255.f;
        face.vertices[i].b = colors[i].b / 255.f;
    }
    face.shaded = 1;
    face.casts_shadow = 1;
    face.depth = kShadedQuadDepth;
    gv::host_enqueue_face(face);
}

void opening_set_color_fade(int from, int to, int t)
{
    lighting_set_color_matrix(open_graphics_runtime.render, cutscene_color_matrix_table[from],
                              cutscene_color_matrix_table[to], t);
}

void opening_poll_input()
{
    const uint32_t buttons = gv::host_read_buttons();
    const bool quick_load = gv::host_opening_quick_load();
    // Quick load or button bit 0x0100 means skip; any other button is a plain press. With nothing
    // pressed, the previous action stays, so callers clear it themselves.
    if (quick_load || buttons != 0)
        opening_input_action = (quick_load || (buttons & 0x0100)) ? opening_input_skip : opening_input_button;
}

void opening_fade_in()
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    static const uint8_t uv[4] = {0, 0, 255, 240};
    int grey = opening_fade_color;
    for (int frame = 0; frame < kFadeFrames; ++frame) {
        display_begin_frame(o.display);
        grey += kFadeStep;
        const uint8_t c = uint8_t(grey > 255 ? 255 : grey);
        sprite_add_ft4(opening_fade_rect, uv, cutscene_material(576, 256, 0, 495, 0), CVECTOR{c, c, c, 0}, 1);
        opening_present(o.display.style);
        gv::host_wait_frame();
    }
}

void opening_entity_pool_load_placements(GvResourceChunk chunk, int32_t base)
{
    GvObjectPlacementData placements[kOpeningEntityCount];
    uint32_t count = 0;
    // A decode error ends the program through host_fail.
    if (gv_object_placements_decode(gv::codec::Bytes(chunk.data, size_t(chunk.size)), kOpeningPlacementLimits,
                                    placements, count)
        != 0)
        gv::host_fail("Invalid opening entity placements");
    const GvOpenGraphicsRuntime& o = open_graphics_runtime;
    for (int j = 0; j < kOpeningEntityCount; ++j) {
        GvOpeningEntity& e = opening_entity_state.entries[j];
        // Every entry is reset first: empty, with scales of 4096, which opening_entity_render's
        // shift by 12 turns into a factor of 1. Entries past the decoded count stay empty.
        e = GvOpeningEntity{kOpeningEntityEmpty, 0, 0, {}, {}, {4096, 4096, 4096}};
        if (uint32_t(j) >= count)
            continue;
        const GvObjectPlacementData& p = placements[j];
        e.model = p.definition;
        e.column = p.column;
        e.row = p.row;
        e.position.vx = p.column * kMapCellSize + p.x_offset;
        e.position.vz = p.row * kMapCellSize + p.z_offset;
        // With base 0, 100 times the map height at the placement's cell is subtracted from the
        // height. Any other base is added, so base -10000 and height 50 give -9950.
        e.position.vy = base == 0 ? p.height - 100 * o.heights[p.row][p.column] : base + p.height;
    }
}

GvOpeningEntity* opening_entity_find_by_object_id(GvOpeningEntityPool& pool, uint8_t model)
{
    // The search ends at the first empty entry, so entries after it are never found, and the first
    // matching model wins.
    for (GvOpeningEntity& e : pool.entries) {
        if (e.model == kOpeningEntityEmpty)
            return nullptr;
        if (e.model == model)
            return &e;
    }
    return nullptr;
}

GvOpeningDoors opening_doors_close()
{
    // The doors are the entities with models 13 and 14; either pointer is null when that model is
    // not in the pool.
    GvOpeningDoors doors{opening_entity_find_by_object_id(opening_entity_state, 13),
                         opening_entity_find_by_object_id(opening_entity_state, 14)};
    for (GvOpeningEntity* d : {doors.left, doors.right})
        if (d)
            d->rotation.y = 0;
    return doors;
}

bool opening_doors_open_step(const GvOpeningDoors& doors)
{
    // Only the left door's yaw is checked: returns false when that door is missing or open, and
    // true after moving both doors one step.
    if (!doors.left || doors.left->rotation.y >= kDoorOpenYaw)
        return false;
    doors.left->rotation.y = int16_t(doors.left->rotation.y + kDoorStep);
    if (doors.right)
        doors.right->rotation.y = int16_t(doors.right->rotation.y - kDoorStep);
    return true;
}

void opening_entity_render(GvOpeningEntity& e)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    GvRenderState& state = o.render;
    int16_t depth_offset = 0;
    switch (e.model) {
    // Models 21 and 22 spin by +64 per drawn frame and 23 and 24 by -64 (4032 is -64 modulo 4096);
    // the others only get a depth offset, or none.
    case 11: case 12: case 13: case 14: case 20:
        depth_offset = -100;
        break;
    case 21: case 22:
        e.rotation.y = int16_t((e.rotation.y + 64) & 0xFFF);
        break;
    case 23: case 24:
        e.rotation.y = int16_t((e.rotation.y + 4032) & 0xFFF);
        break;
    case 26:
        depth_offset = 1000;
        break;
    case 27:
        depth_offset = 10000;
        break;
    default:
        break;
    }
    MATRIX rotation{};
    matrix_set_rotation_yxz(e.rotation, rotation);
    // Column c of the rotation is scaled by scale[c] / 4096, so a scale of 8192 doubles that axis
    // and 0 flattens it.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.m[row][column] = int16_t((int32_t(rotation.m[row][column]) * e.scale[column]) >> 12);
    const SVECTOR offset{int16_t(e.position.vx - state.camera_position.vx),
                         int16_t(e.position.vy - state.camera_position.vy),
                         int16_t(e.position.vz - state.camera_position.vz), 0};
    MATRIX model_view{};
    gv::render_place_model(model_view, state.view_matrix, offset);
    gv::matrix_multiply_rotation(state.view_matrix, rotation, model_view);
    MATRIX light{};
    gv::matrix_multiply_rotation(state.light_directions, rotation, light);

    // Entity models are objects of TMD slot 1, indexed by the model id.
    tmd_select(o.models, 1);
    tmd_select_object_vertices(o.models, e.model);
    const int count = int(tmd_read_object(o.models, e.model).vertex_count);
    // Model 25 uses the perspective-right projection; models 26 and 27 go out as unlit triangles
    // without the model light.
    if (e.model == 25)
        tmd_project_vertices_perspective_right(count, model_view, state.projection);
    else
        cutscene_tmd_project_vertices(count, model_view, state.projection);
    if (e.model == 26 || e.model == 27) {
        render_enqueue_unlit_triangles(e.model, depth_offset);
        return;
    }
    const GvFaceSource source{&o.models, &state.lighting, tmd_textured_primitive_color, nullptr, nullptr};
    render_enqueue_model(source, e.model, depth_offset, light);
}

void opening_render_entities_frame(const VECTOR* position, const SVECTOR* angles)
{
    frame_camera(position, angles);
    // No cell-window culling here, unlike opening_scene0_render_frame; every entry with a model
    // below kOpeningDrawnModels is drawn.
    for (GvOpeningEntity& e : opening_entity_state.entries)
        if (e.model < kOpeningDrawnModels)
            opening_entity_render(e);
}

void opening_render_frame(const VECTOR* position, const SVECTOR* angles)
{
    opening_render_entities_frame(position, angles);
    opening_present(open_graphics_runtime.display.style);
}

void opening_scene0_render_frame(const VECTOR& position, const SVECTOR& angles)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    frame_camera(&position, &angles);
    // The fly-through always walks its own directional window for the yaw.
    const GvCellWindow& w = o.windows[15 - ((o.render.camera_angles.vy & 0xFFF) >> 8)];
    // Sixteen windows, one per 256 units of yaw, in reverse: yaw 0 picks window 15, yaw 300 picks
    // 14, yaw 4095 picks 0. A window with more than kCellWindowCells cells leaves an empty view,
    // so entity_in_window then hides every entity and item.
    o.window = int(w.width) * int(w.height) <= kCellWindowCells
        ? GvCellWindowView{w.width, w.height, w.camera_column, w.camera_row, w.cells}
        : GvCellWindowView{};
    const GvMapCellScene scene{&o.render, &o.models, o.attributes, o.heights, o.orientations,
                               cutscene_tmd_project_vertices, false, false};
    render_map_cells_walk(scene, o.window);
    for (GvOpeningEntity& e : opening_entity_state.entries)
        if (e.model < kOpeningDrawnModels && entity_in_window(e))
            opening_entity_render(e);
    render_retexture_material = o.sprites.world;
    // Floor items take this colour from the game's sprite state in game_graphics_runtime.
    game_graphics_runtime.sprites.color = CVECTOR{180, 180, 180, 0};
    for (int i = 0; i < o.items.count && i < int(kGvFloorItemCapacity); ++i) {
        GvFloorItem& item = o.items.items[i];
        // A probe entity at the item's cell reuses the window test for items.
        const GvOpeningEntity probe{0, int16_t(item.x / kMapCellSize), int16_t(item.z / kMapCellSize), {}, {}, {}};
        if (entity_in_window(probe))
            render_floor_item(o.render, floor_item_sprites, item, render_light_matrices[render_light_floor_item]);
    }
    opening_present(o.display.style);
}

void opening_cylinder_transition(GvOpeningCylinderTransitionMode mode, const VECTOR& position)
{
    GvOpeningEntity* rings = &opening_entity_state.entries[kOpeningRingFirst];
    // Hide empties the rings at once; place sets them up and returns without drawing; rise and
    // sink go on to animate for 48 frames, starting from y scale 0 or 8192.
    if (mode == opening_cylinder_hide) {
        for (int i = 0; i < kOpeningRingCount; ++i)
            rings[i].model = kOpeningEntityEmpty;
        return;
    }
    const int16_t y_scale = mode == opening_cylinder_rise ? 0 : 8192;
    for (int i = 0; i < kOpeningRingCount; ++i) {
        rings[i].model = kRingModel;
        rings[i].position = position;
        rings[i].rotation = GvEulerAngles{0, 0, 0};
        rings[i].scale[0] = 4096;
        rings[i].scale[1] = y_scale;
        rings[i].scale[2] = 4096;
    }
    if (mode == opening_cylinder_place)
        return;
    for (int i = 0; i < kOpeningRingCount; ++i)
        rings[i].rotation.y = 512;
    opening_render_frame(nullptr, nullptr);
    gv::host_wait_frame();
    // Ring i starts changing height at frame start_frame[i], while every ring spins by 512 per
    // frame. The uint16 test stops a ring once its scale passes 8192, or passes below 0 when
    // sinking (the negative value reads as above 8192), so a rising ring stops at 8448; ring 3
    // gets only 22 steps.
    static const int start_frame[kOpeningRingCount] = {0, 8, 16, 25};
    const int step = mode == opening_cylinder_rise ? 256 : -256;
    for (int frame = 0; frame < 47; ++frame) {
        for (int i = 0; i < kOpeningRingCount; ++i) {
            rings[i].rotation.y = int16_t((rings[i].rotation.y + 512) & 0xFFF);
            if (frame >= start_frame[i] && uint16_t(rings[i].scale[1]) <= 8192)
                rings[i].scale[1] = int16_t(rings[i].scale[1] + step);
        }
        opening_render_frame(nullptr, nullptr);
        gv::host_wait_frame();
    }
    if (mode == opening_cylinder_sink)
        for (int i = 0; i < kOpeningRingCount; ++i)
            rings[i].model = kOpeningEntityEmpty;
}

// Scene 0 starts from an empty arena: MIXA0 gives the bank, map, items and entities at base 0, and
// MIXB0 fills model slots 1 and 0 in that order.
void opening_resources_load_scene0()
{
    music_and_bank_close();
    arena_reset();
    mixa_load("B0/MIXA0.", true, true, 0, true);
    audio_play_sequence_file("B0/OPEN0.");
    LoadedFile b = file_load("B0/MIXB0.");
    models_register(1, resource_chunk_next(b.cursor));
    models_register(0, resource_chunk_next(b.cursor));
    memory_set_allocation_mode(cutscene_memory_arena, GvMemoryAllocationMode::heap);
}

void opening_resources_load_scene1()
{
    music_and_bank_close();
    arena_reset();
    LoadedFile f = file_load("B0/MIXA1.");
    cutscene_audio_load_vab(audio_bank_resource(f.cursor));
    // The mark is taken after MIXA1 is loaded, so scene 3's arena_back_to_mark frees only later
    // allocations and keeps this file.
    arena_remember();
    audio_play_sequence_file("B0/OPEN1.");
}

void opening_resources_load_scene3()
{
    // Drops what was allocated after scene 1's mark; scene 3 reads no map, and its entities sit at
    // base -10000.
    arena_back_to_mark();
    audio_play_sequence_file("B0/OPEN3.");
    images_upload("B0/MIX3.");
    mixa_load("B0/MIXA3.", false, false, -10000, true);
    LoadedFile b = file_load("B0/MIXB3.");
    models_register(1, resource_chunk_next(b.cursor));
}

void opening_resources_load_ending()
{
    arena_reset();
    images_upload("B0/MIX9.");
    mixa_load("B0/MIXAE.", true, false, -10000, true);
    audio_play_sequence_file("B0/END.");
    LoadedFile b = file_load("B0/MIXBE.");
    models_register(1, resource_chunk_next(b.cursor));
    // The mark follows the ending's models, so opening_resources_load_ending_sequence frees only
    // allocations made after this point.
    arena_remember();
}

void opening_resources_load_ending_entities()
{
    mixa_load("B0/MIXAF.", false, false, -10000, true);
}

void opening_resources_load_ending_sequence()
{
    audio_stop_sequence(audio_stop_cut);
    audio_close_vab(cutscene_audio_state);
    arena_back_to_mark();
    LoadedFile f = file_load("B0/MIXAG.");
    // The new bank file is loaded after the cut, so it lands past the mark.
    cutscene_audio_load_vab(audio_bank_resource(f.cursor));
    audio_play_sequence_file("B0/ENDG.");
    if (opening_scene_observer)
        opening_scene_observer(current_cutscene, "final music");
}

namespace {

// Display, render state, models, pool and sound back to a cutscene's start.
void opening_initialize(GvCutscene cutscene)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    o.display = GvDisplayState{};
    o.display.style = gv::FrameStyle{0, gv::blend_average, 0.f, 0.f, 0.f, 0, 0, 320, 240};
    o.render = GvRenderState{};
    o.render.projection = gv::Projection{160, 120, 200, 11000};
    o.render.view_matrix = MATRIX{};
    o.render.pitch_matrix = MATRIX{};
    for (GvOpeningEntity& e : opening_entity_state.entries)
        e.model = kOpeningEntityEmpty;

    // Setup runs in fresh allocation mode, and the arena is left in keep mode once it is done.
    memory_set_allocation_mode(cutscene_memory_arena, GvMemoryAllocationMode::fresh);
    cutscene_audio_initialize();

    // Display: the opening starts from one empty black frame.
    if (cutscene == 0)
        opening_present(o.display.style);
    o.render.lighting.color = cutscene_color_matrix_table[0];
    for (int i = 0; i < 3; ++i)
        o.render.lighting.back[i] = o.render.lighting.far[i] = 0;
    fog_set_near(o.render, 11000);
    cutscene_depth_cue_shift = 1;

    // Render: cell windows, picture buffer, floor items, orientation and light matrices, the
    // world-sprite material.
    uint64_t size = 0;
    // The table must fit in 4096 bytes; any load error ends the program through
    // resource_file_fail.
    if (resource_file_load_into(o.windows, kCellWindowTableBytes, "B0/RTBL.", &size) != 0)
        resource_file_fail("B0/RTBL.");
    // Allocated during setup and filled with B0/L0. later by opening_run; a failed allocation ends
    // the program.
    o.picture_buffer = memory_allocate(cutscene_memory_arena, kOpeningPictureBytes);
    if (!o.picture_buffer)
        gv::host_fail("Cannot allocate the picture buffer.");
    o.items = GvFloorItemStorage{};
    for (int k = 0; k < 4; ++k) {
        o.render.orientation_matrices[k] = MATRIX{};
        // Orientation k turns by k quarter turns of yaw; its light matrix is the light directions
        // times that rotation.
        gv::matrix_set_rotation_xyz(SVECTOR{0, int16_t(k * kQuarterTurn), 0, 0}, o.render.orientation_matrices[k]);
        o.render.orientation_light_matrices[k] = MATRIX{};
        gv::matrix_multiply_rotation(o.render.light_directions, o.render.orientation_matrices[k],
                                     o.render.orientation_light_matrices[k]);
    }
    o.sprites.world = cutscene_material(832, 0, 0, 488, 1);

    o.models = GvTmdContext{};
    // Cutscenes use only two model slots; cutscene_models and render_lighting point at this
    // runtime until cutscene_play clears cutscene_models.
    o.models.slot_count = kTmdCutsceneSlots;
    o.models.projected = cutscene_projected_vertices;
    cutscene_models = &o.models;
    render_lighting = &o.render.lighting;

    for (GvOpeningEntity& e : opening_entity_state.entries)
        e.model = kOpeningEntityEmpty;
    memory_set_allocation_mode(cutscene_memory_arena, GvMemoryAllocationMode::keep);
}

} // namespace

void opening_run(GvCutscene cutscene)
{
    current_cutscene = cutscene;
    opening_initialize(cutscene);
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    // The ending plays its scene and scroll first, then falls through into the same title sequence
    // as the opening.
    if (cutscene == 1) {
        opening_ending_scene_run();
        opening_ending_scroll_run();
    }

    uint64_t size = 0;
    if (resource_file_load_into(o.picture_buffer, kOpeningPictureBytes, "B0/L0.", &size) != 0)
        resource_file_fail("B0/L0.");
    tim_upload_images(o.picture_buffer, size);
    opening_fade_in();
    images_upload("B0/MIX0.");

    opening_input_action = opening_input_none;
    // Scene 0, then scene 1. A button in scene 1 leads to scene 3 and out. No input means the
    // title timed out, and the loop restarts from scene 0. A skip from either scene takes the skip
    // path below.
    for (;;) {
        opening_scene0_run();
        if (opening_input_action != opening_input_skip) {
            opening_input_action = opening_input_none;
            opening_scene1_run();
            if (opening_input_action == opening_input_button) {
                audio_stop_sequence(audio_stop_fade);
                opening_input_action = opening_input_none;
                opening_scene3_run();
                audio_stop_sequence(audio_stop_fade);
                break;
            }
            if (opening_input_action == opening_input_none)
                continue; // the title timed out
        }
        // The skip path resets the whole arena and uploads the MIX3 images, which the scene 3 path
        // loads itself.
        trace_scene(cutscene, "skip");
        arena_reset();
        images_upload("B0/MIX3.");
        audio_stop_sequence(audio_stop_fade);
        break;
    }
    // Both exits end with one more fade-in and the bank closed.
    opening_fade_in();
    audio_close_vab(cutscene_audio_state);
}

void cutscene_play(GvCutscene cutscene)
{
    // Module state is reset and the arena destroyed before the run, and the arena is destroyed
    // again after it, so each cutscene starts from the same state.
    gv::host_set_input_context(gv::input_context_opening);
    playback_reset_module_state();
    cutscene_audio_reset_module_state();
    memory_destroy_arena(cutscene_memory_arena);
    opening_run(cutscene);
    memory_destroy_arena(cutscene_memory_arena);
    cutscene_models = nullptr;
}

// Restores the fade presets, fade quad, fade grey and pending input to their program-start values,
// and clears the camera path and the arena mark.
void playback_reset_module_state()
{
    gv::restore_initial_value<&cutscene_color_matrix_table>();
    gv::restore_initial_value<&opening_fade_rect>();
    gv::restore_initial_value<&opening_fade_color>();
    gv::restore_initial_value<&opening_input_action>();
    opening_camera_path_state = GvOpeningCameraPath{};
    arena_mark = 0;
}
