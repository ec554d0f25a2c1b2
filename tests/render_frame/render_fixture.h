// Shared set-up of the frame tests: a hand-built map model file whose every object is one
// double-sided textured floor square (so each drawn cell gives exactly one face) carrying its
// object number in the palette row, small one-object assets, and a fixture that resets the
// game's render state, pools and grids around each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "codecs_models/model_fixtures.h"
#include "game/actors.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/game_settings.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/memory_arena.h"
#include "game/model_assets.h"
#include "game/player.h"
#include "game/render_map_cells.h"
#include "game/render_state.h"
#include "host/host.h"
#include "host/host_state.h"

namespace render_fixture {

using fixtures::Writer;

// A textured quad (0x2C) or triangle (0x24) over the given vertices with normal 0; the palette
// word carries `tag` in its row bits, so a face's clut_y names the object it came from.
inline std::vector<uint8_t> textured(uint8_t mode, std::vector<uint16_t> vertices, uint16_t tag)
{
    Writer w;
    const bool quad = vertices.size() == 4;
    w.u16(0x0000), w.u16(uint32_t(tag) << 6), w.u16(0x00FF), w.u16(0), w.u16(0xFF00), w.u16(0);
    if (quad)
        w.u16(0xFFFF), w.u16(0);
    w.u16(0);
    for (uint16_t v : vertices)
        w.u16(v);
    w.align(4);
    return fixtures::primitive(mode, w.bytes);
}

// A TMD of `count` objects sharing one vertex and normal block, each with its own primitives.
inline std::vector<uint8_t> multi_tmd(uint32_t count, const std::vector<fixtures::Vec>& vertices,
                                      const std::vector<fixtures::Vec>& normals,
                                      const std::function<std::vector<std::vector<uint8_t>>(uint32_t)>& primitives)
{
    Writer w;
    w.u32(0x41), w.u32(0), w.u32(count);
    const uint32_t table = 28 * count;
    const uint32_t vertex_offset = table;
    const uint32_t normal_offset = vertex_offset + 8 * uint32_t(vertices.size());
    uint32_t primitive_offset = normal_offset + 8 * uint32_t(normals.size());
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t o = 0; o < count; ++o) {
        std::vector<std::vector<uint8_t>> list = primitives(o);
        std::vector<uint8_t> block;
        for (const auto& p : list)
            block.insert(block.end(), p.begin(), p.end());
        w.u32(vertex_offset), w.u32(uint32_t(vertices.size()));
        w.u32(normal_offset), w.u32(uint32_t(normals.size()));
        w.u32(primitive_offset), w.u32(uint32_t(list.size()));
        w.u32(0);
        primitive_offset += uint32_t(block.size());
        blocks.push_back(std::move(block));
    }
    for (const fixtures::Vec& v : vertices)
        w.s16(v.x), w.s16(v.y), w.s16(v.z), w.s16(0);
    for (const fixtures::Vec& n : normals)
        w.s16(n.x), w.s16(n.y), w.s16(n.z), w.s16(0);
    for (const auto& b : blocks)
        w.raw(b);
    return w.bytes;
}

// The floor square of a cell, inset by 500 from its edges; normal 0 points up (y is down).
inline const std::vector<fixtures::Vec> kCellSquare = {{500, 0, 500}, {1500, 0, 500}, {500, 0, 1500}, {1500, 0, 1500}};
inline const std::vector<fixtures::Vec> kUp = {{0, -4096, 0}};

// Map models 1..100 near (objects 0..99) and far (100..199): one square seen from either side.
inline std::vector<uint8_t> map_models()
{
    return multi_tmd(200, kCellSquare, kUp, [](uint32_t o) {
        return std::vector<std::vector<uint8_t>>{textured(0x2C, {0, 1, 2, 3}, uint16_t(o)),
                                                 textured(0x2C, {1, 0, 3, 2}, uint16_t(o))};
    });
}

// A one-object model: a square of side 400 facing the camera from either side.
inline std::vector<uint8_t> small_model()
{
    return fixtures::tmd({{-200, -200, 0}, {200, -200, 0}, {-200, 200, 0}, {200, 200, 0}}, {{0, 0, -4096}},
                         {textured(0x2C, {0, 1, 2, 3}, 7), textured(0x2C, {1, 0, 3, 2}, 7)});
}

class RenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
        render_reset_module_state();
        render_map_cells_reset_module_state();
        render_enqueuers_reset_module_state();
        render_frame_reset_module_state();
        entity_render_reset_module_state();
        geometry_render_reset_module_state();
        display_initialize();
        saved = {gv::player_pitch_limit, gv::render_smoothing, gv::host.renderer.columns};
        gv::player_pitch_limit = 191;
        gv::render_smoothing = false;
        gv::host.renderer.columns = 320;
        player_state = GvPlayerState{};
        player_state.illusion_timer = -1;
        player_state.swing_phase = -1;
        clear_grids();
        map_object_pool_clear();
        actor_pool_clear();
        effect_pool_reset();
        for (GvMapEvent& e : map_runtime_state.events)
            e = GvMapEvent{}, e.kind = kMapEventEmpty;
        floor_item_storage.count = 0;
        gv::host_begin_frame();
    }

    void TearDown() override
    {
        gv::player_pitch_limit = saved.pitch_limit;
        gv::render_smoothing = saved.smoothing;
        gv::host.renderer.columns = saved.columns;
        gv::host_begin_frame();
        render_reset_module_state();
        memory_destroy_arena(memory_arena);
    }

    static void clear_grids()
    {
        for (int r = 0; r < kMapGridSide; ++r)
            for (int c = 0; c < kMapGridSide; ++c) {
                map_cell_attribute_grid[r][c] = 0;
                map_floor_height_grid[r][c] = 0;
                map_cell_orientation_grid[r][c] = 1;
                map_collision_grid[r][c] = 1;
            }
    }

    static void fill_grid(uint8_t model)
    {
        for (int r = 0; r < kMapGridSide; ++r)
            for (int c = 0; c < kMapGridSide; ++c)
                map_cell_attribute_grid[r][c] = model;
    }

    void register_map_models()
    {
        map = std::make_unique<fixtures::Aligned>(map_models());
        tmd_register(model_runtime.tmd, 0, map->data(), map->size());
    }

    // Registers a plain asset (no animation) holding small_model() in `slot`.
    void register_asset(uint32_t slot)
    {
        assets.push_back(std::make_unique<fixtures::Aligned>(fixtures::asset({}, {}, small_model())));
        asset_registry_set(slot, assets.back()->data(), assets.back()->size());
    }

    // Camera in cell (column, row), `height` units above a floor of height 0.
    static void camera_at(int column, int row, int pitch, int yaw = 0, int height = 8000)
    {
        const VECTOR position{column * 2000 + 1000, -height, row * 2000 + 1000, 0};
        const SVECTOR angles{int16_t(pitch), int16_t(yaw), 0, 0};
        render_set_view_transform(game_graphics_runtime.render, &position, &angles);
    }

    // Faces queued whose palette row names `object`.
    static size_t faces_of(uint16_t object)
    {
        size_t n = 0;
        for (const gv::DrawFace& f : gv::host.faces)
            n += f.material.clut_y == object;
        return n;
    }

    struct {
        int32_t pitch_limit;
        bool smoothing;
        int columns;
    } saved{};
    std::unique_ptr<fixtures::Aligned> map;
    std::vector<std::unique_ptr<fixtures::Aligned>> assets;
};

} // namespace render_fixture
