// The floor record: its byte layout, its capacity, the identity and link rules that refuse a
// record which does not fit the loaded floor. Pools are built by hand; no files are read.
#include "floor_fixture.h"

namespace {

using namespace floor_test;

// Written over all of floor 3's record before floor 2 is persisted; any byte that differs
// afterwards shows the write ran past floor 2's record.
constexpr int kNextRecordSentinel = 0xA5;

// Fills the pools with `actors` kind-1 actors and `objects` placed objects whose links are
// stored, persists floor 2 and reports how the program ended and whether floor 3's record
// (the one after it) was touched.
ChildEnd persist_with(int actors, int objects)
{
    // Child exit statuses: 0 means stored with nothing overrun, 3 means floor 3's record changed,
    // and 1 with a message means the persist itself refused.
    return run_to_end([=] {
        pools_empty(2);
        std::memset(map_floor_record(3), kNextRecordSentinel, kFloorRecordBytes);
        for (int i = 0; i < actors; ++i) {
            actor_state.pool[i].kind = 1;
            actor_state.pool[i].state = actor_state_dormant;
        }
        for (int i = 0; i < objects; ++i)
            object_place(i, 80); // class 0: stored with its links
        map_world_state_persist();
        const uint8_t* next = map_floor_record(3);
        for (int i = 0; i < kFloorRecordBytes; ++i)
            if (next[i] != kNextRecordSentinel)
                ::_exit(3);
    });
}

TEST(FloorRecord, CapacityIsCheckedByteByByte)
{
    struct Case {
        int actors, objects;
        bool fits;
    };
    // 68 + 2n + 190 + 1 + 9m + 100 bytes: n = 0, m = 149 fill the record exactly.
    const Case cases[] = {{0, 149, true}, {1, 149, false}, {60, 160, false}, {0, 0, true}};
    // Worked sizes: {0, 149} needs 68 + 190 + 1 + 9 * 149 + 100 = 1700 bytes, the full record; one
    // more actor adds 2 bytes and fails; {60, 160} needs 1919; {0, 0} needs 359.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actors << " actors, " << c.objects << " objects");
        ChildEnd end = persist_with(c.actors, c.objects);
        if (c.fits) {
            EXPECT_EQ(end.status, 0) << end.err;
        } else {
            EXPECT_EQ(end.status, 1);
            EXPECT_EQ(end.err, "Persisted floor records exceed their capacity\n");
        }
    }
}

