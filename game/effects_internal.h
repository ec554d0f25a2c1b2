// Shared between the effect modules: the per-kind updates dispatched by effect_pool_update and
// the small helpers they share. Not for other modules.
#pragma once

#include "game/effects.h"

// The trace line of a new entry (automated runs).
void effect_pool_note_created(const GvEffectRecord& e);
// The current effect's magic record values: a1..a3 and the two sounds.
const GvMagicRecord& effect_current_magic();
const GvMagicRecord& effect_magic_record(int kind);
// s1 or s2 of magic record `magic` at volume 127 at the effect, with the default or the wide range.
void effect_play(const GvEffectRecord& e, int magic, bool second, bool wide);
// Floor y of the cell holding (x, z): -100 * its floor height; 0 outside the map.
int32_t effect_cell_floor_y(int32_t x, int32_t z);
// The point `distance` along `angle` (the walking convention: x - sin, z + cos) from (x, z).
void effect_point_along(VECTOR& point, int angle, int distance);

void effect_update_projectile(GvEffectRecord& e);
void effect_update_orb_impact(GvEffectRecord& e);
void effect_update_shock_ring(GvEffectRecord& e);
void effect_update_explosion(GvEffectRecord& e);
void effect_update_debris(GvEffectRecord& e);
void effect_update_eruption(GvEffectRecord& e);
void effect_update_vortex(GvEffectRecord& e);
void effect_update_ground_trail(GvEffectRecord& e);
void effect_update_flame_wave(GvEffectRecord& e);
void effect_update_homing_missile(GvEffectRecord& e);
void effect_update_floor_deformation(GvEffectRecord& e);
