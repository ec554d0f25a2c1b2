// Creatures and the player's combat seen from the player's side: the program on the kit's game
// files with scripted actions, starts and item uses, read back from the per-update trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "support/kit_tree.h"
#include "support/program_run.h"
#include "world_actors/trace.h"

namespace {

namespace fs = std::filesystem;
using actors_test::Trace;
using test_support::Program;
using test_support::program_kit_tree;

Trace play(const std::string& name, int updates, std::map<std::string, std::string> env)
{
    env["GV_TEST_TRACE"] = std::to_string(updates);
    Program program =
        test_support::run_gorvane("actors-" + name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
    EXPECT_EQ(program.result.status, 0) << program.log;
    Trace trace = actors_test::trace_read(program.log);
    EXPECT_EQ(int(trace.players.size()), updates) << program.log;
    return trace;
}

// Floor 1's guard (actor 2, definition 1, kind 1, carrying item 44) stands two cells north of
// this start and comes for the player at once.
constexpr const char* kBesideTheGuard = "1,30,29,2048";
constexpr int kGuard = 2;
constexpr int kGuardExperience = 14;
constexpr int kGuardItem = 44;

TEST(ActorsProgram, SwingingKillsTheGuardWhichGivesItsExperienceOnceAndDropsItsItem)
{
    // A swing starts on the update of the press and hits ten updates later; presses 45 updates
    // apart let the gauge fill again. The room's slimes and its fire trap shift the random
    // sequence, and a slime stepping in front takes a swing meant for the guard, so the guard
    // is given more swings than it needs and only the shape of the fight is checked.
    std::vector<int> presses;
    for (int p = 20; p < 300; p += 45)
        presses.push_back(p);
    std::string actions;
    for (int p : presses)
        actions += std::to_string(p) + ":attack:1,";
    Trace trace = play("swing", 320, {{"GV_TEST_START", kBesideTheGuard}, {"GV_TEST_ACTIONS", actions}});

    std::set<int> hit_moments;
    for (int p : presses)
        hit_moments.insert(p + 10);
    int hp = -1, death_tick = -1;
    bool defeated = false;
    for (const auto& line : trace.actor(kGuard)) {
        if (hp >= 0 && line.hp < hp)
            EXPECT_TRUE(hit_moments.count(line.tick)) << "hp fell at update " << line.tick;
        if (hp > 0 && line.hp == 0)
            death_tick = line.tick;
        hp = line.hp;
        defeated = defeated || line.state == 3;
    }
    ASSERT_GE(death_tick, 0) << "the guard dies";
    EXPECT_TRUE(defeated) << "a kind-1 creature stays defeated";

    // Experience rises once, by the definition's value, on the killing blow.
    int previous = 0, rises = 0;
    for (const auto& p : trace.players) {
        if (p.experience != previous && p.tick == death_tick) {
            EXPECT_EQ(p.experience - previous, kGuardExperience);
            ++rises;
        }
        previous = p.experience;
    }
    EXPECT_EQ(rises, 1);

    const bool dropped = std::any_of(trace.objects.begin(), trace.objects.end(), [&](const auto& o) {
        return o.index >= 180 && o.index < 190 && o.definition == kGuardItem && o.tick > death_tick;
    });
    EXPECT_TRUE(dropped) << "the guard's own item lies where it fell";
}

// The middle of a captured frame (the BMP that GV_CAPTURE writes): how many of its pixels are
// clearly green, the colour of floor 1's guard skin; the floor and walls of the guard room have
// none.
int green_pixels_in_the_middle(const std::string& bmp)
{
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16
            | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    if (bmp.size() < 54)
        return -1;
    const int width = int(u32(18)), height = int(u32(22)), offset = int(u32(10));
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    if (bmp.size() < size_t(offset) + row * size_t(height))
        return -1;
    int green = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 3; x < width * 2 / 3; ++x) {
            const size_t at = size_t(offset) + size_t(height - 1 - y) * row + size_t(x) * 3;
            const int b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
            green += g > r + 16 && g > b + 16;
        }
    return green;
}

// The creatures are drawn: facing the guard, its textured body fills much of the middle of
// the picture; facing away, nothing green is there. (GV_TEST_START's yaw 2048 faces north.)
TEST(ActorsProgram, TheGuardIsDrawnInTheCapturedPicture)
{
    const struct {
        const char* name;
        const char* start;
        bool guard_in_view;
    } cases[] = {{"guard-seen", kBesideTheGuard, true}, {"guard-behind", "1,30,29,0", false}};
    for (const auto& c : cases) {
        const fs::path bmp = test_support::scratch_folder("actors-" + std::string(c.name)) / "frame.bmp";
        // The arrival shimmer takes about fifty frames; ten updates later the guard is near and
        // has not struck yet (a blow tints the view red).
        Program program = test_support::run_gorvane(
            std::string("actors-") + c.name, {"--data", program_kit_tree().string(), "--skip-intro"},
            {{"GV_TEST_START", c.start}, {"GV_CAPTURE", bmp.string()}, {"GV_CAPTURE_FRAME", "60"}});
        ASSERT_EQ(program.result.status, 0) << program.log;
        const int green = green_pixels_in_the_middle(test_support::read_file(bmp));
        ASSERT_GE(green, 0) << c.name;
        // The middle is 320 x 360 pixels of the 960 x 720 capture.
        if (c.guard_in_view)
            EXPECT_GT(green, 320 * 360 / 10) << c.name;
        else
            EXPECT_LT(green, 320 * 360 / 100) << c.name;
    }
}

TEST(ActorsProgram, AGuardBesideThePlayerHurtsItAndTheHitReactionRuns)
{
    Trace trace = play("melee", 160, {{"GV_TEST_START", kBesideTheGuard}});
    int first_hit = -1;
    for (size_t i = 1; i < trace.players.size() && first_hit < 0; ++i)
        if (trace.players[i].hp < trace.players[i - 1].hp)
            first_hit = int(i);
    ASSERT_GE(first_hit, 0) << "the guard's attack lands";
    ASSERT_LT(size_t(first_hit + 8), trace.players.size());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(trace.players[size_t(first_hit + k)].reaction, k + 1) << "hit reaction frame " << k;
    EXPECT_EQ(trace.players[size_t(first_hit + 8)].reaction, 0);
    EXPECT_GT(trace.players.back().hp, 0) << "a new player survives a guard's first blows";
}

TEST(ActorsProgram, FallingIntoFloorOnesPitDiesForFortyOneUpdatesThenStartsANewGameAtTheEntry)
{
    // The pit lies at (41, 41); walking east from (40, 41) drops into it.
    Trace trace = play("pit", 110, {{"GV_TEST_START", "1,40,41,3072"}, {"GV_TEST_ACTIONS", "3:up:30"}});
    std::vector<int> dying;
    for (const auto& p : trace.players)
        if (p.reaction == 255)
            dying.push_back(p.tick);
    ASSERT_EQ(dying.size(), 41u);
    EXPECT_EQ(dying.back() - dying.front(), 40) << "one unbroken death";
    const auto& after = trace.players[size_t(dying.back() + 1)];
    EXPECT_EQ(after.reaction, 254) << "the new game fades in";
    EXPECT_EQ(after.column, 15);
    EXPECT_EQ(after.row, 2);
    EXPECT_EQ(after.hp, after.max_hp);
    EXPECT_EQ(after.level, 1);
}

TEST(ActorsProgram, KeysOpenTheirLockOnlyAndItemFiftyEightReturnsToTheEntry)
{
    // Facing floor 1's door locked by key 53 (object 1) from the cell before it.
    Trace trace = play("keys", 40,
                       {{"GV_TEST_START", "1,29,47,0"},
                        {"GV_TEST_GIVE", "53,54,58"},
                        {"GV_TEST_USE", "54@5,53@10,58@20"}});
    EXPECT_TRUE(trace.has_event("notify", 4)) << "the wrong key does not fit";
    int wrong_key_lock = -1, unlocked_at = -1;
    for (const auto& o : trace.objects)
        if (o.index == 1 && o.link == 255 && unlocked_at < 0)
            unlocked_at = o.tick;
        else if (o.index == 1 && o.link == 53 && o.tick >= 5 && o.tick < 10)
            wrong_key_lock = o.link;
    EXPECT_EQ(wrong_key_lock, -1) << "the lock did not change with the wrong key";
    EXPECT_EQ(unlocked_at, 10);
    // Keys stay in the pack.
    for (const auto& e : trace.events)
        if (e.kind == "item")
            EXPECT_FALSE((e.a == 53 || e.a == 54) && e.b == 0) << "key " << e.a << " was used up";
    EXPECT_EQ(trace.players[19].row, 47);
    EXPECT_EQ(trace.players[20].column, 15);
    EXPECT_EQ(trace.players[20].row, 2);
}

TEST(ActorsProgram, ItemFiftyNineShowsTheCreatureOrThePersonAhead)
{
    const struct {
        const char* name;
        const char* start;
        const char* picture;
    } cases[] = {
        {"info-guard", kBesideTheGuard, "ENE1/EI01.TIM"},
        // Floor 1's character 9 stands at (15, 14).
        {"info-person", "1,15,16,2048", "PRSN/PER09.TIM"},
        {"info-nothing", "1,15,2,0", nullptr},
    };
    for (const auto& c : cases) {
        // The picture stays until a press: confirm is held well after it opened.
        Trace trace = play(c.name, 12,
                           {{"GV_TEST_START", c.start},
                            {"GV_TEST_GIVE", "59"},
                            {"GV_TEST_USE", "59@3"},
                            {"GV_TEST_ACTIONS", "40:confirm:3"}});
        if (c.picture)
            EXPECT_TRUE(trace.has_picture(c.picture)) << c.name;
        else
            EXPECT_TRUE(trace.has_event("notify", 18)) << c.name;
    }
}

} // namespace
