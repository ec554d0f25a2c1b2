// The player's casting, spells and weapon specials against creatures on the hand-built floor,
// the magic-menu spells, the summoning vortex, the boss's bursts and the floor deformation
// raised by item 62.
#include "effect_fixture.h"

#include "game/map_grids.h"

namespace {

using namespace effect_test;

// Every definition's max_hp, so any hp below it shows that the creature was hit.
constexpr int kCreatureHp = 3000;

class PlayerMagic : public EffectFloor {
protected:
    void SetUp() override
    {
        // Every definition gets the same body, a radius of 500 and a height of 1600, and 255 in
        // each clip field. Every creature spawned is then the same size, whichever definition it
        // uses.
        EffectFloor::SetUp();
        actor_state.definitions = {};
        for (GvActorDefinition& d : actor_state.definitions.definitions) {
            d.collision_radius = 500;
            d.height = 1600;
            d.max_hp = kCreatureHp;
            d.idle_clip = d.walk_clip = d.melee_clip = 255;
            d.hurt_clip = d.death_clip = d.float_clip = 255;
            d.effect_clips[0] = d.effect_clips[1] = d.effect_clips[2] = 255;
            d.leap_clip = d.lunge_clip = d.flurry_clip = 255;
        }
        GvPlayerState& p = player_state;
        p.base_magic = p.magic = 40;
        p.base_physical_power = p.physical_power = 40;
        // Spells 0 to 8 are known and cost 4 MP each, with the same attack values, so any spell
        // can be cast with the 100 MP from EffectFloor.
        for (int k = 0; k <= 8; ++k) {
            GvMagicRecord& m = effect_state.magic.records[k];
            m.known = 1;
            m.charge_rate = 6;
            m.attack[0] = 30;
            m.attack[1] = 10;
            m.attack[2] = 5;
            m.mp_cost = 4;
        }
        // Kinds 18 and 20 copy record 4, so the explosion and the homing missile made by specials
        // have nonzero attack values.
        for (int k : {18, 20})
            effect_state.magic.records[k] = effect_state.magic.records[4];
    }

    // A creature standing `ahead` in front of the player (the player faces +z).
    static int creature(int ahead, int x_offset = 0)
    {
        // The player faces +z, so `ahead` is added to z; the feet are at the floor level kFloorY.
        const VECTOR feet = {player_state.position.vx + x_offset, kFloorY, player_state.position.vz + ahead, 0};
        // The returned pool index is what hp() and the tests use to find the creature again.
        return actor_pool_spawn(0, &feet, nullptr);
    }
    static int hp(int index) { return actor_state.pool[index].hp; }

