// The player's statistics, equipment, weapon swing, damage, status effects, death and the items
// used from the in-game menu, over `player_state`. Everything runs inside player_update or is
// called by the modules that hurt or reward the player. Main thread only.
#pragma once

#include <cstdint>

#include "game/audio.h"
#include "game/fixed_math.h"
#include "game/player.h"

inline constexpr uint64_t kWeaponModelBufferSize = 49152;

// Swing (7, 0, 80), death (7, 1, 89), level up (13, 0, 67); all at volume 127.
extern SoundRef player_sound_refs[3];
// The view rotation added in hit-reaction frames 0..7.
extern SVECTOR player_damage_view_rotation_offsets[8];
extern MATRIX player_darkness_color_matrix;
// The picture's colour matrix and fog start when death began.
extern MATRIX player_death_saved_color_matrix;
extern int32_t player_death_saved_fog_near;
// File name templates; their digits are patched before use.
extern char weapon_asset_path_template[16];      // "WEPON/WEP00.MIM"
extern char enemy_info_image_path_template[14];  // "ENE0/EI00.TIM"
extern char person_image_path_template[15];      // "PRSN/PER00.TIM"

// a * 64 / (b + 1) + 1.
int fixed6_ratio_step(int a, int b);

void player_compute_combat_stats(GvPlayerState& player);
// player_compute_combat_stats on player_state, then the spell check.
void player_recalculate_combat_stats();
// Stores `id` in slot 0..5 (other slot numbers store nothing), rebuilds the armor record
// pointers and recomputes.
void player_set_equipment_slot(GvObjectId id, GvEquipmentSlot slot);
// Equips weapon `id` (255 none) and loads its model file into the weapon model buffer.
void player_equip_weapon(GvObjectId id);
// True when the weapon or one of the six slots holds `id`.
bool player_item_is_equipped(GvObjectId id);
void player_select_magic(GvEffectKind kind);

void player_begin_weapon_attack();
void player_update_weapon_attack();
// The magic gauge, casting and weapon specials of a tick (square button); `pressed` holds the
// pad bits newly pressed this tick.
void player_update_magic_and_specials(uint32_t pressed);
// The end-of-tick upkeep: swing, colour, darkness, hit reaction, regeneration, harmful cells
// and status timers.
void player_update_upkeep();

void player_apply_damage(uint16_t cutting, uint16_t striking, uint16_t piercing, GvPlayerStatusFlags status,
                         uint16_t magic_attack, uint16_t fire_attack, uint16_t scale, uint16_t multiplier);
void player_apply_radial_damage(const VECTOR* centre, unsigned radius, uint16_t edge_scale, uint16_t cutting,
                                uint16_t striking, uint16_t piercing, uint16_t magic_attack, uint16_t fire_attack,
                                uint16_t scale, uint16_t multiplier);
// hp + delta, at most max_hp; at 0 or below hp is 0 and death begins.
void player_adjust_hp(int delta);
// mp + delta clamped to 0..max_mp.
void player_adjust_mp(int delta);
void player_add_experience(int16_t amount);
void player_increment_physical_power_training();
void player_increment_magic_training();
void player_apply_fire_defense_boost();

void player_death_begin();
void player_death_update();
void player_death_update_reverse_fade();
void player_death_apply_visual_fade(const MATRIX* matrix, int weight);
void player_death_restart();

// The item chosen in the root menu.
void player_use_item(GvObjectId id);
// The information pictures of item 59: two frames, then the creature's or the person's picture
// until a button is pressed.
struct GvActor;
struct GvMapEvent;
void actor_show_info_image(const GvActor* actor);
void map_event_show_person_image(const GvMapEvent* event);

// item_stock, the death's saved colour and fog, the player's sounds.
void player_death_reset_module_state();
// The information picture templates.
void player_use_item_reset_module_state();