TEST(FloorRecord, PersistWritesTheDocumentedLayout)
{
    pools_empty(4);
    uint8_t* record = map_floor_record(4);
    std::memset(record, 0, kFloorRecordBytes);
    record[3] = 7; // a flag byte the floor's scripts set
    GvMapEvent& e = map_runtime_state.events[1];
    e.kind = map_event_live;
    e.highest_stage = 4;
    e.stage = 3;
    e.page = 2;
    e.page_counts[2] = 9;
    e.countdown = 40;
    e.parameters[1] = 0x5C;
    actor_state.pool[0].kind = 0; // not persisted
    actor_state.pool[4].kind = 3;
    actor_state.pool[4].state = actor_state_defeated;
    actor_state.pool[9].kind = 1;
    actor_state.pool[9].state = actor_state_active; // saved as 0
    // Makes definition 64 an item of class 64: entry 1 stays idle and is left out, while entry 2
    // runs fall_item and is stored.
    map_object_state.definitions.definitions[64].object_class = 64;
    object_place(0, 80).link[0] = 12;
    object_place(1, 64);                                          // an item: not stored while idle
    object_place(2, 64).operation = map_object_op_fall_item;      // stored while it runs
    // Gold at cell (33, 44) with amount 0x1234, low byte in link[0].
    GvMapObject& gold = object_place(kMapObjectGoldFirst + 2, kMapObjectGoldDefinition, 33, 44);
    gold.link[0] = 0x34;
    gold.link[1] = 0x12;
    GvMapObject& drop = object_place(kMapObjectDefinitionDropFirst + 1, 20, 5, 6);
    // Only 0x7F of this angle is written: 0x7F0 / 16.
    drop.rotation.y = 0x7F0;

    map_world_state_persist();

    EXPECT_EQ(record[3], 7) << "flag bytes are kept";
    EXPECT_EQ(record[kFloorRecordValid], 1);
    // Events take 7 bytes each from kFloorRecordEvents, so event 1 starts at +7: kind, highest
    // stage, stage, page, the page count set above, countdown and parameters[1].
    const uint8_t* ev = record + kFloorRecordEvents + 7;
    EXPECT_EQ(std::vector<uint8_t>(ev, ev + 7), (std::vector<uint8_t>{1, 4, 3, 2, 9, 40, 0x5C}));
    EXPECT_EQ(record[kFloorRecordEvents], 0xFF) << "an empty event keeps kind 255";
    // Byte 67 counts the persisted actors; two bytes follow for each, the pool index and a state
    // byte with active written as 0, so actor 4 gives 4, 3 and actor 9 gives 9, 0.
    ASSERT_EQ(record[67], 2);
    EXPECT_EQ(std::vector<uint8_t>(record + 68, record + 72), (std::vector<uint8_t>{4, 3, 9, 0}));
    // One definition byte per object pool entry, 0xFF for an empty one; the idle item at entry 1
    // still has its id here.
    const uint8_t* ids = record + 72;
    EXPECT_EQ(ids[0], 80);
    EXPECT_EQ(ids[1], 64);
    EXPECT_EQ(ids[3], 0xFF);
    EXPECT_EQ(ids[kMapObjectGoldFirst + 2], kMapObjectGoldDefinition);
    const uint8_t* objects = ids + kMapObjectPoolSize;
    // A count, then 9 bytes per stored object starting with its pool index: entry 0 is at
    // objects[1] with link byte 0 next to it, and entry 2 is at objects[10].
    ASSERT_EQ(objects[0], 2) << "entries 0 and 2 stored, the idle item not";
    EXPECT_EQ(objects[1], 0);
    EXPECT_EQ(objects[2], 12);
    EXPECT_EQ(objects[10], 2);
    // Gold follows the two stored objects at 4 bytes per slot (column, row, amount low, amount
    // high), so slot 2 is at +8.
    const uint8_t* golds = objects + 1 + 9 * 2;
    EXPECT_EQ(std::vector<uint8_t>(golds + 8, golds + 12), (std::vector<uint8_t>{33, 44, 0x34, 0x12}));
    // Definition drops begin 40 bytes after the gold, at 3 bytes each (column, row, angle byte),
    // so drop 1 is at +3.
    const uint8_t* items = golds + 40;
    EXPECT_EQ(std::vector<uint8_t>(items + 3, items + 6), (std::vector<uint8_t>{5, 6, 0x7F}));
}

TEST(FloorRecord, DialogueStageAboveFiveIsNotPersisted)
{
    ChildEnd end = run_to_end([] {
        pools_empty(1);
        map_runtime_state.events[0].kind = map_event_live;
        map_runtime_state.events[0].stage = 6;
        map_world_state_persist();
    });
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.err, "Invalid persisted dialogue stage\n");
}

// Persists entry 0 with definition `saved` on `floor`, puts `placed` back into it as a fresh
// load would, and restores.
ChildEnd restore_identity(int floor, uint8_t placed, uint8_t saved, bool cross_object)
{
    // Exit 4 means the restore ran but did not put the saved definition back; a refusal ends with
    // status 1 and a message instead.
    return run_to_end([=] {
        pools_empty(floor);
        if (cross_object) {
            // Both are set for the 91/92 cases on every floor, so only the floor number separates
            // the accepted floor-1 case from the refused floor-3 one.
            map_floor_flags(1)[1] = 2;
            map_object_state.definitions.definitions[placed].collision_radius = 500;
        }
        GvMapObject& o = object_place(0, saved);
        o.position.vx = 21000;
        o.position.vz = 67000;
        map_world_state_persist();
        // The record holds `saved`; the entry is then overwritten with `placed`, as a fresh
        // placement would leave it, so the restore has to reconcile the two.
        o.definition = placed;
        map_restore_floor_state();
        if (map_object_state.pool[0].definition != saved)
            ::_exit(4);
    });
}

