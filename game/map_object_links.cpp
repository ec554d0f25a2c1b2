// Where map objects meet the map and each other: the collision edges doors write, the clearance
// a closing door waits for, link triggers and clears, copy regions, keys the player carries and
// the point queries.
#include <cstring>

#include "game/collision.h"
#include "game/game_settings.h"
#include "game/item_stock.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "host/host.h"

// Drops any write outside the 100 x 100 grid, so callers may name neighbours of edge cells without
// checking them.
static void map_collision_set(int row, int column, uint8_t value)
{
    if (row < 0 || row >= kMapGridSide || column < 0 || column >= kMapGridSide)
        return;
    map_collision_grid[row][column] = value;
}

// Only cardinal yaws mark anything. Class 0 writes the quarter's two kHinge cells, not its own
// cell; classes 2 and 3 write their own cell and one kNeighbour cell; other classes write nothing.
// Example: class 0 at row 10, column 20 with yaw 2048 gives q 2 and writes (11, 19) and (10, 19).
void map_object_mark_collision_edge(const GvMapObject* object, uint8_t value, int yaw)
{
    if (yaw % 1024 != 0)
        return;
    // Masking folds yaws past 4095 and negative ones into 0..3; yaw -1024 gives 3.
    int q = (yaw / 1024) & 3;
    int row = object->cell_row, column = object->cell_column;
    uint8_t object_class = map_object_definition(*object).object_class;
    if (object_class == 0) {
        static constexpr int kHinge[4][2][2] = {
            {{-1, +1}, {0, +1}}, {{+1, 0}, {+1, +1}}, {{+1, -1}, {0, -1}}, {{-1, 0}, {-1, -1}}};
        for (const auto& cell : kHinge[q])
            map_collision_set(row + cell[0], column + cell[1], value);
    } else if (object_class == 2 || object_class == 3) {
        static constexpr int kNeighbour[4][2] = {{+1, 0}, {0, +1}, {-1, 0}, {0, -1}};
        map_collision_set(row, column, value);
        map_collision_set(row + kNeighbour[q][0], column + kNeighbour[q][1], value);
    }
}

// Turning objects and those from trap emitter through effect_linked_b only lose their link, which
// their updates read as released. An idle object of class 0..7 starts the operation equal to its
// class, but only for ids with bit 7 set; any other running operation is left untouched.
void map_object_pool_trigger_link(uint8_t id)
{
    for (GvMapObject& object : map_object_state.pool) {
        if (object.definition == kMapObjectEmpty || object.link[0] != id)
            continue;
        uint8_t op = object.operation;
        if (op == map_object_op_turning || (op >= map_object_op_trap_emitter && op <= map_object_op_effect_linked_b)) {
            object.link[0] = kMapLinkNone;
            continue;
        }
        uint8_t object_class = map_object_definition(object).object_class;
        if (op == map_object_op_idle && object_class <= 7 && (id & 0x80) != 0) {
            object.operation = object_class;
            object.counter = 0;
        }
    }
}

// Releases waiting objects of class 0..8 only; unlike the trigger it starts nothing.
void map_object_pool_clear_link(uint8_t id)
{
    for (GvMapObject& object : map_object_state.pool) {
        if (object.definition == kMapObjectEmpty)
            continue;
        if (map_object_definition(object).object_class <= 8 && object.link[0] == id)
            object.link[0] = kMapLinkNone;
    }
}

void map_apply_copy_region(GvMapCopyRegionId id)
{
    if (id >= kMapCopyRegionCount)
        return;
    const GvMapCopyRegion& r = map_copy_regions[id];
    if (r.width == 0 || r.height == 0)
        return;
    // Regions lie inside the map by construction; a block that would leave it is refused whole.
    if (r.source_column + r.width > kMapGridSide || r.target_column + r.width > kMapGridSide ||
        r.source_row + r.height > kMapGridSide || r.target_row + r.height > kMapGridSide)
        return;
    // All five grids get the same block copy for each row; memmove keeps a row right when source
    // and target overlap.
    for (int row = 0; row < r.height; ++row) {
        int from = r.source_row + row, to = r.target_row + row;
        auto copy = [&](uint8_t (&grid)[kMapGridSide][kMapGridSide]) {
            std::memmove(&grid[to][r.target_column], &grid[from][r.source_column], r.width);
        };
        copy(map_collision_flag_grid);
        copy(map_cell_orientation_grid);
        copy(map_floor_height_grid);
        copy(map_collision_grid);
        copy(map_cell_attribute_grid);
    }
}

