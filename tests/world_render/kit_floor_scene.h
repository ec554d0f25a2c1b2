// The kit's first floor made ready for the map-cell walk, as a session leaves it before drawing:
// the render state and the arena fresh, the player at rest, the floor's four grids, its map
// model registered and its cell windows loaded. The scene owns the model while it lives; ending
// it drops the reported faces and frees the render state and the arena.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs_models/model_fixtures.h"
#include "game/map_grids.h"
#include "game/memory_arena.h"
#include "game/model_assets.h"
#include "game/player.h"
#include "game/render_map_cells.h"
#include "game/render_state.h"
#include "host/host_state.h"
#include "tools/kit/content_maps.h"

namespace kit_floor {

struct Scene {
    fixtures::Aligned map_model{gv::kit::floor_plan(1).map_tmd};

    Scene()
    {
        memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
        render_reset_module_state();
        render_map_cells_reset_module_state();
        display_initialize();
        player_state = GvPlayerState{};
        player_state.illusion_timer = -1;
        const gv::kit::FloorPlan& plan = gv::kit::floor_plan(1);
        for (int i = 0; i < kMapGridSide * kMapGridSide; ++i) {
            const int r = i / kMapGridSide, c = i % kMapGridSide;
            map_cell_attribute_grid[r][c] = plan.grids.attribute[size_t(i)];
            map_floor_height_grid[r][c] = plan.grids.height[size_t(i)];
            map_cell_orientation_grid[r][c] = plan.grids.orientation[size_t(i)];
            map_collision_grid[r][c] = plan.grids.collision[size_t(i)];
        }
        tmd_register(model_runtime.tmd, 0, map_model.data(), map_model.size());
        const std::vector<uint8_t> windows = gv::kit::cell_windows();
        render_cell_windows_load(windows.data());
        gv::host.faces.clear();
    }

    ~Scene()
    {
        gv::host.faces.clear();
        render_reset_module_state();
        memory_destroy_arena(memory_arena);
    }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

} // namespace kit_floor
