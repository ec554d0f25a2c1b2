// People, interactions and the floors' scripts on the kit's floors, loaded as a session loads
// them, each case in a child with a headless host. Pictures wait for a button: the children's
// scripted input presses and releases confirm on alternate reads, so every picture closes.
#include "world_floors/floor_fixture.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "game/collision.h"
#include "game/item_stock.h"
#include "game/map_grids.h"
#include "game/map_scripts.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/session_modules.h"
#include "game/talk.h"

namespace {

using namespace floor_test;

// The child's trace lines go to this file (the trace is on in every child of these tests).
const std::filesystem::path& trace_file()
{
    // Built on the first call and kept in a static, so every later call names the same file: the
    // one the child's trace is written to and the one notifications() reads back.
    static const std::filesystem::path path = test_support::scratch_folder("world-objects-trace") / "trace.txt";
    return path;
}

// The trace is on in every child of these tests.
std::string with_kit_trace(const std::function<void(Checks&)>& body) { return floor_test::with_kit_trace(trace_file(), body); }

// Every "[test] notify ID VALUE" line the child printed so far, as "ID VALUE" strings.
std::vector<std::string> notifications()
{
    // Flushes stdout first so trace lines still sitting in its buffer reach the file before it is
    // read; without this the newest notifications could be missed.
    std::fflush(stdout);
    // The file is reopened from its start on each call, so the list is cumulative: a second call
    // returns the earlier lines again, which is why tests compare the whole joined list (for
    // example "16 0;" and then "16 0;X 0;").
    std::ifstream in(trace_file());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[test] notify ", 0) == 0)
            out.push_back(line.substr(14));
    return out;
}

// with_kit_trace, with confirm pressed on every other button read.
std::string with_kit_buttons(const std::function<void(Checks&)>& body)
{
    // Built once per process: "1:confirm:1,3:confirm:1,...,19999:confirm:1," holds 10000 presses
    // on the odd reads from 1 to 19999, so the even reads in between are the releases.
    static const std::string presses = [] {
        std::string text;
        for (int read = 1; read < 20000; read += 2)
            text += std::to_string(read) + ":confirm:1,";
        return text;
    }();
    // The last argument 1 overwrites any earlier value; the variable is removed again after the
    // body runs, so a later case using plain with_kit_trace gets no scripted presses.
    setenv("GV_TEST_INPUT", presses.c_str(), 1);
    std::string failures = with_kit_trace(body);
    unsetenv("GV_TEST_INPUT");
    return failures;
}

// Puts the player at the centre of a cell, with cells 2000 units wide: stand(39, 7, 2048) gives x
// = 39 * 2000 + 1000 = 79000 and z = 7 * 2000 + 1000 = 15000. The old cell's occupancy is lowered
// by one before the move, and the yaw is narrowed to int16_t.
void stand(int column, int row, int yaw)
{
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    player_state.position.vx = column * 2000 + 1000;
    player_state.position.vz = row * 2000 + 1000;
    player_state.rotation.vy = int16_t(yaw);
    player_sync_position_to_map();
}

// Faces the point from 1000 away along the yaw (angle 0 faces +z here: forward is (-sin, cos)).
void face_point(int x, int z, int yaw)
{
    // Puts the player 1000 back from the point along (-sin, cos), with the sine and cosine on a
    // 4096 scale (hence >> 12). At yaw 0 the sine is 0, giving (x, z - 1000), so the player looks
    // along +z at the point; adding 2048 puts the player on the far side facing away.
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    player_state.position.vx = x + ((gv::angle_sine(yaw) * 1000) >> 12);
    player_state.position.vz = z - ((gv::angle_cosine(yaw) * 1000) >> 12);
    player_state.rotation.vy = int16_t(yaw);
    player_sync_position_to_map();
}

// floor_session_load with the menu tables and item models a session loads first, so a pickup
// opens its real window (which the scripted confirms answer "yes").
void floor_session_load_with_menus(int floor, int variant, int column, int row)
{
    floor_session_load(floor, variant, column, row);
    item_load_database();
}

// Works from wherever the player stands and looks now, so stand or face_point has to come before
// it.
void interact() { map_interaction_dispatch(&player_state.position, &player_state.rotation); }

// Scans the whole event pool and skips empty slots; the first slot holding the character wins, and
// -1 means none is on the floor.
int event_of_character(int character)
{
    for (int i = 0; i < kMapEventPoolSize; ++i)
        if (map_runtime_state.events[i].kind != kMapEventEmpty && map_runtime_state.events[i].character == character)
            return i;
    return -1;
}

// Returns the first pool slot with this definition, or -1. A removed object reads kMapObjectEmpty
// as its definition, so once taken it is no longer found here.
int object_of_definition(int definition)
{
    for (int i = 0; i < kMapObjectPoolSize; ++i)
        if (map_object_state.pool[i].definition == definition)
            return i;
    return -1;
}

// Puts ";" after every line, so an empty list gives "" and one notification gives "16 0;"; a whole
// sequence can then be checked in one comparison.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + ";";
    return text;
}

