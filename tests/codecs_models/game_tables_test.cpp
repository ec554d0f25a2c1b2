// The COM/COM.DAT records read field by field from bytes laid out as the record tables give
// them: every field the game reads sits at its stated offset with its stated width and sign.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/game_tables.h"
#include "codecs_models/model_fixtures.h"

using fixtures::Writer;

namespace {

template <typename T>
T read_as(const Writer& w)
{
    EXPECT_EQ(w.size(), sizeof(T));
    T record;
    std::memcpy(&record, w.bytes.data(), sizeof record);
    return record;
}

TEST(GameTables, WeaponRecord)
{
    Writer w;
    w.u8(0xEE);                       // 0: not read
    w.u8(9);                          // 1: charge rate
    w.u16(10), w.u16(20), w.u16(30);  // 2, 4, 6: cutting, striking, piercing
    w.u16(40), w.u16(50);             // 8, 10: holy, fire
    w.u16(60), w.u16(65535);          // 12, 14: HP and MP regeneration intervals
    w.s16(-200), w.s16(-900);         // 16, 18: projection distance, reach
    for (int i = 0; i < 8; ++i)       // 20: not read
        w.u8(0x80 + i);
    w.s16(-1), w.s16(-2), w.s16(300); // 28: x, y, z offset
    w.s16(0x7777);                    // 34: not read
    w.s16(100), w.s16(-512), w.s16(4095), w.s16(0); // 36: rotation
    GvWeaponRecord r = read_as<GvWeaponRecord>(w);
    EXPECT_EQ(r.charge_rate, 9);
    EXPECT_EQ(r.attack_cut, 10);
    EXPECT_EQ(r.attack_strike, 20);
    EXPECT_EQ(r.attack_pierce, 30);
    EXPECT_EQ(r.attack_holy, 40);
    EXPECT_EQ(r.attack_fire, 50);
    EXPECT_EQ(r.hp_regen_interval, 60);
    EXPECT_EQ(r.mp_regen_interval, 65535);
    EXPECT_EQ(r.projection_distance, -200);
    EXPECT_EQ(r.reach, -900);
    EXPECT_EQ(r.offset_x, -1);
    EXPECT_EQ(r.offset_y, -2);
    EXPECT_EQ(r.offset_z, 300);
    EXPECT_EQ(r.rotation_x, 100);
    EXPECT_EQ(r.rotation_y, -512);
    EXPECT_EQ(r.rotation_z, 4095);
    EXPECT_EQ(r.unused_14[7], 0x87);
}

TEST(GameTables, ArmorRecord)
{
    Writer w;
    w.u16(0xFFFF);
    for (uint32_t v : {11, 12, 13, 14, 15, 16, 17, 40000})
        w.u16(v);
    w.pad_to(28);
    GvArmorRecord r = read_as<GvArmorRecord>(w);
    EXPECT_EQ(r.defense_cut, 11);
    EXPECT_EQ(r.defense_strike, 12);
    EXPECT_EQ(r.defense_pierce, 13);
    EXPECT_EQ(r.poison_resistance, 14);
    EXPECT_EQ(r.defense_magic, 15);
    EXPECT_EQ(r.defense_fire, 16);
    EXPECT_EQ(r.hp_regen_interval, 17);
    EXPECT_EQ(r.hp_drain_interval, 40000);
}

TEST(GameTables, MagicRecord)
{
    Writer w;
    w.u8(1), w.u8(4);                 // known, charge rate
    w.u8(7), w.u8(0x81), w.u8(60);    // first sound: program, tone, note
    w.u8(8), w.u8(2), w.u8(61);       // second sound
    w.u16(100), w.u16(200), w.u16(300);
    w.u16(0xAAAA);
    w.u16(25);                        // MP cost
    w.u16(0xBBBB);
    GvMagicRecord r = read_as<GvMagicRecord>(w);
    EXPECT_EQ(r.known, 1);
    EXPECT_EQ(r.charge_rate, 4);
    EXPECT_EQ(r.first_sound[0], 7);
    EXPECT_EQ(r.first_sound[1], 0x81);
    EXPECT_EQ(r.first_sound[2], 60);
    EXPECT_EQ(r.second_sound[0], 8);
    EXPECT_EQ(r.second_sound[2], 61);
    EXPECT_EQ(r.attack[0], 100);
    EXPECT_EQ(r.attack[1], 200);
    EXPECT_EQ(r.attack[2], 300);
    EXPECT_EQ(r.mp_cost, 25);
}

TEST(GameTables, MapObjectDefinitionAndGrowthRow)
{
    Writer d;
    d.u8(10), d.u8(0x33), d.s16(-450), d.u16(800), d.u16(0);
    GvMapObjectDefinition def = read_as<GvMapObjectDefinition>(d);
    EXPECT_EQ(def.object_class, 10);
    EXPECT_EQ(def.collision_radius, -450);
    EXPECT_EQ(def.interaction_radius, 800);

    Writer g;
    g.u16(500), g.u16(120), g.u16(30), g.u16(31), g.u32(uint32_t(-5));
    GvLevelGrowthRow row = read_as<GvLevelGrowthRow>(g);
    EXPECT_EQ(row.max_hp, 500);
    EXPECT_EQ(row.max_mp, 120);
    EXPECT_EQ(row.power, 30);
    EXPECT_EQ(row.magic, 31);
    EXPECT_EQ(row.next_experience, -5);
}

} // namespace
