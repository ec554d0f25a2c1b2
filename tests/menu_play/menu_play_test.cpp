// The menus in the program itself on the kit's game files: buying and selling at the two
// shopkeepers of floor 1's first hall, saving at its crystal and loading from the root menu's
// System window, the item list's description box. Input is scripted by pad read
// (GV_TEST_ACTIONS); gold and items come from the trace (GV_TEST_TRACE).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Program;
using test_support::run_gorvane;

const fs::path& kit_tree()
{
    static const fs::path tree = test_support::make_tree(test_support::scratch_folder("menu-play-tree") / "ja", false);
    return tree;
}

struct Outcome {
    unsigned gold = 0;
    int items[80] = {};
    int column = -1, row = -1, floor = 0, x = 0, z = 0;
    std::string equip;
};

// The last traced state: gold and cell from the tick lines, counts from the item lines.
Outcome outcome_of(const std::string& log)
{
    Outcome o;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        unsigned tick = 0, variant = 0, gold = 0;
        int y = 0, yaw = 0;
        if (std::sscanf(line.c_str(), "[test] tick %u floor %d variant %u cell %d,%d at %d,%d,%d yaw %d", &tick, &o.floor,
                        &variant, &o.column, &o.row, &o.x, &y, &o.z, &yaw)
            == 9) {
            const size_t at = line.find(" gold ");
            if (at != std::string::npos && std::sscanf(line.c_str() + at, " gold %u", &gold) == 1)
                o.gold = gold;
            const size_t equip = line.find(" equip ");
            if (equip != std::string::npos)
                o.equip = line.substr(equip + 7);
        }
        int id = 0, count = 0;
        if (std::sscanf(line.c_str(), "[test] item %d %d", &id, &count) == 2 && id >= 0 && id < 80)
            o.items[id] = count;
    }
    return o;
}

Program play(const std::string& name, const fs::path& saves, int ticks, std::map<std::string, std::string> env,
             std::vector<std::string> extra = {})
{
    env["GV_TEST_TRACE"] = std::to_string(ticks);
    std::vector<std::string> args = {"--data", kit_tree().string(), "--skip-intro", "--saves", saves.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_gorvane(name, args, env);
}

// Pulses of one action at the given pad reads, two reads long.
std::string pulses(const char* action, std::initializer_list<int> reads)
{
    std::string text;
    for (int read : reads)
        text += (text.empty() ? "" : ",") + std::to_string(read) + ":" + action + ":2";
    return text;
}

// In front of a shopkeeper: talk (one page), buy the first row (the herb, 43), then sell the
// first row of the sell list (the herb again), and leave.
std::string buy_and_sell_script()
{
    return "3:interact:2," + pulses("confirm", {40, 80, 120, 160}) + "," + pulses("down", {200}) + "," +
           pulses("confirm", {240, 280, 320}) + "," + pulses("back", {360});
}

TEST(MenuPlay, ShopsBuyAndSellAtTheirOwnPrices)
{
    struct Case {
        const char* name;
        const char* start; // facing the shopkeeper
        unsigned after_buy, after_sell;
    };
    const Case cases[] = {
        {"shop 1", "1,12,11,0", 140, 145},
        {"shop 2", "1,18,11,0", 138, 144},
    };
    for (const Case& c : cases) {
        const fs::path saves = test_support::scratch_folder(std::string("menu-play-shop-") + c.start);
        // First the purchase alone, then the whole script.
        Program bought = play(std::string(c.name) + "-buy", saves, 6,
                              {{"GV_TEST_START", c.start}, {"GV_TEST_ACTIONS", "3:interact:2," +
                                  pulses("confirm", {40, 80, 120, 160}) + "," + pulses("back", {200})}});
        ASSERT_EQ(bought.result.status, 0) << c.name << bought.log;
        Outcome o = outcome_of(bought.log);
        EXPECT_EQ(o.gold, c.after_buy) << c.name;
        EXPECT_EQ(o.items[43], 2) << c.name;

        Program sold = play(std::string(c.name) + "-sell", saves, 6,
                            {{"GV_TEST_START", c.start}, {"GV_TEST_ACTIONS", buy_and_sell_script()}});
        ASSERT_EQ(sold.result.status, 0) << c.name << sold.log;
        o = outcome_of(sold.log);
        EXPECT_EQ(o.gold, c.after_sell) << c.name;
        EXPECT_EQ(o.items[43], 1) << c.name;
    }
}

TEST(MenuPlay, TheBuyListScrollsPastItsElevenRows)
{
    // Shop 2 offers 17 items; eleven downs select row 11 (item 15, 130 gold at shop 2).
    std::string script = "3:interact:2," + pulses("confirm", {40, 80});
    for (int i = 0; i < 11; ++i)
        script += "," + std::to_string(120 + 20 * i) + ":down:2";
    script += "," + pulses("confirm", {360, 400}) + "," + pulses("back", {440, 480});
    const fs::path saves = test_support::scratch_folder("menu-play-scroll");
    Program program = play("scroll", saves, 6, {{"GV_TEST_START", "1,18,11,0"}, {"GV_TEST_ACTIONS", script}});
    ASSERT_EQ(program.result.status, 0) << program.log;
    const Outcome o = outcome_of(program.log);
    EXPECT_EQ(o.items[15], 1) << program.log;
    EXPECT_EQ(o.gold, 150u - 130u);
}

} // namespace