TEST(MapTalk, APersonShowsItsPageAndTurnsItAfterTheCountdown)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        // Floor 1, variant 0, with the player starting at cell (15, 14).
        floor_session_load(1, 0, 15, 14);
        int index = event_of_character(9);
        if (!checks.expect(index >= 0, "character 9 on floor 1"))
            return;
        GvMapEvent& e = map_runtime_state.events[index];
        // At yaw 2048 the player stands on the +z side of the person and faces back toward them.
        face_point(e.position.vx, e.position.vz, 2048);
        interact();
        checks.expect_eq(std::string(talk_image_path_template), std::string("TALK/C09/T11091.TIM"), "first page");
        checks.expect_eq(int(e.countdown), 40, "countdown started");
        checks.expect_eq(int(e.phase), 0, "animation back at rest");
        // Each call is one update; 160 of them should carry the page from 1 to 2 after the
        // countdown of 40 seen at the first talk.
        for (int t = 0; t < 160; ++t)
            map_event_pool_update();
        checks.expect_eq(int(e.page), 2, "second page after 160 updates");
        interact();
        checks.expect_eq(std::string(talk_image_path_template), std::string("TALK/C09/T11092.TIM"), "second page");

        // A stage without pages shows nothing and starts nothing.
        e.stage = 4;
        e.page = 1;
        e.countdown = 0;
        // A known value is written into the path, so if it is still there after the talk, no page
        // was loaded.
        std::strcpy(talk_image_path_template, "TALK/C00/T00000.TIM");
        interact();
        checks.expect_eq(std::string(talk_image_path_template), std::string("TALK/C00/T00000.TIM"), "no page");
        checks.expect_eq(int(e.countdown), 0, "no countdown");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapTalk, ANotificationOnScreenSkipsPeopleForTheObjectsBehindThem)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load_with_menus(1, 0, 15, 14);
        int index = event_of_character(9);
        GvMapEvent& e = map_runtime_state.events[index];
        // A floor item right where the person stands.
        GvMapObject& item = object_place(150, 20, e.cell_column, e.cell_row);
        // Copying the person's position puts the item exactly behind them on the line the player
        // looks along.
        item.position = e.position;
        face_point(e.position.vx, e.position.vz, 2048);
        // State 2 stands for a notification on screen; the test expects the interaction to pass
        // over the person (countdown still 0) and take the item instead.
        game_graphics_runtime.notifications.state = 2;
        interact();
        checks.expect_eq(int(e.countdown), 0, "not talked to");
        checks.expect_eq(int(item.definition), int(kMapObjectEmpty), "the item behind was taken");
        // Slot 150 was given definition 20, and the pickup adds one item 20 to the carried stock.
        checks.expect_eq(int(item_stock.counts[item_stock_carried][20]), 1, "carried");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapExchanges, Item52BuysKey53AndStagesMoveOn)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load(1, 0, 15, 14);
        // Events 1 and 2 are rewritten by hand: event 1 becomes character 3, and event 2 is set to
        // stage 1, page 1, so the effects of the exchange on it can be read exactly.
        GvMapEvent& merchant = map_runtime_state.events[1];
        GvMapEvent& other = map_runtime_state.events[2];
        merchant.character = 3;
        other.stage = 1;
        other.page = 1;
        // Two are carried so that one is left over, which shows that exactly one is used up.
        item_stock.counts[item_stock_carried][52] = 2;
        map_event_interact(&merchant);
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 1, "key 53 given");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][52]), 1, "one item 52 used up");
        checks.expect_eq(int(other.page_counts[0]), 7, "stage-1 pages");
        checks.expect_eq(int(other.page), 4, "page 4");
        checks.expect_eq(int(other.highest_stage), 5, "highest stage");
        checks.expect_eq(std::string(talk_image_path_template), std::string("TALK/C03/T11033.TIM"), "page 3");
        // Once past page 2 the exchange is over: an ordinary talk.
        map_event_interact(&merchant);
        checks.expect_eq(int(item_stock.counts[item_stock_carried][52]), 1, "nothing more used up");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapInteraction, ChestGivesItsItemsThenPostsItsEmptyMessage)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load_with_menus(1, 0, 33, 26);
        int index = object_of_definition(82);
        if (!checks.expect(index >= 0, "the guard room's chest"))
            return;
        GvMapObject& chest = map_object_state.pool[index];
        // The chest's own yaw puts the player in front of its face.
        face_point(chest.position.vx, chest.position.vz, chest.rotation.y);
        player_state.rotation.vx = 4000;
        item_stock.counts[item_stock_carried][43] = 99; // one refusal: 99 carried
        // Key 53 is taken and its link byte 1 becomes 255; item 43 is refused at 99 carried, so
        // link byte 2 keeps 43 and notification 16 is posted once.
        interact();
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 1, "key 53 taken");
        checks.expect_eq(int(chest.link[1]), 255, "its byte cleared");
        checks.expect_eq(int(chest.link[2]), 43, "the refused item stays");
        checks.expect_eq(joined(notifications()), std::string("16 0;"), "cannot carry more, once");
        checks.expect_eq(int(chest.rotation.x), 0, "lid closed again");
        checks.expect_eq(int(player_state.rotation.vx), 4000, "view pitch restored");
        // With room again (5 carried), the next interaction takes the remaining item 43, giving 6.
        item_stock.counts[item_stock_carried][43] = 5;
        interact();
        checks.expect_eq(int(item_stock.counts[item_stock_carried][43]), 6, "then taken");
        // Both item bytes are now cleared, so this third interaction posts the chest's empty
        // message, whose id is kept in link byte 7.
        interact();
        checks.expect_eq(joined(notifications()), "16 0;" + std::to_string(chest.link[7]) + " 0;", "empty message");
        // Facing away from its front: nothing.
        face_point(chest.position.vx, chest.position.vz, chest.rotation.y + 2048);
        interact();
        checks.expect_eq(int(notifications().size()), 2, "nothing from behind");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapInteraction, GoldIsAddedAndSignsShowTheirPicture)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load(1, 0, 33, 26);
        int index = object_of_definition(39);
        GvMapObject& gold = map_object_state.pool[index];
        // The amount is a little-endian 16-bit value: link[0] = 50 and link[1] = 0 give 50, while
        // link[1] = 1 would add 256.
        int amount = gold.link[0] | gold.link[1] << 8;
        face_point(gold.position.vx, gold.position.vz, 0);
        // Held as uint32_t and compared by difference, so whatever gold the floor load leaves does
        // not matter.
        uint32_t before = player_state.gold;
        interact();
        checks.expect_eq(int(player_state.gold - before), amount, "gold added");
        checks.expect_eq(joined(notifications()), "19 " + std::to_string(amount) + ";", "notification 19 with the amount");
        checks.expect_eq(int(gold.definition), int(kMapObjectEmpty), "removed");

        // A creature's gold: thrown up, bounces to rest, then taken.
        VECTOR at = {60 * 2000 + 1000, 0, 61 * 2000 + 1000, 0};
        // The drop starts on the floor height under cell (60, 61).
        at.vy = map_floor_height_at_position(&at);
        map_object_spawn_gold_drop(75, &at, -1000);
        // The test reads the drop from the first gold slot, kMapObjectGoldFirst.
        GvMapObject& drop = map_object_state.pool[kMapObjectGoldFirst];
        for (int t = 0; t < 200 && drop.operation != map_object_op_idle; ++t)
            map_object_pool_update();
        checks.expect_eq(int(drop.operation), int(map_object_op_idle), "at rest");
        checks.expect_eq(drop.position.vy, map_floor_height_at_position(&drop.position), "on the floor");
        face_point(drop.position.vx, drop.position.vz, 0);
        before = player_state.gold;
        interact();
        checks.expect_eq(int(player_state.gold - before), 75, "dropped gold taken");
        checks.expect_eq(int(drop.definition), int(kMapObjectEmpty), "and gone");

        struct Sign {
            uint8_t definition, number;
            const char* path;
        };
        // Each pair sets a definition and link byte 0 on a freshly placed sign in slot 151 and
        // checks the exact picture path it leads to.
        for (const Sign& s : {Sign{130, 7, "KAN/B1/K007.TIM"}, Sign{131, 2, "KAN/B1/K102.TIM"}}) {
            GvMapObject& sign = object_place(151, s.definition, 60, 60);
            sign.link[0] = s.number;
            face_point(sign.position.vx, sign.position.vz, 0);
            interact();
            checks.expect_eq(std::string(map_screen_image_path), std::string(s.path), "sign picture");
        }
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorThreePillarsOpenTwoRegionsOnce)
{
    std::string failures = with_kit_trace([](Checks& checks) {
        floor_session_load(3, 0, 28, 19);
        for (int k = 0; k < 5; ++k) {
            // Slots 140 to 144 at row 30 get definitions 63, 64, 65, 66 and then 63 again for the
            // fifth.
            GvMapObject& pillar = object_place(140 + k, uint8_t(k == 4 ? 63 : 63 + k), 20 + k, 30);
            pillar.operation = map_object_op_rising;
            pillar.position.vy += 10000;
            pillar.link[0] = 0x40;
        }
        const GvMapCopyRegion& r2 = map_copy_regions[2];
        // The source row of copy region 2 is filled with 'Q' so that a copy shows up as 'Q' at its
        // target.
        std::memset(map_cell_attribute_grid[r2.source_row] + r2.source_column, 'Q', r2.width);
        for (int k = 0; k < 5; ++k) {
            map_object_state.pool[140 + k].link[0] = kMapLinkNone;
            for (int t = 0; t < 8; ++t)
                map_object_pool_update();
            // The count follows k + 1 but is capped at 4, so the fifth pillar still reads 4.
            checks.expect_eq(int(map_floor_flags(3)[0]), std::min(k + 1, 4), "pillars counted");
            // The expected height works out to -5000 - 10200 + 10000 + 200 = -5000.
            checks.expect_eq(int(map_object_state.pool[140 + k].position.vy),
                             -5000 - 10200 + 10000 + 200, "risen");
            if (k == 3) {
                checks.expect_eq(int(map_cell_attribute_grid[r2.target_row][r2.target_column]), int('Q'),
                                 "region 2 copied by the fourth");
                // Changed again: a later pillar must not copy it a second time.
                std::memset(map_cell_attribute_grid[r2.source_row] + r2.source_column, 'Z', r2.width);
            }
        }
        checks.expect_eq(int(map_cell_attribute_grid[r2.target_row][r2.target_column]), int('Q'), "copied once");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorOnePillarSetsItsFlagAndItem56OpensRegion1)
{
    std::string failures = with_kit_trace([](Checks& checks) {
        floor_session_load(1, 0, 15, 14);
        // Placed already rising with its link cleared, so 8 updates are enough for its flag.
        GvMapObject& pillar = object_place(140, 56, 20, 12);
        pillar.operation = map_object_op_rising;
        pillar.link[0] = kMapLinkNone;
        for (int t = 0; t < 8; ++t)
            map_object_pool_update();
        checks.expect_eq(int(map_floor_flags(1)[3]), 1, "flag byte 3");

        const GvMapCopyRegion& r1 = map_copy_regions[1];
        std::memset(map_cell_attribute_grid[r1.source_row] + r1.source_column, 'Q', r1.width);
        // Run once without item 56 (the target must not become 'Q') and once with it.
        map_action_script_run();
        checks.expect(map_cell_attribute_grid[r1.target_row][r1.target_column] != 'Q', "not without item 56");
        item_stock.counts[item_stock_carried][56] = 1;
        map_action_script_run();
        checks.expect_eq(int(map_cell_attribute_grid[r1.target_row][r1.target_column]), int('Q'), "region 1");
        checks.expect_eq(int(map_floor_flags(1)[2]), 1, "flag byte 2");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorThreeSpringHealsAndTeachesOnce)
{
    std::string failures = with_kit_trace([](Checks& checks) {
        floor_session_load(3, 0, 28, 19);
        player_state.max_hp = 100;
        player_state.hp = 10;
        player_state.max_mp = 30;
        player_state.mp = 0;
        // 0x1F sets the low five bits; the expected 0x10 leaves only bit 0x10, so the four low
        // ailment bits are cleared.
        player_state.status_flags = 0x1F;
        // Cell (16, 64) is at (33000, 129000) by stand's rule, which is the spot the spring's
        // script checks.
        stand(16, 64, 0);
        // Saved so the lighting colour can be compared after the script has run.
        const MATRIX colour = game_graphics_runtime.render.lighting.color;
        map_ambient_script_run();
        checks.expect_eq(int(player_state.hp), 100, "HP");
        checks.expect_eq(int(player_state.mp), 30, "MP");
        checks.expect_eq(int(player_state.status_flags), 0x10, "the four ailments cured");
        checks.expect(map_magic_known(2) && map_magic_known(3), "spells 2 and 3");
        checks.expect_eq(joined(notifications()), std::string("1 0;"), "notification 1");
        player_state.hp = 10;
        map_ambient_script_run();
        checks.expect_eq(int(player_state.hp), 100, "heals again");
        // notifications() is cumulative, so a size of 1 means the second visit posted nothing new.
        checks.expect_eq(int(notifications().size()), 1, "no second notification");
        checks.expect(std::memcmp(&game_graphics_runtime.render.lighting.color, &colour, sizeof colour) == 0,
                      "colour back");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorTwoPersonLeavesForFloorFive)
{
    std::string failures = with_kit_trace([](Checks& checks) {
        floor_session_load(2, 0, 29, 55);
        GvMapEvent& e = map_runtime_state.events[3];
        // Event 3 is set to stage 2, page 1 and countdown 40, the state that the action script
        // acts on.
        e.stage = 2;
        e.page = 1;
        e.countdown = 40;
        int y = e.position.vy;
        map_action_script_run();
        checks.expect_eq(int(e.kind), int(map_event_gone), "gone");
        checks.expect_eq(int(map_floor_flags(5)[0]), 1, "found on floor 5");
        // The event's height rises by 23 * 130 = 2990.
        checks.expect_eq(e.position.vy, y + 23 * 130, "sank");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorFiveAlcoveWakesTheBossAndOpensTheWay)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load(5, 1, 39, 68);
        const GvMapCopyRegion& r4 = map_copy_regions[4];
        std::memset(map_cell_attribute_grid[r4.source_row] + r4.source_column, 'Q', r4.width);
        stand(39, 7, 1500);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(5)[2]), 0, "not while looking away");
        stand(39, 7, 2048);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(5)[2]), 1, "flag byte 2");
        const GvActorDefinition& boss = actor_state.definitions.definitions[7];
        checks.expect_eq(int(boss.melee_clip), 2, "melee clip");
        // Packs three clip numbers into one value: 331 means effect clip 0 is 3, effect clip 2 is
        // 3 and the flurry clip is 1.
        checks.expect_eq(int(boss.effect_clips[0]) * 100 + boss.effect_clips[2] * 10 + boss.flurry_clip, 331,
                         "effect and flurry clips");
        checks.expect_eq(int(map_cell_attribute_grid[r4.target_row][r4.target_column + 6]), int('Q'), "region 4");
    });
    EXPECT_EQ(failures, "");
}

TEST(MapScripts, FloorFiveWeaponTransformation)
{
    std::string failures = with_kit_trace([](Checks& checks) {
        floor_session_load(5, 1, 86, 44);
        item_stock.counts[item_stock_carried][10] = 1;
        GvMapEvent& e = map_runtime_state.events[1];
        // Event 1 is forced live at stage 5, page 1 with countdown 40 so the action script takes
        // its weapon branch.
        e.kind = map_event_live;
        e.stage = 5;
        e.page = 1;
        e.countdown = 40;
        map_action_script_run();
        checks.expect_eq(int(item_stock.counts[item_stock_carried][10]), 0, "weapon 10 taken");
        // 173000 = 86 * 2000 + 1000, the centre of column 86.
        checks.expect_eq(player_state.position.vx, 173000, "player at the path's end");
        checks.expect_eq(int(player_state.rotation.vy), 2048, "facing the altar");
        checks.expect_eq(int(map_floor_flags(5)[1]), 1, "flag byte 1");
        int index = object_of_definition(11);
        if (!checks.expect(index >= kMapObjectFixedDropFirst, "the new weapon among the drops"))
            return;
        const GvMapObject& weapon = map_object_state.pool[index];
        checks.expect_eq(int(weapon.operation), int(map_object_op_fall_item), "falls");
        // 171000 = 85 * 2000 + 1000, the centre of column 85.
        checks.expect_eq(weapon.position.vx, 171000, "x");
        // A second talk on the same page gives nothing more.
        map_action_script_run();
        int count = 0;
        for (const GvMapObject& o : map_object_state.pool)
            count += o.definition == 11;
        checks.expect_eq(count, 1, "one weapon");
    });
    EXPECT_EQ(failures, "");
}

// The kit's own floors as laid out, with nothing placed by hand.

int object_with_link(int definition, int byte, int value)
{
    for (int i = 0; i < kMapObjectPoolSize; ++i)
        if (map_object_state.pool[i].definition == definition && map_object_state.pool[i].link[byte] == value)
            return i;
    return -1;
}

// The grid is indexed row first, and any nonzero cell counts as walkable.
bool walkable(int column, int row) { return map_collision_grid[row][column] != 0; }

// Offers `item` at the pillar of the same definition from the cell north of it, then lets it rise.
void offer_at_pillar(Checks& checks, int item)
{
    // Each pillar here carries the definition equal to the item it takes (56, 63, 64, 68, 69).
    int index = object_of_definition(item);
    if (!checks.expect(index >= 0, "pillar " + std::to_string(item)))
        return;
    const GvMapObject& pillar = map_object_state.pool[index];
    // One row lower in z with yaw 0, so the player faces the pillar along +z.
    stand(pillar.cell_column, pillar.cell_row - 1, 0);
    player_use_item(GvObjectId(item));
    for (int t = 0; t < 8; ++t)
        map_object_pool_update();
}

TEST(KitFloors, TheEmptiedChestStaysEmptyAfterAVisitToFloorTwo)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load_with_menus(1, 0, 33, 26);
        // Found by its key 53 rather than its definition alone.
        int index = object_with_link(82, 1, 53);
        if (!checks.expect(index >= 0, "the guard room's chest"))
            return;
        auto face_chest = [&] {
            const GvMapObject& chest = map_object_state.pool[index];
            face_point(chest.position.vx, chest.position.vz, chest.rotation.y);
        };
        face_chest();
        interact();
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 1, "key 53");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][43]), 1, "item 43");
        // A trip to floor 2 and back reloads floor 1, so what this test checks is state that
        // survives the reload.
        player_warp_change_floor(2, 0);
        checks.expect_eq(int(player_state.floor), 2, "on floor 2");
        player_warp_change_floor(1, 0);
        const GvMapObject& chest = map_object_state.pool[index];
        checks.expect_eq(int(chest.definition), 82, "the chest is back");
        // Both item bytes read 255: 255 * 1000 + 255 = 255255.
        checks.expect_eq(int(chest.link[1]) * 1000 + chest.link[2], 255255, "still empty");
        face_chest();
        interact();
        checks.expect_eq(joined(notifications()), std::to_string(chest.link[7]) + " 0;", "its empty message");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 1, "nothing more given");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitFloors, FloorOneWestWingItem56AndItsPillar)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load_with_menus(1, 0, 6, 43);
        // The guard is looked up by its tile, and the index is kept to check its state after the
        // wing scripts run.
        int guard = actor_pool_find_at_tile(7, 40);
        if (!checks.expect(guard >= 0, "the wing's guard is placed"))
            return;
        checks.expect_eq(int(actor_state.pool[guard].state), int(actor_state_defeated), "and asleep");
        checks.expect(!walkable(31, 21), "the guard room's corner is rock");

        // Item 56 from the wing's chest opens the corner (copy region 1) at once.
        int chest = object_with_link(82, 1, 56);
        if (!checks.expect(chest >= 0, "the wing's chest"))
            return;
        // Yaw 0 is enough here, as the wing's chest is faced from its -z side.
        face_point(map_object_state.pool[chest].position.vx, map_object_state.pool[chest].position.vz, 0);
        interact();
        checks.expect_eq(int(item_stock.counts[item_stock_carried][56]), 1, "item 56 taken");
        checks.expect_eq(int(map_floor_flags(1)[2]), 1, "flag byte 2");
        checks.expect(walkable(31, 21) && walkable(32, 20), "the corner opened onto the nook");

        // Offered at its pillar, it is used up and the pillar rises.
        offer_at_pillar(checks, 56);
        checks.expect_eq(int(item_stock.counts[item_stock_carried][56]), 0, "offered");
        checks.expect_eq(int(map_floor_flags(1)[3]), 1, "flag byte 3");

        // Inside the wing, then out: the guard wakes and the statue becomes the cross.
        int statue = map_floor1_cross_index();
        checks.expect(statue >= 0, "the statue near (21000, 67000)");
        // Cell (9, 35) counts as inside the wing (flag byte 1 becomes 1), and cell (20, 38) as
        // outside (it becomes 2).
        stand(9, 35, 0);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(1)[1]), 1, "in the wing");
        stand(20, 38, 0);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(1)[1]), 2, "left it");
        checks.expect_eq(int(actor_state.pool[guard].state), int(actor_state_active), "the guard wakes");
        checks.expect_eq(int(map_object_state.pool[statue].definition), 92, "the cross");

        // The north-west corner, then beyond row 40: the statue there is gone.
        int other = map_object_pool_find_near_point(9000, 57000, 3000);
        checks.expect(other >= 0, "the statue near (9000, 57000)");
        // Cell (3, 28) sets flag byte 0 to 1, and cell (29, 44), beyond row 40, sets it to 2.
        stand(3, 28, 0);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(1)[0]), 1, "the corner");
        stand(29, 44, 0);
        map_ambient_script_run();
        checks.expect_eq(int(map_floor_flags(1)[0]), 2, "left");
        checks.expect_eq(int(map_object_state.pool[other].definition), int(kMapObjectEmpty), "removed");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitFloors, TheRaisedHallsWandererSellsKey53ForItem52)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load(1, 0, 30, 42);
        // Slot 2 is asserted to be character 3 rather than assumed to be.
        GvMapEvent& seller = map_runtime_state.events[2];
        checks.expect_eq(int(seller.character), 3, "character 3 is event 2");
        map_event_interact(&seller);
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 0, "nothing without item 52");
        item_stock.counts[item_stock_carried][52] = 1;
        map_event_interact(&seller);
        checks.expect_eq(int(item_stock.counts[item_stock_carried][53]), 1, "key 53");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][52]), 0, "item 52 used up");
    });
    EXPECT_EQ(failures, "");
}

