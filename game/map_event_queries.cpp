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
            const int dx = event.position.vx - point->vx;
            const int dz = event.position.vz - point->vz;
            if (dx > range || dx < -range || dz > range || dz < -range)
                continue;
            const int distance = fixed_vector2_length(dx, dz);
            if (distance > range)
                continue;
            int delta = angle_shortest_delta(angle & 0xFFF, vector_xz_to_angle(dx, -dz) & 0xFFF);
            delta = delta < 0 ? -delta : delta;
            if (delta > half_angle || (best && delta >= best_delta))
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
