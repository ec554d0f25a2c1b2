// COM/COM.DAT: the compass model, the cell windows and the game's tables (weapons, armour,
// magic, map-object definitions, level growth) with values that make a playable progression.
#include "tools/kit/content_maps.h"

#include <cmath>

namespace gv::kit {

namespace {

struct Record {
    Bytes b;
    explicit Record(size_t n) : b(n, 0) {}
    void u8(size_t at, int v) { b[at] = uint8_t(v); }
    void u16(size_t at, int v)
    {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(uint32_t(v) >> 8);
    }
    void u32(size_t at, int64_t v)
    {
        u16(at, int(v & 0xFFFF));
        u16(at + 2, int((v >> 16) & 0xFFFF));
    }
    void sound(size_t at, int program, int tone, int note)
    {
        u8(at, program);
        u8(at + 1, tone);
        u8(at + 2, note);
    }
};

Bytes weapon_table()
{
    // id: charge rate, cutting, striking, piercing, holy, fire, reach
    struct W {
        int rate, cut, strike, pierce, holy, fire, reach, hp_regen, mp_regen;
    };
    static const W kWeapons[16] = {
        {3, 12, 2, 4, 0, 0, 1300, 0, 0},     // 0 short sword
        {5, 16, 10, 0, 0, 0, 1400, 0, 0},    // 1 hand axe
        {6, 4, 22, 0, 0, 0, 1300, 0, 0},     // 2 mace
        {3, 20, 4, 8, 0, 0, 1500, 0, 0},     // 3 long sword (special: homing volley)
        {4, 14, 4, 16, 0, 0, 1800, 0, 0},    // 4 spear
        {5, 26, 16, 0, 0, 0, 1400, 0, 0},    // 5 battle axe
        {5, 8, 30, 0, 4, 0, 1300, 200, 0},   // 6 war hammer (restores HP)
        {3, 28, 6, 10, 6, 0, 1500, 60, 60},  // 7 knight sword (special: triple shot; 1 HP and 1 MP / 3 s)
        {3, 22, 4, 10, 10, 0, 1500, 0, 300}, // 8 rune blade (special: fire bolts)
        {4, 36, 8, 12, 0, 0, 1500, 0, 0},    // 9 shadow blade (darkens the view)
        {4, 30, 8, 12, 8, 0, 1500, 0, 40},   // 10 old sword (1 MP / 2 s)
        {3, 44, 10, 16, 20, 10, 1600, 0, 20}, // 11 holy sword (special: flame wave; 1 MP / s)
        {2, 18, 4, 6, 4, 14, 1600, 0, 200},  // 12 flame staff
        {4, 10, 4, 4, 0, 0, 1300, 0, 0},     // 13-15 spare
        {4, 10, 4, 4, 0, 0, 1300, 0, 0},
        {4, 10, 4, 4, 0, 0, 1300, 0, 0},
    };
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        const W& w = kWeapons[i];
        Record r(44);
        r.u8(0, i);
        r.u8(1, w.rate);
        r.u16(2, w.cut);
        r.u16(4, w.strike);
        r.u16(6, w.pierce);
        r.u16(8, w.holy);
        r.u16(10, w.fire);
        r.u16(12, w.hp_regen);
        r.u16(14, w.mp_regen);
        r.u16(16, 200);    // projection distance of the drawn weapon
        r.u16(18, w.reach);
        r.u16(28, 520);    // offset from the eye: right
        r.u16(30, 760);    // down
        r.u16(32, 1350);   // forward
        r.u16(36, -300);   // rotation x: tipped forward
        r.u16(38, -160);   // rotation y (negated when loaded)
        r.u16(40, 120);    // rotation z
        out.insert(out.end(), r.b.begin(), r.b.end());
    }
    return out;
}

Bytes armor_table()
{
    Bytes out;
    for (int id = 13; id <= 54; ++id) {
        Record r(28);
        int tier = 0, base = 1;
        if (id <= 18) { // helms
            tier = id - 13;
            base = 2;
        } else if (id <= 25) { // body armour
            tier = id - 19;
            base = 5;
        } else if (id <= 31) { // shields
            tier = id - 26;
            base = 3;
        } else if (id <= 34) { // gauntlets
            tier = id - 32;
            base = 2;
        } else if (id <= 38) { // boots
            tier = id - 35;
            base = 1;
        }
        r.u16(0, id);
        r.u16(2, base + 2 * tier);     // cutting (counted twice)
        r.u16(4, base + 2 * tier);     // striking
        r.u16(6, base + tier);         // piercing
        r.u16(8, 5 * tier);            // poison resistance
        r.u16(10, base / 2 + tier);    // magic
        r.u16(12, base / 2 + tier);    // fire
        r.u16(14, id == 17 ? 15 : 0); // a crown that heals 1 HP every 0.75 s (15 updates)
        r.u16(16, id == 16 ? 30 : 0); // a cursed helm that drains 1 HP every 1.5 s (30 updates)
        out.insert(out.end(), r.b.begin(), r.b.end());
    }
    return out;
}

Bytes magic_table()
{
    // kind: known, charge rate, sound 1, sound 2, attack values, MP cost
    struct M {
        int known, rate, a1, a2, a3, cost;
        std::array<int, 3> s1, s2;
    };
    static const M kMagic[24] = {
        {0, 6, 0, 0, 0, 4, {18, 1, 76}, {0, 0, 0}},     // 0 heal
        {0, 6, 0, 0, 0, 6, {18, 1, 72}, {0, 0, 0}},     // 1 cure
        {0, 6, 0, 0, 0, 8, {18, 0, 70}, {0, 0, 0}},     // 2 fire ward
        {0, 6, 0, 0, 0, 12, {18, 1, 79}, {0, 0, 0}},    // 3 purge
        {0, 5, 2, 0, 0, 10, {21, 0, 81}, {17, 0, 55}},  // 4 lightning orb: its rings reach the caster too
        {0, 5, 3, 2, 0, 5, {17, 1, 67}, {17, 0, 60}},   // 5 fireball: floor 1's casters throw it too
        {0, 4, 20, 12, 0, 14, {20, 1, 50}, {4, 0, 48}}, // 6 eruption
        {0, 5, 18, 20, 8, 8, {22, 0, 72}, {19, 0, 60}}, // 7 piercing lance
        {1, 6, 12, 4, 0, 3, {18, 0, 84}, {19, 0, 64}},  // 8 homing bolt
        {0, 4, 0, 0, 0, 0, {23, 0, 50}, {0, 0, 0}},     // 9 summoning vortex
        {0, 4, 6, 4, 0, 0, {17, 1, 55}, {17, 0, 50}},   // 10 poison bomb
        {0, 4, 4, 0, 0, 0, {21, 1, 58}, {0, 0, 0}},     // 11 darkness
        {0, 4, 4, 0, 0, 0, {21, 1, 52}, {0, 0, 0}},     // 12 curse
        {0, 4, 16, 10, 12, 0, {4, 1, 45}, {19, 1, 50}}, // 13 falling rock
        {0, 4, 14, 8, 10, 0, {22, 0, 64}, {0, 0, 0}},   // 14 ice shard
        {0, 4, 18, 6, 10, 0, {22, 0, 60}, {0, 0, 0}},   // 15 short blade
        {0, 4, 24, 8, 14, 0, {22, 0, 55}, {0, 0, 0}},   // 16 long blade
        {0, 4, 16, 8, 12, 0, {3, 0, 57}, {0, 0, 0}},    // 17 orbiting ball
        {0, 4, 22, 18, 0, 0, {17, 0, 52}, {4, 0, 50}},  // 18 explosion
        {0, 4, 14, 12, 0, 0, {17, 1, 60}, {0, 0, 0}},   // 19 ground flame
        {0, 4, 16, 10, 0, 20, {21, 1, 76}, {17, 0, 56}},// 20 homing missile
        {0, 4, 0, 0, 0, 0, {6, 0, 72}, {0, 0, 0}},      // 21 shimmer
        {0, 4, 4, 2, 2, 0, {22, 0, 66}, {19, 0, 62}},   // 22 bolt
        {0, 4, 20, 6, 0, 0, {21, 0, 78}, {17, 0, 54}},  // 23 orb (creatures)
    };
    Bytes out;
    for (const M& m : kMagic) {
        Record r(20);
        r.u8(0, m.known);
        r.u8(1, m.rate);
        r.sound(2, m.s1[0], m.s1[1], m.s1[2]);
        r.sound(5, m.s2[0], m.s2[1], m.s2[2]);
        r.u16(8, m.a1);
        r.u16(10, m.a2);
        r.u16(12, m.a3);
        r.u16(16, m.cost);
        out.insert(out.end(), r.b.begin(), r.b.end());
    }
    return out;
}

Bytes map_object_definitions()
{
    Bytes out;
    for (int id = 0; id < 160; ++id) {
        Record r(8);
        int cls = 20, collide = 0, reach = 0;
        if (id < 80) {
            cls = id == 39 ? 65 : 64; // items lying on the floor; 39 is a heap of gold
            reach = 600;
        }
        switch (id) {
        case 80:
        case 81: cls = 2, reach = 1000; break;            // sliding doors
        case 82: cls = 8, collide = 700, reach = 900; break; // chest
        case 84: cls = 9, collide = 500, reach = 800; break; // barrel
        case 86: cls = 14, collide = 500, reach = 900; break; // save crystal
        case 87: cls = 11, collide = 900, reach = 1200; break; // fountain
        case 88: cls = 0, reach = 1000; break;            // swinging door
        case 94: cls = 3, reach = 1000; break;            // sliding door opening the other way
        case 130:
        case 131:
        case 132: cls = 13, collide = 300, reach = 800; break; // signs (132 shows no picture)
        case 56:
        case 63:
        case 64:
        case 68:
        case 69: cls = 20, collide = 700, reach = 900; break; // sunken pillars taking their offering
        case 83:
        case 85:
        case 117:
        case 118:
        case 119: cls = 0, reach = 600; break;              // swinging doors (locked by link byte 0)
        case 89: cls = 1, reach = 700; break;               // a lock panel read from its front
        case 90:
        case 91:
        case 92: cls = 20, collide = 500, reach = 800; break; // statues of floor 1's west wing
        case 93: cls = 10, collide = 800, reach = 900; break; // opens a map region when unlocked
        case 111:
        case 123: cls = 20, collide = 500, reach = 800; break; // the turning statue
        case 120:
        case 121:
        case 122: cls = 2, reach = 1000; break;             // locked sliding doors
        case 135: cls = 83, reach = 1000; break;            // the lift
        case 115:
        case 124:
        case 125:
        case 136:
        case 137:
        case 138:
        case 139: cls = 20; break;                           // trap emitters and hazards
        default: break;
        }
        r.u8(0, cls);
        r.u16(2, collide);
        r.u16(4, reach);
        out.insert(out.end(), r.b.begin(), r.b.end());
    }
    return out;
}

Bytes level_growth_table()
{
    Bytes out;
    int64_t next = 40;
    for (int n = 0; n < 40; ++n) {
        Record r(12);
        r.u16(0, 60 + 14 * n);            // max HP at level n + 1
        r.u16(2, 20 + 6 * n);             // max MP
        r.u16(4, n == 0 ? 10 : 2 + n % 2); // physical power (start, then gains)
        r.u16(6, n == 0 ? 8 : 2);          // magic
        r.u32(8, next);                   // experience for the next level
        next += 30 + int64_t(std::lround(22.0 * std::pow(n + 1, 1.55)));
        out.insert(out.end(), r.b.begin(), r.b.end());
    }
    return out;
}

} // namespace

Bytes common_com_dat()
{
    return chunks_join({hud_asset(), cell_windows(), weapon_table(), armor_table(), magic_table(),
                        map_object_definitions(), level_growth_table()});
}

} // namespace gv::kit
