// The menus in the program itself on the kit's game files: buying and selling at the two
// shopkeepers of floor 1's first hall, saving at its crystal and loading from the root menu's
// System window, a pickup, the root menu's panels (the item list's description box, none in
// Classic mode, the options switching the gauges off, the equipment, the quit). Input is
// scripted by pad read (GV_TEST_ACTIONS); gold and items come from the trace (GV_TEST_TRACE),
// pictures from the capture hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/frame_capture.h"
#include "support/kit_save.h"
#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Capture;
using test_support::Program;
using test_support::run_gorvane;
using test_support::program_kit_tree;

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
    std::vector<std::string> args = {"--data", program_kit_tree().string(), "--skip-intro", "--saves", saves.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // Menus run one frame per 60 Hz tick: scripts of a few hundred pad reads take a while on a
    // loaded machine under the sanitizers.
    return run_gorvane(name, args, env, GV_BINARY_DIR "/gorvane", test_support::console_look_settings, 300);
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

namespace {

// Root menu, System (five downs), Load, then `downs` more to the slot, confirm and yes.
std::string load_slot_script(int downs)
{
    std::string script = "3:inventory:2," + pulses("down", {40, 60, 80, 100, 120}) + "," + pulses("confirm", {160, 200});
    for (int i = 0; i < downs; ++i)
        script += "," + std::to_string(240 + 20 * i) + ":down:2";
    return script + "," + pulses("confirm", {300, 340});
}

TEST(MenuPlay, SaveAtTheCrystalThenLoadFromTheSystemMenu)
{
    const fs::path saves = test_support::scratch_folder("menu-play-crystal");
    // Facing the save crystal of the first hall: slot 2 (one down), yes.
    Program saved = play("crystal-save", saves, 4,
                         {{"GV_TEST_START", "1,11,9,0"}, {"GV_TEST_GIVE", "44"},
                          {"GV_TEST_ACTIONS", "3:interact:2,40:down:2," + pulses("confirm", {80, 120})}});
    ASSERT_EQ(saved.result.status, 0) << saved.log;
    ASSERT_TRUE(fs::exists(saves / "slot2.gvs")) << saved.log;
    const Outcome before = outcome_of(saved.log);

    Program loaded = play("crystal-load", saves, 5, {{"GV_TEST_ACTIONS", load_slot_script(1)}});
    ASSERT_EQ(loaded.result.status, 0) << loaded.log;
    const Outcome after = outcome_of(loaded.log);
    EXPECT_EQ(after.floor, 1);
    EXPECT_EQ(after.column, 11);
    EXPECT_EQ(after.row, 9);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.gold, before.gold);
    EXPECT_EQ(after.items[44], 1);
    EXPECT_EQ(after.equip, before.equip);
}

TEST(MenuPlay, AKitSaveLoadsAndItsCursedHelmDrainsEveryThirtyUpdates)
{
    const fs::path saves = test_support::scratch_folder("menu-play-kit-save");
    ASSERT_EQ(test_support::kit_save_write(saves / "slot3.gvs",
                                           "--gold 777 --cell 20,12 --items 43:5,16:1 --equip 16,255,255,255,255,255"),
              "");
    // Slot 1 holds a damaged record: marked and named, the other slots stay usable.
    std::string damaged = test_support::read_file(saves / "slot3.gvs");
    damaged[500] = char(damaged[500] ^ 0x40);
    std::ofstream(saves / "slot1.gvs", std::ios::binary) << damaged;

    Program loaded = play("kit-load", saves, 75, {{"GV_TEST_ACTIONS", load_slot_script(2)}});
    ASSERT_EQ(loaded.result.status, 0) << loaded.log;
    EXPECT_NE(loaded.log.find("Save slot 1 cannot be read (2); other slots remain available"), std::string::npos);
    const Outcome after = outcome_of(loaded.log);
    EXPECT_EQ(after.gold, 777u);
    EXPECT_EQ(after.column, 20);
    EXPECT_EQ(after.row, 12);
    EXPECT_EQ(after.items[43], 5);
    EXPECT_EQ(after.items[16], 1);
    EXPECT_EQ(after.equip, "16,255,255,255,255,255");
    // HP by update after the load: one point every 30 updates.
    std::vector<int> hp;
    std::istringstream lines(loaded.log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" hp ");
        int value = 0;
        if (line.rfind("[test] tick ", 0) == 0 && at != std::string::npos && std::sscanf(line.c_str() + at, " hp %d", &value) == 1)
            hp.push_back(value);
    }
    ASSERT_GE(hp.size(), 70u);
    int drops = 0;
    std::vector<size_t> at;
    for (size_t i = 5; i < hp.size(); ++i)
        if (hp[i] < hp[i - 1]) {
            ++drops;
            at.push_back(i);
            EXPECT_EQ(hp[i - 1] - hp[i], 1);
        }
    ASSERT_GE(drops, 2) << loaded.log;
    EXPECT_EQ(at[1] - at[0], 30u);
}

} // namespace

