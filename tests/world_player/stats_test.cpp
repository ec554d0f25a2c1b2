// Combat statistics, equipment, the weapon gauge and swing, damage, experience, training and
// the per-tick upkeep of the player record.
#include "player_fixture.h"

#include <vector>

#include "game/game_tables.h"
#include "game/item_stock.h"
#include "game/model_assets.h"
#include "game/render_state.h"
#include "support/kit_tree.h"

namespace {

using namespace player_test;

// Each test starts from the player floor with zeroed weapon, armor and magic tables and a known
// base power and magic, so every expected number below comes from values the test itself sets.
class Stats : public PlayerFloor {
protected:
    void SetUp() override
    {
        PlayerFloor::SetUp();
        weapon_records = {};
        armor_records = {};
        effect_state.magic = {};
        // These bases are where the expected values start: 42 is 50 - 8 with object 16 equipped,
        // and 38 is 30 + 8 with object 51.
        player_state.base_physical_power = 50;
        player_state.base_magic = 30;
    }
};

TEST_F(Stats, CombatStatisticsFromWeaponArmorItemSlotAndStatus)
{
    GvWeaponRecord& sword = weapon_records.records[4];
    sword.attack_cut = 30;
    sword.attack_strike = 2;
    sword.attack_fire = 7;
    // Armor records are indexed by object id minus 13, so object 16 reads record 3 and object 27
    // reads record 14.
    GvArmorRecord& helm = armor_records.records[16 - 13];
    helm.defense_cut = 4;
    helm.defense_magic = 3;
    GvArmorRecord& boots = armor_records.records[27 - 13];
    boots.defense_cut = 1;
    boots.defense_fire = 2;
    boots.poison_resistance = 9;

    GvPlayerState& p = player_state;
    p.weapon_id = 4;
    p.weapon_record = &sword;
    // Setting a slot recomputes the combat statistics, so the checks below need no separate
    // recompute call.
    player_set_equipment_slot(16, 0); // object 16: power - 8
    player_set_equipment_slot(27, 4);
    player_set_equipment_slot(51, 5); // magic + 8
    EXPECT_EQ(p.equipment[0], 16);
    EXPECT_EQ(p.equipment[2], 27); // slot 4 is stored third
    EXPECT_EQ(p.armor_records[0], &helm);
    EXPECT_EQ(p.armor_records[2], &boots);
    EXPECT_EQ(p.armor_records[1], nullptr);
    EXPECT_EQ(p.cutting_attack, 30);
    EXPECT_EQ(p.striking_attack, 2);
    EXPECT_EQ(p.fire_attack, 7);
    EXPECT_EQ(p.cutting_defense, 2 * 4 + 2 * 1); // cutting defense counts twice
    EXPECT_EQ(p.magic_defense, 3);
    EXPECT_EQ(p.poison_resistance, 9);
    EXPECT_EQ(p.fire_defense, 2);
    EXPECT_EQ(p.physical_power, 42);
    EXPECT_EQ(p.magic, 38);

    // Curse and object 16 together floor at 0; the fire boost adds 10; caps at 999.
    p.status_flags = player_status_curse | player_status_fire_defense;
    p.base_physical_power = 28;
    // Base magic 995 plus the 8 from object 51 would be 1003, which is where the 999 cap takes
    // over.
    p.base_magic = 995;
    player_compute_combat_stats(p);
    EXPECT_EQ(p.physical_power, 0);
    EXPECT_EQ(p.fire_defense, 12);
    EXPECT_EQ(p.magic, 999);

    // The item slot's other objects.
    const std::pair<int, int> items[] = {{42, 1}, {48, 5}, {49, 7}, {50, 7}, {52, 3}};
    // Each object goes into slot 5 and replaces the one before it. For object 42, magic - 30 = 1
    // shows that object 51's +8 is gone, so each gain is measured against the plain 30, 3 and 2.
    p.status_flags = 0;
    p.base_magic = 30;
    for (auto [item, amount] : items) {
        player_set_equipment_slot(uint8_t(item), 5);
        // Objects 48 and 52 are read through holy_attack, which nothing else in this test sets, so
        // its whole value is their gain.
        const int gained = item == 42 ? p.magic - 30 : item == 49 ? p.magic_defense - 3
                         : item == 50 ? p.fire_defense - 2 : p.holy_attack;
        EXPECT_EQ(gained, amount) << "item " << item;
    }
}

TEST_F(Stats, SlotNumbersOutsideTheSixStoreNothingButRecompute)
{
    // Record 7 is object 20. Slot 6 lies outside the six, so object 33 is not stored, yet the call
    // still recomputes and picks up the striking defense of the object already at index 1.
    armor_records.records[20 - 13].defense_strike = 6;
    player_state.equipment[1] = 20;
    player_set_equipment_slot(33, 6);
    EXPECT_EQ(player_state.striking_defense, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(player_state.equipment[i], i == 1 ? 20 : 255);
    EXPECT_TRUE(player_item_is_equipped(20));
    EXPECT_FALSE(player_item_is_equipped(33));
    // The weapon id also counts as equipped, although the weapon sits in none of the six slots.
    player_state.weapon_id = 5;
    EXPECT_TRUE(player_item_is_equipped(5));
}

TEST_F(Stats, SelectMagicPointsAtItsRecordAndEmptiesTheGauge)
{
    player_state.magic_charge = 4000;
    // The selection indexes the magic record array directly.
    player_select_magic(8);
    EXPECT_EQ(player_state.magic_record, &effect_state.magic.records[8]);
    EXPECT_EQ(player_state.magic_charge, 0);
    // 255 is the no-selection value, and it leaves no record pointer.
    player_select_magic(255);
    EXPECT_EQ(player_state.selected_magic, 255);
    EXPECT_EQ(player_state.magic_record, nullptr);
}

TEST_F(Stats, EquippingAWeaponLoadsItsModelFromTheKit)
{
    // The weapon model is read from the kit's data tree, so the tree must be installed first.
    ASSERT_TRUE(test_support::use_kit_tree());
    static uint8_t buffer[kWeaponModelBufferSize];
    // The model is loaded into this buffer, so the buffer has to be set before equipping.
    player_state.weapon_model_buffer = buffer;
    player_state.swing_phase = 600;
    player_state.weapon_charge = 3000;
    // The two-digit id is written into the path template, so 7 gives WEP07. Equipping also empties
    // the gauge and ends any swing by setting its phase to -1.
    player_equip_weapon(7);
    EXPECT_STREQ(weapon_asset_path_template, "WEPON/WEP07.MIM");
    EXPECT_EQ(player_state.weapon_record, &weapon_records.records[7]);
    EXPECT_EQ(player_state.weapon_recovery, 10);
    EXPECT_EQ(player_state.weapon_charge, 0);
    EXPECT_EQ(player_state.swing_phase, -1);
    // The loaded model is registered in model asset slot 20.
    EXPECT_NE(model_runtime.assets[20].data, nullptr);

    // No weapon: the record pointer is left alone.
    player_equip_weapon(255);
    EXPECT_EQ(player_state.weapon_id, 255);
    EXPECT_EQ(player_state.weapon_record, &weapon_records.records[7]);
}

TEST_F(Stats, AMissingWeaponModelEndsTheProgram)
{
    // An empty scratch folder as the data root means the model cannot be found. The message shows
    // the GV/ prefix and the id 3 as 03.
    const std::filesystem::path empty = test_support::scratch_folder("player-no-weapons");
    ASSERT_TRUE(gv::data_files_set_root(empty.string().c_str()));
    static uint8_t buffer[kWeaponModelBufferSize];
    player_state.weapon_model_buffer = buffer;
    EXPECT_DEATH(player_equip_weapon(3), "Cannot load required resource GV/WEPON/WEP03.MIM.");
}

TEST_F(Stats, WeaponGaugeFillsAfterRecoveryAndASwingLastsFourteenTicks)
{
    GvPlayerState& p = player_state;
    p.weapon_id = 2;
    p.weapon_record = &weapon_records.records[2];
    // With recovery 10 the gauge stays at 0 for ten calls. It then rises 1282 a call: 1282, 2564,
    // 3846, and the next step would give 5128, which is clamped to 5000.
    p.physical_power = 10;
    p.weapon_recovery = 10;
    std::vector<int> gauge;
    for (int i = 0; i < 15; ++i) {
        player_update_weapon_attack();
        gauge.push_back(p.weapon_charge);
    }
    EXPECT_EQ(gauge, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1282, 2564, 3846, 5000, 5000}));

