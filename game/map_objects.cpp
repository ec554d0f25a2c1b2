// The map-object pool: loading from placements with each definition's starting operation,
// collision edges, links, copy regions, drops and the point queries. Of the per-tick
// operations only the doors run so far.
#include "game/map_objects.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/map_grids.h"
#include "game/module_reset.h"
#include "host/host.h"

GvMapObjectState map_object_state;

GvMapCopyRegion map_copy_regions[kMapCopyRegionCount] = {
    {55, 33, 50, 39, 3, 3}, {47, 16, 30, 20, 3, 3}, {58, 44, 15, 48, 3, 3}, {64, 44, 37, 45, 3, 3}, {0, 0, 36, 4, 7, 1},
};

// The sound table's entries are filled in with the sounds of the object operations; until
// then every entry is silent.
SoundRef gameplay_sound_refs[kGameplaySoundCount] = {};

static constexpr int kCellSize = 2000;
static const GvMapObjectDefinition kNoDefinition = {};

const GvMapObjectDefinition& map_object_definition(const GvMapObject& object)
{
    if (object.definition >= kGvMapObjectDefinitionCount)
        return kNoDefinition;
    return map_object_state.definitions.definitions[object.definition];
}

GvMapObjectLink map_object_link(const GvMapObject& object)
{
    GvMapObjectLink link;
    std::memcpy(link.bytes, object.link, sizeof link.bytes);
    return link;
}

void map_object_definitions_load(const GvMapObjectDefinitionTable* table)
{
    std::memcpy(&map_object_state.definitions, table, sizeof map_object_state.definitions);
}

static void map_object_set_empty(GvMapObject& object)
{
    std::memset(&object, 0, sizeof object);
    object.definition = kMapObjectEmpty;
    object.operation = map_object_op_idle;
}

void map_object_pool_clear()
{
    for (GvMapObject& object : map_object_state.pool)
        map_object_set_empty(object);
    map_object_state.gold_serial = 0;
    map_object_state.definition_drop_serial = 0;
    map_object_state.fixed_drop_serial = 0;
}

void map_object_start_action_if_idle(GvMapObject* object, GvMapObjectOperation operation)
{
    if (object->operation != map_object_op_idle)
        return;
    object->operation = operation;
    object->counter = 0;
}

// Creates the effect tied to an object and records its index in link byte 1.
static void map_object_attach_effect(GvMapObject& object, GvEffectType type, uint8_t kind, uint8_t multiplier)
{
    SVECTOR angles = {object.rotation.x, object.rotation.y, object.rotation.z, 0};
    EffectArguments arguments;
    arguments.angles = &angles;
    GvEffectRecord* effect = effect_pool_construct(multiplier, type, kind, &object.position, nullptr, arguments);
    object.link[1] = effect ? uint8_t(effect_pool_index(effect)) : kMapLinkNone;
}

void map_object_pool_load(GvResourceChunk chunk)
{
    GvObjectPlacementData records[kMapObjectPoolSize];
    uint32_t count = 0;
    if (gv_object_placements_decode({chunk.data, size_t(chunk.size)}, {100, kMapObjectPlacedCount, 2000}, records,
                                    count) != 0)
        gv::host_fail("Invalid map object placements.");
    for (uint32_t i = 0; i < count; ++i) {
        const GvObjectPlacementData& p = records[i];
        GvMapObject& object = map_object_state.pool[i];
        map_object_set_empty(object);
        object.definition = p.definition;
        object.cell_column = p.column;
        object.cell_row = p.row;
        object.rotation = {0, int16_t(p.yaw & 0xFFF), 0};
        object.position.vx = p.column * kCellSize + p.x_offset;
        object.position.vy = p.height - 100 * map_floor_height_grid[p.row][p.column];
        object.position.vz = p.row * kCellSize + p.z_offset;
        object.operation = map_object_op_idle;
        std::memcpy(object.link, p.parameters, sizeof object.link);
        const GvMapObjectDefinition& d = map_object_definition(object);
        if (d.collision_radius != 0)
            collision_adjust_cell_occupancy(object.cell_column, object.cell_row, +1);
        switch (object.definition) {
        case 56:
        case 63:
        case 64:
        case 68:
        case 69:
            object.operation = map_object_op_rising;
            object.position.vy += 10000;
            break;
        case 111:
        case 123:
            object.operation = map_object_op_turning;
            break;
        case 115:
        case 124:
        case 125:
        case 137:
            object.operation = map_object_op_trap_emitter;
            break;
        case 135:
            map_object_attach_effect(object, effect_type_scripted, 48, 0);
            object.operation = map_object_op_lift;
            break;
        case 136:
            map_object_attach_effect(object, effect_type_hostile, 17, object.link[2]);
            object.operation = map_object_op_effect_linked;
            break;
        case 138:
            map_object_attach_effect(object, effect_type_hostile, 15, object.link[2]);
            object.operation = map_object_op_effect_linked;
            break;
        case 139:
            map_object_attach_effect(object, effect_type_hostile, 16, object.link[2]);
            object.operation = map_object_op_effect_linked_b;
            break;
        default:
            break;
        }
        object.counter = 0;
        if (d.object_class == 10)
            map_object_start_action_if_idle(&object, map_object_op_region_door);
        map_object_mark_collision_edge(&object, 0, object.rotation.y);
    }
    for (uint32_t i = count; i < uint32_t(kMapObjectPoolSize); ++i)
        map_object_set_empty(map_object_state.pool[i]);
}

