// The map-object pool: loading from placements with each definition's starting operation, the
// drops, and the operations advanced once per tick.
#include "game/map_objects.h"

#include <cstring>

#include "codecs/placements.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_scripts.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "host/host.h"

GvMapObjectState map_object_state;

// Indexed by GvMapCopyRegionId. Region doors apply the region named by their second link byte, and
// regions 2 and 3 open together when floor 3's fourth pillar rises. The module reset restores
// these values.
GvMapCopyRegion map_copy_regions[kMapCopyRegionCount] = {
    {55, 33, 50, 39, 3, 3}, {47, 16, 30, 20, 3, 3}, {58, 44, 15, 48, 3, 3}, {64, 44, 37, 45, 3, 3}, {0, 0, 36, 4, 7, 1},
};

// The operations' and scripts' sounds (program, tone, note of the floor's bank): 0 sliding door,
// 1 the heavy door, 2 chest, 3 lift, 5 the floor-1 pillar, 7 a swinging door or a passage
// opening, 8 the floor-2 person, 10 the floor-5 figure, 11 a floor-3 pillar, 12 a key.
SoundRef gameplay_sound_refs[kGameplaySoundCount] = {
    {0, 0, 60}, {1, 0, 48}, {2, 1, 72}, {3, 1, 60}, {4, 1, 40}, {5, 0, 69}, {6, 0, 60},
    {1, 1, 55}, {7, 1, 89}, {6, 1, 69}, {7, 0, 80}, {4, 1, 52}, {2, 0, 60},
};

// World units per map cell; placements and drops use it to turn cells into positions and back.
static constexpr int kCellSize = 2000;
// A zeroed definition handed out for indices past the table, so callers read class 0 and zero
// radii instead of memory beyond the table.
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

// Every load and drop starts from this, so no stale link, counter or speed carries over into a
// reused slot.
static void map_object_set_empty(GvMapObject& object)
{
    std::memset(&object, 0, sizeof object);
    object.definition = kMapObjectEmpty;
    object.operation = map_object_op_idle;
}

// The drop serials restart too, so slot ages after the clear count from 0.
void map_object_pool_clear()
{
    for (GvMapObject& object : map_object_state.pool)
        map_object_set_empty(object);
    map_object_state.gold_serial = 0;
    map_object_state.definition_drop_serial = 0;
    map_object_state.fixed_drop_serial = 0;
}

// An operation that is already running is never restarted or replaced.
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
    // When construction gives no effect, link 1 holds kMapLinkNone instead of an index.
    object.link[1] = effect ? uint8_t(effect_pool_index(effect)) : kMapLinkNone;
}

// Record i fills slot i and slots from count on are emptied, so the pool holds the placements in
// order; a decode error ends in host_fail. Each position is the cell times 2000 plus the offset,
// e.g. column 3 with x offset 500 gives x 6500.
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
        // The placement height less 100 per floor-height step of the cell, e.g. height 0 over a
        // cell of 4 gives y -400.
        object.position.vy = p.height - 100 * map_floor_height_grid[p.row][p.column];
        object.position.vz = p.row * kCellSize + p.z_offset;
        object.operation = map_object_op_idle;
        // The placement's parameters become the link bytes that the operations later read their
        // lock, partner, effect and multiplier from.
        std::memcpy(object.link, p.parameters, sizeof object.link);
        const GvMapObjectDefinition& d = map_object_definition(object);
        // Only objects with a collision radius count toward their cell's occupancy.
        if (d.collision_radius != 0)
            collision_adjust_cell_occupancy(object.cell_column, object.cell_row, +1);
        switch (object.definition) {
        case 56:
        case 63:
        case 64:
        case 68:
        case 69:
            object.operation = map_object_op_rising;
            // Moved 10000 in y; the rising update later takes 10200 off and adds 40 five times,
            // ending exactly where it was placed.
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
            // The lift's scripted effect; its phase is what the lift update moves.
            map_object_attach_effect(object, effect_type_scripted, 48, 0);
            object.operation = map_object_op_lift;
            break;
        case 136:
            // Link byte 2 serves as the effect's multiplier, and the effect's index then replaces
            // link byte 1.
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
        // Resets the counter for whatever operation the switch chose.
        object.counter = 0;
        // Class 10 becomes a region door only when the switch left the object idle.
        if (d.object_class == 10)
            map_object_start_action_if_idle(&object, map_object_op_region_door);
        // Marks the object's edge cells 0, a wall in the collision grid, at its placed yaw;
        // non-cardinal yaws and classes other than 0, 2 and 3 leave the grid alone.
        map_object_mark_collision_edge(&object, 0, object.rotation.y);
    }
    for (uint32_t i = count; i < uint32_t(kMapObjectPoolSize); ++i)
        map_object_set_empty(map_object_state.pool[i]);
}