TEST(KitFloors, FloorThreeOfferingsRaiseThePillarsAndOpenBothWays)
{
    std::string failures = with_kit_buttons([](Checks& checks) {
        floor_session_load_with_menus(3, 0, 20, 33);
        checks.expect(!walkable(16, 49) && !walkable(38, 46), "both ways shut");
        // The offerings: two in the barrel, two in the lower hall's chest.
        const int barrel = object_with_link(84, 0, 63), chest = object_with_link(82, 1, 68);
        if (!checks.expect(barrel >= 0 && chest >= 0, "their containers"))
            return;
        for (int index : {barrel, chest}) {
            const GvMapObject& o = map_object_state.pool[index];
            face_point(o.position.vx, o.position.vz, o.rotation.y);
            interact();
        }
        for (int item : {63, 64, 68, 69, 60})
            checks.expect_eq(int(item_stock.counts[item_stock_carried][item]), 1, "item " + std::to_string(item));
        // The first pillar's lock id also holds the statue, which turns once the pillar rises.
        const int statue = object_of_definition(111);
        checks.expect(statue >= 0, "the turning statue");
        // The first three offerings: the statue turns and the count reaches 3, but the ways stay
        // shut until the fourth pillar.
        for (int item : {63, 64, 68})
            offer_at_pillar(checks, item);
        checks.expect_eq(int(map_object_state.pool[statue].definition), 123, "the statue turned");
        checks.expect_eq(int(map_floor_flags(3)[0]), 3, "three raised");
        checks.expect(!walkable(16, 49), "still shut after three");
        offer_at_pillar(checks, 69);
        checks.expect_eq(int(map_floor_flags(3)[0]), 4, "four raised");
        checks.expect(walkable(15, 49) && walkable(16, 49) && walkable(17, 49), "the way west to the spring");
        checks.expect(walkable(37, 46) && walkable(38, 46) && walkable(39, 46), "the way east to item 50");
        // Beyond it, key 60 (carried, so used at once) unlocks the sliding door; then it opens.
        const int door = object_of_definition(120);
        if (!checks.expect(door >= 0, "the locked door"))
            return;
        checks.expect(!walkable(43, 46), "the door shuts the corridor");
        // Yaw 3072 makes forward (-sin, cos) point along +x, toward the door in column 43.
        stand(42, 46, 3072);
        interact();
        checks.expect_eq(int(map_object_state.pool[door].link[0]), int(kMapLinkNone), "unlocked by key 60");
        checks.expect_eq(int(item_stock.counts[item_stock_carried][60]), 1, "the key is kept");
        // The first interaction only unlocked the door; this one starts it opening, and 41 updates
        // then leave cells 43 and 44 walkable.
        interact();
        for (int t = 0; t < 41; ++t)
            map_object_pool_update();
        checks.expect(walkable(43, 46) && walkable(44, 46), "open");
    });
    EXPECT_EQ(failures, "");
}

} // namespace
