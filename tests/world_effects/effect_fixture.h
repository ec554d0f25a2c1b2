// The player's hand-built floor (world_player/player_fixture.h) with an empty effect pool and
// a zeroed magic table, and helpers that run the effect pool and count its entries.
#pragma once

#include "world_player/player_fixture.h"

#include <functional>

namespace effect_test {

using namespace player_test;

inline constexpr int kFloorY = -100 * kGround;

class EffectFloor : public PlayerFloor {
protected:
    void SetUp() override
    {
        PlayerFloor::SetUp();
        effect_pool_reset();
        effect_state.magic = {};
        player_state.hp = player_state.max_hp = 1000;
        player_state.mp = player_state.max_mp = 100;
    }

    static void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            effect_pool_update();
    }

    static int count_if(const std::function<bool(const GvEffectRecord&)>& match)
    {
        int n = 0;
        for (const GvEffectRecord& e : effect_state.pool)
            if (e.type != kEffectFree && match(e))
                ++n;
        return n;
    }

    static int count_kind(int kind)
    {
        return count_if([kind](const GvEffectRecord& e) { return e.kind == kind; });
    }

    static int live() { return count_if([](const GvEffectRecord&) { return true; }); }

    // A point in the open cell (column, row), `up` units above its floor.
    static VECTOR at_cell(int column, int row, int up = 1000, int u = 1000, int w = 1000)
    {
        return {column * 2000 + u, kFloorY - up, row * 2000 + w, 0};
    }

    static GvEffectRecord* make(uint8_t type, uint8_t kind, VECTOR at, SVECTOR velocity = {},
                                EffectArguments args = {})
    {
        return effect_pool_construct(10, type, kind, &at, &velocity, args);
    }
};

} // namespace effect_test