// Drops keep their serial in link bytes 2 and 3, low byte first.
static uint16_t map_object_serial(const GvMapObject& object)
{
    return uint16_t(object.link[2] | (object.link[3] << 8));
}

// Takes the first empty slot in [first, first + count), else the slot whose serial lies furthest
// behind `serial`; on ties the earlier slot is kept.
int map_object_effect_pool_acquire(int first, int count, uint16_t serial)
{
    int oldest = first;
    int oldest_age = -1;
    for (int i = first; i < first + count; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition == kMapObjectEmpty)
            return i;
        // The 16-bit difference keeps ages right across wraparound: serial 3 against a slot
        // stamped 65534 gives age 5.
        int age = uint16_t(serial - map_object_serial(object));
        if (age > oldest_age) {
            oldest_age = age;
            oldest = i;
        }
    }
    return oldest;
}

// Cells come from truncating division by 2000, e.g. x 4500 lands in column 2.
static void map_object_place_drop(GvMapObject& object, const VECTOR& at, int height_offset)
{
    object.position = {at.vx, at.vy + height_offset, at.vz, 0};
    object.cell_column = uint16_t(object.position.vx / kCellSize);
    object.cell_row = uint16_t(object.position.vz / kCellSize);
}

// Definition drops and fixed drops take separate slot ranges and serial counters, so one kind
// never pushes out the other.
void map_object_spawn_drop(GvMapObjectDropSource source, GvObjectId item, const VECTOR* at, int height_offset)
{
    bool definition_drop = source == map_drop_definition;
    uint16_t& serial = definition_drop ? map_object_state.definition_drop_serial : map_object_state.fixed_drop_serial;
    int first = definition_drop ? kMapObjectDefinitionDropFirst : kMapObjectFixedDropFirst;
    GvMapObject& object = map_object_state.pool[map_object_effect_pool_acquire(first, kMapObjectDropSlots, serial)];
    map_object_set_empty(object);
    // Stamped before the counter advances, so the newest drop carries the highest serial and the
    // oldest drop is reused first.
    object.link[2] = uint8_t(serial);
    object.link[3] = uint8_t(serial >> 8);
    serial = uint16_t(serial + 1);
    object.definition = item;
    map_object_place_drop(object, *at, height_offset);
    object.rotation = {0, int16_t(gv::random_next() / 8), 0};
    // Below 43 an item falls and tips flat, 43..47 falls spinning, 48..64 bounces, and anything
    // higher stays where it was put.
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
    // The amount is kept in link bytes 0 and 1, low byte first, so only its low 16 bits are
    // stored.
    object.link[0] = uint8_t(amount);
    object.link[1] = uint8_t(amount >> 8);
    object.link[2] = uint8_t(serial);
    object.link[3] = uint8_t(serial >> 8);
    serial = uint16_t(serial + 1);
    int angle = gv::random_next();
    VECTOR spot = *at;
    // The sine and cosine are in 4096ths, so the drop lands 600 from the point in a random
    // direction; a sine of 2048 moves x by 300.
    spot.vx += gv::angle_sine(angle) * 600 / 4096;
    spot.vz += gv::angle_cosine(angle) * 600 / 4096;
    map_object_place_drop(object, spot, height_offset);
    object.rotation = {0, int16_t(gv::random_next() / 8), 0};
    object.operation = map_object_op_bounce;
    object.counter = 0;
    // A negative speed first carries it away from the floor, since the bounce update adds the
    // speed to y and lands once y reaches the floor.
    object.vertical_speed = -120;
}

