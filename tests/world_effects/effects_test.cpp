// Effect behaviour on the hand-built floor: projectiles hitting the player by kind, the states
// after a hit, splitting bombs, the orb's countdown and burst, eruptions, explosions, the homing
// missile, the flame wave, the vortex's travel and the trap blades and ball.
#include "effect_fixture.h"

namespace {

using namespace effect_test;

class Effects : public EffectFloor {
protected:
    // A point beside the player's body, 1000 above its feet.
    static VECTOR beside_player() { return {21000, kFloorY - 1000, 21300, 0}; }
    static void magic(int kind, int a1, int a2 = 0, int a3 = 0)
    {
        GvMagicRecord& m = effect_state.magic.records[kind];
        m.attack[0] = uint16_t(a1);
        m.attack[1] = uint16_t(a2);
        m.attack[2] = uint16_t(a3);
    }
};

TEST_F(Effects, HostileProjectilesHitThePlayerByKind)
{
    struct Case {
        uint8_t kind;
        int a1, a2, a3;
        GvPlayerStatusFlags status; // expected new status bits
        bool hurts;
        uint8_t counter; // after the hit
    };
    const Case cases[] = {
        {5, 40, 10, 0, 0, true, 1},                       // magic and fire attack
        {8, 40, 0, 0, 0, true, 1},
        {11, 40, 0, 0, player_status_darkness, false, 121}, // status only, then it shrinks
        {12, 40, 0, 0, player_status_curse, false, 121},
        {14, 30, 0, 0, 0, true, 1},                       // physical
        {22, 0, 0, 30, 0, true, 1},                       // striking a3
        {7, 40, 0, 0, 0, true, 0},                        // pierces: flies on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SetUp();
        magic(c.kind, c.a1, c.a2, c.a3);
        const SVECTOR velocity = {0, 0, 50, 0};
        GvEffectRecord* e = make(effect_type_hostile, c.kind, beside_player(), velocity);
        ASSERT_NE(e, nullptr);
        const int z = e->position.vz;
        run(1);
        EXPECT_EQ(player_state.status_flags, c.status);
        EXPECT_EQ(player_state.hp < 1000, c.hurts) << "hp " << player_state.hp;
        EXPECT_EQ(e->counter, c.counter);
        EXPECT_EQ(e->position.vz, c.kind == 7 ? z + 50 : z);
    }
}

TEST_F(Effects, PlayersOwnProjectilesPassThePlayer)
{
    magic(5, 40);
    GvEffectRecord* e = make(effect_type_player_projectile, 5, beside_player(), {0, 0, 50, 0});
    run(1);
    EXPECT_EQ(player_state.hp, 1000);
    EXPECT_EQ(e->counter, 0);
}

TEST_F(Effects, StatesAfterAHit)
{
    // Kind 5 animates four frames after its hit and is gone on the fifth tick after.
    GvEffectRecord* bolt = make(effect_type_hostile, 5, beside_player());
    run(1);
    for (int frame = 1; frame <= 4; ++frame) {
        run(1);
        EXPECT_EQ(bolt->visual, bolt->visual_base + frame);
    }
    run(1);
    EXPECT_EQ(bolt->type, kEffectFree);

    // A shrinking effect (121) loses 384 of its height per tick until negative: 11 ticks.
    GvEffectRecord* dark = make(effect_type_hostile, 11, beside_player());
    run(11);
    EXPECT_NE(dark->type, kEffectFree);
    run(1);
    EXPECT_EQ(dark->type, kEffectFree);
}

TEST_F(Effects, RisingRockComesOutOfTheGroundThenFallsAfterItsHit)
{
    const VECTOR start = at_cell(30, 30, 1000);
    GvEffectRecord* rock = make(effect_type_hostile, 13, start, {0, 0, 100, 0});
    EXPECT_EQ(rock->position.vy, start.vy + 3500); // begins in the ground (below the floor)
    run(20);
    EXPECT_EQ(rock->position.vy, start.vy);
    EXPECT_EQ(rock->counter, 0);
    run(1);
    EXPECT_EQ(rock->position.vz, start.vz + 100); // flying

    // Hitting a wall it falls: down with growing speed, freed past 3000 below the floor.
    map_collision_grid[31][30] = 0;
    map_collision_grid[31][29] = map_collision_grid[31][31] = map_collision_grid[32][30] = 0;
    rock->position.vz = 31 * 2000 + 1500;
    run(1);
    EXPECT_EQ(rock->counter, 120);
    int ticks = 0;
    while (rock->type != kEffectFree && ticks < 100) {
        run(1);
        ++ticks;
    }
    EXPECT_EQ(rock->type, kEffectFree);
    // From 1000 above the floor, falling 20, 40, 60 ...: past 3000 below it after 20 ticks.
    EXPECT_EQ(ticks, 20);
}

TEST_F(Effects, BombsDoubleAtEverySplitWhileThePoolHasRoom)
{
    EffectArguments scatter;
    scatter.splits = 2;
    scatter.duration = 1;
    scatter.size = 4096;
    make(effect_type_player_projectile, 10, at_cell(40, 40), {}, scatter);
    run(6);
    EXPECT_EQ(count_kind(10), 4);
    for (const GvEffectRecord& e : effect_state.pool)
        if (e.kind == 10)
            EXPECT_LT(e.phase, 3300); // each split takes three quarters of the pulsing size
    run(16);
    EXPECT_EQ(count_kind(10), 0);

    // A full pool: the split is skipped, the bomb goes on with its splits used up.
    effect_pool_reset();
    GvEffectRecord* bomb = make(effect_type_player_projectile, 10, at_cell(40, 40), {}, scatter);
    while (effect_pool_find_free())
        make(effect_type_scripted, 21, at_cell(60, 60));
    run(6);
    EXPECT_EQ(count_kind(10), 1);
    EXPECT_EQ(bomb->param_b, 0);
}

TEST_F(Effects, OrbCountsDownToItsBurst)
{
    EffectArguments in5;
    in5.duration = 5;
    GvEffectRecord* orb = make(effect_type_player_projectile, 4, at_cell(40, 40), {}, in5);
    run(4);
    EXPECT_EQ(count_kind(32), 0);
    run(1);
    EXPECT_EQ(count_kind(32), 1);
    EXPECT_EQ(orb->counter, 50);

    // A countdown of 0 never runs out: the orb flies until it hits something.
    effect_pool_reset();
    GvEffectRecord* far = make(effect_type_player_projectile, 4, at_cell(40, 40), {0, 0, 10, 0});
    run(60);
    EXPECT_EQ(far->counter, 0);
    EXPECT_EQ(count_kind(32), 0);
}

TEST_F(Effects, OrbBurstRingsHurtThePlayerStandingClose)
{
    magic(4, 60, 20);
    VECTOR feet = {21000 + 1500, kFloorY, 21000, 0};
    make(effect_type_player_projectile, 32, feet);
    int rings = 0;
    for (int t = 0; t < 20; ++t) {
        run(1);
        rings = std::max(rings, count_kind(33));
    }
    EXPECT_EQ(rings, 3);
    EXPECT_LT(player_state.hp, 1000);
    EXPECT_EQ(live(), 0);

    // Far from the rings' reach nothing happens to the player.
    player_state.hp = 1000;
    feet.vx = 21000 + 9000;
    make(effect_type_player_projectile, 32, feet);
    run(20);
    EXPECT_EQ(player_state.hp, 1000);
}

TEST_F(Effects, EruptionBranchesAndBurns)
{
    magic(6, 50, 20);
    // Role 0 makes two branches, each of them one more: five eruptions in all.
    GvEffectRecord* root = make(effect_type_player_ground, 6, at_cell(50, 50, 0));
    int most = 0;
    for (int t = 0; t < 40; ++t) {
        run(1);
        most = std::max(most, count_kind(6));
    }
    EXPECT_EQ(most, 5);
    run(60);
    EXPECT_EQ(live(), 0);
    (void)root;

    // Beside the player it burns.
    make(effect_type_player_ground, 6, {21000, kFloorY, 22000, 0});
    run(40);
    EXPECT_LT(player_state.hp, 1000);
}

TEST_F(Effects, ExplosionHurtsAndEnds)
{
    magic(18, 40, 20);
    make(effect_type_hostile, 18, {21000, kFloorY - 500, 21800, 0});
    run(12);
    EXPECT_LT(player_state.hp, 1000);
    EXPECT_EQ(live(), 1);
    run(1);
    EXPECT_EQ(live(), 0);
}

TEST_F(Effects, HomingMissileFindsThePlayer)
{
    magic(18, 40);
    // Launched 8000 away facing away from the player, aimed at the player (254).
    EffectArguments homing;
    const SVECTOR angles = {0, 0, 0, 0};
    homing.angles = &angles;
    homing.target = 254;
    make(effect_type_hostile, 20, {21000, kFloorY - 1500, 29000, 0}, {}, homing);
    int ticks = 0;
    while (count_kind(20) && ticks < 200) {
        run(1);
        ++ticks;
    }
    EXPECT_EQ(count_kind(20), 0);
    EXPECT_EQ(count_kind(18), 1); // its explosion, at the player
    run(13);
    EXPECT_LT(player_state.hp, 1000) << "after " << ticks << " ticks";
}

TEST_F(Effects, FlameWaveLeavesTrailsAndEndsInExplosions)
{
    const SVECTOR angles = {0, 0, 0, 0};
    EffectArguments args;
    args.angles = &angles;
    GvEffectRecord* wave = make(effect_type_player_projectile, 36, at_cell(50, 20), {0, 0, 600, 0}, args);
    run(3);
    EXPECT_EQ(count_kind(19), 4);
    // The wave flies on at counter 10 until the map's end wall stops it.
    int ticks = 0;
    while (wave->counter <= 10 && ticks < 400) {
        run(1);
        ++ticks;
    }
    EXPECT_FALSE(wave->visual != 255);
    int explosions = 0;
    for (int t = 0; t < 14; ++t) {
        run(1);
        explosions = std::max(explosions, count_kind(18));
    }
    EXPECT_EQ(explosions, 1);
    run(40);
    EXPECT_EQ(live(), 0); // the trails fade once the wave counted past 19
}

TEST_F(Effects, VortexTravelsUntilItsCountdownOrAWall)
{
    EffectArguments ten;
    ten.duration = 10;
    GvEffectRecord* v = make(effect_type_hostile, 9, at_cell(50, 50), {100, 0, 0, 0}, ten);
    const int x = v->position.vx;
    run(17 + 12);
    EXPECT_EQ(v->position.vx, x + 1000);
    int ticks = 29;
    while (v->type != kEffectFree && ticks < 400) {
        run(1);
        ++ticks;
    }
    EXPECT_LT(ticks, 165);

    // Still finding its way at counter 40, it travels on until the countdown runs out.
    EffectArguments long_way;
    long_way.duration = 60;
    v = make(effect_type_hostile, 9, at_cell(20, 50), {100, 0, 0, 0}, long_way);
    run(100);
    EXPECT_EQ(v->position.vx, 20 * 2000 + 1000 + 6000);
}

TEST_F(Effects, BladeSwingsThroughThePlayerAndFinishesAtTheVertical)
{
    magic(15, 40, 0, 0);
    // Hung 2500 above the player's feet level so its tip sweeps through the body.
    const SVECTOR angles = {0, 0, 0, 0};
    EffectArguments args;
    args.angles = &angles;
    GvEffectRecord* blade = make(effect_type_hostile, 15, {21000, kFloorY - 3300, 21000, 0}, {}, args);
    EXPECT_EQ(blade->rotation.vx, 512);
    int hurt_ticks = 0;
    for (int t = 0; t < 60; ++t) {
        const int hp = player_state.hp;
        run(1);
        hurt_ticks += player_state.hp < hp;
        player_state.reaction_state = 0;
    }
    EXPECT_GT(hurt_ticks, 0);
    EXPECT_LT(hurt_ticks, 60);

    // Asked to finish, it swings on to the vertical, stops there and rises 60 a tick 30 times.
    player_state.position.vx += 20000; // out of the way
    blade->counter = 1;
    int ticks = 0;
    while (blade->counter == 1 && ticks < 100) {
        run(1);
        ++ticks;
    }
    ASSERT_EQ(blade->counter, 10);
    EXPECT_EQ(blade->rotation.vx, 0);
    const int y = blade->position.vy;
    run(40);
    EXPECT_EQ(blade->position.vy, y - 30 * 60);
    EXPECT_EQ(blade->counter, 40);
}

TEST_F(Effects, BallOrbitsItsCentre)
{
    magic(17, 40);
    // The centre is kept in units of 256 in x and z.
    const VECTOR centre = {(21000 - 6500) >> 8 << 8, kFloorY - 1000, 21000 >> 8 << 8, 0};
    GvEffectRecord* ball = make(effect_type_hostile, 17, centre);
    int hurt = 0;
    for (int t = 0; t < 64; ++t) {
        run(1);
        const int dx = ball->position.vx - centre.vx, dz = ball->position.vz - centre.vz;
        EXPECT_NEAR(fixed_vector2_length(dx, dz), 6500, 64); // the table square root is coarse
        hurt += player_state.hp < 1000;
        player_state.reaction_state = 0;
    }
    EXPECT_GT(hurt, 0);
    // Asking it to finish does not stop it.
    ball->counter = 1;
    const int g = ball->param_a;
    run(1);
    EXPECT_EQ(ball->param_a, (g + 64) & 0xFFF);
}

} // namespace
