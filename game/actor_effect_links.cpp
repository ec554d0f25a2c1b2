// Placeholders until the actor module provides these.
#include "game/actor_effect_links.h"

void actor_apply_damage(int, int, int, int, int, int, int, int, uint8_t) {}
void actor_pool_apply_radial_damage(const VECTOR*, int, int, int, int, int, int, int, int, int, uint8_t) {}
void actor_pool_spawn(int, const VECTOR*, const GvEulerAngles*) {}
// Reports no target: the distance is zeroed only when a pointer is given, and null is returned, as
// actors.cpp's search does when no actor qualifies.
GvActor* actor_pool_find_target_in_cone(const VECTOR*, int, int, int, int* distance_out)
{
    if (distance_out)
        *distance_out = 0;
    return nullptr;
}
