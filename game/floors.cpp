// Loading and unloading a floor: its files into the resource arena, its grids, pools, model
// slots and floor items, its sound bank and music, then the saved state laid over them.
#include "game/floors.h"

#include <cstdio>
#include <cstring>

#include "game/actors.h"
#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/effects.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/memory_arena.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/player_movement.h"
#include "game/render_map_cells.h"
#include "game/render_state.h"
#include "game/resource_chunks.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"
#include "host/host.h"

uint8_t floor_entry_cells[6][2] = {{15, 2}, {29, 56}, {28, 18}, {7, 22}, {39, 69}, {0, 0}};
// Index 1 holds the floor digit and the file name starts at index 3, which leaves room for names
// of up to 12 characters plus the terminator.
char map_resource_path[16] = "B0/";
char map_mix_tim_filename[8] = "MIX.TIM";
GvFloorItemStorage floor_item_storage;

static constexpr size_t kResourcePathNameOffset = 3;
// The heads-up models' colour matrix a floor starts with (white); the world keeps its light.
static constexpr GvGameColorPreset kFloorHudColorPreset = 3;

// Writes one character, '0' + floor, so only floors 0 to 9 give a digit.
void map_resource_path_set_floor(GvFloorId floor) { map_resource_path[1] = char('0' + floor); }

// Writes the file name after the floor folder; a name that does not fit is refused.
static const char* map_resource_path_with(const char* name)
{
    size_t length = std::strlen(name);
    if (length >= sizeof map_resource_path - kResourcePathNameOffset)
        resource_file_fail(name);
    // Copies the terminator as well, so a shorter name replaces any longer one left from before.
    std::memcpy(map_resource_path + kResourcePathNameOffset, name, length + 1);
    return map_resource_path;
}

// Returns memory allocated from memory_arena; the path is built in the shared map_resource_path
// buffer, which the next name overwrites.
uint8_t* map_resource_load_file(const char* name, uint64_t* size_out)
{
    uint8_t* data = nullptr;
    resource_file_load_allocated(memory_arena, &data, map_resource_path_with(name), size_out);
    return data;
}

// Reads B<f>/CHR<v>.MIM into the variant buffer and registers it as the actor archive.
static void map_variant_archive_read(uint8_t* buffer, GvMapVariant variant)
{
    // The 0 at index 3 is replaced by the variant digit; variant 2, for example, gives CHR2.MIM.
    char name[9] = "CHR0.MIM";
    name[3] = char('0' + variant);
    const char* path = map_resource_path_with(name);
    uint64_t size = 0;
    if (resource_file_load_into(buffer, kVariantBufferBytes, path, &size) != 0)
        resource_file_fail(path);
    asset_registry_load_tmd_archive(0, buffer, size_t(size));
}

// Reloads only the actor archive for the current variant, reusing the buffer taken when MIXB was
// loaded with a variant.
void map_variant_assets_load()
{
    map_resource_path_set_floor(player_state.floor);
    // A floor loaded without a variant has no buffer yet; take one now rather than read into
    // nothing.
    if (!map_runtime_state.variant_buffer)
        map_runtime_state.variant_buffer = memory_allocate(memory_arena, kVariantBufferBytes);
    if (!map_runtime_state.variant_buffer)
        resource_file_fail(map_resource_path);
    map_variant_archive_read(map_runtime_state.variant_buffer, player_state.map_variant);
}

// MIXA.DAT: sound bank, music, grids, floor items, map objects, actors, definitions, events.
static void map_resources_load_mixa()
{
    uint64_t size = 0;
    uint8_t* file = map_resource_load_file("MIXA.DAT", &size);
    // Chunks come out in file order, so the sequence of calls below must follow MIXA.DAT's layout.
    GvResourceChunkCursor cursor = resource_chunks_begin(file, size);
    GvAudioBankResource bank = audio_bank_resource(cursor);
    audio_load_vab(bank);
    audio_play_current_map_sequence();

    map_grids_load(resource_chunk_next(cursor), map_cell_attribute_grid, map_floor_height_grid,
                   map_cell_orientation_grid, map_collision_flag_grid, map_collision_grid);
    GvResourceChunk items = resource_chunk_next(cursor);
    item_load_floor_placements(floor_item_storage, map_floor_height_grid, items.data, items.size);
    map_object_pool_load(resource_chunk_next(cursor));
    actor_pool_load_placements(resource_chunk_next(cursor));
    GvResourceChunk definitions = resource_chunk_next(cursor);
    // Size and alignment are checked before the chunk's bytes are viewed as a definition table.
    resource_chunk_require_table(definitions, kGvActorDefinitionTableBytes, kGvTableAlignment, "actor definitions");
    actor_definitions_load(reinterpret_cast<const GvActorDefinitionTable*>(definitions.data));
    map_event_pool_load(resource_chunk_next(cursor));

    // After every chunk has been used, the last arena allocation is released and only the sound
    // bank header is kept resident.
    memory_release_last(memory_arena);
    resource_chunk_keep_resident(memory_arena, GvResourceChunk{bank.header, bank.header_size});
}