namespace {

std::string ninety_eight(int id)
{
    std::string list;
    for (int i = 0; i < 98; ++i)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

TEST(MenuPlay, NinetyNineHerbsCannotBeTakenNorBought)
{
    const fs::path saves = test_support::scratch_folder("menu-play-full-stack");
    // A new game carries one herb; 98 more make 99.
    // The herb on the floor of the pillared hall: yes answers "cannot carry" (notification 16).
    Program pickup = play("full-pickup", saves, 6,
                          {{"GV_TEST_START", "1,26,37,0"}, {"GV_TEST_GIVE", ninety_eight(43)},
                           {"GV_TEST_ACTIONS", "3:interact:2," + pulses("confirm", {60})}});
    ASSERT_EQ(pickup.result.status, 0) << pickup.log;
    EXPECT_NE(pickup.log.find("[test] notify 16 "), std::string::npos) << pickup.log;
    EXPECT_EQ(outcome_of(pickup.log).items[43], 99);

    // Shop 1's buy list leaves the herb out: its first row is now the antidote (44, 40 gold).
    Program shop = play("full-shop", saves, 6,
                        {{"GV_TEST_START", "1,12,11,0"}, {"GV_TEST_GIVE", ninety_eight(43)},
                         {"GV_TEST_ACTIONS", "3:interact:2," + pulses("confirm", {40, 80, 120, 160}) + "," +
                                                 pulses("back", {200})}});
    ASSERT_EQ(shop.result.status, 0) << shop.log;
    const Outcome o = outcome_of(shop.log);
    EXPECT_EQ(o.items[43], 99);
    EXPECT_EQ(o.items[44], 1);
    EXPECT_EQ(o.gold, 110u);
}

} // namespace

namespace {

TEST(MenuPlay, APickupTakenAndTheShopsSingleItemUsedUp)
{
    // The herb on the floor of the pillared hall: yes adds it to the one a new game carries.
    const fs::path saves = test_support::scratch_folder("menu-play-pickup");
    Program pickup = play("pickup", saves, 6,
                          {{"GV_TEST_START", "1,26,37,0"}, {"GV_TEST_ACTIONS", "3:interact:2," + pulses("confirm", {60})}});
    ASSERT_EQ(pickup.result.status, 0) << pickup.log;
    EXPECT_EQ(outcome_of(pickup.log).items[43], 2) << pickup.log;
    EXPECT_EQ(pickup.log.find("[test] notify 16 "), std::string::npos) << "no cannot-carry message";

    // Shop 2 sells its one item 52 (62 gold) on row 6; bought, it leaves the list, so the same
    // row the second time is item 2, dearer than the 88 gold left.
    std::string script = "3:interact:2," + pulses("confirm", {40, 80});
    for (int pass = 0; pass < 2; ++pass) {
        const int at = 100 + 200 * pass;
        for (int i = 0; i < 6; ++i)
            script += "," + std::to_string(at + 12 * i) + ":down:2";
        script += "," + pulses("confirm", {at + 100, at + 140});
        if (pass == 0)
            script += "," + pulses("confirm", {at + 180});
    }
    script += "," + pulses("back", {560, 600});
    Program shop = play("single-item", saves, 6, {{"GV_TEST_START", "1,18,11,0"}, {"GV_TEST_ACTIONS", script}});
    ASSERT_EQ(shop.result.status, 0) << shop.log;
    const Outcome o = outcome_of(shop.log);
    EXPECT_EQ(o.items[52], 1) << shop.log;
    EXPECT_EQ(o.items[2], 0);
    EXPECT_EQ(o.gold, 150u - 62u);
}

} // namespace

namespace {

constexpr const char* kClassicSettings = R"({
  "display": {"aspect": "4:3", "resolution": 1, "subpixel": false, "perspective": false, "depth_buffer": false,
              "true_color": false, "dynamic_lights": false, "ambient_occlusion": false, "texture_filter": 0,
              "antialiasing": 0, "flame_glow": false, "shadows": false, "frame_rate": 20},
  "controls": {"look_limit": 17},
  "gameplay": {"classic_mode": true}
})";

