/*
 * Finds, in one pass over the map-event pool, the live event that cone_bearing_offset places
 * closest to the given bearing; a null point yields no event and distance 0. Events with a
 * negative offset are skipped, and on equal offsets the earlier event in the pool is kept.
 */
#include "game/map_event_queries.h"

#include "game/map_events.h"

GvMapEvent* map_event_pool_find_target_in_cone(const VECTOR* point, int angle, int range, int half_angle,
                                               int* distance_out)
{
    GvMapEvent* best = nullptr;
    int best_delta = 0, best_distance = 0;
    if (point) {
        for (GvMapEvent& event : map_runtime_state.events) {
            if (event.kind != map_event_live)
                continue;
            int distance = 0;
            const int delta = cone_bearing_offset(point, event.position.vx, event.position.vz, angle, range, half_angle, &distance);
            if (delta < 0 || (best && delta >= best_delta))
                continue;
            best = &event;
            best_delta = delta;
            best_distance = distance;
        }
    }
    if (distance_out)
        *distance_out = best ? best_distance : 0;
    return best;
}
