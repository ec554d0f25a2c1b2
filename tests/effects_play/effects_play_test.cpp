// Spells, creature shots and the floor deformation end to end: the program on the kit's game
// files, placed by GV_TEST_START, driven by GV_TEST_ACTIONS and GV_TEST_USE, read back from the
// GV_TEST_TRACE lines (the player's line per update, changed actors, effects made and freed,
// notifications) and, for the raised bridge's look, from captured frames (GV_CAPTURE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/frame_capture.h"
#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::program_kit_tree;

struct Update {
    int tick = -1, column = 0, row = 0, hp = 0, mp = 0, reaction = 0;
};
struct Made {
    int tick, index, type, kind, x, z;
};
struct ActorLine {
    int tick, index, hp, column, row;
};

struct Trace {
    std::vector<Update> updates;
    std::vector<Made> effects;
    std::vector<std::pair<int, int>> freed; // tick, index
    std::vector<ActorLine> actors;
    std::vector<std::pair<int, int>> notes; // tick, id
    std::vector<std::pair<int, int>> items; // id, count, as the carried items change
    std::vector<std::string> pictures;

    const Update& at(int tick) const
    {
        for (const Update& u : updates)
            if (u.tick == tick)
                return u;
        static const Update none;
        return none;
    }
};

// Lines of an update come before its player line, so events belong to the next tick number.
Trace trace_of(const std::string& log)
{
    Trace t;
    std::istringstream lines(log);
    int tick = 0;
    for (std::string line; std::getline(lines, line);) {
        Update u;
        Made m{};
        ActorLine a{};
        int id = 0, value = 0, x = 0, y = 0, z = 0, def = 0, kind = 0, state = 0, action = 0;
        char sign = 0;
        if (std::sscanf(line.c_str(), "[test] tick %d floor %*d variant %*d cell %d,%d at %*d,%*d,%*d yaw %*d hp %d max %*d mp %d",
                        &u.tick, &u.column, &u.row, &u.hp, &u.mp)
            == 5) {
            const size_t r = line.find(" reaction ");
            u.reaction = r == std::string::npos ? 0 : std::atoi(line.c_str() + r + 10);
            t.updates.push_back(u);
            tick = u.tick + 1;
        } else if (std::sscanf(line.c_str(), "[test] effect %d %c type %d kind %d at %d,%d,%d", &m.index, &sign, &m.type,
                               &m.kind, &x, &y, &z)
                       == 7
                   && sign == '+') {
            m.tick = tick;
            m.x = x;
            m.z = z;
            t.effects.push_back(m);
        } else if (std::sscanf(line.c_str(), "[test] effect %d %c", &m.index, &sign) == 2 && sign == '-') {
            t.freed.push_back({tick, m.index});
        } else if (std::sscanf(line.c_str(), "[test] actor %d def %d kind %d state %d action %d hp %d cell %d,%d", &a.index,
                               &def, &kind, &state, &action, &a.hp, &a.column, &a.row)
                   == 8) {
            a.tick = tick;
            t.actors.push_back(a);
        } else if (std::sscanf(line.c_str(), "[test] notify %d %d", &id, &value) == 2) {
            t.notes.push_back({tick, id});
        } else if (std::sscanf(line.c_str(), "[test] item %d %d", &id, &value) == 2) {
            t.items.push_back({id, value});
        } else if (line.rfind("[test] picture ", 0) == 0) {
            t.pictures.push_back(line.substr(15));
        }
    }
    return t;
}

Trace play(const std::string& name, int updates, std::map<std::string, std::string> env)
{
    env["GV_TEST_TRACE"] = std::to_string(updates);
    test_support::Program program =
        test_support::run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
    EXPECT_EQ(program.result.status, 0) << program.log;
    Trace t = trace_of(program.log);
    EXPECT_EQ(int(t.updates.size()), updates) << program.log.substr(0, 2000);
    return t;
}

// Floor 1: the player stands in the corridor south of the guard room, facing north up it; the
// guard comes down the corridor. The new player's homing bolt (magic 8) fills its gauge in
// 34 updates.
TEST(EffectsPlay, ABoltCastAtACreatureAheadHitsIt)
{
    const Trace t = play("bolt", 60, {{"GV_TEST_START", "1,30,31,2048"}, {"GV_TEST_ACTIONS", "36:magic:1"}});
    const Made* bolt = nullptr;
    for (const Made& m : t.effects)
        if (m.type == 17 && m.kind == 8)
            bolt = &m;
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->tick, 36);
    EXPECT_EQ(t.at(35).mp - t.at(36).mp, 3); // the bolt's cost, once
    EXPECT_EQ(t.at(59).mp, t.at(36).mp);
    bool hurt = false;
    for (const ActorLine& a : t.actors)
        if (a.tick > 36 && a.tick < 60 && a.index == 2)
            hurt = hurt || a.hp < 45; // the guard's full hp on floor 1
    EXPECT_TRUE(hurt);
}

