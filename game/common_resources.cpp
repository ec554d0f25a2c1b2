// Session start's common resources. Kept apart from the tables so that code using only the
// tables does not pull in the owners of the other chunks.
#include "game/game_tables.h"
#include "game/memory_arena.h"
#include "game/resource_chunks.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"

void common_resources_load()
{
    uint8_t* file = nullptr;
    uint64_t size = 0;
    resource_file_load_allocated(memory_arena, &file, "COM/MIX.TIM", &size);
    tim_upload_images(file, size);
    memory_release_last(memory_arena);

    resource_file_load_allocated(memory_arena, &file, "COM/COM.DAT", &size);
    GvCommonData data = common_data_apply(file, size);
    render_cell_windows_load(data.cell_windows.data);
    magic_load_records(reinterpret_cast<const GvMagicTable*>(data.magic.data));
    map_object_definitions_load(reinterpret_cast<const GvMapObjectDefinitionTable*>(data.map_objects.data));
    memory_release_last(memory_arena);
    resource_chunk_keep_resident(memory_arena, data.models);
}