// A run with its own saves folder and the given settings.
Program panels_play(const std::string& name, std::map<std::string, std::string> env,
                    const char* settings = test_support::console_look_settings)
{
    const fs::path saves = test_support::scratch_folder("menu-panels-saves-" + name);
    return test_support::run_gorvane(name,
                                     {"--data", program_kit_tree().string(), "--skip-intro", "--saves", saves.string()},
                                     std::move(env), GV_BINARY_DIR "/gorvane", settings, 300);
}

Capture capture(const std::string& name, const std::string& actions, int frame,
                const char* settings = test_support::console_look_settings)
{
    const fs::path bmp = test_support::scratch_folder("menu-panels-capture-" + name) / "frame.bmp";
    Program p = panels_play("capture-" + name,
                     {{"GV_TEST_ACTIONS", actions}, {"GV_CAPTURE", bmp.string()},
                      {"GV_CAPTURE_FRAME", std::to_string(frame)}},
                     settings);
    EXPECT_EQ(p.result.status, 0) << name << "\n" << p.result.err;
    return test_support::capture_read(bmp);
}

// Window pixels of the description's cream text (232, 226, 204) below the item preview, where
// the box stands (game pixels 170 to 305 across, 196 to 222 down); the menu's own font is grey.
int description_text_pixels(const Capture& c)
{
    int n = 0;
    for (int y = 196 * 3; y < 222 * 3; ++y)
        for (int x = 170 * 3; x < 305 * 3; ++x) {
            int px[3];
            c.rgb(x, y, px);
            if (px[0] > 180 && px[1] > 170 && px[0] >= px[2] + 18)
                ++n;
        }
    return n;
}

TEST(MenuPanels, TheItemListShowsADescriptionBoxExceptInClassicMode)
{
    // The root menu, then its item list on its first row: the herb (43) a new game carries.
    const std::string open_items = "3:inventory:2," + pulses("confirm", {40});
    const Capture described = capture("described", open_items, 150);
    const Capture classic = capture("classic", open_items, 150, kClassicSettings);
    ASSERT_TRUE(described.valid() && classic.valid());
    EXPECT_GT(description_text_pixels(described), 150) << "\"Heals 25 HP.\" under the herb";
    EXPECT_EQ(description_text_pixels(classic), 0);
}

TEST(MenuPanels, GaugesSwitchedOffInTheOptionsAreNotDrawn)
{
    // Root menu, up twice to the options (row 6), down to the row of the gauges (2) or of the
    // dial (3), toggle it, leave both windows; the HP gauge's fill is 50 pixels of red when drawn.
    const std::array<int, 3> red = {148, 33, 24};
    struct Case {
        const char* name;
        int downs;
        int hp_fill;
    } cases[] = {{"gauges-off", 2, 0}, {"dial-off", 3, 50}};
    for (const Case& c : cases) {
        std::string script = "3:inventory:2," + pulses("up", {40, 60}) + "," + pulses("confirm", {100});
        for (int i = 0; i < c.downs; ++i)
            script += "," + std::to_string(140 + 20 * i) + ":down:2";
        script += "," + pulses("confirm", {240}) + "," + pulses("back", {280, 320});
        const Capture frame = capture(c.name, script, 600);
        ASSERT_TRUE(frame.valid()) << c.name;
        EXPECT_EQ(test_support::run_length(frame, 31, 23, red), c.hp_fill) << c.name;
    }
}

// The last traced weapon id.
int last_weapon(const std::string& log)
{
    int weapon = -1;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" weapon ");
        int value = 0;
        if (line.rfind("[test] tick ", 0) == 0 && at != std::string::npos && std::sscanf(line.c_str() + at, " weapon %d", &value) == 1)
            weapon = value;
    }
    return weapon;
}

TEST(MenuPanels, TheEquipmentPanelArmsACarriedWeapon)
{
    // Given weapon 1: Equipment (two downs), its weapon row, the list [0, 1, none], one down, yes.
    const std::string script = "3:inventory:2," + pulses("down", {40, 60}) + "," + pulses("confirm", {100, 140}) +
                               ",180:down:2," + pulses("confirm", {220, 260}) + "," + pulses("back", {300, 340});
    Program p = panels_play("equip", {{"GV_TEST_TRACE", "6"}, {"GV_TEST_GIVE", "1"}, {"GV_TEST_ACTIONS", script}});
    ASSERT_EQ(p.result.status, 0) << p.log;
    EXPECT_EQ(last_weapon(p.log), 1) << p.log;
}

