// World persistence: packing a floor's changed state into its 1700-byte record when it is left,
// laying the record back over the fresh placements when it is entered (refusing records that
// do not fit the floor), the link rules, the floors' fix-ups and the dialogue stage refresh.
#include "game/floors.h"

#include <cstring>

#include "game/actors.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/map_scripts.h"
#include "host/host.h"

namespace {

// World units per map cell, used to place restored drops inside their cell.
constexpr int kCellSize = 2000;

// Appends bytes to one floor record; a byte past its end stops the program before it is written.
struct FloorRecordWriter {
    uint8_t* record;
    // Counts from the start of the record; writing begins at kFloorRecordEvents, after the valid
    // flag.
    int offset;

    void put(uint8_t value)
    {
        // The check comes before the store, so a full record stops the program instead of being
        // overrun.
        if (offset >= kFloorRecordBytes)
            gv::host_fail("Persisted floor records exceed their capacity");
        record[offset++] = value;
    }
};

// Reads one floor record; a read past its end means the record cannot belong to this floor.
struct FloorRecordReader {
    const uint8_t* record;
    int offset;

    uint8_t get()
    {
        if (offset >= kFloorRecordBytes)
            gv::host_fail("Saved object identity is incompatible with the loaded floor");
        return record[offset++];
    }
};

// Idle objects of classes 13, 14, 64, 65 or 255 save no link bytes. Those classes in any other
// operation, and every other class, save all eight bytes.
bool map_object_stores_links(const GvMapObject& object)
{
    uint8_t object_class = map_object_definition(object).object_class;
    bool transient_class = object_class == 13 || object_class == 14 || object_class == 64 || object_class == 65 ||
                           object_class == 255;
    return !(transient_class && object.operation == map_object_op_idle);
}

// A link item id passes when it is below 80 or is exactly 255.
bool map_link_item_valid(uint8_t id) { return id < 80 || id == 255; }

// x or z of a restored drop: a random point of its cell.
int map_drop_coordinate(int cell) { return cell * kCellSize + kCellSize * gv::random_next() / 32768; }

// Cells outside the grid give 0. Other cells give -100 per height unit, so a height of 3 puts the
// drop at y = -300.
int map_cell_floor_y(int column, int row)
{
    if (column < 0 || column >= kMapGridSide || row < 0 || row >= kMapGridSide)
        return 0;
    return -100 * map_floor_height_grid[row][column];
}

// x and z are drawn at random inside the cell, so a drop can land on a different spot each time
// the floor is restored; y sits on the cell's floor.
void map_restore_drop_position(GvMapObject& object, uint8_t column, uint8_t row)
{
    object.cell_column = column;
    object.cell_row = row;
    object.position.vx = map_drop_coordinate(column);
    object.position.vz = map_drop_coordinate(row);
    object.position.vy = map_cell_floor_y(column, row);
}

} // namespace

