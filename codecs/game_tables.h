// The fixed tables of COM/COM.DAT (weapons, armor, magic, map-object definitions, level
// growth) and the floor's actor definitions, as stored on the disc. Each record mirrors its
// file layout byte for byte, so a table is loaded by copying its fixed number of bytes;
// bytes the game never reads are kept as they are. Little-endian hosts only.
// COM/COM.DAT is seven chunks in this order: the common model archive, the cell visibility
// windows, then the weapon, armor, magic, map-object and level growth tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "table records mirror little-endian files");

// Chunk order of COM/COM.DAT.
enum : uint32_t {
    kGvCommonChunkModels = 0,
    kGvCommonChunkCellWindows = 1,
    kGvCommonChunkWeapons = 2,
    kGvCommonChunkArmor = 3,
    kGvCommonChunkMagic = 4,
    kGvCommonChunkMapObjects = 5,
    kGvCommonChunkLevelGrowth = 6,
    kGvCommonChunkCount = 7,
};

inline constexpr uint32_t kGvCellWindowTableBytes = 3264;
inline constexpr uint32_t kGvTableAlignment = 2;

// Weapon record, indexed by weapon object id 0..15.
struct GvWeaponRecord {
    uint8_t unused_00;              // 0x00
    uint8_t charge_rate;            // 0x01: step of the attack-charge gauge
    uint16_t attack_cut;            // 0x02
    uint16_t attack_strike;         // 0x04
    uint16_t attack_pierce;         // 0x06
    uint16_t attack_holy;           // 0x08
    uint16_t attack_fire;           // 0x0A
    uint16_t hp_regen_interval;     // 0x0C: ticks, 0 = none
    uint16_t mp_regen_interval;     // 0x0E: ticks, 0 = none
    int16_t projection_distance;    // 0x10: when drawing the first-person weapon
    int16_t reach;                  // 0x12: forward distance of a swing's hit point
    uint8_t unused_14[8];           // 0x14
    int16_t offset_x;               // 0x1C: drawn model's offset from the eye
    int16_t offset_y;               // 0x1E
    int16_t offset_z;               // 0x20
    int16_t unused_22;              // 0x22
    int16_t rotation_x;             // 0x24: drawn model's rotation (SVECTOR layout)
    int16_t rotation_y;             // 0x26: negated when the table is loaded
    int16_t rotation_z;             // 0x28
    int16_t rotation_pad;           // 0x2A
};
static_assert(offsetof(GvWeaponRecord, charge_rate) == 0x01 && offsetof(GvWeaponRecord, attack_cut) == 0x02);
static_assert(offsetof(GvWeaponRecord, attack_fire) == 0x0A && offsetof(GvWeaponRecord, hp_regen_interval) == 0x0C);
static_assert(offsetof(GvWeaponRecord, mp_regen_interval) == 0x0E);
static_assert(offsetof(GvWeaponRecord, projection_distance) == 0x10 && offsetof(GvWeaponRecord, reach) == 0x12);
static_assert(offsetof(GvWeaponRecord, offset_x) == 0x1C && offsetof(GvWeaponRecord, offset_z) == 0x20);
static_assert(offsetof(GvWeaponRecord, rotation_x) == 0x24 && offsetof(GvWeaponRecord, rotation_y) == 0x26);
static_assert(sizeof(GvWeaponRecord) == 44);

inline constexpr uint32_t kGvWeaponRecordCount = 16;
struct GvWeaponTable {
    GvWeaponRecord records[kGvWeaponRecordCount];
};
static_assert(sizeof(GvWeaponTable) == 704);