    // 5000 is a full gauge: a gauge of 4999 casts nothing, and one tick without square brings it
    // to 5000.
    static void select(int kind)
    {
        player_select_magic(uint8_t(kind));
        player_state.magic_charge = 5000;
    }
    static void press_magic() { player_update_magic_and_specials(pad_square); }
    // The player is updated before the effect pool, with no buttons held, so each tick of a test
    // goes through both in the same order.
    static void tick()
    {
        player_update_magic_and_specials(0);
        effect_pool_update();
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
};

TEST_F(PlayerMagic, CastingPaysAndEmptiesTheGaugeOnlyWithEnoughMp)
{
    const int target = creature(6000);
    select(8);
    press_magic();
    // The cost of 4 comes from record 8, set in SetUp: 100 becomes 96.
    EXPECT_EQ(player_state.mp, 100 - 4);
    EXPECT_EQ(player_state.magic_charge, 0);
    ASSERT_EQ(count_kind(8), 1);
    // The test reads the bolt from slot 0 of the pool, which was emptied in SetUp.
    const GvEffectRecord* bolt = &effect_state.pool[0];
    EXPECT_EQ(bolt->type, effect_type_player_projectile);
    ticks(20);
    EXPECT_LT(hp(target), kCreatureHp);
    EXPECT_EQ(count_kind(8), 0);

    // Too little MP: the gauge stays full and nothing flies.
    player_state.mp = 3;
    player_state.magic_charge = 5000;
    press_magic();
    EXPECT_EQ(player_state.mp, 3);
    EXPECT_EQ(player_state.magic_charge, 5000);
    EXPECT_EQ(live(), 0);

    // A gauge short of full casts nothing either; without square it fills.
    player_state.mp = 100;
    // One short of full. After the tick the gauge reads exactly 5000 even though charge_rate is 6,
    // which shows that the fill stops at full.
    player_state.magic_charge = 4999;
    press_magic();
    EXPECT_EQ(live(), 0);
    tick();
    EXPECT_EQ(player_state.magic_charge, 5000);
}

TEST_F(PlayerMagic, MagicSevenCostsHalfWithObjectFifty)
{
    // With object 50 in slot 5 the cost of 9 is halved to 4, so 100 becomes 96 instead of 91.
    effect_state.magic.records[7].mp_cost = 9;
    for (int item : {0, 50}) {
        SCOPED_TRACE(item);
        player_state.mp = 100;
        // Item 0 stands for an empty slot here and is passed as 255.
        player_set_equipment_slot(uint8_t(item ? item : 255), 5);
        select(7);
        press_magic();
        EXPECT_EQ(player_state.mp, item ? 100 - 4 : 100 - 9);
    }
    // Object 23 in slot 1 blocks casting.
    player_set_equipment_slot(23, 1);
    player_state.mp = 100;
    select(7);
    press_magic();
    EXPECT_EQ(player_state.mp, 100);
}

TEST_F(PlayerMagic, SpellsFourToSevenReachTheCreatureAhead)
{
    struct Case {
        int spell, ahead, made_kind, ticks;
    };
    // `ahead` puts the creature within reach of each spell, and `ticks` gives the effect enough
    // updates to hit.
    const Case cases[] = {
        {4, 4000, 4, 40},  // the orb bursts over it
        {5, 6000, 5, 30},  // fireball
        {6, 6000, 6, 80},  // eruption at its feet
        {7, 6000, 7, 30},  // lance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        SetUp();
        const int target = creature(c.ahead);
        select(c.spell);
        press_magic();
        ASSERT_EQ(count_kind(c.made_kind), 1);
        // A cast with a creature ahead records that creature as the homing target.
        EXPECT_EQ(actor_state.homing_target, &actor_state.pool[target]);
        ticks(c.ticks);
        EXPECT_LT(hp(target), kCreatureHp);
    }
}

TEST_F(PlayerMagic, OrbCountdownFollowsTheTargetsDistance)
{
    struct Case {
        int ahead, countdown;
    };
    // The table square root reads 4000 a little short: 4100 is "4000 away", five steps of 800.
    // Too close for a whole step of 800: no countdown, it flies until it hits.
    for (const Case c : {Case{4100, 5}, Case{700, 0}}) {
        SCOPED_TRACE(c.ahead);
        SetUp();
        creature(c.ahead);
        select(4);
        press_magic();
        ASSERT_EQ(count_kind(4), 1);
        EXPECT_EQ(effect_state.pool[0].param_a, c.countdown);
    }
    // Without a target it bursts after 20 ticks, somewhat upward.
    SetUp();
    select(4);
    press_magic();
    EXPECT_EQ(effect_state.pool[0].param_a, 20);
    EXPECT_LT(effect_state.pool[0].velocity.vy, 0);
}

TEST_F(PlayerMagic, EruptionWithoutATargetRisesAheadOnTheFloor)
{
    // No creature is spawned here. The eruption is placed 6000 ahead of the player on the same x,
    // at floor height.
    select(6);
    press_magic();
    ASSERT_EQ(count_kind(6), 1);
    const GvEffectRecord& e = effect_state.pool[0];
    EXPECT_EQ(e.position.vx, player_state.position.vx);
    EXPECT_EQ(e.position.vz, player_state.position.vz + 6000);
    EXPECT_EQ(e.position.vy, kFloorY);
}

TEST_F(PlayerMagic, PiercingLanceHurtsEveryCreatureInItsPath)
{
    // Both creatures stand on the lance's line, at 3000 and 7000. Kind 7 keeps counter 0 after a
    // hit and flies on.
    const int near = creature(3000);
    const int far = creature(7000);
    select(7);
    press_magic();
    ticks(20);
    EXPECT_LT(hp(near), kCreatureHp);
    EXPECT_LT(hp(far), kCreatureHp);
}

TEST_F(PlayerMagic, ProjectileHitsOnACreatureByKind)
{
    struct Case {
        uint8_t kind;
        bool hurts;
        uint8_t counter;
    };
    // The counter after one tick at the creature: 1 after an ordinary hit, 121 when kind 11 begins
    // to shrink, and 0 when kind 7 flies on.
    const Case cases[] = {{5, true, 1}, {14, true, 1}, {22, true, 1}, {10, true, 1}, {11, true, 121}, {7, true, 0}};
    // The magic table is zeroed apart from spells 0 to 8, so these kinds borrow spell 5's attack
    // values.
    for (int k : {10, 11, 14, 22})
        effect_state.magic.records[k] = effect_state.magic.records[5];
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        actor_pool_clear();
        effect_pool_reset();
        const int target = creature(3000);
        GvEffectRecord* e = make(effect_type_player_projectile, c.kind,
                                 {player_state.position.vx, kFloorY - 800, player_state.position.vz + 3000, 0});
        run(1);
        EXPECT_EQ(hp(target) < kCreatureHp, c.hurts);
        EXPECT_EQ(e->counter, c.counter);
    }
    // The rock does no damage: it drops.
    actor_pool_clear();
    effect_pool_reset();
    const int target = creature(3000);
    GvEffectRecord* rock = make(effect_type_player_projectile, 13,
                                {player_state.position.vx, kFloorY - 800, player_state.position.vz + 3000, 0});
    // A new rock starts 3500 below its position and counts up while it rises. Zeroing the counter
    // and lifting it 3500 puts it in flight at the creature's height.
    rock->counter = 0;
    rock->position.vy -= 3500;
    run(1);
    EXPECT_EQ(hp(target), kCreatureHp);
    EXPECT_EQ(rock->counter, 120);
}

TEST_F(PlayerMagic, AShotOverACreaturesHeadMissesIt)
{
    const int target = creature(3000);
    // The shot is 1700 above the floor, over the creature's height of 1600. Its counter stays 0
    // and it is still flying.
    make(effect_type_player_projectile, 5,
         {player_state.position.vx, kFloorY - 1700, player_state.position.vz + 3000, 0});
    run(1);
    EXPECT_EQ(hp(target), kCreatureHp);
    EXPECT_EQ(count_kind(5), 1);
    EXPECT_EQ(effect_state.pool[0].counter, 0);
}

class Specials : public PlayerMagic {
protected:
    // Clearing the shot count and the special state first means each start begins a fresh special.
    // The square press then starts it at `phase` with a full-charge swing.
    static void start(int weapon, int phase)
    {
        GvPlayerState& p = player_state;
        p.weapon_id = uint8_t(weapon);
        p.swing_phase = int16_t(phase);
        p.full_charge_swing = 1;
        p.special_shots = p.special_state = 0;
        press_magic();
    }
};

TEST_F(Specials, WeaponThreeFiresTwentyTwoShotsAndPaysOnce)
{
    // At phase 900 the count is ((3900 - 900) * 437 >> 17) * 2 + 2: 1311000 >> 17 is 10, so 22
    // shots. One leaves at the start and 21 remain.
    player_state.base_physical_power = player_state.physical_power = 60;
    player_state.magic = 60;
    effect_state.magic.records[8].mp_cost = 7;
    int fired = 0, paid_at = -1;
    start(3, 900);
    EXPECT_EQ(player_state.special_shots, 21); // one fired in the tick of the start
    for (int t = 0; t < 30; ++t) {
        fired = std::max(fired, count_kind(8));
        // Records the first update at which MP has dropped, which the test expects at update 21.
        if (player_state.mp != 100 && paid_at < 0)
            paid_at = t;
        player_update_magic_and_specials(0);
    }
    fired = std::max(fired, count_kind(8));
    EXPECT_EQ(fired, 22);
    EXPECT_EQ(player_state.mp, 100 - 7);
    EXPECT_EQ(paid_at, 21);

    // MP short of the cost: the shots are skipped and nothing is paid.
    effect_pool_reset();
    // 6 is one short of the cost of 7 set above.
    player_state.mp = 6;
    start(3, 900);
    for (int t = 0; t < 30; ++t)
        player_update_magic_and_specials(0);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(player_state.mp, 6);
}

TEST_F(Specials, ShotsKindsAndWindowsByWeapon)
{
    struct Case {
        int weapon, phase, power;
        uint8_t kind;
        int made; // effects of `kind` after the special
    };
    const Case cases[] = {
        {3, 2400, 60, 8, 12},   // last phase of its window: ((3900 - 2400) * 437 >> 17) * 2 + 2
        {3, 2401, 60, 8, 0},    // past it: the press casts instead
        {8, 2400, 0, 5, 6},     // ((3900 - 2400) * 437 >> 17) + 1
        {7, 3000, 80, 20, 3},   // three missiles
        {7, 3000, 79, 20, 0},   // too weak
        {11, 3900, 80, 36, 1},  // the flame wave
        {5, 3000, 99, 8, 0},    // no special
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "weapon " << c.weapon << " phase " << c.phase);
        SetUp();
        // A single value serves as both physical power and magic, so the thresholds at 79 and 80
        // apply to both.
        player_state.physical_power = player_state.magic = uint16_t(c.power);
        // No spell is selected, so the effects counted for each case can only come from the weapon
        // special.
        player_state.selected_magic = kObjectNone;
        player_state.magic_record = nullptr;
        start(c.weapon, c.phase);
        // Only the player is updated here. The effect pool is not run, so every shot stays in the
        // pool and is counted.
        for (int t = 0; t < 12; ++t)
            player_update_magic_and_specials(0);
        EXPECT_EQ(count_kind(c.kind), c.made);
    }
}