// Writes in this order: seven bytes per event, the counted actor list, one definition byte per
// pool slot, the counted link list, then the gold and definition drops. map_restore_record reads
// the same order, so the two must change together.
void map_world_state_persist()
{
    // Only floors 1 to 5 have a record.
    if (player_state.floor < 1 || player_state.floor > kFloorCount)
        return;
    uint8_t* record = map_floor_record(player_state.floor);
    // Marking the record valid makes the next entry lay it over the fresh placements.
    record[kFloorRecordValid] = 1;
    FloorRecordWriter w{record, kFloorRecordEvents};

    for (const GvMapEvent& e : map_runtime_state.events) {
        // page_counts is indexed by stage - 1, so stages above 5 are refused; stage 0 saves a page
        // count of 0.
        if (e.stage > 5)
            gv::host_fail("Invalid persisted dialogue stage");
        w.put(e.kind);
        w.put(e.highest_stage);
        w.put(e.stage);
        w.put(e.page);
        w.put(e.stage == 0 ? 0 : e.page_counts[e.stage - 1]);
        w.put(e.countdown);
        w.put(e.parameters[1]);
    }

    // The count byte comes before its entries, so a 0 is written first and patched once the actors
    // are counted.
    int count_at = w.offset;
    w.put(0);
    uint8_t actors = 0;
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& actor = actor_state.pool[i];
        // Only actors of kind 1 and 3 are saved, as their index and a state; any state other than
        // defeated is saved as 0.
        if (actor.kind != 1 && actor.kind != 3)
            continue;
        w.put(uint8_t(i));
        w.put(actor.state == actor_state_defeated ? actor_state_defeated : 0);
        ++actors;
    }
    record[count_at] = actors;

    // Every slot's definition is saved, placed and dropped alike, so the restore can check ids
    // slot by slot.
    for (const GvMapObject& object : map_object_state.pool)
        w.put(object.definition);
    count_at = w.offset;
    w.put(0);
    uint8_t objects = 0;
    for (int i = 0; i < kMapObjectPlacedCount; ++i) {
        const GvMapObject& object = map_object_state.pool[i];
        if (object.definition == kMapObjectEmpty || !map_object_stores_links(object))
            continue;
        w.put(uint8_t(i));
        for (uint8_t b : object.link)
            w.put(b);
        ++objects;
    }
    record[count_at] = objects;

    // Gold drops keep their cell and two link bytes only; their exact position is drawn again on
    // restore.
    for (int i = kMapObjectGoldFirst; i < kMapObjectGoldFirst + kMapObjectDropSlots; ++i) {
        const GvMapObject& gold = map_object_state.pool[i];
        w.put(uint8_t(gold.cell_column));
        w.put(uint8_t(gold.cell_row));
        w.put(gold.link[0]);
        w.put(gold.link[1]);
    }
    for (int i = kMapObjectDefinitionDropFirst; i < kMapObjectPoolSize; ++i) {
        const GvMapObject& item = map_object_state.pool[i];
        w.put(uint8_t(item.cell_column));
        w.put(uint8_t(item.cell_row));
        // Yaw is kept in one byte as rotation.y / 16. For example, 2048 saves as 128 and comes
        // back as 2048, while 2050 also comes back as 2048.
        w.put(uint8_t(uint16_t(item.rotation.y) / 16));
    }
}

// The caller checks each object's link twice, once with its operation and once with its class, so
// a code listed here applies whichever of the two it is. Codes not listed always pass.
bool map_saved_link_valid(GvMapObjectOperation operation, const GvMapObjectLink& link)
{
    const uint8_t* b = link.bytes;
    switch (operation) {
    case 0:
    case 1:
        return b[1] < kMapObjectPoolSize || b[1] == 255;
    // Operation 8 checks bytes 1 to 4 as four item ids, the rule that operation 9 applies to bytes
    // 0 to 3.
    case 8: {
        GvMapObjectLink contents = {{b[1], b[2], b[3], b[4], 0, 0, 0, 0}};
        return map_saved_link_valid(9, contents);
    }
    case 9:
        return map_link_item_valid(b[0]) && map_link_item_valid(b[1]) && map_link_item_valid(b[2]) &&
               map_link_item_valid(b[3]);
    case 10:
        return b[1] <= 4 || b[1] == 255;
    case 81:
    case 82:
    case 83:
        return b[1] < 48;
    default:
        return true;
    }
}