// Floor 1's caster (actor 7) stands at the east end of the raised hall; the player waits four
// cells west of it, facing it (it may come a cell nearer). Its shots start from its own body, apart from the fire trap's
// shots down the guard room (their origin is the trap's), and one of them hits the player: the
// player's hp falls on the update the shot ends.
TEST(EffectsPlay, ACastersShotHurtsThePlayerFromAfar)
{
    const Trace t = play("caster", 200, {{"GV_TEST_START", "1,31,37,3072"}});
    constexpr int kCaster = 7;
    auto caster_cell_at = [&](int tick) {
        std::pair<int, int> cell{35, 37};
        for (const ActorLine& a : t.actors)
            if (a.index == kCaster && a.tick <= tick)
                cell = {a.column, a.row};
        return cell;
    };
    int shots = 0, hit_at = -1;
    for (const Made& m : t.effects) {
        if (m.type != 35)
            continue;
        // Made within two cells of where the caster stood.
        const auto [column, row] = caster_cell_at(m.tick);
        if (std::abs(m.x - (column * 2000 + 1000)) > 4000 || std::abs(m.z - (row * 2000 + 1000)) > 4000)
            continue;
        ++shots;
        int end = -1;
        for (const auto& [tick, index] : t.freed)
            if (index == m.index && tick > m.tick && end < 0)
                end = tick;
        // The shot hits on one update and is freed on the next.
        if (end > 1 && hit_at < 0 && t.at(end).hp < t.at(end - 2).hp)
            hit_at = end;
    }
    ASSERT_GT(shots, 0) << "the caster shoots";
    ASSERT_GT(hit_at, 0) << "a caster's shot ends on the player";
    // The caster was never within two cells: the shot, not a blow, did it.
    for (const ActorLine& a : t.actors)
        if (a.index == kCaster && a.tick <= hit_at)
            EXPECT_GT(std::abs(a.column - 31), 2) << "update " << a.tick;
}

// Floor 1's fire trap (object 4 at (26, 24), facing east down the guard room) shoots at a
// player within reach and reloads in 10 to 17 updates. Standing two cells east of it in its
// line, every shot hits the player the same number of updates after it was made.
TEST(EffectsPlay, TheFireTrapHitsAtItsReloadInterval)
{
    const Trace t = play("fire-trap", 100, {{"GV_TEST_START", "1,28,24,1024"}});
    std::vector<int> shots;
    for (const Made& m : t.effects)
        if (m.type == 35 && m.kind == 5 && m.x == 52200 && m.z == 49000)
            shots.push_back(m.tick);
    ASSERT_GE(shots.size(), 5u);
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 10) << "shot " << i;
        EXPECT_LE(shots[i] - shots[i - 1], 18) << "shot " << i;
    }
    auto hurt_at = [&](int tick) { return t.at(tick).hp < t.at(tick - 1).hp; };
    int flight = -1;
    for (int d = 1; d < 10 && flight < 0; ++d)
        if (hurt_at(shots[1] + d))
            flight = d;
    ASSERT_GT(flight, 0) << "the second shot hits";
    for (int shot : shots)
        if (shot > 0 && shot + flight < 100)
            EXPECT_TRUE(hurt_at(shot + flight)) << "the shot made at update " << shot;
}

// Floor 3's swinging blade hangs over (14, 30) in the corridor: a player standing under it is
// cut each time it passes, not on every update.
TEST(EffectsPlay, TheSwingingBladeCutsAsItPasses)
{
    const Trace t = play("blade", 45, {{"GV_TEST_START", "3,14,30,1024"}});
    std::vector<int> cuts;
    for (int tick = 1; tick < 45; ++tick)
        if (t.at(tick).hp < t.at(tick - 1).hp)
            cuts.push_back(tick);
    ASSERT_GE(cuts.size(), 3u);
    EXPECT_GT(t.at(44).hp, 0) << "a new player survives three passes";
    for (size_t i = 1; i < cuts.size(); ++i)
        EXPECT_GE(cuts[i] - cuts[i - 1], 5) << "cut " << i;
    // No creature came within reach (the corridor's bat hovers two cells west): the blade did it.
    for (const ActorLine& a : t.actors)
        if (a.tick <= cuts.back())
            EXPECT_FALSE(std::abs(a.column - 14) <= 1 && std::abs(a.row - 30) <= 1)
                << "actor " << a.index << " at update " << a.tick;
}

