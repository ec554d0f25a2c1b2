// The player's global records and tables, and the reset functions that put them back to their
// program-start values before each session.
#include "game/floors.h"
#include "game/game_tables.h"
#include "game/item_stock.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/player_movement.h"
#include "game/player_stats.h"

// The live player record; player_core_reset_module_state puts it back to this all-zero value.
GvPlayerState player_state = {};
VECTOR player_position_snapshot = {};
SVECTOR player_rotation_snapshot = {};

uint32_t player_previous_input = 0;
uint16_t player_movement_velocity_limit = 0;
uint16_t player_turn_step_limit = 0;

// Entry 0 is played by player_begin_weapon_attack and entry 2 by each level gained in
// player_add_experience.
SoundRef player_sound_refs[3] = {{7, 0, 80}, {7, 1, 89}, {13, 0, 67}};

// Indexed by hit-reaction frame. Only x and z move, and frame 0 is the rest position.
SVECTOR player_damage_view_rotation_offsets[8] = {
    {0, 0, 0, 0},     {-32, 0, -32, 0}, {-64, 0, -64, 0}, {-48, 0, -32, 0},
    {-32, 0, 0, 0},   {-16, 0, 32, 0},  {0, 0, 64, 0},    {-16, 0, 32, 0},
};

// All three rows are equal, so each output channel gets the same mix of the three inputs.
MATRIX player_darkness_color_matrix = {{{666, 233, 1333}, {666, 233, 1333}, {666, 233, 1333}}, {0, 0, 0}};

MATRIX player_death_saved_color_matrix = {};
int32_t player_death_saved_fog_near = 0;

// Sized for the text plus its terminator. player_equip_weapon overwrites indices 9 and 10 with the
// weapon id's two digits, so player_core_reset_module_state restores the zeros.
char weapon_asset_path_template[16] = "WEPON/WEP00.MIM";
// The two zeros are digit positions, patched before the picture is loaded, like the template
// below.
char enemy_info_image_path_template[14] = "ENE0/EI00.TIM";
char person_image_path_template[15] = "PRSN/PER00.TIM";

// Covers the record, the level growth table, the position snapshots, the floor entry cells and the
// patched weapon path.
void player_core_reset_module_state()
{
    gv::restore_initial_value<&player_state>();
    gv::restore_initial_value<&player_level_growth_table>();
    gv::restore_initial_value<&player_position_snapshot>();
    gv::restore_initial_value<&player_rotation_snapshot>();
    gv::restore_initial_value<&floor_entry_cells>();
    gv::restore_initial_value<&weapon_asset_path_template>();
}

// Covers the view shake offsets, the darkness matrix, the movement and turn limits and the
// previous pad input.
void player_update_reset_module_state()
{
    gv::restore_initial_value<&player_damage_view_rotation_offsets>();
    gv::restore_initial_value<&player_darkness_color_matrix>();
    gv::restore_initial_value<&player_movement_velocity_limit>();
    gv::restore_initial_value<&player_previous_input>();
    gv::restore_initial_value<&player_turn_step_limit>();
}

void player_death_reset_module_state()
{
    gv::restore_initial_value<&item_stock>();
    gv::restore_initial_value<&player_death_saved_color_matrix>();
    gv::restore_initial_value<&player_death_saved_fog_near>();
    gv::restore_initial_value<&player_sound_refs>();
}

void player_use_item_reset_module_state()
{
    gv::restore_initial_value<&enemy_info_image_path_template>();
    gv::restore_initial_value<&person_image_path_template>();
}