// Sound numbers outside the table play nothing.
void map_object_play_sound(int sound, const VECTOR* at, int volume)
{
    if (sound < 0 || sound >= kGameplaySoundCount)
        return;
    audio_play_spatial_default_range(&gameplay_sound_refs[sound], at, int16_t(volume));
}

// The partner a swinging door turns along with itself. A door paired back with this one (the
// interaction pairs two doors and starts both) swings by itself; turning it here as well would
// cancel its turn and leave its doorway marked at the wrong cells.
static GvMapObject* map_object_partner(const GvMapObject& object)
{
    // Link byte 1 holds the partner's pool index; an out-of-range or empty slot means no partner.
    uint8_t partner = object.link[1];
    if (partner >= kMapObjectPoolSize || map_object_state.pool[partner].definition == kMapObjectEmpty)
        return nullptr;
    GvMapObject* other = &map_object_state.pool[partner];
    // Compares the partner's link byte 1 with this object's own pool index.
    if (map_object_definition(*other).object_class == 0 && other->link[1] == &object - map_object_state.pool)
        return nullptr;
    return other;
}

static bool map_object_door_blocked(const GvMapObject& object, int yaw)
{
    return collision_code(map_object_probe_door_closing(&object, yaw)) != collision_none;
}

// Swinging door: 32 ticks of opening (its partner turning the other way), open edge at 31 and a
// jump to 250; at 300 it waits until nobody stands in its sweep, then closes over 32 ticks.
static void map_object_update_swing_door(GvMapObject& object)
{
    // Opening adds 32 per tick for 32 ticks, a quarter turn of 1024, so yaw - 1024 names the
    // closed position. After 31 the counter runs from 250 to 300, 50 ticks held open; it then
    // stays at 300 while blocked and closes through 331.
    int n = object.counter;
    GvMapObject* partner = map_object_partner(object);
    // Definition 119 uses the heavy-door sound 1; every other swinging door uses sound 7.
    int sound = object.definition == 119 ? 1 : 7;
    if (n <= 31) {
        object.rotation.y = int16_t(object.rotation.y + 32);
        if (partner)
            partner->rotation.y = int16_t(partner->rotation.y - 32);
        if (n == 0)
            map_object_play_sound(sound, &object.position, 127);
        if (n == 31) {
            // Value 1, open in the collision grid, makes the edge cells of the closed yaw
            // passable.
            map_object_mark_collision_edge(&object, 1, object.rotation.y - 1024);
            object.counter = 250;
            return;
        }
    } else if (n == 300) {
        // Returning before the counter advances retries the clearance every tick until the sweep
        // is free.
        if (map_object_door_blocked(object, object.rotation.y - 1024))
            return;
        map_object_mark_collision_edge(&object, 0, object.rotation.y - 1024);
        map_object_play_sound(sound, &object.position, 127);
    }
    if (n >= 300 && n <= 331) {
        object.rotation.y = int16_t(object.rotation.y - 32);
        if (partner)
            partner->rotation.y = int16_t(partner->rotation.y + 32);
    }
    // At 331 the last closing step has run, leaving the door at its starting yaw.
    if (n >= 331) {
        object.operation = map_object_op_idle;
        return;
    }
    object.counter = int16_t(n + 1);
}