TEST_F(PlayerMagic, MenuSpells)
{
    struct Case {
        int spell;
        uint16_t mp, hp, status;
        uint16_t hp_after, status_after, mp_after;
    };
    GvPlayerState& p = player_state;
    // max_hp 200 makes the cap visible: 190 healed by 40 ends at 200.
    p.max_hp = 200;
    p.magic = 40;
    const uint16_t all = 0x1F;
    // Spell 0 heals 40 and spell 3 heals 120 (50 to 170). Spell 1 clears 0x1C of all five bits,
    // leaving 0x3; spell 3 clears 0x13, leaving 0xC. Each paid cast takes 4 of the 10 MP.
    const Case cases[] = {
        {0, 10, 100, all, 140, all, 6},
        {0, 10, 190, 0, 200, 0, 6},         // capped at max_hp
        {0, 3, 100, 0, 100, 0, 3},          // too little MP
        {1, 10, 100, all, 100, 0x3, 6},     // poison, slowed and the ward end
        {3, 10, 50, all, 170, 0xC, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        p.mp = c.mp;
        p.hp = c.hp;
        p.status_flags = c.status;
        // The cast reports success exactly when MP covers the cost of 4; at MP 3 nothing changes.
        EXPECT_EQ(magic_cast_from_menu(uint8_t(c.spell)), c.mp >= 4);
        EXPECT_EQ(p.hp, c.hp_after);
        EXPECT_EQ(p.status_flags, c.status_after);
        EXPECT_EQ(p.mp, c.mp_after);
    }
    // Spell 2 sets the fire-defense timer to 500 and the matching status bit.
    p.mp = 10;
    p.status_flags = 0;
    EXPECT_TRUE(magic_cast_from_menu(2));
    EXPECT_EQ(p.fire_defense_timer, 500);
    EXPECT_EQ(p.status_flags, player_status_fire_defense);
}

TEST_F(PlayerMagic, VortexSummonsACreatureBelowItself)
{
    EffectArguments travel;
    travel.duration = 5;
    // at.vy is 800 above the floor, so the creature found at at.vy + 800 stands on the floor under
    // the vortex.
    const VECTOR at = {40000, kFloorY - 800, 40000, 0};
    make(effect_type_hostile, 9, at, {100, 0, 0, 0}, travel);
    // 17 ticks growing, 5 steps, then from counter 118 to 132.
    run(17 + 5 + 1 + 14);
    EXPECT_EQ(live(), 1);
    int spawned = -1;
    for (int i = 0; i < kActorPoolSize; ++i)
        if (actor_state.pool[i].kind != kActorFree)
            spawned = i;
    // One tick before the summons no creature exists yet, which pins the spawn to the next tick.
    EXPECT_EQ(spawned, -1);
    run(1);
    for (int i = 0; i < kActorPoolSize; ++i)
        if (actor_state.pool[i].kind != kActorFree)
            spawned = i;
    ASSERT_GE(spawned, 0);
    const GvActor& a = actor_state.pool[spawned];
    EXPECT_EQ(a.position.vx, at.vx + 500);
    EXPECT_EQ(a.position.vy, at.vy + 800);
    // The summoned creature's definition is one of 0, 2 or 4.
    EXPECT_TRUE(a.definition == 0 || a.definition == 2 || a.definition == 4);
    run(40);
    EXPECT_EQ(live(), 0);
}

TEST_F(PlayerMagic, BossBurstsExplodeWithoutHurtingThePlayer)
{
    // Kind 44 is built with no velocity, yet the record made has kind 18 and visual 17.
    GvEffectRecord* burst = effect_pool_construct(0, effect_type_player_ground, 44, &player_state.position, nullptr);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->kind, 18);
    EXPECT_EQ(burst->visual, 17);
    run(13);
    EXPECT_EQ(live(), 0);
    // The explosion ends within 13 ticks and leaves the player's 1000 HP untouched.
    EXPECT_EQ(player_state.hp, 1000);
}