    // Starting a swing moves the whole gauge into swing_charge and, because the gauge stood at
    // 5000, marks the swing as full charge.
    player_begin_weapon_attack();
    EXPECT_EQ(p.swing_phase, 0);
    EXPECT_EQ(p.swing_charge, 5000);
    EXPECT_EQ(p.full_charge_swing, 1);
    EXPECT_EQ(p.weapon_charge, 0);
    player_begin_weapon_attack(); // no second swing while one runs
    int ticks = 0;
    // The 30-tick bound keeps a swing that never ends from hanging the test.
    while (p.swing_phase != -1 && ticks < 30) {
        player_update_weapon_attack();
        ++ticks;
        if (p.swing_phase == 3300) { // the hit moment (phase 3000) has spent the charge
            EXPECT_EQ(p.swing_charge, 0);
            EXPECT_EQ(p.weapon_recovery, 10);
        }
    }
    EXPECT_EQ(ticks, 14);
    // Without a weapon nothing starts.
    p.weapon_id = 255;
    player_begin_weapon_attack();
    EXPECT_EQ(p.swing_phase, -1);
}

TEST_F(Stats, DamageThresholdAndStatuses)
{
    GvPlayerState& p = player_state;
    p.physical_power = 5;
    p.hp = 50;
    // All zero attacks: only the 5 of the cutting component, which the division drops.
    player_apply_damage(0, 0, 0, 0, 0, 0, 4096, 10);
    EXPECT_EQ(p.hp, 50);
    EXPECT_EQ(p.reaction_state, 0);
    // Striking 1 against d = 10 gives 5, the sum 10: T = 1 * multiplier.
    player_apply_damage(0, 1, 0, 0, 0, 0, 4096, 9);
    EXPECT_EQ(p.hp, 50);
    // The last argument decides whether the strike lands: 9 leaves hp at 50, 10 takes one point
    // and starts hit reaction 1, and 1000 drives hp down to 0, where it stops.
    player_apply_damage(0, 1, 0, 0, 0, 0, 4096, 10);
    EXPECT_EQ(p.hp, 49);
    EXPECT_EQ(p.reaction_state, 1);
    player_apply_damage(0, 1, 0, 0, 0, 0, 4096, 1000);
    EXPECT_EQ(p.hp, 0);
    // A dying player keeps the dying state and is not put back into the hit reaction.
    p.reaction_state = player_reaction_dying;
    player_apply_damage(0, 1, 0, 0, 0, 0, 4096, 10);
    EXPECT_EQ(p.reaction_state, player_reaction_dying);

    // Darkness: 1000 from inactive, at least 970 while active, never through object 49.
    const std::pair<int, int> darkness[] = {{-1, 1000}, {500, 970}, {990, 990}};
    for (auto [before, after] : darkness) {
        p.darkness_timer = int16_t(before);
        player_apply_damage(0, 0, 0, player_status_darkness, 0, 0, 4096, 10);
        EXPECT_EQ(p.darkness_timer, after);
    }
    p.status_flags = 0;
    p.darkness_timer = -1;
    // Object 49, written through slot 5's storage index, blocks darkness entirely: neither the
    // timer nor the status flag is set.
    p.equipment[kEquipmentStorageIndex[5]] = 49;
    player_apply_damage(0, 0, 0, player_status_darkness, 0, 0, 4096, 10);
    EXPECT_EQ(p.darkness_timer, -1);
    EXPECT_EQ(p.status_flags, 0);

    // Poison needs a roll above the resistance: never at 99.
    p.poison_resistance = 99;
    // Two hundred attempts give no poison at resistance 99, which shows the roll never exceeds 99.
    for (int i = 0; i < 200; ++i)
        player_apply_damage(0, 0, 0, player_status_poison, 0, 0, 4096, 10);
    EXPECT_EQ(p.poison_timer, -1);
    // Curse and slowness start with fixed timers of 600 and 300 and set both of their status bits
    // in one call.
    player_apply_damage(0, 0, 0, player_status_curse | player_status_slowed, 0, 0, 4096, 10);
    EXPECT_EQ(p.curse_timer, 600);
    EXPECT_EQ(p.slowed_timer, 300);
    EXPECT_EQ(p.status_flags, player_status_curse | player_status_slowed);
}

