// Floor scripts played end to end on the kit's game files: the program with scripted starts,
// moves and item uses, read back from the per-update trace. The clock runs unpaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/kit_save.h"
#include "support/program_run.h"
#include "world_actors/trace.h"

namespace {

namespace fs = std::filesystem;
using actors_test::Trace;
using test_support::Program;

const fs::path& tree()
{
    static const fs::path path = test_support::make_tree(test_support::scratch_folder("scripts-play-tree") / "ja", false);
    return path;
}

std::vector<std::string> flag_lines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
}

TEST(ScriptsPlay, FloorThreeOfferingsRaiseThePillarsAndTheFourthOpensTheWayToTheSpring)
{
    // Facing the hall's south wall in front of the first pillar (21, 36), each offering is used
    // from the item menu, then a sidestep east to the next pillar (24, 30 and 33). After the
    // fourth: west to column 27, south down the corridor and the stair into the lower hall, on
    // to row 49, then west along it: the copied cells let the player through to the spring's
    // corridor at column 14.
    std::map<std::string, std::string> env = {
        {"GV_TEST_START", "3,21,35,0"},
        {"GV_TEST_GIVE", "63,64,68,69"},
        {"GV_TEST_USE", "63@5,64@60,68@150,69@205"},
        {"GV_TEST_ACTIONS",
         "10:strafe_right:33,65:strafe_right:66,155:strafe_right:33,215:strafe_left:66,290:up:157,455:strafe_left:160"},
        {"GV_TEST_FREE_RUN", "1"},
        {"GV_TEST_TRACE", "640"}};
    Program p = test_support::run_gorvane("pillars", {"--data", tree().string(), "--skip-intro"}, env);
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    const Trace trace = actors_test::trace_read(p.log);
    const std::vector<std::string> counted = {"[test] flag 3 0 1", "[test] flag 3 0 2", "[test] flag 3 0 3",
                                              "[test] flag 3 0 4"};
    EXPECT_EQ(flag_lines(p.log, "[test] flag 3 0"), counted) << "each pillar counted once";
    for (int item : {63, 64, 68, 69})
        EXPECT_TRUE(trace.has_event("item", item, 0)) << "offering " << item << " used up";
    // The statue that shares the first pillar's lock turns as it rises.
    bool turned = false;
    for (const auto& o : trace.objects)
        turned = turned || (o.definition == 123 && o.column == 26 && o.row == 33);
    EXPECT_TRUE(turned);
    // The walk west along row 49 ends at the spring's corridor, past the copied cells 15 to 17.
    int westmost = 99;
    for (const auto& pl : trace.players)
        if (pl.row == 49 && pl.floor == 3)
            westmost = std::min(westmost, pl.column);
    EXPECT_EQ(westmost, 14) << "through region 2's copy";
}

TEST(ScriptsPlay, FloorFiveWeaponTransformationAfterPickingUpItem10)
{
    // A game whose floor-2 person has left for floor 5 (floor 5's flag byte 0), loaded at the
    // title, in the corridor west of item 10 and facing it. The circle button picks it up (the
    // pickup window's "yes" at read 15); the player walks east into the shrine, turns south to
    // the person at (86, 42), steps up to it and talks: its last stage's first page, then the
    // transformation.
    const fs::path saves = test_support::scratch_folder("scripts-play-transform");
    ASSERT_EQ(test_support::kit_save_write(saves / "quicksave.gvs",
                                           "--floor 5 --cell 77,40 --yaw 3072 --flags 5,1,0,0,0,0,0,0,0,0,0"),
              "");
    std::map<std::string, std::string> env = {
        {"GV_TEST_TITLE_LOAD", "1"},
        {"GV_TEST_ACTIONS", "5:interact:1,15:confirm:1,25:up:99,135:left:37,185:up:14,215:interact:1,245:confirm:3"},
        {"GV_TEST_FREE_RUN", "1"},
        {"GV_TEST_TRACE", "330"}};
    Program p = test_support::run_gorvane("transform", {"--data", tree().string(), "--saves", saves.string()}, env);
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    const Trace trace = actors_test::trace_read(p.log);
    ASSERT_FALSE(trace.players.empty()) << p.log.substr(0, 4000);
    EXPECT_EQ(trace.players.front().floor, 5);

    // Taken from the corridor floor before the talk.
    int taken = -1, talked = -1;
    for (const auto& e : trace.events) {
        if (e.kind == "item" && e.a == 10 && e.b == 1 && taken < 0)
            taken = e.tick;
        if (e.kind == "picture" && e.name == "TALK/C11/T55111.TIM" && talked < 0)
            talked = e.tick;
    }
    ASSERT_GE(taken, 0) << "item 10 picked up";
    ASSERT_GT(talked, taken) << "then the person's page";
    bool removed = false;
    for (const auto& o : trace.objects)
        removed = removed || (o.definition == 255 && o.column == 78 && o.row == 40);
    EXPECT_TRUE(removed) << "gone from the floor";

    // The transformation: item 10 taken back, the new weapon dropped in front of the altar, the
    // player at the camera path's end, floor 5's flag byte 1.
    EXPECT_NE(p.log.find("[test] flag 5 1 1"), std::string::npos);
    EXPECT_TRUE(trace.has_event("item", 10, 0));
    bool dropped = false;
    for (const auto& o : trace.objects)
        dropped = dropped || (o.index >= 180 && o.definition == 11 && o.column == 85 && o.row == 40);
    EXPECT_TRUE(dropped) << "weapon 11 among the drops";
    bool at_path_end = false;
    for (const auto& pl : trace.players)
        at_path_end = at_path_end || (pl.tick > talked && pl.x == 173000 && pl.z == 85000 && pl.yaw == 2048);
    EXPECT_TRUE(at_path_end);
    EXPECT_EQ(flag_lines(p.log, "[test] flag 5 1").size(), 1u) << "once";
}

} // namespace