namespace {

// Saved ids that may replace a placed id: a turned pillar, and floor 1's changed object.
bool map_saved_identity_accepted(int index, uint8_t placed, uint8_t saved, int cross_index)
{
    // An empty saved id or an unchanged id always passes. The caller stores the saved id anyway,
    // so an empty id clears a placed object.
    if (saved == kMapObjectEmpty || saved == placed)
        return true;
    if (placed == 111 && saved == 123)
        return true;
    // Floor 1 also accepts id 92 at its cross index, but only while floor 1's flag 1 is 2.
    return player_state.floor == 1 && map_floor_flags(1)[1] == 2 && index == cross_index && saved == 92;
}

// Reads back in the order map_world_state_persist writes. Each byte read is bounds-checked, and
// each index and id is checked before use, so a record that does not fit the loaded floor stops
// the program before it can touch a pool slot.
void map_restore_record(const uint8_t* record)
{
    FloorRecordReader r{record, kFloorRecordEvents};
    for (GvMapEvent& e : map_runtime_state.events) {
        // All seven bytes are read before stage is checked; stage 0 leaves page_counts as loaded.
        uint8_t kind = r.get(), highest = r.get(), stage = r.get(), page = r.get();
        uint8_t pages = r.get(), countdown = r.get(), parameter = r.get();
        if (stage >= 6)
            gv::host_fail("Invalid restored dialogue stage");
        e.kind = kind;
        e.highest_stage = highest;
        e.stage = stage;
        e.page = page;
        if (stage != 0)
            e.page_counts[stage - 1] = pages;
        e.countdown = countdown;
        e.parameters[1] = parameter;
    }

    int actors = r.get();
    for (int i = 0; i < actors; ++i) {
        uint8_t index = r.get(), state = r.get();
        if (index >= kActorPoolSize)
            gv::host_fail("Saved object identity is incompatible with the loaded floor");
        actor_state.pool[index].state = state;
    }

    // On other floors -1 matches no pool index.
    int cross_index = player_state.floor == 1 ? map_floor1_cross_index() : -1;
    for (int i = 0; i < kMapObjectPoolSize; ++i) {
        GvMapObject& object = map_object_state.pool[i];
        uint8_t saved = r.get();
        // A non-empty id must be a known definition. Only placed slots must also agree with their
        // placement; drop slots take whatever id was saved.
        if (saved != kMapObjectEmpty && saved >= kGvMapObjectDefinitionCount)
            gv::host_fail("Saved object identity is incompatible with the loaded floor");
        if (i < kMapObjectPlacedCount && !map_saved_identity_accepted(i, object.definition, saved, cross_index))
            gv::host_fail("Saved object identity is incompatible with the loaded floor");
        object.definition = saved;
    }

    int objects = r.get();
    for (int i = 0; i < objects; ++i) {
        uint8_t index = r.get();
        uint8_t link[8];
        for (uint8_t& b : link)
            b = r.get();
        if (index >= kMapObjectPlacedCount)
            gv::host_fail("Saved object identity is incompatible with the loaded floor");
        // Index is checked against the placed count before the pool is touched, since persist
        // saves links only for placed slots.
        GvMapObject& object = map_object_state.pool[index];
        // Effect-linked objects keep the index of the effect created at load.
        uint8_t effect = object.link[1];
        std::memcpy(object.link, link, sizeof link);
        if (object.operation >= map_object_op_effect_linked && object.operation <= map_object_op_lift)
            object.link[1] = effect;
    }

    for (int i = kMapObjectGoldFirst; i < kMapObjectGoldFirst + kMapObjectDropSlots; ++i) {
        GvMapObject& gold = map_object_state.pool[i];
        uint8_t column = r.get(), row = r.get(), low = r.get(), high = r.get();
        map_restore_drop_position(gold, column, row);
        // Restored gold lies flat with zero rotation and takes its two saved link bytes.
        gold.rotation = {0, 0, 0};
        gold.link[0] = low;
        gold.link[1] = high;
    }
    for (int i = kMapObjectDefinitionDropFirst; i < kMapObjectPoolSize; ++i) {
        GvMapObject& item = map_object_state.pool[i];
        uint8_t column = r.get(), row = r.get(), yaw = r.get();
        map_restore_drop_position(item, column, row);
        // Definitions below 43 get x rotation 1024, 43 to 47 get 0, and any other definition keeps
        // its current x rotation.
        if (item.definition < 43)
            item.rotation.x = 1024;
        else if (item.definition <= 47)
            item.rotation.x = 0;
        item.rotation.y = int16_t(yaw * 16);
        item.rotation.z = 0;
        // Definition drops saved no link bytes, so their links start cleared.
        std::memset(item.link, 0, sizeof item.link);
    }
}

// Runs on every entry, restored or not, so fresh placements pass the same checks as saved links.
void map_check_restored_links()
{
    for (const GvMapObject& object : map_object_state.pool) {
        if (object.definition == kMapObjectEmpty)
            continue;
        GvMapObjectLink link = map_object_link(object);
        if (!map_saved_link_valid(object.operation, link) ||
            !map_saved_link_valid(map_object_definition(object).object_class, link))
            gv::host_fail("Saved object link is incompatible with the loaded floor");
    }
}

// True when the carried stock holds a non-zero count of this item.
bool map_player_carries(int item) { return item_stock.counts[item_stock_carried][item] != 0; }

// Applies each floor's follow-up changes from the floors' flag bytes after the record is laid
// down: copied regions, defeated or dying actors, cleared or triggered links, and event kinds.
// Floor 4 and any floor number without a case get none.
void map_restore_fixups()
{
    const uint8_t* floor5 = map_floor_flags(5);
    switch (player_state.floor) {
    case 1: {
        const uint8_t* flags = map_floor_flags(1);
        if (flags[2] == 1)
            map_apply_copy_region(1);
        // Unless floor 1's flag 1 is 2, the actor at tile (7, 40), if one is there, is set to
        // defeated.
        if (flags[1] != 2) {
            int actor = actor_pool_find_at_tile(7, 40);
            if (actor >= 0)
                actor_state.pool[actor].state = actor_state_defeated;
        }
        if (floor5[1] == 1)
            map_object_pool_clear_link(51);
        break;
    }
    case 2:
        if (floor5[1] == 1)
            map_object_pool_clear_link(51);
        // Once the player has gone deeper than floor 2, event 0 is marked gone.
        if (player_state.deepest_floor > 2)
            map_runtime_state.events[0].kind = map_event_gone;
        break;
    case 3:
        if (floor5[1] == 1)
            map_object_pool_clear_link(51);
        if (map_floor_flags(3)[0] == 4) {
            map_apply_copy_region(2);
            map_apply_copy_region(3);
        }
        break;
    case 5: {
        if (floor5[0] == 1)
            map_runtime_state.events[1].kind = map_event_live;
        GvActorDefinition& boss = actor_state.definitions.definitions[7];
        if (floor5[2] != 0) {
            map_apply_copy_region(4);
        } else {
            // The boss has no melee, effect or flurry attacks until its chamber opens.
            boss.melee_clip = 255;
            std::memset(boss.effect_clips, 255, sizeof boss.effect_clips);
            boss.flurry_clip = 255;
        }
        // Link 52 is cleared when the player carries item 10 or 11, or when floor 5's flag 1 is 1.
        if (map_player_carries(10) || map_player_carries(11) || floor5[1] == 1)
            map_object_pool_clear_link(52);
        if (floor5[3] != 0) {
            map_object_pool_trigger_link(13);
            for (int definition : {0, 2, 3, 4})
                actor_pool_begin_death_by_definition(definition);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Persisting skips an out-of-range floor, but restoring stops the program. A record never marked
// valid keeps the fresh placements, while the link checks and fix-ups still run.
void map_restore_floor_state()
{
    if (player_state.floor < 1 || player_state.floor > kFloorCount)
        gv::host_fail("Invalid restored floor");
    const uint8_t* record = map_floor_record(player_state.floor);
    if (record[kFloorRecordValid] == 1)
        map_restore_record(record);
    map_check_restored_links();
    map_restore_fixups();
}

// Moves each live event that sits below its highest stage, and not at the deepest floor, to the
// smaller of its highest stage and the deepest floor, on page 1. For example, stage 1 with highest
// 4 and deepest 3 becomes stage 3.
void map_refresh_dialogue_stages()
{
    int deepest = player_state.deepest_floor;
    for (GvMapEvent& e : map_runtime_state.events) {
        if (e.kind != map_event_live)
            continue;
        if (e.stage < e.highest_stage && e.stage != deepest) {
            e.stage = uint8_t(e.highest_stage < deepest ? e.highest_stage : deepest);
            e.page = 1;
        }
    }
}
