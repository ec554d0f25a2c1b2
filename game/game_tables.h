// The game's fixed rule tables from COM/COM.DAT held as global records: weapons, armor and the
// player's level growth, loaded once per session. `common_data_apply` walks the whole file,
// checks every chunk's rule (a failure ends the program through gv::host_fail), registers the
// common model asset, loads the tables kept here and hands back the chunks other modules
// copy (cell windows, magic table, map-object definitions).
#pragma once

#include <cstdint>

#include "codecs/game_tables.h"
#include "game/fixed_math.h"
#include "game/resource_chunks.h"

extern GvWeaponTable weapon_records;
extern GvArmorTable armor_records;
extern GvLevelGrowthTable player_level_growth_table;

// Copies the 704-byte table and negates every record's rotation y angle.
void weapon_records_load_and_mirror_angles(const GvWeaponTable* table);
// Copies the 1176-byte table.
void armor_records_load(const GvArmorTable* table);
// Copies the 480-byte table.
void player_level_growth_load(const GvLevelGrowthTable* table);

// The drawn weapon model's rotation as the geometry code takes it.
SVECTOR weapon_record_rotation(const GvWeaponRecord& record);

// Restores weapon_records and armor_records to their values at program start.
void equipment_reset_module_state();

// The chunks of COM/COM.DAT that belong to other modules, each checked against its rule.
struct GvCommonData {
    GvResourceChunk models;       // chunk 0, registered as asset 21; referenced in place
    GvResourceChunk cell_windows; // chunk 1, at least 3264 bytes
    GvResourceChunk magic;        // chunk 4, a GvMagicTable
    GvResourceChunk map_objects;  // chunk 5, a GvMapObjectDefinitionTable (may run past the chunk)
};

// Walks COM/COM.DAT held at `file` (16-byte aligned): registers chunk 0 as asset slot 21 and
// loads the weapon, armor and level growth tables.
GvCommonData common_data_apply(const uint8_t* file, uint64_t size);

// Session start: uploads COM/MIX.TIM's images, loads COM/COM.DAT into the resource arena and
// hands every table to its owner, then keeps only chunk 0 (the common model asset) resident.
void common_resources_load();

// Owners of the other COM/COM.DAT tables, defined by their modules (cell windows: the map-cell
// renderer; magic: the effects; map-object definitions: the map objects).
void render_cell_windows_load(const uint8_t* table); // copies kGvCellWindowTableBytes bytes
void magic_load_records(const GvMagicTable* table);
void map_object_definitions_load(const GvMapObjectDefinitionTable* table);