class Deformation : public PlayerMagic {
protected:
    void SetUp() override
    {
        // All floor heights start at 0, and the player is on floor 2, the floor whose rows the
        // first test raises.
        PlayerMagic::SetUp();
        std::memset(map_floor_height_grid, 0, sizeof map_floor_height_grid);
        player_state.floor = 2;
    }
    static int height(int segment, int cell)
    {
        // A segment row gives a start column and row in bytes 0 and 1 and signed steps in bytes 2
        // and 3. The loops use byte 4 as its count of cells.
        const uint8_t* row = effect_floor_deform_segment(segment);
        return map_floor_height_grid[row[1] + int8_t(row[3]) * cell][row[0] + int8_t(row[2]) * cell];
    }
};

TEST_F(Deformation, ItemSixtyTwoRaisesFloorTwosRowsHoldsAndLowersThem)
{
    player_use_item(62);
    ASSERT_EQ(count_kind(kEffectKindFloorDeformation), 1);
    // The first cells of each row rise before the last ones.
    run(10);
    EXPECT_GT(height(2, 0), height(2, 2));
    // By tick 43 every cell of segments 0 to 3 has reached 100.
    run(33);
    for (int segment = 0; segment < 4; ++segment)
        for (int cell = 0; cell < effect_floor_deform_segment(segment)[4]; ++cell)
            EXPECT_EQ(height(segment, cell), 100) << segment << "," << cell;
    // Used again while it lives: nothing new.
    player_use_item(62);
    EXPECT_EQ(count_kind(kEffectKindFloorDeformation), 1);
    // Held at 100 for another 70 ticks. Within the next 60 the effect ends and every cell is back
    // at 0.
    run(70);
    EXPECT_EQ(height(0, 0), 100);
    run(60);
    EXPECT_EQ(count_kind(kEffectKindFloorDeformation), 0);
    for (int segment = 0; segment < 4; ++segment)
        for (int cell = 0; cell < effect_floor_deform_segment(segment)[4]; ++cell)
            EXPECT_EQ(height(segment, cell), 0) << segment << "," << cell;
}