// Floor 2's bridge north of (37, 28): three cells at height 0 across a drop between landings
// at 100. Item 62 raises them one after another for a while; walking north crosses them.
TEST(EffectsPlay, RaisedBridgeCarriesThePlayerAcrossAndTheDropEndsTheWalkOtherwise)
{
    const std::map<std::string, std::string> walk = {{"GV_TEST_START", "2,37,29,2048"},
                                                     {"GV_TEST_ACTIONS", "50:up:60"}};
    std::map<std::string, std::string> with = walk;
    with["GV_TEST_GIVE"] = "62";
    with["GV_TEST_USE"] = "62@5,62@20";
    const Trace t = play("bridge", 122, with);
    ASSERT_EQ(t.effects.size() > 0, true);
    int deformations = 0;
    for (const Made& m : t.effects)
        deformations += m.type == 240 && m.kind == 52;
    EXPECT_EQ(deformations, 1);
    // Used again while it lives: "no use here".
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0].second, 18);
    const Update& end = t.at(121);
    EXPECT_EQ(end.row, 23);
    EXPECT_EQ(end.reaction, 0);

    const Trace fall = play("no-bridge", 76, walk);
    EXPECT_EQ(fall.at(75).reaction, 255);
    EXPECT_EQ(fall.at(75).row, 27);
}

// The same bridge seen from its south landing, looking north, at rest and raised: the far
// landing's doorway (the middle of the picture) shows through the raised row as it does across
// the drop, with no face of the drop lifted across the way; above the doorway, where the raised
// row reaches higher than the far landing's ceiling, a face closes the view, not the empty
// background (black; the textures' own black lines are few).
TEST(EffectsPlay, TheRaisedBridgeLeavesTheViewAcrossOpenAndClosedAbove)
{
    auto picture = [](const std::string& name, std::map<std::string, std::string> env) {
        const fs::path bmp = test_support::scratch_folder("effects-play-" + name) / "frame.bmp";
        env["GV_TEST_START"] = "2,37,29,2048";
        env["GV_CAPTURE"] = bmp.string();
        env["GV_CAPTURE_FRAME"] = "110";
        test_support::Program program =
            test_support::run_gorvane(name, {"--data", program_kit_tree().string(), "--skip-intro"}, env);
        EXPECT_EQ(program.result.status, 0) << program.log;
        return test_support::capture_read(bmp);
    };
    const test_support::Capture rest = picture("bridge-rest", {});
    const test_support::Capture raised = picture("bridge-raised", {{"GV_TEST_GIVE", "62"}, {"GV_TEST_USE", "62@5"}});
    ASSERT_TRUE(rest.valid() && raised.valid());
    int same = 0, black = 0;
    for (int y = 100; y < 135; ++y)
        for (int x = 140; x < 180; ++x)
            same += rest.at(x, y) == raised.at(x, y);
    for (int y = 50; y < 80; ++y)
        for (int x = 140; x < 180; ++x)
            black += raised.at(x, y) == std::array<int, 3>{0, 0, 0};
    EXPECT_GT(same, 35 * 40 * 9 / 10) << "the far landing shows through the raised row";
    EXPECT_LT(black, 30 * 40 / 10) << "the space above the far landing's doorway is closed";
}

// Floor 2's character 7 (event 1, at (34, 36)) takes an item 47 for item 62, and the gift
// raises the floor's bridge cells like any other item 62.
TEST(EffectsPlay, CharacterSevenGivesTheItemForAnItemFortySevenAndItWorks)
{
    // Talking at pad read 5 shows the gift's page; a press at read 20 closes it.
    const Trace t = play("gift", 50,
                         {{"GV_TEST_START", "2,34,37,2048"},
                          {"GV_TEST_GIVE", "47"},
                          {"GV_TEST_ACTIONS", "5:interact:1,20:confirm:1"},
                          {"GV_TEST_USE", "62@40"}});
    EXPECT_NE(std::find(t.pictures.begin(), t.pictures.end(), "TALK/C07/T22072.TIM"), t.pictures.end());
    EXPECT_NE(std::find(t.items.begin(), t.items.end(), std::make_pair(62, 1)), t.items.end()) << "item 62 given";
    EXPECT_NE(std::find(t.items.begin(), t.items.end(), std::make_pair(47, 0)), t.items.end()) << "item 47 used up";
    int deformations = 0;
    for (const Made& m : t.effects)
        deformations += m.type == 240 && m.kind == 52 && m.tick == 40;
    EXPECT_EQ(deformations, 1);
}

TEST(EffectsPlay, TheItemHasNoUseOnFloorOne)
{
    const Trace t = play("no-use", 10, {{"GV_TEST_GIVE", "62"}, {"GV_TEST_USE", "62@3"}});
    for (const Made& m : t.effects)
        EXPECT_NE(m.kind, 52);
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0].second, 18);
}

} // namespace