// Sliding door: 41 ticks up, open at 40 and a jump to 250; closing at 300 once nobody is in the
// way, 41 ticks down.
static void map_object_update_slide_door(GvMapObject& object)
{
    // Opening takes 60 off y for 41 ticks, 2460 in all, and closing adds the same 41 steps back.
    // The wait from 250 to 300 and the blocked retry work as in the swinging door.
    int n = object.counter;
    if (n <= 40) {
        if (n == 0)
            map_object_play_sound(0, &object.position, 127);
        object.position.vy -= 60;
        if (n == 40) {
            map_object_mark_collision_edge(&object, 1, object.rotation.y);
            object.counter = 250;
            return;
        }
    } else if (n == 300) {
        if (map_object_door_blocked(object, object.rotation.y))
            return;
        map_object_mark_collision_edge(&object, 0, object.rotation.y);
        map_object_play_sound(0, &object.position, 127);
    }
    if (n >= 300 && n <= 340)
        object.position.vy += 60;
    if (n >= 340) {
        object.operation = map_object_op_idle;
        return;
    }
    object.counter = int16_t(n + 1);
}

// Rising pillar, once its link is open: jumps near the surface, rises 5 ticks, then the floor's
// reaction (floor 1's pillar flag, floor 3's count of pillars that opens two regions).
static void map_object_update_rising(GvMapObject& object)
{
    // Held while the link is set; counter 7 marks a finished rise, so the floor reaction runs once
    // per pillar.
    if (object.link[0] != kMapLinkNone || object.counter >= 7)
        return;
    int n = object.counter;
    if (n == 0) {
        object.position.vy -= 10200;
    } else if (n <= 5) {
        object.position.vy += 40;
    } else {
        // Floor 1 sets its pillar flag and plays sound 5 only the first time.
        if (player_state.floor == 1) {
            uint8_t* flags = map_floor_flags(1);
            if (flags[3] == 0) {
                map_object_play_sound(5, &object.position, 127);
                map_flag_set(1, 3, 1);
            }
        } else if (player_state.floor == 3) {
            map_object_play_sound(11, &object.position, 127);
            // Counts pillars in floor 3's flag byte 0: each rise adds one, and the fourth (count 3
            // to 4) opens regions 2 and 3; at 4, later rises change nothing but play the sound.
            uint8_t raised = map_floor_flags(3)[0];
            if (raised != 4) {
                map_flag_set(3, 0, uint8_t(raised + 1));
                if (raised == 3) {
                    map_apply_copy_region(2);
                    map_apply_copy_region(3);
                    map_object_play_sound(7, &object.position, 127);
                    map_flag_set(3, 0, 4);
                }
            }
        }
    }
    object.counter = int16_t(n + 1);
}

static bool map_object_player_within(const GvMapObject& object, int range)
{
    return map_object_distance_to_point(&object, player_state.position.vx, player_state.position.vz, range) >= 0;
}

static void map_object_shoot(const GvMapObject& object, uint8_t kind, VECTOR from, int yaw, int speed, bool sound)
{
    // Velocity is sine or cosine times speed over 1024, four times the speed along an axis: speed
    // 200 at yaw 0 gives z -800. Link byte 2 is the effect's multiplier.
    SVECTOR velocity = {int16_t(gv::angle_sine(yaw) * speed / 1024), 0, int16_t(-gv::angle_cosine(yaw) * speed / 1024),
                        0};
    EffectArguments arguments;
    arguments.sound = sound ? 1 : 0;
    effect_pool_construct(object.link[2], effect_type_hostile, kind, &from, &velocity, arguments);
}

// One shot of a trap emitter; false when it holds its fire (definition 115 before the alcove
// opens on floor 5).
static bool map_object_emitter_fire(GvMapObject& object)
{
    VECTOR at = object.position;
    int yaw = object.rotation.y;
    switch (object.definition) {
    case 115: {
        // Floor 5's flag byte 2 gates this emitter; returning false leaves the counter at 0, so it
        // retries every tick.
        if (map_floor_flags(5)[2] == 0)
            return false;
        // 1100 along x and 1000 along z on the side the emitter faces (added for yaw 0,
        // subtracted when it faces the other way).
        int side = gv::angle_cosine(yaw) >= 0 ? 1 : -1;
        at.vx += side * 1100;
        at.vy -= 1000;
        at.vz += side * 1000;
        // Shoots a quarter turn, 1024, off its own yaw.
        map_object_shoot(object, 7, at, yaw + 1024, 225, gv::random_next() < 4096);
        object.counter = int16_t(20 + gv::random_next() / 4096);
        return true;
    }
    case 124:
        at.vy -= 1400;
        map_object_shoot(object, 5, at, yaw, 200, true);
        break;
    case 125:
        at.vy += 600;
        map_object_shoot(object, 7, at, yaw, 175, true);
        break;
    default: // 137
        map_object_shoot(object, 14, at, yaw, 175, true);
        break;
    }
    object.counter = int16_t(10 + gv::random_next() / 4096);
    return true;
}

