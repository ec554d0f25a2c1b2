// A floor's own files: MIXA.DAT (sound bank, grids, floor items, map objects, actors, actor
// definitions, map events), MIXB.DAT (object, map, person, effect and creature models) and
// floor 5's variant creature archives. Placements are tables per floor below.
#include "tools/kit/content_maps.h"

#include <algorithm>

namespace gv::kit {

namespace {

// ---------------------------------------------------------------------------------------------
// Actor definitions (152 bytes each)

struct Creature {
    int hp, attack, defense, exp, gold, speed, reach;
    int float_clip = 255;    // 0 for floating creatures
    int effect = 0;          // effect code of action 19 (0 = none)
    int effect_chance = 0;
    int status = 0, status_chance = 0;
    int drop = 99, drop_chance = 0;
    int lunge = 0;           // chance of the lunge attack (action 17)
    int leap = 0;            // 1: leaps at the player (action 16, chance at byte 52)
    int flurry = 0;          // 1: the flurry (action 22)
    std::array<int, 2> more_effects = {0, 0}; // effect codes of actions 20 and 21 (0 = none)
};

// Spells the creatures of floors 2 to 4 add, so that every effect code a creature can launch
// is on some creature: the poison bomb (10), darkness (11) and a pair of fireballs (0x20 | 5)
// on floor 2; the homing bolt (8), the curse (12) and the rising rock (13) on floor 3; the
// summoning vortex (9) on floor 4.
void creature_add_spell(int floor, int definition, Creature& c)
{
    struct Spell {
        int floor, definition, code, chance;
    };
    static constexpr Spell kSpells[] = {
        {2, 8, 10, 64}, {2, 9, 11, 48}, {2, 3, 0x20 | 5, 64},
        {3, 2, 8, 64},  {3, 3, 12, 48}, {3, 1, 13, 64},
        {4, 0, 9, 96},
    };
    for (const Spell& s : kSpells)
        if (s.floor == floor && s.definition == definition && c.effect == 0) {
            c.effect = s.code;
            c.effect_chance = s.chance;
        }
}

Bytes actor_definitions(int floor)
{
    // Per floor, indexed by definition: a ladder of creatures that grows with the floor.
    // Status flags: 1 curse, 2 darkness, 4 poison, 8 slowed.
    static const Creature kBase[10] = {
        {30, 6, 3, 8, 20, 40, 1300, 255, 0, 0, 0, 0, 43, 64},          // 0 slime: drops a herb
        {45, 8, 5, 14, 40, 55, 1500, 255, 0, 0, 0, 0, 99, 0, 32},     // 1 guard: lunges
        {40, 7, 4, 12, 30, 45, 1400, 255, 0, 0, 8, 64, 44, 48},       // 2 riser: slows
        {50, 9, 6, 16, 30, 50, 1500, 255, 0, 0, 1, 48},               // 3 sentry: curses
        {25, 5, 2, 10, 15, 60, 1200, 0},                              // 4 bat (floats)
        {35, 5, 3, 18, 50, 40, 1300, 255, 5, 96, 0, 0, 99, 0, 0, 0, 0, {22, 23}}, // 5 caster: three spells
        {60, 11, 7, 24, 60, 55, 1600, 255, 7, 64, 0, 0, 99, 0, 0, 24}, // 6 brute: leaps
        {70, 12, 8, 30, 80, 50, 1600, 255, 24, 48, 0, 0, 99, 0, 0, 0, 1}, // 7 knight: flurry
        {40, 8, 4, 20, 40, 65, 1400, 255, 0, 0, 4, 64},               // 8 poisoner
        {55, 10, 6, 26, 60, 55, 1500, 255, 0, 0, 2, 48},              // 9 shade
    };
    ByteWriter w;
    for (int d = 0; d < 12; ++d) {
        size_t at = w.size();
        w.zeros(152);
        Bytes& b = w.data;
        auto u8 = [&](int off, int v) { b[at + size_t(off)] = uint8_t(v); };
        auto u16 = [&](int off, int v) {
            b[at + size_t(off)] = uint8_t(v);
            b[at + size_t(off) + 1] = uint8_t(v >> 8);
        };
        auto sound = [&](int off, int program, int tone, int note) {
            u8(off, program);
            u8(off + 1, tone);
            u8(off + 2, note);
        };
        if (d >= 10)
            continue; // unused definitions stay zero
        Creature c = kBase[d];
        int scale = 100 + 45 * (floor - 1);
        c.hp = c.hp * scale / 100;
        c.attack = c.attack * scale / 100;
        c.defense = c.defense * scale / 100;
        c.exp = c.exp * scale / 100;
        if (floor == 1) {
            // A new player (level 1, starting sword, no armour) beats a slime and survives a guard.
            c.attack /= 2;
            if (d == 0)
                c.drop_chance = 255; // floor 1's slimes always leave their herb
        }
        creature_add_spell(floor, d, c);
        int radius = 500, height = 1600;
        if (floor == 4 && d == 6) { // the transformed knight of floor 4
            c.hp *= 2;
            radius = 800;
            height = 2600;
        }
        if (floor == 5 && d == 7) { // the floor's master
            c = {600, 22, 14, 500, 999, 45, 2600, 255, 24, 64};
            radius = 1100;
            height = 3400;
        }
        u8(0, 40);                                  // engage range 10240
        u8(1, d | (floor == 5 && d == 0 ? 0x10 : 0)); // model slot; floor 5's slimes retextured
        u8(2, 48);                                  // melee chance
        u8(3, c.status);
        u8(4, c.status_chance);
        u8(5, c.effect);
        u8(6, c.more_effects[0]);
        u8(7, c.more_effects[1]);
        u8(9, c.more_effects[0] ? 64 : 0);
        u8(10, c.more_effects[1] ? 64 : 0);
        u8(8, c.effect_chance);
        u8(11, c.drop);
        u8(12, c.drop_chance);
        u8(13, c.speed);
        u8(14, kActorClipIdle);
        u8(15, c.float_clip == 255 ? kActorClipWalk : 255);
        u8(16, kActorClipAttack);
        u8(17, kActorClipHurt);
        u8(18, kActorClipDie);
        u8(19, c.leap ? kActorClipAttack : 255);
        u8(20, c.lunge ? kActorClipAttack : 255);
        u8(21, c.float_clip);
        u8(22, c.effect ? kActorClipAttack : 255);
        u8(23, c.more_effects[0] ? kActorClipAttack : 255);
        u8(24, c.more_effects[1] ? kActorClipAttack : 255);
        u8(25, c.flurry ? kActorClipAttack : 255);
        u8(30, 48);                                 // turn rate
        sound(31, 16, 0, 60 + d);                   // attack
        sound(34, 19, 0, 64);                       // hurt
        sound(37, 16, 0, 48);                       // death
        // Effect origins clear of the creature's own body: 700 beyond its radius, so a shot
        // never starts inside its caster, and at the player's chest, 1000 over the caster's
        // feet: a level shot starting over the player's head (1700) would pass over it.
        constexpr int kShotHeight = -1000;
        for (int k = 0; k < 3; ++k) {
            u16(40 + 6 * k, 0);
            u16(42 + 6 * k, kShotHeight);
            u16(44 + 6 * k, radius + 700);
        }
        u16(52, c.leap ? c.leap : c.lunge);
        u16(54, c.reach * 2);
        if (!c.leap && !c.lunge) {
            // The third origin's bytes are the leap's chance and reach (and two unused bytes):
            // a creature that neither leaps nor lunges keeps them as its third origin.
            u16(52, 0);
            u16(54, kShotHeight);
            u16(56, radius + 700);
        }
        u16(58, 96);   // idle step
        u16(60, 220);  // walk step
        u16(62, 160);  // melee
        u16(64, 320);  // hurt
        u16(66, 110);  // dying
        u16(70, 180);
        u16(72, 120);
        u16(74, 140);
        u16(76, 140);
        u16(78, 140);
        u16(80, 200);
        u16(94, 1600); // sound phases
        u16(96, 300);
        u16(98, 400);
        u16(100, 500);
        u16(102, 1600);
        u16(106, 2600); // effect launch phases
        u16(108, 2600);
        u16(110, 2600);
        u16(112, 2000);
        u16(122, radius);
        u16(124, height);
        u16(126, c.reach);
        u16(128, c.hp);
        u8(130, 10);
        u16(132, c.exp);
        u16(134, c.attack);
        u16(136, c.attack / 2);
        u16(138, c.attack / 3);
        u16(140, c.defense);
        u16(142, c.defense);
        u16(144, c.defense);
        u16(146, c.defense / 2);
        u16(148, c.defense / 2);
        u16(150, c.gold);
    }
    return w.data;
}

// ---------------------------------------------------------------------------------------------
// Placements

struct ActorAt {
    int kind, definition, column, row, facing, chance, drop;
};
struct ObjectAt {
    int definition, column, row, yaw, x_offset, z_offset, height;
    std::array<uint8_t, 8> link;
};
struct EventAt {
    int character, column, row, motion, highest;
    std::array<int, 5> pages;
    int kind = 1;
};
struct TorchAt {
    int sprite, frames, column, row, x_offset, z_offset, height;
};

constexpr uint8_t N = 255; // no link, no item

// Link bytes: [0] lock, [1..4] partner or contents, [6] lock message, [7] message.
constexpr std::array<uint8_t, 8> kOpen = {N, N, 0, 0, 0, 0, N, N};

struct FloorContent {
    std::vector<ActorAt> actors;
    std::vector<ObjectAt> objects;
    std::vector<EventAt> events;
    std::vector<TorchAt> torches;
};

FloorContent floor_content(int floor)
{
    FloorContent f;
    // Signs stand at the side of a corridor (`side`: 1 near the -x wall, 2 near the -z wall).
    auto sign = [](int def, int col, int row, int number, int yaw, int side = 0) {
        int x = side == 1 ? 250 : 1000, z = side == 2 ? 250 : 1000;
        return ObjectAt{def, col, row, yaw, x, z, 0, {uint8_t(number), N, 0, 0, 0, 0, N, N}};
    };
    auto item = [](int id, int col, int row) { return ObjectAt{id, col, row, 512, 1000, 1000, 0, kOpen}; };
    auto gold = [](int col, int row, int amount) {
        return ObjectAt{39, col, row, 0, 1000, 1000, 0, {uint8_t(amount), uint8_t(amount >> 8), 0, 0, 0, 0, N, N}};
    };
    auto door = [](int col, int row, int yaw) { return ObjectAt{80, col, row, yaw, 1000, 1000, 0, kOpen}; };
    switch (floor) {
    case 1:
        f.actors = {{0, 0, 28, 22, 0, 200, 99}, {0, 0, 32, 25, 0, 200, 99}, {1, 1, 30, 27, 2, 0, 44},
                    {2, 2, 28, 40, 0, 160, 99}, {2, 2, 34, 42, 0, 160, 99}, {3, 3, 26, 44, 1, 0, 99},
                    {0, 4, 30, 38, 0, 255, 99},  {1, 5, 35, 37, 3, 0, 43}};
        f.objects = {
            door(30, 15, 0),
            {81, 29, 48, 0, 1000, 1000, 0, {53, N, 0, 0, 0, 0, N, 5}},        // locked by key 53
            {82, 33, 27, 0, 1000, 1000, 0, {N, 53, 43, N, N, 0, 6, 7}},       // chest: the key
            {84, 26, 20, 0, 1000, 1000, 0, {44, 45, N, N, 0, 0, N, 7}},       // barrel
            {124, 26, 24, 1024, 200, 1000, 0, {0x20, 0, 5, 0, 0, 0, N, N}},   // fire trap
            {86, 11, 10, 0, 1000, 1000, 0, kOpen},                           // save crystal
            {87, 19, 15, 0, 1000, 1000, 0, {N, N, 0, 0, 0, 0, N, 8}},         // fountain
            sign(130, 13, 9, 0, 0), sign(130, 39, 41, 1, 0, 2), sign(131, 25, 37, 0, 0),
            item(43, 26, 38), item(13, 34, 44), item(26, 35, 45), gold(33, 38, 50), gold(20, 9, 25)};
        f.events = {{1, 12, 12, 0, 5, {9, 3, 1, 1, 1}},
                    {2, 18, 12, 0, 5, {9, 3, 1, 1, 1}},
                    {13, 30, 43, 1, 2, {8, 6, 0, 0, 0}},
                    {9, 15, 14, 2, 3, {6, 2, 2, 0, 0}}};
        f.torches = {{0, 4, 10, 9, 200, 200, -1800}, {0, 4, 20, 9, 1800, 200, -1800},
                     {4, 3, 24, 36, 600, 600, 0},    {4, 3, 36, 46, 1400, 1400, 0},
                     {0, 4, 26, 20, 200, 1000, -1800}};
        // Torches lighting the hall of the shopkeepers as seen from the entry: along both side
        // walls, one mounted in the wall cell beside the east corridor, and one two cells from the
        // hall's pillar.
        f.torches.push_back({0, 4, 10, 13, 200, 1000, -1800});
        f.torches.push_back({0, 4, 10, 16, 200, 1000, -1800});
        f.torches.push_back({0, 4, 20, 15, 1800, 1000, -1800});
        f.torches.push_back({0, 4, 21, 11, 200, 1800, -1800});
        // A torch on the guard room's west wall with the guard at (28, 22) between it and the
        // east wall.
        f.torches.push_back({0, 4, 26, 22, 200, 1000, -1800});
        // The west wing: two statues the wing's scripts change, the guard who wakes at (7, 40)
        // once the player has been inside and left, and the chest holding item 56, whose
        // finding opens the guard room's north-east corner; the pillar that takes item 56.
        f.objects.push_back({90, 4, 28, 0, 1000, 1000, 0, {N, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({91, 10, 33, 0, 1000, 1000, 0, {N, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({82, 6, 44, 0, 1000, 1000, 0, {N, 56, N, N, N, 0, 6, 7}});
        f.objects.push_back({56, 8, 26, 0, 1000, 1000, 0, {0x38, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back(gold(32, 17, 120)); // in the nook behind the opened corner
        f.actors.push_back({1, 1, 7, 40, 0, 0, 99});
        // The raised hall's wanderer sells key 53 for item 52.
        f.events[2].character = 3;
        f.events[2].highest = 1;
        f.events[2].pages = {2, 2, 2, 1, 1};
        break;
    case 2:
        f.actors = {{0, 0, 25, 36, 0, 220, 99}, {0, 8, 33, 42, 0, 200, 99}, {1, 6, 29, 38, 2, 0, 46},
                    {2, 2, 46, 40, 0, 180, 99}, {3, 3, 48, 38, 3, 0, 99},  {0, 4, 28, 30, 0, 255, 99},
                    {1, 9, 44, 43, 3, 0, 59}};
        f.objects = {door(29, 46, 0),
                     {82, 49, 43, 0, 1000, 1000, 0, {N, 45, 48, 27, N, 0, 6, 7}},
                     {86, 23, 35, 0, 1000, 1000, 0, kOpen},
                     sign(130, 28, 33, 0, 0, 1), sign(130, 28, 29, 1, 0, 1), sign(131, 37, 40, 0, 0, 2),
                     item(44, 36, 44), item(20, 50, 36), gold(24, 43, 80)};
        f.events = {{6, 24, 38, 2, 2, {0, 9, 0, 0, 0}},
                    {7, 34, 36, 1, 3, {0, 5, 2, 0, 0}},
                    {8, 31, 43, 2, 5, {0, 7, 3, 2, 3}},
                    {11, 45, 41, 2, 2, {0, 1, 0, 0, 0}}};
        f.torches = {{0, 4, 22, 34, 200, 200, -2000}, {0, 4, 36, 34, 1800, 200, -2000},
                     {4, 3, 43, 44, 600, 1400, 0}};
        break;
    case 3:
        f.actors = {{0, 0, 22, 28, 0, 220, 99}, {1, 1, 32, 34, 2, 0, 45}, {2, 2, 25, 48, 0, 200, 99},
                    {3, 3, 30, 50, 1, 0, 99},  {0, 4, 12, 30, 0, 255, 99}, {1, 5, 23, 33, 1, 0, 47},
                    {0, 6, 29, 46, 0, 180, 99}};
        f.objects = {door(28, 21, 0),
                     {138, 14, 30, 1024, 1000, 1000, 0, {0x30, 0, 6, 0, 0, 0, N, N}}, // swinging blade
                     {82, 31, 51, 0, 1000, 1000, 0, {N, 50, 46, N, N, 0, 6, 7}},
                     {87, 21, 27, 0, 1000, 1000, 0, {N, N, 0, 0, 0, 0, N, 8}},
                     sign(130, 27, 26, 0, 0), sign(130, 9, 30, 1, 0, 2), sign(131, 27, 38, 1, 0, 1),
                     item(14, 33, 27), gold(24, 51, 120)};
        f.events = {{6, 22, 34, 2, 5, {0, 0, 9, 2, 4}}, {12, 33, 30, 1, 4, {0, 0, 3, 1, 0}}};
        f.torches = {{0, 4, 20, 26, 200, 200, -2000}, {0, 4, 34, 26, 1800, 200, -2000},
                     {4, 3, 22, 44, 600, 600, 0}};
        // Four sunken pillars along the hall's south wall, each taking its own offering (found
        // in the barrel and the lower hall's chest); the fourth opens the ways to the spring
        // and to item 50.
        f.objects.push_back({63, 21, 36, 0, 1000, 1000, 0, {0x41, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({64, 24, 36, 0, 1000, 1000, 0, {0x42, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({68, 30, 36, 0, 1000, 1000, 0, {0x43, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({69, 33, 36, 0, 1000, 1000, 0, {0x44, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back({84, 20, 34, 0, 1000, 1000, 0, {63, 64, N, N, 0, 0, N, 7}});
        f.objects.push_back({82, 24, 45, 0, 1000, 1000, 0, {N, 68, 69, 60, N, 0, 6, 7}});
        f.objects.push_back(item(50, 48, 46));
        // A statue that turns when the first pillar rises (it shares the pillar's lock id), a
        // blank sign at the spring, and the way east: a sliding door locked by key 60 (found
        // with the offerings), then a trap head shooting back along the corridor.
        f.objects.push_back({111, 26, 33, 0, 1000, 1000, 0, {0x41, N, 0, 0, 0, 0, N, N}});
        f.objects.push_back(sign(132, 18, 62, 0, 0));
        f.objects.push_back({120, 43, 46, 1024, 1000, 1000, 0, {60, N, 0, 0, 0, 0, N, 5}});
        f.objects.push_back({125, 50, 46, 3072, 1000, 1000, 0, {0x21, 0, 4, 0, 0, 0, N, N}});
        break;
    case 4:
        f.actors = {{0, 0, 8, 36, 0, 220, 99}, {1, 1, 14, 40, 2, 0, 45}, {2, 2, 34, 40, 0, 200, 99},
                    {3, 3, 44, 48, 1, 0, 99}, {0, 4, 24, 38, 0, 255, 99}, {1, 5, 38, 44, 0, 0, 47},
                    {0, 7, 32, 48, 0, 160, 99}};
        f.objects = {door(7, 26, 0),
                     {82, 45, 37, 0, 1000, 1000, 0, {N, 58, 47, 15, N, 0, 6, 7}},
                     {86, 5, 34, 0, 1000, 1000, 0, kOpen},
                     sign(130, 6, 33, 0, 0), sign(130, 29, 38, 1, 0, 2), sign(131, 39, 51, 2, 0, 1),
                     item(45, 15, 41), gold(31, 49, 200)};
        f.events = {{5, 10, 35, 2, 4, {0, 0, 0, 3, 0}}, {14, 42, 38, 1, 4, {0, 0, 0, 1, 0}},
                    {15, 35, 49, 2, 4, {0, 0, 0, 1, 0}}};
        f.torches = {{0, 4, 4, 33, 200, 200, -2000}, {0, 4, 16, 33, 1800, 200, -2000},
                     {4, 3, 30, 36, 600, 600, 0}, {4, 3, 46, 36, 1400, 600, 0}};
        // The hall of map samples (60..74, 70..77): a swinging door at a quarter turn, a class-3
        // door at a half turn, chests locked by a switch and by item 12, a dry fountain and the
        // floor map lying on the floor.
        f.objects.push_back({88, 62, 73, 1024, 1000, 1000, 0, kOpen});
        f.objects.push_back({94, 70, 73, 2048, 1000, 1000, 0, kOpen});
        f.objects.push_back({82, 64, 71, 0, 1000, 1000, 0, {0x90, 43, N, N, N, 0, 6, 7}});
        f.objects.push_back({82, 66, 71, 0, 1000, 1000, 0, {12, 44, N, N, N, 0, 6, 7}});
        f.objects.push_back({87, 68, 75, 0, 1000, 1000, 0, {3, N, 0, 0, 0, 0, N, 8}});
        f.objects.push_back(item(55, 72, 75));
        // The east wing. The rune slab, unlocked from the start, opens its passage (copy region
        // 0) as the floor begins.
        f.objects.push_back({93, 46, 38, 0, 1000, 1000, 0, {N, 0, 0, 0, 0, 0, N, 5}});
        // The lift hall: the lift's link 0x85 (bit 7: it comes down again) opens the store's
        // sliding door and disarms the trap room's hazards and its trap head.
        f.objects.push_back({135, 58, 42, 0, 1000, 1000, 0, {0x85, N, 0, 0, 0, 0, N, 5}});
        // The double door south: two swinging doors hinged on either wall, meeting in the
        // middle over the boundary of rows 47 and 48.
        f.objects.push_back({117, 56, 48, 0, 2000, 0, 0, kOpen});
        f.objects.push_back({118, 59, 47, 2048, 0, 2000, 0, kOpen});
        // The trap room: an orbiting hazard, a swinging blade, a trap head shooting west and one
        // that shoots east only once floor 5's master is awake.
        f.objects.push_back({136, 56, 53, 0, 1000, 1000, 0, {0x85, N, 1, 0, 0, 0, N, N}});
        f.objects.push_back({139, 60, 53, 0, 1000, 1000, 0, {0x85, N, 1, 0, 0, 0, N, N}});
        f.objects.push_back({137, 62, 52, 3072, 1000, 1000, 0, {0x85, 0, 1, 0, 0, 0, N, N}});
        f.objects.push_back({115, 54, 55, 0, 1000, 1000, 0, {0x23, 0, 1, 0, 0, 0, N, N}});
        // The store behind the sliding door the lift opens: keys 54 and 74.
        f.objects.push_back({80, 63, 54, 1024, 1000, 1000, 0, {0x85, N, 0, 0, 0, 0, N, 5}});
        f.objects.push_back(item(54, 67, 54));
        f.objects.push_back(item(74, 68, 54));
        // The corridor north (column 61): swinging doors locked by keys 54, 60 and 74, hinged on
        // its east wall at the south-west corner of their cells and worked from the south.
        f.objects.push_back({83, 62, 35, 2048, 0, 2000, 0, {54, N, 0, 0, 0, 0, N, 5}});
        f.objects.push_back({85, 62, 31, 2048, 0, 2000, 0, {60, N, 0, 0, 0, 0, N, 5}});
        f.objects.push_back({119, 62, 27, 2048, 0, 2000, 0, {74, N, 0, 0, 0, 0, N, 5}});
        // The lock panel (key 74, used from its front) on the far room's north wall.
        f.objects.push_back({89, 61, 21, 0, 1000, 250, 0, {74, N, 0, 0, 0, 0, N, 5}});
        f.objects.push_back(gold(62, 23, 150));
        break;
    default: // floor 5
        f.actors = {{0, 0, 43, 30, 0, 220, 99}, {1, 1, 43, 52, 3, 0, 46}, {2, 2, 36, 14, 0, 200, 99},
                    {3, 3, 42, 16, 2, 0, 99},  {0, 4, 60, 40, 0, 255, 99}, {1, 7, 39, 12, 0, 0, 99},
                    {1, 8, 86, 44, 2, 0, 47}};
        f.objects = {{86, 84, 45, 0, 1000, 1000, 0, kOpen},
                     {87, 88, 45, 0, 1000, 1000, 0, {N, N, 0, 0, 0, 0, N, 8}},
                     {82, 6, 28, 0, 1000, 1000, 0, {N, 47, 46, N, N, 0, 6, 7}},
                     item(51, 89, 39), gold(34, 19, 300)};
        f.events = {{16, 44, 19, 2, 0, {0, 0, 0, 0, 0}}, {11, 86, 42, 2, 5, {0, 0, 0, 0, 3}, 0}};
        f.torches = {{0, 4, 33, 8, 200, 200, -3000}, {0, 4, 45, 8, 1800, 200, -3000},
                     {4, 3, 33, 20, 600, 1400, 0},   {4, 3, 45, 20, 1400, 1400, 0},
                     {0, 4, 38, 7, 1000, 200, -1800}};
        // The shrine's weapon lies in the corridor before it; the treasury north of the alcove.
        f.objects.push_back(item(10, 78, 40));
        f.objects.push_back(gold(45, 4, 500));
        break;
    }
    // Swinging blades hang from the ceiling: the pivot 3700 over the floor puts the blade's tip,
    // 2500 below it, at a walking player's chest at the bottom of the swing. Their damage
    // multiplier (link byte 2) is the smallest, so that a pass costs a new player a quarter of
    // its hp rather than all of it.
    for (ObjectAt& o : f.objects)
        if (o.definition == 138 || o.definition == 139) {
            o.height = -3700;
            o.link[2] = 1;
        }
    return f;
}

Bytes actor_placements(const FloorContent& f)
{
    ByteWriter w;
    for (const ActorAt& a : f.actors) {
        w.u8(uint32_t(a.kind));
        w.u8(uint32_t(a.definition));
        w.u8(uint32_t(a.facing));
        w.u8(uint32_t(a.row));
        w.u8(uint32_t(a.column));
        w.u8(uint32_t(a.chance));
        w.u8(uint32_t(a.drop));
        w.zeros(3);
        w.s16(1000);
        w.s16(1000);
        w.zeros(2);
    }
    w.u8(0xFF);
    return w.data;
}

Bytes object_placements(const std::vector<ObjectAt>& objects)
{
    ByteWriter w;
    for (const ObjectAt& o : objects) {
        w.u8(uint32_t(o.definition));
        w.u8(0);
        w.u8(uint32_t(o.row));
        w.u8(uint32_t(o.column));
        w.u16(uint32_t(o.yaw));
        w.s16(o.z_offset);
        w.s16(o.x_offset);
        w.s16(o.height);
        for (uint8_t b : o.link)
            w.u8(b);
    }
    w.u8(0xFF);
    return w.data;
}

Bytes event_placements(const FloorContent& f)
{
    ByteWriter w;
    for (size_t i = 0; i < f.events.size(); ++i) {
        const EventAt& e = f.events[i];
        w.u8(uint32_t(e.kind));
        w.u8(uint32_t(e.character));
        w.u8(uint32_t(i)); // model: the floor's person model of the same index
        w.u8(uint32_t(e.row));
        w.u8(uint32_t(e.column));
        for (int p : e.pages)
            w.u8(uint32_t(p));
        w.u8(uint32_t(e.highest));
        w.u8(0);
        w.u8(0);
        w.u8(uint32_t(e.motion));
        w.s16(1000);
        w.s16(1000);
        w.u16(0);
        w.s16(600);
        w.zeros(2);
    }
    w.u8(0xFF);
    return w.data;
}

Bytes floor_item_placements(const std::vector<TorchAt>& torches)
{
    ByteWriter w;
    for (const TorchAt& t : torches) {
        w.u16(uint32_t(t.sprite));
        w.u8(uint32_t(t.frames));
        w.u8(0);
        w.u8(uint32_t(t.row));
        w.u8(uint32_t(t.column));
        w.s16(t.z_offset);
        w.s16(t.x_offset);
        w.s16(t.height);
    }
    w.u16(0xFFFF);
    return w.data;
}

int creature_count(int floor) { return floor == 3 ? 7 : floor == 4 ? 8 : floor == 5 ? 9 : 10; }

Bytes creature_archive(int floor, int variant)
{
    std::vector<Bytes> assets;
    for (int d = 0; d < creature_count(floor); ++d)
        assets.push_back(actor_asset(floor, d, variant));
    return archive_write(assets);
}

} // namespace

Bytes floor_mixa(int floor)
{
    const FloorPlan& plan = floor_plan(floor);
    FloorContent f = floor_content(floor);
    auto bank = vab_write(sound_bank(floor));
    return chunks_join({bank[0], bank[1], grids_bytes(plan.grids), floor_item_placements(f.torches),
                        object_placements(f.objects), actor_placements(f), actor_definitions(floor),
                        event_placements(f)});
}

Bytes floor_mixb(int floor)
{
    FloorContent f = floor_content(floor);
    std::vector<Bytes> people;
    for (const EventAt& e : f.events)
        people.push_back(person_asset(e.character));
    std::vector<Bytes> effects;
    for (int v = 0; v < 18; ++v)
        effects.push_back(effect_asset(v));
    return chunks_join({object_models_tmd(), floor_plan(floor).map_tmd, archive_write(people),
                        archive_write(effects), creature_archive(floor, 0)});
}

Bytes floor_variant_archive(int floor, int variant) { return creature_archive(floor, variant); }

Bytes opening_object_placements(const std::vector<std::array<int, 4>>& entities)
{
    std::vector<ObjectAt> objects;
    for (const auto& e : entities)
        objects.push_back({e[0], e[1], e[2], 0, 1000, 1000, e[3], kOpen});
    return object_placements(objects);
}

} // namespace gv::kit
