// Loading the kit's floors, leaving and re-entering one, and the warp cells, on the kit's own
// game files with a headless host.
#include "floor_fixture.h"

#include <algorithm>

#include "game/collision.h"
#include "game/model_assets.h"
#include "game/player_movement.h"

namespace {

using namespace floor_test;

// Pool entries in use, counted against the free and empty markers; the three helpers are checked
// against the kit's placement counts after a load.
int used_actors()
{
    return int(std::count_if(std::begin(actor_state.pool), std::end(actor_state.pool),
                             [](const GvActor& a) { return a.kind != kActorFree; }));
}

int used_objects()
{
    return int(std::count_if(std::begin(map_object_state.pool), std::end(map_object_state.pool),
                             [](const GvMapObject& o) { return o.definition != kMapObjectEmpty; }));
}

int used_events()
{
    return int(std::count_if(std::begin(map_runtime_state.events), std::end(map_runtime_state.events),
                             [](const GvMapEvent& e) { return e.kind != kMapEventEmpty; }));
}

// Looks in the kit's own floor plan, not the loaded grids, so it can run in the parent before any
// child loads a floor.
bool plan_has_warp(int floor, int column, int row)
{
    for (const gv::kit::Spot& s : gv::kit::floor_plan(floor).warps)
        if (s.column == column && s.row == row)
            return true;
    return false;
}

// Moves the player to the centre of (column, row). The old cell's occupancy is lowered first,
// while cell_column and cell_row still name that cell; player_sync_position_to_map then works from
// the new position.
void stand_at(int column, int row)
{
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    player_state.position.vx = column * 2000 + 1000;
    player_state.position.vz = row * 2000 + 1000;
    player_sync_position_to_map();
}

TEST(FloorLoad, EveryKitFloorFillsGridsPoolsAndModels)
{
    std::string failures = with_kit_host([](Checks& checks) {
        // Floor 5 is loaded as variant 1, the others as variant 0, each at its entry cell from
        // floor_entry_cells.
        for (int floor = 1; floor <= 5; ++floor) {
            std::string at = "floor " + std::to_string(floor) + ": ";
            const uint8_t* entry = floor_entry_cells[floor - 1];
            floor_session_load(floor, floor == 5 ? 1 : 0, entry[0], entry[1]);
            const gv::kit::FloorGrids& plan = gv::kit::floor_plan(floor).grids;
            // The first 10000 bytes of each grid must equal the kit plan's, so the load copied the
            // plan unchanged.
            checks.expect(std::memcmp(map_floor_height_grid, plan.height.data(), 10000) == 0, at + "heights");
            checks.expect(std::memcmp(map_cell_attribute_grid, plan.attribute.data(), 10000) == 0, at + "attributes");
            checks.expect(model_runtime.tmd.slots[0].data != nullptr, at + "map models in TMD slot 0");
            checks.expect(model_runtime.tmd.slots[1].data != nullptr, at + "object models in TMD slot 1");
            checks.expect(model_runtime.assets[0].data != nullptr, at + "actor archive from slot 0");
            checks.expect(model_runtime.assets[10].data != nullptr, at + "person archive from slot 10");
            checks.expect(model_runtime.assets[30].data != nullptr, at + "effect archive from slot 30");
            checks.expect(used_actors() > 0 && used_objects() > 0 && used_events() > 0, at + "pools filled");
            checks.expect(floor_item_storage.count > 0, at + "floor items");
            checks.expect_eq(int(player_state.cell_column), int(entry[0]), at + "entry column");
            checks.expect_eq(int(player_state.cell_row), int(entry[1]), at + "entry row");
            // Feet y is -100 times the entry cell's height; the grids are indexed [row][column].
            checks.expect_eq(player_state.foot_y, -100 * map_floor_height_grid[entry[1]][entry[0]], at + "feet");
            checks.expect(memory_arena.top == nullptr, at + "arena in heap mode after the load");
            // The record only becomes valid once the floor is left (see FloorPersistence), so a
            // first visit leaves it 0.
            checks.expect_eq(map_floor_record(floor)[kFloorRecordValid], uint8_t(0), at + "record not yet valid");
            if (floor == 3) {
                // The swinging blade (definition 138) runs its effect from the load on.
                const GvMapObject& blade = map_object_state.pool[1];
                checks.expect_eq(int(blade.definition), 138, "floor 3 blade");
                checks.expect_eq(int(blade.operation), int(map_object_op_effect_linked), "blade operation");
                // link[1] holds the effect pool index; it is bounds-checked before indexing
                // effect_state.pool, so a bad link fails the check instead of reading past the
                // pool.
                if (blade.link[1] < kEffectPoolSize) {
                    const GvEffectRecord& e = effect_state.pool[blade.link[1]];
                    checks.expect_eq(int(e.type), int(effect_type_hostile), "blade effect type");
                    checks.expect_eq(int(e.kind), 15, "blade effect kind");
                    checks.expect_eq(int(e.multiplier), 1, "blade effect multiplier from link byte 2");
                } else {
                    checks.expect(false, "blade effect index");
                }
            }
            // Freed before the next iteration, whose floor_session_load starts the arena again in
            // fresh mode.
            memory_destroy_arena(memory_arena);
        }
    });
    EXPECT_EQ(failures, "");
}

TEST(FloorLoad, FloorOnePlacementsBecomeEntries)
{
    std::string failures = with_kit_host([](Checks& checks) {
        // Entry cell (15, 2) of floor 1, variant 0; the counts below are what the kit places
        // there.
        floor_session_load(1, 0, 15, 2);
        checks.expect_eq(used_actors(), 9, "actors");
        checks.expect_eq(used_objects(), 20, "objects");
        checks.expect_eq(used_events(), 4, "events");
        checks.expect_eq(int(floor_item_storage.count), 10, "floor items");
        // The guard of kind 1 at (30, 27), facing 2, dropping item 44; dormant until the player comes.
        const GvActor& guard = actor_state.pool[2];
        checks.expect_eq(int(guard.kind), 1, "guard kind");
        checks.expect_eq(int(guard.home_column), 30, "guard column");
        checks.expect_eq(int(guard.home_row), 27, "guard row");
        checks.expect_eq(int(guard.drop_item), 44, "guard drop");
        checks.expect_eq(int(guard.state), int(actor_state_dormant), "guard dormant");
        checks.expect_eq(actor_state.definitions.definitions[1].max_hp, uint16_t(45), "guard's definition hp");
        // The sliding door at (30, 15) closes its cell and the one beyond it.
        const GvMapObject& door = map_object_state.pool[0];
        checks.expect_eq(int(door.definition), 80, "door");
        // Row first: the door at column 30, row 15 is map_collision_grid[15][30], and its
        // neighbour is row 16; 0 means closed.
        checks.expect_eq(int(map_collision_grid[15][30]), 0, "door cell closed");
        checks.expect_eq(int(map_collision_grid[16][30]), 0, "door neighbour closed");
        checks.expect_eq(door.position.vx, 30 * 2000 + 1000, "door x");
        checks.expect_eq(door.position.vy, -100 * map_floor_height_grid[15][30], "door y");
        checks.expect_eq(int(map_object_state.pool[4].operation), int(map_object_op_trap_emitter), "fire trap");
        const GvMapEvent& first = map_runtime_state.events[0];
        checks.expect_eq(int(first.kind), 1, "event live");
        checks.expect_eq(int(first.stage), 1, "event stage");
        // Cell centres: column 12 gives 12 * 2000 + 1000 = 25000.
        checks.expect_eq(first.position.vx, 12 * 2000 + 1000, "event x");
        checks.expect_eq(int(first.size), 600, "event size");
    });
    EXPECT_EQ(failures, "");
}

TEST(FloorPersistence, LeavingAndReturningKeepsTheChangedState)
{
    std::string failures = with_kit_host([](Checks& checks) {
        floor_session_load(1, 0, 15, 2);
        checks.expect_eq(int(actor_state.pool[2].kind), 1, "actor 2 is of kind 1");
        // Each change below is one kind of state the floor record keeps: an actor's state, a
        // removed object, a spawned gold drop, an event's page, countdown and page count, and a
        // flag byte.
        actor_state.pool[2].state = actor_state_defeated;
        checks.expect_eq(int(map_object_state.pool[10].definition), 43, "object 10 is item 43");
        map_object_state.pool[10].definition = kMapObjectEmpty; // picked up
        VECTOR at = {33 * 2000 + 1000, -5000, 40 * 2000 + 1000, 0};
        map_object_spawn_gold_drop(77, &at, 0);
        // Copied by value before the unload, because the reload refills the pool and this entry is
        // compared against it afterwards.
        const GvMapObject spawned = map_object_state.pool[kMapObjectGoldFirst];
        GvMapEvent& e = map_runtime_state.events[0];
        e.page = 3;
        e.countdown = 5;
        e.page_counts[0] = 7;
        map_floor_flags(1)[4] = 9;

        // Unloading writes floor 1's record and marks it valid; the load that follows must bring
        // every change above back.
        map_unload_floor();
        checks.expect_eq(map_floor_record(1)[kFloorRecordValid], uint8_t(1), "left once: valid");
        map_load_floor();

        checks.expect_eq(int(actor_state.pool[2].state), int(actor_state_defeated), "defeated actor");
        // Entries left untouched come back as freshly placed: actor 3 dormant, object 11 with
        // definition 13.
        checks.expect_eq(int(actor_state.pool[3].state), int(actor_state_dormant), "other actors reset");
        checks.expect_eq(int(map_object_state.pool[10].definition), int(kMapObjectEmpty), "removed object");
        checks.expect_eq(int(map_object_state.pool[11].definition), 13, "other objects placed");
        const GvMapObject& gold = map_object_state.pool[kMapObjectGoldFirst];
        checks.expect_eq(int(gold.definition), int(kMapObjectGoldDefinition), "gold drop");
        // The amount is two link bytes, low byte first: 77 is stored as 77 and 0.
        checks.expect_eq(gold.link[0] | (gold.link[1] << 8), 77, "gold amount");
        checks.expect_eq(int(gold.cell_column), int(spawned.cell_column), "gold column");
        checks.expect_eq(int(gold.cell_row), int(spawned.cell_row), "gold row");
        // The cell is position / 2000, so the restored position must lie in the saved cell.
        checks.expect(gold.position.vx / 2000 == gold.cell_column && gold.position.vz / 2000 == gold.cell_row,
                      "gold lies in its cell");
        checks.expect_eq(gold.position.vy, -100 * map_floor_height_grid[gold.cell_row][gold.cell_column], "gold y");
        checks.expect_eq(int(e.page), 3, "event page");
        checks.expect_eq(int(e.countdown), 5, "event countdown");
        checks.expect_eq(int(e.page_counts[0]), 7, "event page count of its stage");
        checks.expect_eq(int(map_floor_flags(1)[4]), 9, "flag bytes kept");
    });
    EXPECT_EQ(failures, "");
}

TEST(FloorWarps, FloorOneToFloorTwoKeepsTheCell)
{
    // Checked in the parent, before forking: both floors must have a warp at (29, 56), since the
    // warp keeps the player's cell.
    ASSERT_TRUE(plan_has_warp(1, 29, 56) && plan_has_warp(2, 29, 56)) << "the kit's warp cells";
    std::string failures = with_kit_host([](Checks& checks) {
        floor_session_load(1, 0, 15, 2);
        stand_at(29, 56);
        // Returns false for an ordinary warp; true is reserved for the completing warp tested
        // below.
        checks.expect(!player_warp_trigger_update(), "not a completion");
        checks.expect_eq(player_state.floor, 2, "floor");
        checks.expect_eq(player_state.deepest_floor, 2, "deepest floor");
        checks.expect_eq(int(player_state.cell_column), 29, "column");
        checks.expect_eq(int(player_state.cell_row), 56, "row");
        checks.expect_eq(player_state.position.vx, 29 * 2000 + 1000, "centre x");
        // Arriving on floor 2 puts the player on that floor's '@' warp cell.
        checks.expect_eq(int(player_current_map_attribute()), '@', "arrival on a warp cell");
        checks.expect_eq(map_floor_record(1)[kFloorRecordValid], uint8_t(1), "floor 1 persisted");
        checks.expect(std::memcmp(map_floor_height_grid, gv::kit::floor_plan(2).grids.height.data(), 10000) == 0,
                      "floor 2's grids");
        // No effect of kind 21 may survive the change of floor.
        checks.expect(std::none_of(std::begin(effect_state.pool), std::end(effect_state.pool),
                                   [](const GvEffectRecord& r) { return r.kind == 21; }),
                      "shimmer effects freed");
    });
    EXPECT_EQ(failures, "");
}

TEST(FloorWarps, FinalWarpOnlyAfterTheBossFell)
{
    std::string failures = with_kit_host([](Checks& checks) {
        floor_session_load(1, 0, 15, 2);
        // At floor 1's entry cell (15, 2) the warp does nothing until floor 5's flag byte 3 is
        // set; once it is, the same cell reports a completion.
        checks.expect(!player_warp_trigger_update(), "floor 1 (15, 2) before the boss fell");
        checks.expect_eq(player_state.floor, 1, "stays on floor 1");
        map_floor_flags(5)[3] = 1;
        checks.expect(player_warp_trigger_update(), "floor 1 (15, 2) after the boss fell");
        // A cell outside the plan's warps returns false even with the flag set.
        stand_at(20, 20);
        checks.expect(!player_warp_trigger_update(), "a cell without a warp");
    });
    EXPECT_EQ(failures, "");
}

TEST(FloorWarps, FloorFiveVariantsRestartTheMusicOnlyAroundVariantThree)
{
    std::string failures = with_kit_host([](Checks& checks) {
        // Both sequence files are built from the kit so their leading bytes can be matched against
        // the loaded buffer.
        const std::vector<uint8_t> sequence0 = gv::kit::make_file("GV/B5/SND0.SEQ", gv::kit::KitLanguage::ja);
        const std::vector<uint8_t> sequence1 = gv::kit::make_file("GV/B5/SND1.SEQ", gv::kit::KitLanguage::ja);
        floor_session_load(5, 1, 70, 61);
        auto playing = [&](const std::vector<uint8_t>& file) {
            // Compares at most 64 leading bytes, fewer for a shorter file; a null buffer counts as
            // not playing.
            return audio_state.sequence_buffer && std::memcmp(audio_state.sequence_buffer, file.data(),
                                                              std::min<size_t>(file.size(), 64)) == 0;
        };
        // Flips the first buffer byte before each warp, so playing() stays false unless the warp
        // reloaded a sequence over it.
        auto mark = [&] { audio_state.sequence_buffer[0] ^= 0xFF; };
        checks.expect(playing(sequence0), "variant 1 plays sequence 0");

        struct Step {
            int column, row;
            int variant_after, column_after, row_after;
            int restarted_with; // -1: not restarted
        };
        // Each row holds the warp cell stood on, the variant and cell expected after it, and which
        // sequence (0 or 1) must then be playing, or -1 for none. Going 1 -> 2 keeps the music; 2
        // -> 3 starts sequence 1; 3 -> 2 starts sequence 0 again.
        const Step steps[] = {
            {70, 61, 2, 18, 37, -1}, // 1 -> 2
            {5, 24, 3, 39, 47, 1},   // 2 -> 3
            {39, 47, 2, 5, 25, 0},   // 3 -> 2, boss still standing
        };
        for (const Step& s : steps) {
            std::string at = "from (" + std::to_string(s.column) + ", " + std::to_string(s.row) + "): ";
            stand_at(s.column, s.row);
            mark();
            checks.expect(!player_warp_trigger_update(), at + "not a completion");
            checks.expect_eq(int(player_state.map_variant), s.variant_after, at + "variant");
            checks.expect_eq(int(player_state.cell_column), s.column_after, at + "column");
            checks.expect_eq(int(player_state.cell_row), s.row_after, at + "row");
            if (s.restarted_with < 0)
                checks.expect(!playing(sequence0) && !playing(sequence1), at + "music not restarted");
            else
                checks.expect(playing(s.restarted_with ? sequence1 : sequence0), at + "music restarted");
        }
        // With floor 5's flag byte 3 set, the variant-3 warp at (39, 47) completes instead of
        // going back to variant 2.
        map_floor_flags(5)[3] = 1;
        stand_at(39, 47);
        checks.expect(player_warp_trigger_update(), "(39, 47) completes once the boss fell");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