TEST_F(Stats, HitPointsAndMagicPointsStayInRange)
{
    GvPlayerState& p = player_state;
    p.hp = 90;
    p.mp = 5;
    p.max_mp = 20;
    // Hit points stop at 100 and magic points stay between 0 and max_mp. Reaching 0 hit points
    // puts the player in the dying state.
    player_adjust_hp(50);
    EXPECT_EQ(p.hp, 100);
    player_adjust_mp(-9);
    EXPECT_EQ(p.mp, 0);
    player_adjust_mp(30);
    EXPECT_EQ(p.mp, 20);
    player_adjust_hp(-100);
    EXPECT_EQ(p.hp, 0);
    EXPECT_EQ(p.reaction_state, player_reaction_dying);
}

TEST_F(Stats, LevelsFollowTheGrowthTableAndRepeatTheLastStepFromForty)
{
    GvLevelGrowthRow* rows = player_level_growth_table.rows;
    for (int i = 0; i < 40; ++i)
        rows[i] = {uint16_t(100 + 10 * i), uint16_t(20 + i), 2, 1, 100 * (i + 1) * (i + 1)};
    GvPlayerState& p = player_state;
    p.level = 1;
    p.next_level_experience = 100;
    p.base_physical_power = 10;
    p.base_magic = 10;
    player_add_experience(450); // passes 100 and 400: levels 2 and 3
    EXPECT_EQ(p.level, 3);
    EXPECT_EQ(p.max_hp, 120);
    EXPECT_EQ(p.next_level_experience, 900);
    EXPECT_EQ(p.base_physical_power, 14);
    EXPECT_EQ(p.hp, 100); // not refilled

    // Past row 39 the last step repeats. Level 41 adds 100*40*40 - 100*39*39 = 7900 to the
    // threshold, while experience caps at 99999 and max HP at 9999.
    p.level = 40;
    p.experience = 99990;
    p.next_level_experience = 99995;
    p.max_hp = 9995;
    player_add_experience(30000);
    EXPECT_EQ(p.experience, 99999);
    EXPECT_EQ(p.level, 41);
    EXPECT_EQ(p.max_hp, 9999);
    EXPECT_EQ(p.next_level_experience, 99995 + (100 * 40 * 40 - 100 * 39 * 39));

    // Level 255 is never raised further, even with the threshold at 0.
    p.level = 255;
    p.experience = 0;
    p.next_level_experience = 0;
    player_add_experience(1);
    EXPECT_EQ(p.level, 255);
}