// MIXB.DAT stays in the arena: map models, person and object archives, actor archive.
static void map_resources_load_mixb(GvMapVariant variant)
{
    uint64_t size = 0;
    uint8_t* file = map_resource_load_file("MIXB.DAT", &size);
    GvResourceChunkCursor cursor = resource_chunks_begin(file, size);
    GvResourceChunk objects = resource_chunk_next(cursor);
    GvResourceChunk map = resource_chunk_next(cursor);
    GvResourceChunk people = resource_chunk_next(cursor);
    GvResourceChunk effects = resource_chunk_next(cursor);
    // Objects go to model slot 1 and the map to slot 0; the person and effect archives are
    // registered at 10 and 30.
    tmd_register(model_runtime.tmd, 1, objects.data, size_t(objects.size));
    tmd_register(model_runtime.tmd, 0, map.data, size_t(map.size));
    asset_registry_load_tmd_archive(10, people.data, size_t(people.size));
    asset_registry_load_tmd_archive(30, effects.data, size_t(effects.size));
    // With a variant, the actor archive comes from CHR<v>.MIM, and MIXB's fifth chunk is not read.
    if (variant != 0) {
        map_runtime_state.variant_buffer = memory_allocate(memory_arena, kVariantBufferBytes);
        if (!map_runtime_state.variant_buffer)
            resource_file_fail(map_resource_path);
        map_variant_archive_read(map_runtime_state.variant_buffer, variant);
    } else {
        GvResourceChunk actors = resource_chunk_next(cursor);
        asset_registry_load_tmd_archive(0, actors.data, size_t(actors.size));
    }
}

// The effects and the arena are reset before anything loads, so this floor's files take the place
// of the last floor's. variant_buffer is cleared so that map_variant_assets_load knows to allocate
// one. Heap mode is set only after all floor data is placed.
void map_resources_load(GvFloorId floor, GvMapVariant variant)
{
    audio_stop_sequence_fade();
    effect_pool_reset();
    memory_allocation_reset(memory_arena);
    map_runtime_state.variant_buffer = nullptr;
    map_resource_path_set_floor(floor);

    uint64_t size = 0;
    uint8_t* images = map_resource_load_file(map_mix_tim_filename, &size);
    tim_upload_images(images, size_t(size));
    // The image file is released right after upload, leaving the arena for the MIX files.
    memory_release_last(memory_arena);

    map_resources_load_mixa();
    map_resources_load_mixb(variant);
    player_sync_position_to_map();
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::heap);
}

void map_load_floor()
{
    // The fresh placements must load first; the saved record is then laid over them, and the
    // dialogue stages are adjusted last.
    map_resources_load(player_state.floor, player_state.map_variant);
    map_restore_floor_state();
    map_refresh_dialogue_stages();
    render_prepare_actor_textures(player_state.floor);
    game_graphics_runtime.render.hud_color_matrix = color_matrix_table[kFloorHudColorPreset];
}

void map_load_floor_wrapper() { map_load_floor(); }

void map_unload_floor()
{
    animation_cache_release_all();
    audio_close_vab(audio_state);
    // The floor's state is packed into its record on the way out; map_load_floor reads it back on
    // the next entry.
    map_world_state_persist();
}

// Puts the grids, the image file name and the resource path back to their initial values, so
// map_resource_path gets its B0/ prefix again.
void resources_reset_module_state()
{
    gv::restore_initial_value<&map_cell_attribute_grid>();
    gv::restore_initial_value<&map_cell_orientation_grid>();
    gv::restore_initial_value<&map_collision_flag_grid>();
    gv::restore_initial_value<&map_collision_grid>();
    gv::restore_initial_value<&map_floor_height_grid>();
    gv::restore_initial_value<&map_mix_tim_filename>();
    gv::restore_initial_value<&map_resource_path>();
    gv::restore_initial_value<&render_cell_windows>();
}