TEST(FloorRecord, SavedIdentityMustFitThePlacedObject)
{
    struct Case {
        const char* what;
        int floor;
        uint8_t placed, saved;
        bool cross_object, accepted;
    };
    // Identity changes go one way: 123 may replace 111 but not the reverse. A removal (0xFF) is
    // accepted here, while an object where none was placed, or a different definition, is refused.
    const Case cases[] = {
        {"turned pillar 123 over 111", 2, 111, 123, false, true},
        {"111 over 123", 2, 123, 111, false, false},
        {"removed object", 2, 80, 0xFF, false, true},
        {"object where none was placed", 2, 0xFF, 80, false, false},
        {"other object", 2, 80, 81, false, false},
        {"floor 1's changed object", 1, 91, 92, true, true},
        {"92 elsewhere than floor 1", 3, 91, 92, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildEnd end = restore_identity(c.floor, c.placed, c.saved, c.cross_object);
        if (c.accepted) {
            EXPECT_EQ(end.status, 0) << end.err;
        } else {
            EXPECT_EQ(end.status, 1);
            EXPECT_EQ(end.err, "Saved object identity is incompatible with the loaded floor\n");
        }
    }
}

TEST(FloorRecord, RestoredLinksAreChecked)
{
    ChildEnd ok = run_to_end([] {
        pools_empty(2);
        // 189 is the last valid partner index; past the 190-entry pool, 190 is refused.
        object_place(0, 80).link[1] = 189; // class 0: a partner index
        map_restore_floor_state();
    });
    EXPECT_EQ(ok.status, 0) << ok.err;
    ChildEnd bad = run_to_end([] {
        pools_empty(2);
        // No persist ran, so the record is not valid, yet the link is still checked.
        object_place(0, 80).link[1] = 190; // past the pool, record not even valid
        map_restore_floor_state();
    });
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Saved object link is incompatible with the loaded floor\n");
}

TEST(FloorRecord, FloorOutsideOneToFiveIsRefused)
{
    ChildEnd end = run_to_end([] {
        pools_empty(6);
        map_restore_floor_state();
    });
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.err, "Invalid restored floor\n");
}

TEST(FloorRecord, SavedLinkRules)
{
    struct Case {
        GvMapObjectOperation operation;
        std::array<uint8_t, 5> bytes;
        bool valid;
    };
    // From the table: operation 0 takes byte 1 up to 189 and operation 10 up to 4 or 255; 9
    // refuses 80 in byte 2 or 3; 8 refuses 80 in byte 1 or 4 but accepts it in byte 0; 83 refuses
    // 255 in byte 1.
    const Case cases[] = {
        {0, {0, 189, 0, 0, 0}, true},      {0, {0, 190, 0, 0, 0}, false},    {1, {0, 255, 0, 0, 0}, true},
        {9, {79, 255, 0, 79, 0}, true},    {9, {0, 0, 80, 0, 0}, false},     {9, {0, 0, 0, 80, 0}, false},
        {8, {80, 1, 2, 3, 4}, true},       {8, {0, 1, 2, 3, 80}, false},     {8, {0, 80, 0, 0, 0}, false},
        {10, {0, 4, 0, 0, 0}, true},       {10, {0, 5, 0, 0, 0}, false},     {10, {0, 255, 0, 0, 0}, true},
        {81, {0, 47, 0, 0, 0}, true},      {82, {0, 48, 0, 0, 0}, false},    {83, {0, 255, 0, 0, 0}, false},
        {2, {255, 255, 255, 255, 255}, true}, {255, {9, 9, 9, 9, 9}, true},
    };
    for (const Case& c : cases) {
        GvMapObjectLink link = {};
        std::copy(c.bytes.begin(), c.bytes.end(), link.bytes);
        EXPECT_EQ(map_saved_link_valid(c.operation, link), c.valid)
            << "operation " << int(c.operation) << " bytes " << int(c.bytes[0]) << "," << int(c.bytes[1]) << ","
            << int(c.bytes[2]) << "," << int(c.bytes[3]) << "," << int(c.bytes[4]);
    }
}

TEST(FloorRecord, RefreshRaisesStagesToTheDeepestFloor)
{
    pools_empty(1);
    player_state.deepest_floor = 3;
    struct Case {
        uint8_t kind, stage, highest, page, stage_after, page_after;
    };
    // With deepest floor 3, a live event's stage rises to min(3, highest stage) and its page
    // resets to 1, so stage 1 with highest 2 ends at 2; events already at or above that target,
    // and kind-0 events, keep their stage and page.
    const Case cases[] = {
        {1, 1, 5, 4, 3, 1}, // raised to the deepest floor
        {1, 1, 2, 4, 2, 1}, // but not past its highest stage
        {1, 3, 5, 4, 3, 4}, // already at the deepest floor
        {1, 4, 4, 2, 4, 2}, // at its highest stage
        {0, 1, 5, 4, 1, 4}, // not live
    };
    for (int i = 0; i < 5; ++i) {
        GvMapEvent& e = map_runtime_state.events[i];
        e.kind = cases[i].kind;
        e.stage = cases[i].stage;
        e.highest_stage = cases[i].highest;
        e.page = cases[i].page;
    }
    map_refresh_dialogue_stages();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(map_runtime_state.events[i].stage, cases[i].stage_after) << "event " << i;
        EXPECT_EQ(map_runtime_state.events[i].page, cases[i].page_after) << "event " << i;
    }
}

} // namespace