TEST_F(Deformation, FloorThreeRaisesItsLongRowAndOtherFloorsNothing)
{
    player_state.floor = 3;
    player_use_item(62);
    // On floor 3 all 12 cells of segment 4 reach 100 while segment 0 stays at 0.
    run(1 + 88);
    for (int cell = 0; cell < 12; ++cell)
        EXPECT_EQ(height(4, cell), 100) << cell;
    EXPECT_EQ(height(0, 0), 0);

    effect_pool_reset();
    player_state.floor = 1;
    // Floor 1 has no rows to raise, so the item makes no effect at all.
    player_use_item(62);
    EXPECT_EQ(live(), 0);
}

TEST_F(Deformation, SegmentRowsAndAFullPool)
{
    EXPECT_EQ(effect_floor_deform_segment(4)[4], 12);
    // Segments outside 0 to 4 have no row, and the lookup returns nullptr.
    EXPECT_EQ(effect_floor_deform_segment(5), nullptr);
    EXPECT_EQ(effect_floor_deform_segment(-1), nullptr);
    effect_floor_deform_line(5, 4096, -800); // no row: nothing drawn, no fault
    // Filling every free slot leaves the deformation spawn nowhere to go, and it returns nullptr.
    while (effect_pool_find_free())
        make(effect_type_scripted, 21, at_cell(60, 60));
    EXPECT_EQ(effect_pool_spawn_floor_deformation(0, 4, 150, 800, 43, 70), nullptr);
}

} // namespace
