/*
 * Holds the weapon, armor and level-growth tables as globals and fills them from COM/COM.DAT.
 * common_data_apply reads the file's chunks strictly in sequence through one cursor, so each
 * resource_chunk_next call must keep its place: models, cell windows, weapons, armor, magic, map
 * objects, growth. Each table is checked for size before its bytes are reinterpreted. The three
 * loaders copy their whole table into the globals here. The chunks owned by other modules are only
 * checked and handed back.
 */
#include "game/game_tables.h"

#include <cstring>

#include "game/model_assets.h"
#include "host/host.h"

GvWeaponTable weapon_records;
GvArmorTable armor_records;
GvLevelGrowthTable player_level_growth_table;

void weapon_records_load_and_mirror_angles(const GvWeaponTable* table)
{
    std::memcpy(&weapon_records, table, sizeof weapon_records);
    // Negation turns the weapon's y angle the other way, e.g. a stored 300 becomes -300; every
    // other field keeps the file's value.
    for (GvWeaponRecord& record : weapon_records.records)
        record.rotation_y = int16_t(-record.rotation_y);
}

void armor_records_load(const GvArmorTable* table)
{
    std::memcpy(&armor_records, table, sizeof armor_records);
}

void player_level_growth_load(const GvLevelGrowthTable* table)
{
    std::memcpy(&player_level_growth_table, table, sizeof player_level_growth_table);
}

SVECTOR weapon_record_rotation(const GvWeaponRecord& record)
{
    // The fields go across in x, y, z, pad order, with the y angle already negated at load.
    return SVECTOR{record.rotation_x, record.rotation_y, record.rotation_z, record.rotation_pad};
}

void equipment_reset_module_state()
{
    // Both tables are all zero at program start.
    weapon_records = GvWeaponTable{};
    armor_records = GvArmorTable{};
}

GvCommonData common_data_apply(const uint8_t* file, uint64_t size)
{
    GvCommonData data{};
    GvResourceChunkCursor cursor = resource_chunks_begin(file, size);

    data.models = resource_chunk_next(cursor);
    asset_registry_set(kModelAssetCommon, data.models.data, data.models.size);

    data.cell_windows = resource_chunk_next(cursor);
    // Only the minimum size is checked here; the bytes are copied later by
    // render_cell_windows_load.
    resource_chunk_require(data.cell_windows, kGvCellWindowTableBytes, "Truncated cell windows");

    GvResourceChunk weapons = resource_chunk_next(cursor);
    resource_chunk_require_table(weapons, sizeof(GvWeaponTable), kGvTableAlignment, "resource record");
    weapon_records_load_and_mirror_angles(reinterpret_cast<const GvWeaponTable*>(weapons.data));

    // The armor and map-object tables are measured to the end of the file: a short chunk
    // lends the table the bytes that follow it.
    GvResourceChunk armor = resource_chunk_next(cursor);
    resource_chunk_require_table(resource_chunk_to_file_end(cursor, armor), sizeof(GvArmorTable), kGvTableAlignment,
                                 "COM/COM.DAT armor table");
    armor_records_load(reinterpret_cast<const GvArmorTable*>(armor.data));

    data.magic = resource_chunk_next(cursor);
    resource_chunk_require_table(data.magic, sizeof(GvMagicTable), kGvTableAlignment, "resource record");

    GvResourceChunk map_objects = resource_chunk_next(cursor);
    data.map_objects = resource_chunk_to_file_end(cursor, map_objects);
    resource_chunk_require_table(data.map_objects, sizeof(GvMapObjectDefinitionTable), kGvTableAlignment,
                                 "COM/COM.DAT map-object table");

    GvResourceChunk growth = resource_chunk_next(cursor);
    // The growth chunk gets a size check but no alignment check, unlike the tables above.
    resource_chunk_require(growth, sizeof(GvLevelGrowthTable), "Truncated player level growth table");
    player_level_growth_load(reinterpret_cast<const GvLevelGrowthTable*>(growth.data));
    return data;
}
