// The save record "GVJPSAVE": a 20-byte header (magic, version 1, payload length, CRC-32 of the
// payload) and a payload that holds, field by field in little-endian order, the player record,
// the five floors' persisted world state, the item stock and the 24 magic flags. The layout is
// a table of named offsets checked at compile time; the codec walks it field by field (never a
// copy of GvPlayerState, whose order and widths differ). Files are host/save_storage's.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/item_stock.h"
#include "game/player.h"
#include "host/save_storage.h"

inline constexpr int kSaveFloorRecords = 5;
inline constexpr int kSaveFloorRecordBytes = 1700;
inline constexpr int kSaveMagicFlags = 24;
inline constexpr uint32_t kSaveVersion = 1;
inline constexpr size_t kSaveHeaderBytes = 20;
inline constexpr size_t kSaveFileBytes = 8964;
inline constexpr size_t kSavePayloadBytes = kSaveFileBytes - kSaveHeaderBytes;
inline constexpr size_t kSaveBufferBytes = 16384;
inline constexpr char kSaveMagic[8] = {'G', 'V', 'J', 'P', 'S', 'A', 'V', 'E'};

// The game state as saved.
struct SavedGameState {
    GvPlayerState player;
    uint8_t world[kSaveFloorRecords][kSaveFloorRecordBytes];
    uint8_t stock[kItemStockBanks][kItemStockIds];
    uint8_t magic_flags[kSaveMagicFlags];
};

// The serialisation cursor: every field is read or written only while `ok` is 1 and the
// field's width remains; otherwise `ok` becomes 0 and later fields are skipped.
struct SaveCodec {
    uint8_t* buffer;
    uint64_t capacity;
    uint64_t position;
    uint32_t writing; // 1 encode, 0 decode
    uint32_t ok;
};

// Every field of the file, in file order. Spare bytes are written as 0 and ignored on reading.
enum SaveField : int {
    save_file_magic, save_file_version, save_file_length, save_file_checksum,
    save_experience, save_next_level_experience, save_level, save_spare_29, save_floor, save_deepest_floor,
    save_map_variant, save_placed_this_tick, save_weapon_recovery, save_spare_35,
    save_max_hp, save_hp, save_max_mp, save_mp, save_weapon_charge, save_swing_charge, save_magic_charge,
    save_physical_power_training, save_magic_training, save_base_physical_power, save_base_magic,
    save_physical_power, save_magic, save_status_flags, save_gold,
    save_cutting_attack, save_striking_attack, save_piercing_attack, save_holy_attack, save_fire_attack,
    save_spare_78,
    save_cutting_defense, save_striking_defense, save_piercing_defense, save_poison_resistance,
    save_magic_defense, save_fire_defense,
    save_curse_timer, save_darkness_timer, save_poison_timer, save_slowed_timer, save_fire_defense_timer,
    save_illusion_timer, save_spare_104, save_tick_counter, save_selected_magic, save_spare_113,
    save_weapon_id, save_spare_117, save_swing_phase, save_spare_122,
    save_special_shots, save_special_state, save_full_charge_swing, save_spare_127,
    save_armor_slots, save_item_slot, save_options, save_view_shake, save_reaction_state, save_spare_145,
    save_position_x, save_position_y, save_position_z, save_foot_y,
    save_rotation_pitch, save_rotation_yaw, save_rotation_roll,
    save_strafe_velocity, save_forward_velocity, save_turn_velocity, save_pitch_velocity, save_speed,
    save_cell_column, save_cell_row, save_last_warp_cell, save_spare_182, save_view_bob, save_bob_phase,
    save_death_fall_speed, save_death_fade, save_vertical_speed, save_vertical_state, save_spare_199,
    save_world, save_stock, save_magic_flags,
    save_field_count
};

struct SaveFieldSpan {
    uint16_t offset; // in the file
    uint16_t size;
};

