// Floors, warps and world persistence. One floor is in memory at a time: map_resources_load
// reads B<f>/MIX.TIM, MIXA.DAT and MIXB.DAT (and floor 5's CHR<v>.MIM) into the resource arena
// and fills the grids, pools, model slots and floor items from them. Leaving a floor packs its
// changed state into its 1700-byte record of map_runtime_state (map_world_state_persist);
// entering one lays the record back over the fresh placements (map_restore_floor_state),
// refusing records that do not fit. Warp cells move the player between and within floors.
// Every failure ends the program through gv::host_fail. Main thread only.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"
#include "game/floor_items.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "game/session.h"

// Byte offsets inside a floor record.
inline constexpr int kFloorRecordValid = 10;
inline constexpr int kFloorRecordEvents = 11;
inline constexpr int kFloorRecordEventBytes = 7;
inline constexpr int kFloorRecordActorCount = 67;
inline constexpr uint64_t kVariantBufferBytes = 0x5A000;

// Entry cell (column, row) of floors 1..5; the sixth pair is unused.
extern uint8_t floor_entry_cells[6][2];
// "B0/" followed by a file name; index 1 is the floor digit.
extern char map_resource_path[16];
extern char map_mix_tim_filename[8];
// The loaded floor's decorative floor items.
extern GvFloorItemStorage floor_item_storage;

// Loads the floor and variant of player_state, restores its record, refreshes dialogue stages,
// prepares actor textures and selects colour matrix 3.
void map_load_floor();
void map_load_floor_wrapper();
// Releases cached animations, closes the floor's sound bank and persists the floor.
void map_unload_floor();
void map_resources_load(GvFloorId floor, GvMapVariant variant);
void map_resource_path_set_floor(GvFloorId floor);
// Loads B<f>/NAME into the arena (a failure ends the program).
uint8_t* map_resource_load_file(const char* name, uint64_t* size_out);
// Reads the current variant's CHR<v>.MIM into the variant buffer and loads it as archive 0.
void map_variant_assets_load();

void map_world_state_persist();
void map_restore_floor_state();
void map_refresh_dialogue_stages();
// The link rules a saved or restored object must satisfy.
bool map_saved_link_valid(GvMapObjectOperation operation, const GvMapObjectLink& link);

// Starts the current floor's music: sequence 1 on floor 1 from level 15, floor 2 from level 25
// and floor 5 in variant 3; otherwise sequence 0.
void audio_play_current_map_sequence();

// Run when the player stands on a warp cell; true when the game is completed.
bool player_warp_trigger_update();
void player_warp_change_floor(GvFloorId floor, GvMapVariant variant);
void player_warp_same_floor(GvMapVariant variant, int column, int row);
void player_warp_to_floor_entry();
void player_warp_shimmer(GvWarpShimmerMode mode, VECTOR* feet);

// The grids, the file names and the cell windows.
void resources_reset_module_state();
// The floor-4 transformation's colour matrix.
extern MATRIX actor_transform_color_matrix;
void player_warp_reset_module_state();