TEST(MenuPanels, QuitLeavesThePlayerOnItsPictureUntilTheWindowCloses)
{
    // System (three ups from the items), quit (one down), yes: no game update follows, the pad is
    // still read in the menu, and closing the window ends the program normally. The clock runs
    // unpaced, so the reads before the close do not depend on the machine's pace.
    const std::string script = "3:inventory:2," + pulses("up", {40, 60, 80}) + "," + pulses("confirm", {120}) +
                               ",160:down:2," + pulses("confirm", {200, 240});
    Program p = panels_play("quit", {{"GV_TEST_TRACE", "100"},
                                   {"GV_TEST_ACTIONS", script},
                                   {"GV_TEST_FREE_RUN", "1"},
                                   {"GV_TEST_QUIT_AFTER_TICKS", "3000"}});
    EXPECT_EQ(p.result.status, 0) << p.result.err;
    int updates = 0, last_read = -1;
    std::istringstream lines(p.result.out);
    for (std::string line; std::getline(lines, line);) {
        unsigned read = 0, context = 0;
        if (line.rfind("[test] tick ", 0) == 0)
            ++updates;
        else if (std::sscanf(line.c_str(), "[test] read %u context %u", &read, &context) == 2)
            last_read = int(read);
    }
    EXPECT_LT(updates, 10) << p.result.out;
    EXPECT_GT(last_read, 300) << "the picture still reads the pad";
}

} // namespace

namespace {

// The last traced HP and MP.
std::pair<int, int> last_hp_mp(const std::string& log)
{
    std::pair<int, int> hp_mp{-1, -1};
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" hp ");
        int hp = 0, max = 0, mp = 0;
        if (line.rfind("[test] tick ", 0) == 0 && at != std::string::npos
            && std::sscanf(line.c_str() + at, " hp %d max %d mp %d", &hp, &max, &mp) == 3)
            hp_mp = {hp, mp};
    }
    return hp_mp;
}

TEST(MenuPanels, TheMagicPanelCastsAKnownSpell)
{
    // A kit save that knows the first spell, hurt: quick-loaded at update 1, then the root
    // menu's magic panel (one down), the spell, yes. The spell costs MP and heals.
    const fs::path saves = test_support::scratch_folder("menu-play-magic");
    ASSERT_EQ(test_support::kit_save_write(saves / "quicksave.gvs", "--hp 30 --magic 0"), "");
    const std::string script = "3:inventory:2," + pulses("down", {40}) + "," + pulses("confirm", {80, 120, 160});
    Program p = play("magic", saves, 6, {{"GV_TEST_QUICK", "l@1"}, {"GV_TEST_ACTIONS", script}});
    ASSERT_EQ(p.result.status, 0) << p.log;
    const auto [hp, mp] = last_hp_mp(p.log);
    EXPECT_GT(hp, 30) << p.log;
    EXPECT_LT(mp, 20) << p.log;
}

// A shop's buy list in English: each of its eleven rows shows a name from x 25 on and the
// carried count's two digits at x 135 and 142 (their ink 136 to 140 and 143 to 147). A name's
// letters are 14 apart with ink from the fourth column: a ninth letter would light x 141, a tenth
// x 155. Text of either kind is light grey on the darker rows.
TEST(MenuPanels, ItemNamesInTheBuyListStayClearOfTheCounts)
{
    const fs::path bmp = test_support::scratch_folder("menu-panels-capture-buy-names") / "frame.bmp";
    const fs::path saves = test_support::scratch_folder("menu-panels-saves-buy-names");
    // Shop 2 (17 items, so every row is filled): talk, close the page, Buy.
    Program p = run_gorvane("buy-names",
                            {"--data", program_kit_tree(true).string(), "--skip-intro", "--saves", saves.string()},
                            {{"GV_TEST_START", "1,18,11,0"},
                             {"GV_TEST_ACTIONS", "3:interact:2," + pulses("confirm", {40, 80})},
                             {"GV_CAPTURE", bmp.string()},
                             {"GV_CAPTURE_FRAME", "200"}},
                            GV_BINARY_DIR "/gorvane", test_support::console_look_settings, 300);
    ASSERT_EQ(p.result.status, 0) << p.log;
    const Capture frame = test_support::capture_read(bmp);
    ASSERT_TRUE(frame.valid());
    auto light = [&](int x, int y) {
        const std::array<int, 3> c = frame.at(x, y);
        return c[0] > 150 && c[1] > 150 && c[2] > 150;
    };
    for (int row = 0; row < 11; ++row) {
        int name = 0, clash = 0;
        for (int y = 43 + 12 * row; y <= 49 + 12 * row; ++y) {
            for (int x = 25; x < 135; ++x)
                name += light(x, y);
            for (int x : {141, 142, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160})
                clash += light(x, y);
        }
        EXPECT_GT(name, 10) << "row " << row << " shows a name";
        EXPECT_EQ(clash, 0) << "row " << row;
    }
}

} // namespace
