// Doors, keys, chests, people and floor items seen from the player's side: the program on the
// kit's game files with scripted starts and actions, read back from the per-update trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/kit_tree.h"
#include "support/program_run.h"
#include "world_actors/trace.h"

namespace {

namespace fs = std::filesystem;
using actors_test::Trace;
using test_support::Program;
using test_support::program_kit_tree;

struct Played {
    Trace trace;
    std::string log;
};

Played play(const std::string& name, int updates, std::map<std::string, std::string> env)
{
    env["GV_TEST_TRACE"] = std::to_string(updates);
    Program program =
        test_support::run_gorvane("objects-" + name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
    EXPECT_EQ(program.result.status, 0) << program.log;
    return {actors_test::trace_read(program.log), program.log};
}

struct EventLine {
    int index, kind, stage, page, countdown;
};

// The door at (29, 48) south of the raised hall is pool entry 1, locked by key 53 (message 5).
constexpr int kDoor = 1;

TEST(ObjectsProgram, KeyUnlocksTheDoorThenItOpensAndTheWayLeadsToFloorTwo)
{
    Played run = play("door-key", 170,
                   {{"GV_TEST_START", "1,29,47,0"},
                    {"GV_TEST_GIVE", "53"},
                    {"GV_TEST_RUN", "1"},
                    {"GV_TEST_ACTIONS", "5:interact:1,15:interact:1,70:up:90"}});
    int unlocked = -1, opened = -1;
    for (const auto& o : run.trace.objects) {
        if (o.index == kDoor && o.link == 255 && unlocked < 0)
            unlocked = o.tick;
        if (o.index == kDoor && o.operation == 2 && opened < 0)
            opened = o.tick;
    }
    EXPECT_GE(unlocked, 4);
    EXPECT_LT(unlocked, 10) << "the first confirm unlocks";
    EXPECT_GE(opened, 14) << "the second one opens";
    EXPECT_FALSE(run.trace.has_event("item", 53, 0)) << "the key is kept";
    ASSERT_FALSE(run.trace.players.empty());
    EXPECT_EQ(run.trace.players.back().floor, 2) << "walked south to floor 2";
}

TEST(ObjectsProgram, TheOpenDoorWaitsWhileThePlayerStandsInIt)
{
    // Open it, step into its cell and stay there well past its closing time, then walk on.
    Played run = play("door-wait", 330,
                      {{"GV_TEST_START", "1,29,47,0"},
                       {"GV_TEST_GIVE", "53"},
                       {"GV_TEST_ACTIONS", "5:interact:1,15:interact:1,70:up:12,280:up:40"}});
    int in_door_from = -1, in_door_to = -1;
    for (const auto& p : run.trace.players)
        if (p.row == 48) {
            if (in_door_from < 0)
                in_door_from = p.tick;
            in_door_to = p.tick;
        }
    ASSERT_GE(in_door_from, 0) << "stood in the doorway";
    EXPECT_GT(in_door_to - in_door_from, 150) << "for longer than the door stays open by itself";
    int closed = -1;
    for (const auto& o : run.trace.objects)
        if (o.index == kDoor && o.operation == 255 && o.tick > 15 && closed < 0)
            closed = o.tick;
    EXPECT_TRUE(closed < 0 || closed > in_door_to) << "closed only after the player left (update " << closed << ")";
}

TEST(ObjectsProgram, WithoutTheKeyTheDoorPostsItsMessageAndStaysShut)
{
    Played run = play("door-locked", 100,
                   {{"GV_TEST_START", "1,29,47,0"}, {"GV_TEST_ACTIONS", "5:interact:1,20:up:70"}});
    EXPECT_TRUE(run.trace.has_event("notify", 5));
    for (const auto& p : run.trace.players)
        EXPECT_LE(p.row, 47) << "update " << p.tick;
}

TEST(ObjectsProgram, GuardRoomChestGivesKeyAndItemThenIsEmpty)
{
    // The chest at (33, 27) faces +z; standing north of it the player looks at its front. Its
    // two pickups ask in the pickup window (reads 6 to 62: the lid, then each question, answered
    // "yes" at reads 30 and 60); the second circle, back in play, finds it empty. A new game
    // already carries one item 43.
    Played run = play("chest", 60,
                      {{"GV_TEST_START", "1,33,26,0"},
                       {"GV_TEST_ACTIONS", "5:interact:1,30:confirm:1,60:confirm:1,80:interact:1"}});
    EXPECT_TRUE(run.trace.has_event("item", 53, 1));
    EXPECT_TRUE(run.trace.has_event("item", 43, 2));
    EXPECT_TRUE(run.trace.has_event("notify", 7)) << "then its empty message";
}

TEST(ObjectsProgram, APersonsPageShowsAndTurnsAfter160Updates)
{
    // Floor 1's character 9 (event 3) stands at (15, 14); the picture stays until confirm.
    Played run = play("talk", 230, {{"GV_TEST_START", "1,15,15,2048"}, {"GV_TEST_ACTIONS", "5:interact:1,40:confirm:3"}});
    EXPECT_TRUE(run.trace.has_picture("TALK/C09/T11091.TIM")) << run.log.substr(0, 4000);
    int started = -1, turned = -1, update = 0;
    std::istringstream in(run.log);
    for (std::string line; std::getline(in, line);) {
        std::sscanf(line.c_str(), "[test] tick %d", &update);
        EventLine e{};
        if (std::sscanf(line.c_str(), "[test] event %d kind %d stage %d page %d countdown %d", &e.index, &e.kind,
                        &e.stage, &e.page, &e.countdown) != 5 || e.index != 3)
            continue;
        if (e.countdown == 40 && started < 0)
            started = update;
        if (e.page == 2 && turned < 0)
            turned = update;
    }
    ASSERT_GE(started, 0);
    EXPECT_NEAR(turned - started, 160, 4);
}

TEST(ObjectsProgram, FloorItemsAndGoldAreTaken)
{
    // Item 43 lies at (26, 38); 50 gold at (33, 38): both in the raised hall.
    // The pickup window asks from read 6; "yes" at read 15. A new game carries one item 43.
    Played item = play("item", 20,
                       {{"GV_TEST_START", "1,26,37,0"}, {"GV_TEST_ACTIONS", "5:interact:1,15:confirm:1"}});
    EXPECT_TRUE(item.trace.has_event("item", 43, 2));
    bool removed = false;
    for (const auto& o : item.trace.objects)
        removed = removed || (o.definition == 255 && o.column == 26 && o.row == 38);
    EXPECT_TRUE(removed) << "taken from the floor";
    Played gold = play("gold", 20, {{"GV_TEST_START", "1,33,37,0"}, {"GV_TEST_ACTIONS", "5:interact:1"}});
    EXPECT_TRUE(gold.trace.has_event("notify", 19, 50));
    ASSERT_FALSE(gold.trace.players.empty());
    EXPECT_EQ(gold.trace.players.back().gold - gold.trace.players.front().gold, 50);
}

// Floor 5's master (actor 5, definition 7) stands at (39, 12) south of the alcove (38-40, 7).
bool master_attacks(const Trace& trace)
{
    for (const auto& a : trace.actors)
        if (a.index == 5 && a.definition == 7 && a.action >= 19 && a.action <= 22)
            return true;
    return false;
}

TEST(ObjectsProgram, TheAlcoveWakesTheMasterAndOpensTheWayNorth)
{
    // Looking north from the alcove: its two pictures (reads 11 to 21, then 22 on, each closed by
    // a confirm), then the wall north of it is gone and the master attacks.
    Played woken = play("alcove", 60,
                        {{"GV_TEST_START", "5,39,7,2048"},
                         {"GV_TEST_RUN", "1"},
                         {"GV_TEST_ACTIONS", "20:confirm:1,40:confirm:1,42:up:40"}});
    EXPECT_TRUE(woken.trace.has_picture("TALK/C17/T55171.TIM"));
    EXPECT_TRUE(woken.trace.has_picture("TALK/C17/T55172.TIM"));
    EXPECT_NE(woken.log.find("[test] flag 5 2 1"), std::string::npos);
    int northmost = 99;
    for (const auto& p : woken.trace.players)
        northmost = std::min(northmost, p.row);
    EXPECT_EQ(northmost, 4) << "the copied row north of the alcove is open";
    EXPECT_TRUE(master_attacks(woken.trace));

    // Standing in the hall in front of it without passing the alcove, it never attacks.
    Played asleep = play("hall", 60, {{"GV_TEST_START", "5,39,9,0"}});
    EXPECT_EQ(asleep.log.find("[test] flag 5 2"), std::string::npos);
    EXPECT_FALSE(master_attacks(asleep.trace));
}

} // namespace
