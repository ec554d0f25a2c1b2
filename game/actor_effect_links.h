// Actor calls the effects and the player's spells make: damage, radial damage, spawning and
// the cone search. Placeholder declarations until the actor module provides them.
#pragma once

#include <cstdint>

#include "game/actors.h"

void actor_apply_damage(int index, int power, int cutting, int striking, int piercing, int holy, int fire,
                        int multiplier, uint8_t source);
void actor_pool_apply_radial_damage(const VECTOR* centre, int radius, int falloff, int power, int cutting,
                                    int striking, int piercing, int holy, int fire, int multiplier, uint8_t source);
void actor_pool_spawn(int definition, const VECTOR* position, const GvEulerAngles* rotation);
GvActor* actor_pool_find_target_in_cone(const VECTOR* point, int angle, int range, int half_angle,
                                        int* distance_out = nullptr);
