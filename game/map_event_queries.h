// Queries over the floor's map events used by the player's items.
#pragma once

#include "game/fixed_math.h"

struct GvMapEvent;

// The live event within range of the point whose bearing from it (in the player's yaw
// convention) is closest to `angle`, within half_angle; null when none. Its distance goes to
// distance_out (0 when none).
GvMapEvent* map_event_pool_find_target_in_cone(const VECTOR* point, int angle, int range, int half_angle,
                                               int* distance_out);