static void map_collision_set(int row, int column, uint8_t value)
{
    if (row < 0 || row >= kMapGridSide || column < 0 || column >= kMapGridSide)
        return;
    map_collision_grid[row][column] = value;
}

void map_object_mark_collision_edge(const GvMapObject* object, uint8_t value, int yaw)
{
    if (yaw % 1024 != 0)
        return;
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
    int dx = x - at.vx, dz = z - at.vz;
    if (dx > range || dx < -range || dz > range || dz < -range)
        return -1;
    int d = fixed_vector2_length(dx, dz);
    return d <= range ? d : -1;
}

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

static uint16_t map_object_serial(const GvMapObject& object)
{
    return uint16_t(object.link[2] | (object.link[3] << 8));
}

int map_object_effect_pool_acquire(int first, int count, uint16_t serial)
{
    int oldest = first;
    int oldest_age = -1;
    for (int i = first; i < first + count; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition == kMapObjectEmpty)
            return i;
        int age = uint16_t(serial - map_object_serial(object));
        if (age > oldest_age) {
            oldest_age = age;
            oldest = i;
        }
    }
    return oldest;
}

static void map_object_place_drop(GvMapObject& object, const VECTOR& at, int height_offset)
{
    object.position = {at.vx, at.vy + height_offset, at.vz, 0};
    object.cell_column = uint16_t(object.position.vx / kCellSize);
    object.cell_row = uint16_t(object.position.vz / kCellSize);
}

void map_object_spawn_drop(GvMapObjectDropSource source, GvObjectId item, const VECTOR* at, int height_offset)
{
    bool definition_drop = source == map_drop_definition;
    uint16_t& serial = definition_drop ? map_object_state.definition_drop_serial : map_object_state.fixed_drop_serial;
    int first = definition_drop ? kMapObjectDefinitionDropFirst : kMapObjectFixedDropFirst;
    GvMapObject& object = map_object_state.pool[map_object_effect_pool_acquire(first, kMapObjectDropSlots, serial)];
    map_object_set_empty(object);
    object.link[2] = uint8_t(serial);
    object.link[3] = uint8_t(serial >> 8);
    serial = uint16_t(serial + 1);
    object.definition = item;
    map_object_place_drop(object, *at, height_offset);
    object.rotation = {0, int16_t(gv::random_next() / 8), 0};
    object.operation = item < 43 ? map_object_op_fall_item
                       : item < 48 ? map_object_op_fall_spin
                       : item < 65 ? map_object_op_bounce
                                   : map_object_op_idle;
    object.counter = 0;
    object.vertical_speed = 0;
}

void map_object_spawn_gold_drop(int amount, const VECTOR* at, int height_offset)
{
    uint16_t& serial = map_object_state.gold_serial;
    GvMapObject& object =
        map_object_state.pool[map_object_effect_pool_acquire(kMapObjectGoldFirst, kMapObjectDropSlots, serial)];
    map_object_set_empty(object);
    object.definition = kMapObjectGoldDefinition;
    object.link[0] = uint8_t(amount);
    object.link[1] = uint8_t(amount >> 8);
    object.link[2] = uint8_t(serial);
    object.link[3] = uint8_t(serial >> 8);
    serial = uint16_t(serial + 1);
    int angle = gv::random_next();
    VECTOR spot = *at;
    spot.vx += gv::angle_sine(angle) * 600 / 4096;
    spot.vz += gv::angle_cosine(angle) * 600 / 4096;
    map_object_place_drop(object, spot, height_offset);
    object.rotation = {0, int16_t(gv::random_next() / 8), 0};
    object.operation = map_object_op_bounce;
    object.counter = 0;
    object.vertical_speed = -120;
}

// Sliding door: 40 ticks up, open at 40, jump to 250; closing at 300 once nobody is in the way.
static void map_object_update_slide_door(GvMapObject& object)
{
    int16_t n = object.counter;
    if (n <= 40) {
        object.position.vy -= 60;
        if (n == 40) {
            map_object_mark_collision_edge(&object, 1, object.rotation.y);
            object.counter = 250;
            return;
        }
    } else if (n == 300) {
        if (collision_code(collision_query_world(object.position.vx, 0xFFFF, object.position.vz, 3000, 0, 0x21)) !=
            collision_none)
            return;
        map_object_mark_collision_edge(&object, 0, object.rotation.y);
    }
    if (n >= 300 && n <= 340)
        object.position.vy += 60;
    if (n > 340) {
        object.operation = map_object_op_idle;
        return;
    }
    object.counter = int16_t(n + 1);
}

// Stand-in for the operations: sliding doors run; every other operation waits.
void map_object_pool_update()
{
    for (GvMapObject& object : map_object_state.pool) {
        if (object.definition == kMapObjectEmpty)
            continue;
        if (object.operation == map_object_op_slide_door)
            map_object_update_slide_door(object);
    }
}

void map_object_pool_reset_module_state()
{
    gv::restore_initial_value<&map_copy_regions>();
    gv::restore_initial_value<&map_object_state>();
}

void map_object_reset_module_state() { gv::restore_initial_value<&gameplay_sound_refs>(); }