TEST_F(Stats, TrainingRaisesTheBaseEveryHundredAndStopsAt999)
{
    GvPlayerState& p = player_state;
    p.magic_training = 98;
    // Training counts from 0 to 99. The step past 99 wraps it to 0 and adds one base point, which
    // the derived magic picks up at once. At 999 the base stays put, but the counter still wraps.
    player_increment_magic_training();
    EXPECT_EQ(p.magic_training, 99);
    EXPECT_EQ(p.base_magic, 30);
    player_increment_magic_training();
    EXPECT_EQ(p.magic_training, 0);
    EXPECT_EQ(p.base_magic, 31);
    EXPECT_EQ(p.magic, 31);
    p.physical_power_training = 99;
    p.base_physical_power = 999;
    player_increment_physical_power_training();
    EXPECT_EQ(p.base_physical_power, 999);
    EXPECT_EQ(p.physical_power_training, 0);
}

TEST_F(Stats, SpellsAreLearnedByBaseMagic)
{
    GvMagicRecord* magic = effect_state.magic.records;
    // Base magic 75 teaches spells 4 and 6, but spell 1 waits until spell 0 is known. Once spell 0
    // is known, 37 is enough for spell 1.
    player_state.base_magic = 75;
    player_recalculate_combat_stats();
    EXPECT_EQ(magic[1].known, 0); // needs magic 0 first
    EXPECT_EQ(magic[6].known, 1);
    EXPECT_EQ(magic[4].known, 1);
    magic[0].known = 1;
    player_state.base_magic = 37;
    player_recalculate_combat_stats();
    EXPECT_EQ(magic[1].known, 1);
}

