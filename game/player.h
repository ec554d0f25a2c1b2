// The player record and the player's per-tick update: statistics, equipment, position, motion
// and death state in one global record, `player_state`. Movement, turning, collision and floor
// heights are in player_movement.cpp and collision.cpp; statistics, equipment and combat in the
// player_* modules beside them.
#pragma once

#include <cstdint>

#include "codecs/game_tables.h"
#include "game/fixed_math.h"

using GvObjectId = uint8_t;       // 0..79; 255 none
using GvFloorId = int32_t;        // 1..5
using GvMapVariant = uint8_t;     // floor 5's model variant 0..3
using GvEffectKind = uint8_t;     // 0..8 spells; 255 none
using GvEquipmentSlot = uint8_t;  // 0..4 armor, 5 the item slot
using GvPlayerStatusFlags = uint16_t;

inline constexpr GvObjectId kObjectNone = 255;

enum : GvPlayerStatusFlags {
    player_status_curse = 0x01,
    player_status_darkness = 0x02,
    player_status_poison = 0x04,
    player_status_slowed = 0x08,
    player_status_fire_defense = 0x10,
};

enum : uint8_t {
    player_reaction_normal = 0,
    player_reaction_reviving = 254,
    player_reaction_dying = 255,
};

enum : uint8_t {
    player_vertical_on_floor = 0,
    player_vertical_falling = 16,
    player_vertical_climbing = 32,
};

struct GvPlayerState {
    int32_t experience;
    int32_t next_level_experience;
    uint8_t level;
    int32_t floor;
    int32_t deepest_floor;
    uint8_t map_variant;
    uint8_t placed_this_tick;
    uint8_t weapon_recovery;
    uint16_t max_hp, hp, max_mp, mp;
    uint16_t weapon_charge;
    uint16_t swing_charge;
    uint16_t magic_charge;
    uint16_t physical_power_training, magic_training;
    uint16_t base_physical_power, base_magic;
    uint16_t physical_power, magic;
    uint16_t status_flags;
    uint32_t gold;
    uint16_t cutting_attack, striking_attack, piercing_attack, holy_attack, fire_attack;
    uint16_t cutting_defense, striking_defense, piercing_defense, poison_resistance, magic_defense, fire_defense;
    int16_t curse_timer, darkness_timer, poison_timer, slowed_timer;
    int16_t fire_defense_timer;
    int16_t illusion_timer;
    uint32_t tick_counter;
    uint8_t selected_magic;
    const GvMagicRecord* magic_record;
    uint8_t weapon_id;
    const GvWeaponRecord* weapon_record;
    uint8_t* weapon_model_buffer;
    int16_t swing_phase;
    struct GvAnimationCacheRecord* weapon_animation;
    uint8_t special_shots;
    uint8_t special_state;
    uint8_t full_charge_swing;
    const GvArmorRecord* armor_records[5];
    uint8_t equipment[6]; // storage order: slot 0, 1, 4, 2, 3, 5
    int32_t options[4];
    SVECTOR view_shake;
    uint8_t reaction_state;
    VECTOR position; // x, eye y, z
    int32_t foot_y;
    SVECTOR rotation; // pitch, yaw, roll
    int16_t strafe_velocity, forward_velocity, speed, turn_velocity, pitch_velocity;
    uint8_t cell_row, cell_column;
    uint16_t last_warp_cell; // row + 256 * column; 0xFFFF none
    int16_t view_bob;
    int16_t bob_phase;
    int16_t death_fall_speed;
    int16_t death_fade;
    int16_t vertical_speed;
    uint8_t vertical_state;
};

extern GvPlayerState player_state;
extern VECTOR player_position_snapshot;
extern SVECTOR player_rotation_snapshot;

// Storage index in `equipment` of each equipment slot 0..5.
inline constexpr uint8_t kEquipmentStorageIndex[6] = {0, 1, 3, 4, 2, 5};

inline uint16_t player_cell_word(const GvPlayerState& p) { return uint16_t(p.cell_row + 256 * p.cell_column); }