// A trap emitter counts down to 0 and stays there until the player comes within 30000; then it
// shoots and reloads.
static void map_object_update_emitter(GvMapObject& object)
{
    // Here a set link means armed: once link 0 is cleared, as map_object_pool_trigger_link does
    // for this operation, the emitter never fires again.
    if (object.link[0] == kMapLinkNone)
        return;
    if (object.counter > 0)
        --object.counter;
    // Parked at 0, the emitter rechecks the 30000 range every tick and fires on the first tick the
    // player is in range.
    if (object.counter == 0 && map_object_player_within(object, 30000))
        map_object_emitter_fire(object);
}

static GvEffectRecord* map_object_effect(const GvMapObject& object)
{
    // Link byte 1 holds the effect index; a free or out-of-range slot means no effect, and the
    // lift then does nothing.
    uint8_t index = object.link[1];
    if (index >= kEffectPoolSize || effect_state.pool[index].type == kEffectFree)
        return nullptr;
    return &effect_state.pool[index];
}

// Lift: counter 1 raises its effect's phase and triggers its link at the top; counter 3 lowers it
// again when the link has bit 7; counter 2 rests at the top.
static void map_object_update_lift(GvMapObject& object)
{
    GvEffectRecord* effect = map_object_effect(object);
    if (!effect)
        return;
    // A released lift stays at the top: phase 4095, counter 2.
    if (object.link[0] == kMapLinkNone) {
        effect->phase = 4095;
        object.counter = 2;
        return;
    }
    // Rising by 128 per tick takes 32 ticks from 0 to the top, where the phase is held at 4095 and
    // the link triggers. With bit 7 the lift goes back down (counter 3); without it the link is
    // cleared, so the next tick parks it at the top.
    if (object.counter == 1) {
        if (effect->phase == 0)
            map_object_play_sound(3, &object.position, 127);
        int phase = effect->phase + 128;
        if (phase >= 4096) {
            effect->phase = 4095;
            uint8_t link = object.link[0];
            map_object_pool_trigger_link(link);
            if (link & 0x80)
                object.counter = 3;
            else
                object.link[0] = kMapLinkNone;
        } else {
            effect->phase = int16_t(phase);
        }
    } else if (object.counter == 3) {
        if (effect->phase == 4095)
            map_object_play_sound(3, &object.position, 127);
        // Lowering from 4095 by 128 reaches 127 on the 31st tick, below 128, so the phase snaps to
        // 0 and the counter returns to 0.
        int phase = effect->phase - 128;
        if (phase < 128 || phase > 4224) {
            effect->phase = 0;
            object.counter = 0;
        } else {
            effect->phase = int16_t(phase);
        }
    }
}

static int map_object_floor_y(const GvMapObject& object)
{
    return map_floor_height_at_position(&object.position);
}

// An item falling to rest: down with growing speed, then it tips over flat.
static void map_object_update_fall_item(GvMapObject& object)
{
    // Counter 0 falls with a speed that grows 20 per tick; on landing the speed restarts at 16 for
    // the tip.
    if (object.counter == 0) {
        object.position.vy += object.vertical_speed;
        object.vertical_speed = int16_t(object.vertical_speed + 20);
        int floor = map_object_floor_y(object);
        if (object.position.vy >= floor) {
            object.position.vy = floor;
            object.vertical_speed = 16;
            object.counter = 1;
        }
        return;
    }
    // The tip speed grows by 16 each tick, 16, 32, 48 and so on, so the sum passes 1024 after 11
    // ticks (1056) and is clamped to 1024.
    object.rotation.x = int16_t(object.rotation.x + object.vertical_speed);
    object.vertical_speed = int16_t(object.vertical_speed + 16);
    if (object.rotation.x >= 1024) {
        object.rotation.x = 1024;
        object.operation = map_object_op_idle;
    }
}