TEST_F(Stats, UpkeepPoisonCostsThirtyAndTheHitReactionShakesEightTicks)
{
    GvPlayerState& p = player_state;
    p.hp = 100;
    p.status_flags = player_status_poison;
    p.poison_timer = 600;
    // The 700 calls outlast the 600-tick timer. The loss stops when the timer ends, and the poison
    // flag clears.
    for (int i = 0; i < 700; ++i)
        player_update_upkeep();
    EXPECT_EQ(p.hp, 70);
    EXPECT_EQ(p.poison_timer, -1);
    EXPECT_EQ(p.status_flags, 0);

    // Hit reaction 1 runs its eight shake offsets on the x axis and then returns to reaction 0.
    p.reaction_state = 1;
    std::vector<int> shake;
    for (int i = 0; i < 8; ++i) {
        player_update_upkeep();
        shake.push_back(p.view_shake.vx);
    }
    EXPECT_EQ(shake, (std::vector<int>{-32, -64, -48, -32, -16, 0, -16, 0}));
    EXPECT_EQ(p.reaction_state, 0);

    // Zero hp with any other reaction turns into dying within two upkeep calls.
    p.hp = 0;
    p.reaction_state = 7;
    player_update_upkeep();
    player_update_upkeep();
    EXPECT_EQ(p.reaction_state, player_reaction_dying);
}

TEST_F(Stats, UpkeepHarmfulCellsAndRegeneration)
{
    GvPlayerState& p = player_state;
    p.physical_power = 50; // (5, 3, 5) against d = 100: 12 + 4 + 12 + 5, so 3 HP a hit
    p.hp = 100;
    // The ':' attribute marks the player's cell, 10,10, as harmful.
    map_cell_attribute_grid[10][10] = ':';
    for (int i = 0; i < 24; ++i)
        player_update_upkeep();
    // Hits in ticks 1, 9 and 17: each waits for the hit reaction to end.
    EXPECT_EQ(p.hp, 91);
    // The 25th call lands the fourth hit: 91 - 3 = 88.
    player_update_upkeep();
    EXPECT_EQ(p.hp, 88);

    map_cell_attribute_grid[10][10] = 1;
    p.hp = 50;
    // Object 14 reads armor record 1. Its interval of 5 restores one hit point on each tick
    // counter value divisible by 5.
    armor_records.records[14 - 13].hp_regen_interval = 5;
    player_set_equipment_slot(14, 0);
    p.tick_counter = 0;
    for (int i = 0; i < 20; ++i)
        player_update_upkeep();
    EXPECT_EQ(p.hp, 54); // ticks 0, 5, 10, 15
    EXPECT_EQ(p.tick_counter, 20u);
}

