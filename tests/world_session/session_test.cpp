// The game session in-process on the kit's game files: the new-game state, the module resets,
// the "GV_TEST_GIVE" list, the final-warp check and the update pacing. Sessions run in forked
// children with a headless host on its free-running clock, so waits return at once.
#include <gtest/gtest.h>

#include <cstring>

#include "game/actors.h"
#include "game/floors.h"
#include "game/map_objects.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/player.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/session.h"
#include "game/session_modules.h"
#include "host/host.h"
#include "host/input.h"
#include "support/session_run.h"

namespace {

using test_support::Checks;

// Runs `body` in a child with the kit tree, a started host on the free-running clock and a
// session set up to its first tick.
std::string with_session(const std::function<void(Checks&)>& body)
{
    return test_support::with_kit_session("session-user", body, test_support::console_look_settings);
}

TEST(Session, TestGiveListAddsCarriedItemsAsAtoiReadsThem)
{
    const struct {
        const char* text;
        std::vector<std::pair<int, int>> counts; // id, count; every other id stays 0
    } cases[] = {
        {"3,3,79,80,-1,x", {{3, 2}, {79, 1}, {0, 1}}},
        {"", {}},
        {"5,", {{5, 1}}},
        {" 7,+4,12abc", {{7, 1}, {4, 1}, {12, 1}}},
    };
    for (const auto& c : cases) {
        std::memset(&item_stock, 0, sizeof item_stock);
        session_give_items(c.text);
        uint8_t expected[kItemStockIds] = {};
        for (auto [id, count] : c.counts)
            expected[id] = uint8_t(count);
        for (int id = 0; id < kItemStockIds; ++id)
            EXPECT_EQ(item_stock.counts[item_stock_carried][id], expected[id]) << c.text << " id " << id;
        for (int id = 0; id < kItemStockIds; ++id)
            EXPECT_EQ(item_stock.counts[item_stock_shop1][id], 0) << c.text;
    }
}

TEST(Session, ModuleResetsRestoreTheShippedValues)
{
    session_reset_modules();
    const MATRIX shipped_matrix = color_matrix_table[1];
    char shipped_path[sizeof weapon_asset_path_template];
    std::memcpy(shipped_path, weapon_asset_path_template, sizeof shipped_path);

    // What a session changes: patched file names, colour presets, the player, the result.
    weapon_asset_path_template[9] = '7';
    color_matrix_table[1].m[0][0] = 1;
    player_state.gold = 12345;
    game_result = 2;
    map_floor_flags(3)[0] = 4;

    session_reset_modules();
    EXPECT_EQ(std::memcmp(weapon_asset_path_template, shipped_path, sizeof shipped_path), 0);
    EXPECT_EQ(std::memcmp(&color_matrix_table[1], &shipped_matrix, sizeof shipped_matrix), 0);
    EXPECT_EQ(player_state.gold, 0u);
    EXPECT_EQ(game_result, 0);
    EXPECT_EQ(map_floor_flags(3)[0], 0);
}

TEST(Session, ANewGameStartsOnFloorOneWithTheShippedState)
{
    std::string failures = with_session([](Checks& c) {
        const GvPlayerState& p = player_state;
        c.expect_eq(int(p.floor), 1, "floor");
        c.expect_eq(int(p.deepest_floor), 1, "deepest floor");
        c.expect_eq(int(p.level), 1, "level");
        c.expect_eq(unsigned(p.gold), 150u, "gold");
        c.expect_eq(int(p.cell_column), 15, "entry column");
        c.expect_eq(int(p.cell_row), 2, "entry row");
        c.expect_eq(int(p.weapon_id), 0, "weapon");
        c.expect_eq(int(p.selected_magic), 8, "magic");
        c.expect(p.weapon_model_buffer != nullptr, "weapon model buffer");
        c.expect(p.hp > 0 && p.hp == p.max_hp, "hp full");
        for (int i = 0; i < 6; ++i)
            c.expect_eq(int(p.equipment[i]), 255, "equipment slot empty");
        for (int i = 0; i < 4; ++i)
            c.expect_eq(int(p.options[i]), 1, "option");
        c.expect_eq(int(p.curse_timer), -1, "curse timer");
        c.expect_eq(int(p.illusion_timer), -1, "illusion timer");
        c.expect_eq(int(item_stock.counts[item_stock_carried][0]), 1, "carried 0");
        c.expect_eq(int(item_stock.counts[item_stock_carried][43]), 1, "carried 43");
        c.expect_eq(int(item_stock.counts[item_stock_carried][1]), 0, "carried 1");
        c.expect_eq(int(item_stock.counts[item_stock_shop1][35]), 1, "shop 1 has 35");
        c.expect_eq(int(item_stock.counts[item_stock_shop2][52]), 1, "shop 2 has 52");
        c.expect_eq(int(item_stock.counts[item_stock_shop2][0]), 0, "shop 2 lacks 0");
        c.expect_eq(int(game_result), 0, "running");

        // The entry cell is a warp: the first update records it as the last warp cell and
        // nothing happens while the player stands there.
        c.expect(game_tick(), "first tick goes on");
        c.expect_eq(int(p.last_warp_cell), 2 + 256 * 15, "entry recorded as last warp cell");
        c.expect(game_tick(), "second tick goes on");
        c.expect_eq(int(p.floor), 1, "still on floor 1");
    });
    EXPECT_EQ(failures, "");
}

// Puts the player at the centre of a cell of the current floor, as a teleport does.
void stand_on(int column, int row)
{
    player_state.position.vx = column * 2000 + 1000;
    player_state.position.vz = row * 2000 + 1000;
    player_sync_position_to_map();
}

TEST(Session, WarpCellsChangeTheFloorAndAFloorKeepsItsStateWhenLeftAndEntered)
{
    std::string failures = with_session([](Checks& c) {
        game_tick();
        // Floor 1's cell (29, 56) leads down to floor 2, arriving on floor 2's own warp cell.
        stand_on(29, 56);
        c.expect(game_tick(), "the floor warp goes on");
        c.expect_eq(int(player_state.floor), 2, "on floor 2");
        c.expect_eq(int(player_state.cell_column), 29, "same column");
        c.expect_eq(int(player_state.cell_row), 56, "same row");
        c.expect_eq(int(player_state.last_warp_cell), 56 + 256 * 29, "arrival cell is the last warp cell");
        game_tick();
        c.expect_eq(int(player_state.floor), 2, "standing on the arrival cell does not warp back");

        // Change floor 2: defeat an actor that the floor record keeps, and take its gold away.
        int actor = -1;
        for (int i = 0; i < kActorPoolSize && actor < 0; ++i)
            if (actor_state.pool[i].kind == 1 || actor_state.pool[i].kind == 3)
                actor = i;
        int gold = -1;
        for (int i = 0; i < kMapObjectPlacedCount && gold < 0; ++i)
            if (map_object_state.pool[i].definition == kMapObjectGoldDefinition)
                gold = i;
        if (!c.expect(actor >= 0 && gold >= 0, "floor 2 has a kept actor and a gold pile"))
            return;
        actor_state.pool[actor].state = 3;
        map_object_state.pool[gold].definition = kMapObjectEmpty;

        // Step off and back on: up to floor 1, whose own state is as it was left.
        stand_on(29, 55);
        game_tick();
        stand_on(29, 56);
        game_tick();
        c.expect_eq(int(player_state.floor), 1, "back on floor 1");
        c.expect_eq(int(map_floor_record(2)[kFloorRecordValid]), 1, "floor 2's record is valid");

        // And down again: floor 2 comes back with the actor defeated and the gold gone.
        stand_on(29, 55);
        game_tick();
        stand_on(29, 56);
        game_tick();
        c.expect_eq(int(player_state.floor), 2, "on floor 2 again");
        c.expect_eq(int(actor_state.pool[actor].state), 3, "the actor stays defeated");
        c.expect_eq(int(map_object_state.pool[gold].definition), int(kMapObjectEmpty), "the gold stays taken");
    });
    EXPECT_EQ(failures, "");
}

TEST(Session, TheFinalWarpOnFloorFiveEndsTheSessionWithResultTwo)
{
    std::string failures = with_session([](Checks& c) {
        player_warp_change_floor(5, 1);
        c.expect_eq(int(player_state.floor), 5, "on floor 5");
        // Without the game's last flag the cell sends the player on within the floor.
        stand_on(39, 47);
        c.expect(game_tick(), "the warp without the flag does not end the session");
        c.expect_eq(int(player_state.map_variant), 2, "variant 2 after the warp");
        c.expect_eq(int(player_state.cell_column), 5, "moved to column 5");
        c.expect_eq(int(player_state.cell_row), 25, "moved to row 25");

        map_floor_flags(5)[3] = 1;
        stand_on(39, 47);
        c.expect(!game_tick(), "the final warp ends the session");
        c.expect_eq(int(game_result), 2, "completed");
    });
    EXPECT_EQ(failures, "");
}

TEST(Session, PacingWaitsThreeTicksFromTheEndOfTheLastWaitAndNeverCatchesUp)
{
    std::string failures = with_session([](Checks& c) {
        uint64_t now = gv::host_clock_tick();
        frame_pacer_last_tick = now;
        c.expect_eq(frame_pacer_wait(), now + 3, "an on-time update waits three ticks");
        // A late update: the deadline has passed, so the next stamp is the present tick.
        gv::host_wait_until_tick(frame_pacer_last_tick + 10);
        uint64_t late = gv::host_clock_tick();
        c.expect_eq(frame_pacer_wait(), late, "a late update does not wait");
        c.expect_eq(frame_pacer_wait(), late + 3, "and the next one waits three ticks from it");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