static void map_object_update_fall_spin(GvMapObject& object)
{
    object.position.vy += 20;
    // A sixteenth of a turn each tick while it falls a fixed 20.
    object.rotation.y = int16_t((object.rotation.y + 256) & 0xFFF);
    int floor = map_object_floor_y(object);
    if (object.position.vy >= floor) {
        object.position.vy = floor;
        object.operation = map_object_op_idle;
    }
}

// Gold and coins: fall with gravity 30, wobbling, and bounce at half speed until the landing is
// slower than 120. The wobble's direction lives in the counter's low bit.
static void map_object_update_bounce(GvMapObject& object)
{
    object.position.vy += object.vertical_speed;
    object.vertical_speed = int16_t(object.vertical_speed + 30);
    object.rotation.x = int16_t(object.rotation.x + ((object.counter & 1) ? -160 : 160));
    int floor = map_object_floor_y(object);
    if (object.position.vy < floor)
        return;
    object.position.vy = floor;
    // Example: a rebound at -120 from the floor climbs back by 30 per tick and lands moving 150,
    // so it rebounds at -75; that one lands at 105, below 120, and the object settles flat.
    if (object.vertical_speed >= 120) {
        object.vertical_speed = int16_t(-(object.vertical_speed / 2));
        object.counter = int16_t(object.counter ^ 1);
        return;
    }
    object.rotation.x = 0;
    object.operation = map_object_op_idle;
}

// Advances every used object once per call by its operation; idle and unknown operations do
// nothing.
void map_object_pool_update()
{
    for (GvMapObject& object : map_object_state.pool) {
        if (object.definition == kMapObjectEmpty)
            continue;
        switch (object.operation) {
        case map_object_op_swing_door:
            map_object_update_swing_door(object);
            break;
        case map_object_op_slide_door:
            map_object_update_slide_door(object);
            break;
        case map_object_op_region_door:
            // Applies its copy region once on release; counter 1 keeps it from applying again.
            if (object.link[0] == kMapLinkNone && object.counter == 0) {
                if (object.link[1] != kMapLinkNone)
                    map_apply_copy_region(object.link[1]);
                object.counter = 1;
            }
            break;
        case map_object_op_turning:
            if (object.link[0] == kMapLinkNone) {
                // Once released, the object takes definition 123 and keeps turning 8 per tick, a
                // full turn every 512 ticks.
                object.definition = 123;
                object.rotation.y = int16_t((object.rotation.y + 8) & 0xFFF);
            }
            break;
        case map_object_op_rising:
            map_object_update_rising(object);
            break;
        case map_object_op_trap_emitter:
            map_object_update_emitter(object);
            break;
        case map_object_op_effect_linked:
        case map_object_op_effect_linked_b:
            // On release the tied effect's counter is set to 1 once; counter 1 stops repeats even
            // when no effect remains.
            if (object.link[0] == kMapLinkNone && object.counter == 0) {
                if (GvEffectRecord* effect = map_object_effect(object))
                    effect->counter = 1;
                object.counter = 1;
            }
            break;
        case map_object_op_lift:
            map_object_update_lift(object);
            break;
        case map_object_op_fall_item:
            map_object_update_fall_item(object);
            break;
        case map_object_op_fall_spin:
            map_object_update_fall_spin(object);
            break;
        case map_object_op_bounce:
            map_object_update_bounce(object);
            break;
        default:
            break;
        }
    }
}

// Restores the copy regions and the whole object state, pool and definitions included, to their
// initial values.
void map_object_pool_reset_module_state()
{
    gv::restore_initial_value<&map_copy_regions>();
    gv::restore_initial_value<&map_object_state>();
}

void map_object_reset_module_state() { gv::restore_initial_value<&gameplay_sound_refs>(); }