TEST_F(Stats, DarknessFadesInHoldsAndFadesOut)
{
    GvPlayerState& p = player_state;
    GvRenderState& render = game_graphics_runtime.render;
    p.status_flags = player_status_darkness;
    p.darkness_timer = 1000;
    player_update_upkeep(); // t = 1000: k = 31
    // 3968 is 31 * 128, so each darkness step moves fog_near by 128/4096 of the 6000 range above
    // 5000. At k = 0 the fog sits at 5000, fully dark.
    EXPECT_EQ(render.projection.fog_near, 5000 + (6000 * 3968 >> 12));
    for (int i = 0; i < 31; ++i)
        player_update_upkeep(); // t = 969: fully dark
    EXPECT_EQ(render.projection.fog_near, 5000);
    player_update_upkeep(); // between: the darkness matrix
    EXPECT_EQ(render.lighting.color.m[0][0], 666);
    // Cured: the timer jumps to 31 and the fade out starts at 32.
    p.status_flags = 0;
    player_update_upkeep();
    EXPECT_EQ(p.darkness_timer, 31);
    // The first fade-out step uses k = 1: 5000 + (6000 * 128 >> 12) = 5187.
    EXPECT_EQ(render.projection.fog_near, 5000 + (6000 * 128 >> 12));
    for (int i = 0; i < 40 && p.darkness_timer != -1; ++i)
        player_update_upkeep();
    EXPECT_EQ(p.darkness_timer, -1);
    player_update_upkeep();
    // Once the timer is -1, fog_near returns to the full 5000 + 6000 = 11000.
    EXPECT_EQ(render.projection.fog_near, 11000);
}

TEST_F(Stats, DeathFadesForFortyTicksAndRevivingFadesBack)
{
    GvPlayerState& p = player_state;
    GvRenderState& render = game_graphics_runtime.render;
    // This fog distance and color matrix 0 are what the dying state saves and later restores.
    fog_set_near(render, 11000);
    lighting_set_active_color_matrix(0);
    player_death_begin();
    EXPECT_EQ(p.reaction_state, player_reaction_dying);
    EXPECT_EQ(player_death_saved_fog_near, 11000);
    for (int i = 0; i < 40; ++i)
        player_death_update();
    // death_fade grows 100 per update, so 40 updates give 4000. HUD brightness rounds its cut up:
    // (86 * 4000 + 4095) / 4096 = 84, which leaves 2.
    EXPECT_EQ(p.death_fade, 4000);
    EXPECT_EQ(render.projection.fog_near, 11000 + (-11000 * 4000 >> 12));
    EXPECT_EQ(game_graphics_runtime.sprites.hud_brightness, 86 - (86 * 4000 + 4095) / 4096);
    EXPECT_EQ(p.rotation.vx, -800); // tilted down to the limit
    EXPECT_EQ(p.position.vy, p.foot_y - 440);

    // A quick load of a dying player undoes the darkening at weight 0.
    player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
    EXPECT_EQ(render.projection.fog_near, 11000);
    EXPECT_EQ(game_graphics_runtime.sprites.hud_brightness, 86);
    EXPECT_EQ(render.lighting.color.m[0][0], 2000);

    p.reaction_state = player_reaction_reviving;
    p.death_fade = 0;
    int ticks = 0;
    // The 60-call bound keeps a reverse fade that never ends from hanging the test.
    while (p.reaction_state == player_reaction_reviving && ticks < 60) {
        player_death_update_reverse_fade();
        ++ticks;
    }
    EXPECT_EQ(ticks, 41);
    EXPECT_EQ(render.projection.fog_near, 11000);
    EXPECT_EQ(game_graphics_runtime.sprites.hud_brightness, 86);
    EXPECT_EQ(render.hud_color_matrix.m[1][1], 4095);
}

} // namespace
