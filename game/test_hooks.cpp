/*
 * Reads two environment variables to steer a session. test_hooks_apply_start parses a start
 * placement and applies it before the first floor load. test_hooks_before_update replays scripted
 * item uses: it parses its list once on its first call, then fires each entry whose update number
 * matches while that item is still carried.
 */
#include "game/test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/item_stock.h"
#include "game/player.h"
#include "game/player_stats.h"

bool test_start_parse(const char* text, GvTestStart& out)
{
    if (!text)
        return false;
    GvTestStart s{};
    int used = 0;
    // %n records how far parsing got, so trailing text such as "2,10,20,1024x" fails.
    if (std::sscanf(text, "%d,%d,%d,%d%n", &s.floor, &s.column, &s.row, &s.yaw, &used) != 4 || text[used] != 0)
        return false;
    if (s.floor < 1 || s.floor > 5 || s.column < 0 || s.column > 99 || s.row < 0 || s.row > 99)
        return false;
    s.yaw &= 0xFFF;
    out = s;
    return true;
}

void test_hooks_apply_start()
{
    GvTestStart s{};
    if (!test_start_parse(std::getenv("GV_TEST_START"), s))
        return;
    GvPlayerState& p = player_state;
    p.floor = s.floor;
    if (p.deepest_floor < s.floor)
        p.deepest_floor = s.floor;
    // Cell centre: column 3 gives 3*2000+1000 = 7000.
    p.position.vx = s.column * 2000 + 1000;
    p.position.vz = s.row * 2000 + 1000;
    p.rotation.vy = int16_t(s.yaw);
}

namespace {

struct ScriptedUse {
    int item;
    uint32_t update;
};

// Up to 16 "ID@N" entries; malformed entries are skipped.
struct ScriptedUses {
    ScriptedUse entries[16];
    int count;
};

ScriptedUses scripted_uses_parse(const char* text)
{
    ScriptedUses uses{};
    // Stops at 16 entries; each pass jumps past the next comma, so "3@100,x,5@200" keeps two
    // entries.
    for (const char* p = text; p && *p && uses.count < 16;) {
        int item = 0;
        unsigned update = 0;
        if (std::sscanf(p, "%d@%u", &item, &update) == 2 && item >= 0 && item < kItemStockIds)
            uses.entries[uses.count++] = {item, update};
        p = std::strchr(p, ',');
        if (p)
            ++p;
    }
    return uses;
}

} // namespace

void test_hooks_before_update(uint32_t update)
{
    static const ScriptedUses uses = scripted_uses_parse(std::getenv("GV_TEST_USE"));
    for (int i = 0; i < uses.count; ++i) {
        const ScriptedUse& use = uses.entries[i];
        if (use.update != update || item_stock.counts[item_stock_carried][use.item] == 0)
            continue;
        player_use_item(GvObjectId(use.item));
    }
}