// Armor record for object ids 13..54 (record index = id - 13).
inline constexpr uint32_t kGvArmorFirstObjectId = 13;
struct GvArmorRecord {
    uint16_t unused_00;         // 0x00
    uint16_t defense_cut;       // 0x02: counted twice
    uint16_t defense_strike;    // 0x04
    uint16_t defense_pierce;    // 0x06
    uint16_t poison_resistance; // 0x08
    uint16_t defense_magic;     // 0x0A
    uint16_t defense_fire;      // 0x0C
    uint16_t hp_regen_interval; // 0x0E: ticks, 0 = none
    uint16_t hp_drain_interval; // 0x10: ticks, 0 = none
    uint8_t unused_12[10];      // 0x12
};
static_assert(offsetof(GvArmorRecord, defense_cut) == 0x02 && offsetof(GvArmorRecord, defense_fire) == 0x0C);
static_assert(offsetof(GvArmorRecord, hp_regen_interval) == 0x0E && offsetof(GvArmorRecord, hp_drain_interval) == 0x10);
static_assert(sizeof(GvArmorRecord) == 28);

inline constexpr uint32_t kGvArmorRecordCount = 42;
struct GvArmorTable {
    GvArmorRecord records[kGvArmorRecordCount];
};
static_assert(sizeof(GvArmorTable) == 1176);

// Magic record, indexed by effect type.
struct GvMagicRecord {
    uint8_t known;           // 0x00: non-zero once the player has the spell
    uint8_t charge_rate;     // 0x01: step of the magic-charge gauge
    uint8_t first_sound[3];  // 0x02: SoundRef (program, tone, note)
    uint8_t second_sound[3]; // 0x05: SoundRef
    uint16_t attack[3];      // 0x08: the three attack values
    uint16_t unused_0e;      // 0x0E
    uint16_t mp_cost;        // 0x10
    uint16_t unused_12;      // 0x12
};
static_assert(offsetof(GvMagicRecord, charge_rate) == 0x01 && offsetof(GvMagicRecord, first_sound) == 0x02);
static_assert(offsetof(GvMagicRecord, second_sound) == 0x05 && offsetof(GvMagicRecord, attack) == 0x08);
static_assert(offsetof(GvMagicRecord, mp_cost) == 0x10 && sizeof(GvMagicRecord) == 20);

inline constexpr uint32_t kGvMagicRecordCount = 24;
struct GvMagicTable {
    GvMagicRecord records[kGvMagicRecordCount];
};
static_assert(sizeof(GvMagicTable) == 480);

// Map-object definition, indexed by definition id.
struct GvMapObjectDefinition {
    uint8_t object_class;        // 0x00: 10 = a door that starts its door behaviour when placed
    uint8_t unused_01;           // 0x01
    int16_t collision_radius;    // 0x02: non-zero = occupies its map cell
    uint16_t interaction_radius; // 0x04
    uint16_t unused_06;          // 0x06
};
static_assert(offsetof(GvMapObjectDefinition, collision_radius) == 2);
static_assert(offsetof(GvMapObjectDefinition, interaction_radius) == 4 && sizeof(GvMapObjectDefinition) == 8);

inline constexpr uint32_t kGvMapObjectDefinitionCount = 160;
struct GvMapObjectDefinitionTable {
    GvMapObjectDefinition definitions[kGvMapObjectDefinitionCount];
};
static_assert(sizeof(GvMapObjectDefinitionTable) == 1280);

// Level growth row n describes level n + 1.
struct GvLevelGrowthRow {
    uint16_t max_hp;           // 0x0
    uint16_t max_mp;           // 0x2
    uint16_t power;            // 0x4: row 0 the start value, later rows the gain
    uint16_t magic;            // 0x6: the same
    int32_t next_experience;   // 0x8: experience needed for the next level
};
static_assert(offsetof(GvLevelGrowthRow, power) == 4 && offsetof(GvLevelGrowthRow, magic) == 6);
static_assert(offsetof(GvLevelGrowthRow, next_experience) == 8 && sizeof(GvLevelGrowthRow) == 12);

inline constexpr uint32_t kGvLevelGrowthRowCount = 40;
struct GvLevelGrowthTable {
    GvLevelGrowthRow rows[kGvLevelGrowthRowCount];
};
static_assert(sizeof(GvLevelGrowthTable) == 480);

// The floor's actor definitions (12 records of 152 bytes; fields belong to the actors).
inline constexpr uint32_t kGvActorDefinitionTableBytes = 12 * 152;