inline constexpr SaveFieldSpan kSaveLayout[save_field_count] = {
    {0, 8}, {8, 4}, {12, 4}, {16, 4},
    {20, 4}, {24, 4}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1},
    {36, 2}, {38, 2}, {40, 2}, {42, 2}, {44, 2}, {46, 2}, {48, 2},
    {50, 2}, {52, 2}, {54, 2}, {56, 2}, {58, 2}, {60, 2}, {62, 2}, {64, 4},
    {68, 2}, {70, 2}, {72, 2}, {74, 2}, {76, 2}, {78, 2},
    {80, 2}, {82, 2}, {84, 2}, {86, 2}, {88, 2}, {90, 2},
    {92, 2}, {94, 2}, {96, 2}, {98, 2}, {100, 2}, {102, 2}, {104, 4}, {108, 4}, {112, 1}, {113, 3},
    {116, 1}, {117, 3}, {120, 2}, {122, 2},
    {124, 1}, {125, 1}, {126, 1}, {127, 1},
    {128, 5}, {133, 1}, {134, 4}, {138, 6}, {144, 1}, {145, 1},
    {146, 4}, {150, 4}, {154, 4}, {158, 4},
    {162, 2}, {164, 2}, {166, 2},
    {168, 2}, {170, 2}, {172, 2}, {174, 2}, {176, 2},
    {178, 1}, {179, 1}, {180, 2}, {182, 6}, {188, 2}, {190, 2},
    {192, 2}, {194, 2}, {196, 2}, {198, 1}, {199, 1},
    {200, 8500}, {8700, 240}, {8940, 24},
};

constexpr bool save_layout_contiguous()
{
    for (int i = 1; i < save_field_count; ++i)
        if (kSaveLayout[i].offset != kSaveLayout[i - 1].offset + kSaveLayout[i - 1].size)
            return false;
    return kSaveLayout[save_field_count - 1].offset + kSaveLayout[save_field_count - 1].size == kSaveFileBytes;
}
static_assert(save_layout_contiguous(), "save fields must follow each other to the end of the file");
static_assert(kSaveLayout[save_experience].offset == kSaveHeaderBytes);
static_assert(kSaveLayout[save_strafe_velocity].offset == 168 && kSaveLayout[save_speed].offset == 176);
static_assert(kSaveLayout[save_cell_column].offset == 178 && kSaveLayout[save_last_warp_cell].offset == 180);
static_assert(kSaveLayout[save_world].offset == 200);
static_assert(kSaveLayout[save_stock].offset == 8700);
static_assert(kSaveLayout[save_magic_flags].offset == 8940);
static_assert(sizeof(SavedGameState::world) == kSaveLayout[save_world].size);
static_assert(sizeof(SavedGameState::stock) == kSaveLayout[save_stock].size);
static_assert(sizeof(SavedGameState::magic_flags) == kSaveLayout[save_magic_flags].size);

// CRC-32 (zlib / ISO-HDLC: reflected 0xEDB88320, start 0xFFFFFFFF, final complement).
uint32_t save_checksum(const uint8_t* bytes, size_t length);

// Encodes or decodes the payload (the codec's buffer starts at the payload, file offset 20).
void save_state_fields(SaveCodec& codec, SavedGameState& state);

// Range checks of a state before it is written or after it is read.
bool save_state_valid(const SavedGameState& state);

// The live records as a state: player, world state, item stock, magic flags.
void save_state_capture(SavedGameState& state);
// Puts a state into the live records and rebuilds the player's references.
void save_state_apply(const SavedGameState& state);

// Builds, validates, encodes and writes the record: 0 or a storage code; 2 when invalid.
int save_write_record(gv::SaveSlot slot, uint32_t* checksum_out);
// Reads, checks and decodes a record: 0, a storage code, or 2 when the record is refused.
int save_read_record(gv::SaveSlot slot, SavedGameState& state, uint32_t* checksum_out);

// Encodes `state` as a whole file into `file` (kSaveFileBytes); false when the codec overran.
bool save_record_encode(const SavedGameState& state, uint8_t* file);
// Checks the header and decodes a whole file: 0, or 2 when refused; the checksum (once the
// header is read) goes to checksum_out.
int save_record_decode(const uint8_t* file, uint64_t size, SavedGameState& state, uint32_t* checksum_out);