// Box and planar distance from the point to (x, z), or -1 beyond range.
static int map_planar_distance(const VECTOR& at, int x, int z, int range)
{
    // The box test rejects far points before the length is computed, and the length then cuts off
    // the box's corners. Example: range 1000 and offset (800, 800) pass the box, but the length is
    // about 1131, so the result is -1.
    int dx = x - at.vx, dz = z - at.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    int d = fixed_vector2_length(dx, dz);
    return d <= range ? d : -1;
}

// Objects with collision radius 0 never match; the first match in pool order wins.
int map_object_pool_find_near_point(int x, int z, int radius)
{
    for (int i = 0; i < kMapObjectPoolSize; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition == kMapObjectEmpty)
            continue;
        int r = map_object_definition(object).collision_radius;
        if (r == 0)
            continue;
        if (map_planar_distance(object.position, x, z, radius + r) >= 0)
            return i;
    }
    return -1;
}

int map_object_distance_to_point(const GvMapObject* object, int x, int z, int range)
{
    return map_planar_distance(object->position, x, z, range);
}

// A negative start counts as 0, and a later start lets a caller resume past an earlier hit.
// Classes 0 and 1 test a probe point shifted by an offset turned with their yaw.
int map_object_pool_find_interaction_from(int start, int x, int z, int reach)
{
    for (int i = start < 0 ? 0 : start; i < kMapObjectPoolSize; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition == kMapObjectEmpty)
            continue;
        const GvMapObjectDefinition& d = map_object_definition(object);
        VECTOR at = object.position;
        if (d.object_class == 0 || d.object_class == 1) {
            // The probe point is moved by the object's turned offset (-2000 or 2000, 0, 550).
            int ox = d.object_class == 0 ? -2000 : 2000, oz = 550;
            // Sine and cosine are scaled by 4096, which the shift by 12 undoes. At yaw 0 a class-0
            // object moves the probe by -2000 in x and 550 in z.
            int s = gv::angle_sine(object.rotation.y), c = gv::angle_cosine(object.rotation.y);
            int px = x + ((ox * c + oz * s) >> 12);
            int pz = z + ((oz * c - ox * s) >> 12);
            if (map_planar_distance(at, px, pz, reach + d.interaction_radius) >= 0)
                return i;
            continue;
        }
        if (map_planar_distance(at, x, z, reach + d.interaction_radius) >= 0)
            return i;
    }
    return -1;
}

// Looks for anything within 3000 of the sweep point, skipping walls and map objects. Class 0
// probes 2000 toward its hinge yaw (1024 gives +2000 in z); class 2 probes its own spot; any other
// class ends in host_fail.
int32_t map_object_probe_door_closing(const GvMapObject* object, int yaw)
{
    uint8_t object_class = map_object_definition(*object).object_class;
    int x = object->position.vx, z = object->position.vz;
    if (object_class == 0) {
        if (yaw % 1024 != 0)
            gv::host_fail("Door clearance requires a cardinal hinge angle");
        switch ((yaw / 1024) & 3) {
        case 0: x += 2000; break;
        case 1: z += 2000; break;
        case 2: x -= 2000; break;
        default: z -= 2000; break;
        }
    } else if (object_class != 2) {
        gv::host_fail("Door clearance requested for a non-door operation");
    }
    return collision_query_world(x, 0xFFFF, z, 3000, 0, collision_skip_walls | collision_skip_map_objects);
}

// The key is only checked, never taken from the carried stock. It needs auto key use on and
// classic mode off, and the lock byte doubles as the item index. Clearing link 0 is the release
// the operations wait for.
bool map_unlock_with_carried_key(GvMapObject* object)
{
    if (!gv::auto_use_keys || gv::classic_mode)
        return false;
    uint8_t lock = object->link[0];
    if (lock != 53 && lock != 54 && lock != 60 && lock != 74)
        return false;
    if (item_stock.counts[item_stock_carried][lock] == 0)
        return false;
    object->link[0] = kMapLinkNone;
    map_object_play_sound(12, &object->position, 110);
    return true;
}
