// The floors' own scripts: the ambient script each floor runs every 11 ticks, the action
// script run after every interaction, the floor-2 vanishing and the floor-5 weapon
// transformation, and the colour-cycling restore of the player's vitals. Progress is kept in
// the floors' flag bytes (map_floor_flags). Main thread only.
#pragma once

#include <cstdint>

#include "game/fixed_math.h"

// "KAN/B0/K000.TIM": a sign's picture; floor digit at 5, group at 8, number at 9 and 10.
extern char map_screen_image_path[16];
// Where floor 1's raised pillar is heard from.
extern VECTOR map_floor1_sound_position;
// The camera's flight to the floor-5 shrine: one point and the end marker.
extern GvCameraPathPoint map_floor5_camera_path[2];
// The light directions the floor-2 vanishing turns toward.
extern MATRIX map_transfer_light_matrix;

// Floor f's flag byte k becomes `value`.
void map_flag_set(int floor, int byte, uint8_t value);
// The player knows magic `kind` from now on.
void map_learn_magic(int kind);
bool map_magic_known(int kind);
// Pool index of floor 1's changing object (near (21000, 67000) within 3000), or -1.
int map_floor1_cross_index();

void map_ambient_script_run();
void map_action_script_run();
void map_floor2_event_transfer_fade();
void map_floor5_weapon_transform_cutscene();

// Fills each row of the colour matrix with one value: row 0 r, row 1 g, row 2 b.
void color_matrix_set_rgb(int r, int g, int b, MATRIX* out);
// Five drawn frames blending the light colour matrix from `from` to `to` (0 to 4096 by 1024).
void lighting_transition_color_matrix(const MATRIX& from, const MATRIX& to);
// Green, cyan, white and back, then full HP and MP and no curse, darkness, poison or slowing.
void player_restore_vitals_with_color_cycle();

void map_scripts_reset_module_state();
