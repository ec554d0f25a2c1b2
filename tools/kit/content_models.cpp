// The kit's models: animated creatures and people, items and furniture (TMD slot 1 and the item
// model files), effect models, the heads-up compass and the first-person weapons. Creatures are
// textured boxes on the floor's skin page; everything else is flat-coloured.
#include "tools/kit/content_internal.h"

#include <algorithm>
#include <cmath>

namespace gv::kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

Rgb hue(int index, int light = 180)
{
    static const Rgb base[8] = {{200, 60, 50}, {60, 170, 70}, {60, 90, 200}, {210, 180, 60},
                                {170, 70, 190}, {60, 180, 190}, {200, 120, 50}, {150, 150, 160}};
    Rgb c = base[index & 7];
    return {uint8_t(c.r * light / 200), uint8_t(c.g * light / 200), uint8_t(c.b * light / 200)};
}

// A body part: a box whose vertices form one contiguous run.
struct Part {
    uint32_t first = 0;
    uint32_t count = 0;
};

Part add_box(TmdObject& o, Vec3 lo, Vec3 hi, const TexRect* tex, Rgb colour)
{
    o.begin_part();
    Part p;
    p.first = uint32_t(o.vertices.size());
    if (tex)
        o.box_textured(lo, hi, *tex);
    else
        o.box(lo, hi, colour);
    p.count = uint32_t(o.vertices.size()) - p.first;
    return p;
}

// A morph that moves every vertex of the parts by f(vertex).
template <typename F>
Morph morph_over(const TmdObject& o, uint32_t first, uint32_t count, F f)
{
    Morph m;
    m.first_vertex = first;
    for (uint32_t i = first; i < first + count; ++i)
        m.deltas.push_back(f(o.vertices[i], i));
    return m;
}

Keyframe kf(uint16_t duration, uint16_t blend, uint16_t reverse = 0, std::vector<uint16_t> base = {})
{
    Keyframe k;
    k.duration = duration;
    k.blend_morph = blend;
    k.reverse = reverse;
    k.morphs = std::move(base);
    return k;
}

// Five clips shared by creatures: idle, walk, attack, hurt, die. `size` scales the body (1000 =
// a man-sized creature about 1600 units tall).
Bytes creature_asset(int size, const TexRect& skin, const TexRect& face)
{
    auto s = [&](int v) { return v * size / 1000; };
    TmdObject o;
    Part body = add_box(o, {s(-380), s(-1150), s(-220)}, {s(380), s(-550), s(220)}, &skin, {});
    Part head = add_box(o, {s(-250), s(-1600), s(-250)}, {s(250), s(-1150), s(250)}, &face, {});
    Part arm_l = add_box(o, {s(-560), s(-1120), s(-130)}, {s(-390), s(-600), s(130)}, &skin, {});
    Part arm_r = add_box(o, {s(390), s(-1120), s(-130)}, {s(560), s(-600), s(130)}, &skin, {});
    Part leg_l = add_box(o, {s(-330), s(-560), s(-150)}, {s(-60), s(0), s(150)}, &skin, {});
    Part leg_r = add_box(o, {s(60), s(-560), s(-150)}, {s(330), s(0), s(150)}, &skin, {});
    (void)head;
    (void)arm_r;
    (void)leg_r;
    uint32_t all = uint32_t(o.vertices.size());
    Animation a;
    a.morphs.push_back({}); // 0: no change
    // 1: breathe (upper body rises)
    a.morphs.push_back(morph_over(o, body.first, leg_l.first - body.first, [&](Vec3, uint32_t) { return Vec3{0, s(-40), 0}; }));
    // 2, 3: stride one way and the other
    auto stride = [&](int sign) {
        return morph_over(o, leg_l.first, all - leg_l.first, [&](Vec3 v, uint32_t i) {
            int dir = i < leg_l.first + (all - leg_l.first) / 2 ? sign : -sign;
            int lift = v.y > s(-100) ? s(-60) : 0;
            return Vec3{0, dir > 0 ? lift : 0, dir * s(260) * (s(-560) - v.y) / s(-560)};
        });
    };
    a.morphs.push_back(stride(1));
    a.morphs.push_back(stride(-1));
    // 4: arms thrust forward
    a.morphs.push_back(morph_over(o, arm_l.first, leg_l.first - arm_l.first, [&](Vec3 v, uint32_t) {
        return Vec3{0, s(-200), s(500) * (s(-600) - v.y) / s(-600) + s(150)};
    }));
    // 5: flinch back
    a.morphs.push_back(morph_over(o, body.first, leg_l.first - body.first, [&](Vec3 v, uint32_t) {
        return Vec3{0, 0, v.y * 2 / 10};
    }));
    // 6: collapse onto the floor
    a.morphs.push_back(morph_over(o, 0, all, [&](Vec3 v, uint32_t) { return Vec3{0, -v.y * 85 / 100, -v.y * 4 / 10}; }));
    a.clips.push_back({{kf(2048, 1), kf(2048, 1, 1)}});                                 // idle
    a.clips.push_back({{kf(1024, 2), kf(1024, 2, 1), kf(1024, 3), kf(1024, 3, 1)}});     // walk
    a.clips.push_back({{kf(2400, 4), kf(1696, 4, 1)}});                                 // attack
    a.clips.push_back({{kf(1500, 5), kf(2596, 5, 1)}});                                 // hurt
    a.clips.push_back({{kf(4096, 6)}});                                                 // die
    return asset_write(tmd_write({o}), &a);
}

} // namespace

TexRect actor_skin(int definition)
{
    int u = (definition % 8) * 32, v = (definition / 8) * 32;
    return {tpage_word(640, 0, 1), clut_word(0, 492), u, v, u + 31, v + 31};
}

// Creatures are textured throughout, so a retextured creature (floor 5) changes every face.
Bytes actor_asset(int floor, int definition, int variant)
{
    TexRect skin = actor_skin(definition);
    TexRect face = actor_skin(8 + (definition + variant) % 8); // the second row holds faces
    int size = 850 + 60 * (definition % 4) + 40 * floor;
    if (floor == 5 && definition == 7)
        size = 2200; // the floor's master
    if (floor == 4 && definition == 6)
        size = 1700;
    return creature_asset(size, skin, face);
}

Bytes person_asset(int character)
{
    TmdObject o;
    Rgb robe = hue(character, 170), skin{220, 180, 140}, trim = hue(character + 3, 120);
    o.begin_part();
    o.box({-300, -1100, -200}, {300, 0, 200}, robe);              // robe
    o.box({-200, -1500, -200}, {200, -1100, 200}, skin);          // head
    o.box({-230, -1560, -230}, {230, -1440, 230}, trim, 4 | 1 | 2 | 16 | 32); // hair or hood
    Part arms;
    o.begin_part();
    arms.first = uint32_t(o.vertices.size());
    o.box({-460, -1050, -120}, {-310, -600, 120}, robe);
    o.box({310, -1050, -120}, {460, -600, 120}, robe);
    arms.count = uint32_t(o.vertices.size()) - arms.first;
    Animation a;
    a.morphs.push_back({});
    a.morphs.push_back(morph_over(o, 0, arms.first, [](Vec3 v, uint32_t) { return Vec3{0, v.y < -1100 ? -30 : -15, 0}; }));
    a.morphs.push_back(morph_over(o, arms.first, arms.count, [](Vec3 v, uint32_t) {
        return Vec3{0, -250 * (-600 - v.y) / -600 - 120, 300};
    }));
    a.clips.push_back({{kf(2048, 1), kf(2048, 1, 1)}}); // idle
    a.clips.push_back({{kf(2048, 2), kf(2048, 2, 1)}}); // talking gesture
    return asset_write(tmd_write({o}), &a);
}

Bytes effect_asset(int visual)
{
    TmdObject o;
    Rgb c = hue(visual, 220);
    switch (visual) {
    case 1: // eruption spike: a tall four-sided cone on the floor
    case 4: {
        int r = visual == 1 ? 500 : 250, h = visual == 1 ? 2000 : 900;
        std::array<Vec3, 4> base = {Vec3{-r, 0, -r}, Vec3{r, 0, -r}, Vec3{r, 0, r}, Vec3{-r, 0, r}};
        for (int i = 0; i < 4; ++i) {
            Vec3 a = base[size_t(i)], b = base[size_t((i + 1) % 4)];
            Vec3 mid{(a.x + b.x) / 2, -h / 3, (a.z + b.z) / 2};
            o.tri_flat({a, b, Vec3{0, -h, 0}}, mid, c, visual == 4);
        }
        break;
    }
    case 7: // pendulum blade hanging down from its pivot to 2500
        o.box({-60, 0, -60}, {60, 1900, 60}, {140, 140, 150});
        o.box({-40, 1900, -700}, {40, 2600, 700}, {220, 220, 235});
        break;
    case 5: // lift platform
        o.box({-900, -120, -900}, {900, 0, 900}, {150, 120, 90});
        break;
    case 13: { // warp shimmer: an open translucent cylinder of eight panels
        for (int i = 0; i < 8; ++i) {
            double a0 = i * kPi / 4, a1 = (i + 1) * kPi / 4;
            auto p = [](double a, int y) { return Vec3{int(std::lround(700 * std::cos(a))), y, int(std::lround(700 * std::sin(a)))}; };
            Vec3 n{int(std::lround(1000 * std::cos((a0 + a1) / 2))), 0, int(std::lround(1000 * std::sin((a0 + a1) / 2)))};
            o.quad_flat({p(a0, -2400), p(a1, -2400), p(a1, 0), p(a0, 0)}, n, {120, 180, 255}, true);
            o.quad_flat({p(a1, -2400), p(a0, -2400), p(a0, 0), p(a1, 0)}, {-n.x, 0, -n.z}, {120, 180, 255}, true);
        }
        break;
    }
    case 15:
    case 16: // shock ring: a flat translucent octagon band
        for (int i = 0; i < 8; ++i) {
            double a0 = i * kPi / 4, a1 = (i + 1) * kPi / 4;
            auto p = [](double a, int r) { return Vec3{int(std::lround(r * std::cos(a))), -50, int(std::lround(r * std::sin(a)))}; };
            o.quad_flat({p(a0, 600), p(a1, 600), p(a1, 1000), p(a0, 1000)}, {0, -1, 0}, {255, 230, 120}, true);
        }
        break;
    default: { // an octahedron orb, translucent for the glowing kinds
        int r = 300 + 40 * (visual % 5);
        Vec3 top{0, -r, 0}, bottom{0, r, 0};
        std::array<Vec3, 4> ring = {Vec3{r, 0, 0}, Vec3{0, 0, r}, Vec3{-r, 0, 0}, Vec3{0, 0, -r}};
        bool glow = visual == 11 || visual == 17 || visual == 3 || visual == 9;
        for (int i = 0; i < 4; ++i) {
            Vec3 a = ring[size_t(i)], b = ring[size_t((i + 1) % 4)];
            o.tri_flat({a, b, top}, {a.x + b.x, -r, a.z + b.z}, c, glow);
            o.tri_flat({b, a, bottom}, {a.x + b.x, r, a.z + b.z}, hue(visual + 1, 160), glow);
        }
        break;
    }
    }
    return asset_write(tmd_write({o}), nullptr);
}

Bytes hud_asset()
{
    // A compass needle in the screen plane, pointing up, facing the viewer (-z).
    TmdObject o;
    o.tri_flat({Vec3{0, -1100, 0}, Vec3{350, 0, 0}, Vec3{-350, 0, 0}}, {0, 0, -1}, {230, 50, 40});
    o.tri_flat({Vec3{0, 1100, 0}, Vec3{-350, 0, 0}, Vec3{350, 0, 0}}, {0, 0, -1}, {220, 220, 220});
    return asset_write(tmd_write({o}), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Items and furniture

namespace {

// An item's model, resting on y = 0 (or centred on the origin for the menu preview).
TmdObject item_object(int id, bool centred)
{
    TmdObject o;
    int lift = 0;
    auto box = [&](Vec3 lo, Vec3 hi, Rgb c) { o.box({lo.x, lo.y + lift, lo.z}, {hi.x, hi.y + lift, hi.z}, c); };
    Rgb metal{190, 190, 205}, gold{230, 190, 60}, wood{140, 95, 55}, leather{150, 100, 60};
    if (id <= 12) { // weapons: a blade or head on a grip, standing up
        lift = centred ? 700 : 0;
        box({-40, -300, -40}, {40, 0, 40}, leather);
        box({-200, -360, -50}, {200, -300, 50}, gold);
        if (id % 4 == 1) { // axe
            box({-30, -1300, -30}, {30, -360, 30}, wood);
            box({30, -1300, -40}, {330, -1000, 40}, metal);
        } else if (id % 4 == 2) { // mace
            box({-35, -1100, -35}, {35, -360, 35}, wood);
            box({-160, -1400, -160}, {160, -1100, 160}, metal);
        } else {
            box({-70, -1300 - 40 * (id % 3), -20}, {70, -360, 20}, id == 9 ? Rgb{60, 40, 90} : metal);
        }
    } else if (id <= 38) { // armour pieces by slot
        lift = centred ? 300 : 0;
        Rgb c = hue(id, 160);
        if (id <= 18)
            box({-250, -450, -250}, {250, 0, 250}, c); // helm
        else if (id <= 25)
            box({-400, -700, -200}, {400, 0, 200}, c); // mail
        else if (id <= 31)
            box({-450, -900, -60}, {450, 0, 60}, c); // shield
        else if (id <= 34)
            box({-180, -300, -250}, {180, 0, 250}, c); // gauntlets
        else
            box({-150, -400, -300}, {150, 0, 300}, c); // boots
    } else if (id == 39) { // a heap of gold
        lift = centred ? 150 : 0;
        box({-300, -120, -300}, {300, 0, 300}, gold);
        box({-150, -300, -150}, {150, -120, 150}, gold);
    } else if (id >= 42 && id <= 47) { // potions
        lift = centred ? 250 : 0;
        box({-150, -350, -150}, {150, 0, 150}, hue(id, 200));
        box({-60, -500, -60}, {60, -350, 60}, {200, 200, 220});
    } else if (id >= 48 && id <= 51) { // rings and amulets
        lift = centred ? 100 : 0;
        box({-200, -80, -200}, {200, 0, -120}, gold);
        box({-200, -80, 120}, {200, 0, 200}, gold);
        box({-200, -80, -120}, {-120, 0, 120}, gold);
        box({120, -80, -120}, {200, 0, 120}, hue(id, 220));
    } else if (id == 53 || id == 54 || id == 60 || id == 74) { // keys
        lift = centred ? 60 : 0;
        box({-300, -60, -40}, {200, 0, 40}, gold);
        box({200, -60, -120}, {420, 0, 120}, gold);
        box({-300, -60, 40}, {-220, 0, 160}, gold);
    } else if (id == 55 || id == 73) { // maps: a rolled scroll
        lift = centred ? 80 : 0;
        box({-350, -160, -80}, {350, 0, 80}, {230, 220, 180});
    } else { // other treasures: a gem on a base
        lift = centred ? 250 : 0;
        box({-200, -100, -200}, {200, 0, 200}, {110, 100, 90});
        box({-120, -480, -120}, {120, -100, 120}, hue(id, 220));
    }
    return o;
}

TmdObject furniture_object(int id)
{
    TmdObject o;
    Rgb wood{130, 85, 45}, iron{90, 90, 100}, stone{120, 115, 110};
    switch (id) {
    case 80: // sliding door: a panel across the corridor, slid up when open
    case 81: // the locked door, with a lock plate
    case 94: // a sliding door of the other class
        o.box({-1000, -3000, -120}, {1000, 0, 120}, wood);
        o.box({-1000, -2400, -150}, {1000, -2250, 150}, iron);
        o.box({-1000, -700, -150}, {1000, -550, 150}, iron);
        if (id == 81)
            o.box({-200, -1500, -190}, {200, -1100, 190}, {230, 190, 60});
        break;
    case 82: // chest: its front faces +z
        o.box({-600, -600, -400}, {600, 0, 400}, wood);
        o.box({-620, -800, -420}, {620, -600, 420}, iron);
        o.box({-100, -650, 400}, {100, -450, 440}, {230, 190, 60});
        break;
    case 84: // barrel
        o.box({-450, -1000, -450}, {450, 0, 450}, wood);
        o.box({-470, -800, -470}, {470, -700, 470}, iron);
        o.box({-470, -300, -470}, {470, -200, 470}, iron);
        break;
    case 86: // save crystal on a plinth
        o.box({-400, -300, -400}, {400, 0, 400}, stone);
        o.box({-200, -1200, -200}, {200, -400, 200}, {120, 200, 255}, 63, true);
        break;
    case 87: { // fountain: basin and translucent water
        o.box({-900, -500, -900}, {900, 0, 900}, stone, 1 | 2 | 16 | 32);
        o.box({-700, -520, -700}, {700, -480, 700}, {80, 140, 230}, 4, true);
        o.box({-150, -1400, -150}, {150, -500, 150}, stone);
        break;
    }
    case 124: // trap head on the wall, its mouth facing +z
        o.box({-450, -2200, -300}, {450, -1300, 300}, stone);
        o.box({-250, -1700, 300}, {250, -1500, 340}, {40, 10, 10});
        o.box({-300, -2050, 300}, {-120, -1900, 340}, {250, 60, 30});
        o.box({120, -2050, 300}, {300, -1900, 340}, {250, 60, 30});
        break;
    case 130:
    case 131: // sign post with a board facing +z
        o.box({-60, -1400, -60}, {60, 0, 60}, wood);
        o.box({-600, -1700, -40}, {600, -1100, 40}, id == 130 ? Rgb{170, 130, 80} : Rgb{120, 120, 150});
        break;
    case 56:
    case 63:
    case 64:
    case 68:
    case 69: // sunken pillars: a carved column with a socket for the offering on top
        o.box({-500, -2600, -500}, {500, 0, 500}, stone);
        o.box({-650, -2800, -650}, {650, -2600, 650}, hue(id, 200));
        break;
    case 83:
    case 85:
    case 88:
    case 117:
    case 118:
    case 119: // swinging doors: a panel from the hinge along +x, a lock plate near its far end
        o.box({0, -3000, -100}, {2000, 0, 100}, wood);
        o.box({1500, -1500, -150}, {1800, -1100, 150}, id == 83 ? Rgb{200, 80, 60} : Rgb{230, 190, 60});
        break;
    case 89: // a lock panel on the wall, read from its front (+z)
        o.box({-700, -2200, -150}, {700, -800, 150}, iron);
        o.box({-200, -1700, 150}, {200, -1300, 200}, {230, 190, 60});
        break;
    case 90:
    case 91:
    case 92: // the west wing's statues; 92 is the fallen cross the wing's ambush leaves
        if (id == 92) {
            o.box({-900, -300, -150}, {900, 0, 150}, stone);
            o.box({-150, -300, -600}, {150, 0, 600}, stone);
        } else {
            o.box({-400, -400, -400}, {400, 0, 400}, stone);
            o.box({-200, -2200, -200}, {200, -400, 200}, hue(id, 150));
            o.box({-700, -1800, -150}, {700, -1500, 150}, hue(id, 150));
        }
        break;
    case 93: // a rune slab that opens a passage when its lock is gone
        o.box({-800, -2400, -200}, {800, 0, 200}, {90, 80, 120});
        break;
    case 111:
    case 123: // a turning statue; 123 once it turns
        o.box({-500, -300, -500}, {500, 0, 500}, stone);
        o.box({-250, -2000, -250}, {250, -300, 250}, id == 111 ? stone : Rgb{170, 160, 120});
        o.box({-100, -1700, 250}, {100, -1500, 600}, {200, 60, 40});
        break;
    case 120:
    case 121:
    case 122: // locked sliding doors
        o.box({-1000, -3000, -120}, {1000, 0, 120}, iron);
        o.box({-200, -1500, -190}, {200, -1100, 190}, hue(id, 200));
        break;
    case 115:
    case 125:
    case 137: // trap heads: a spout facing +z
        o.box({-300, -1600, -300}, {300, -800, 300}, stone);
        o.box({-120, -1300, 300}, {120, -1100, 500}, {40, 10, 10});
        break;
    case 132: // a signpost with a blank board
        o.box({-60, -1400, -60}, {60, 0, 60}, wood);
        o.box({-600, -1700, -40}, {600, -1100, 40}, {90, 90, 90});
        break;
    case 135: // the lift: a floor plate the rising light carries
        o.box({-900, -100, -900}, {900, 0, 900}, iron);
        o.box({-900, -1200, -900}, {-800, -100, -800}, iron);
        o.box({800, -1200, 800}, {900, -100, 900}, iron);
        break;
    case 136:
    case 138:
    case 139: // the hazards' housings
        o.box({-400, -600, -400}, {400, 0, 400}, iron);
        break;
    default:
        if (id < 80)
            return item_object(id, false);
        if (id >= 115 && id <= 139) // the remaining fittings: a plain iron-bound crate
            o.box({-400, -800, -400}, {400, 0, 400}, iron);
        break;
    }
    return o;
}

} // namespace

Bytes object_models_tmd()
{
    std::vector<TmdObject> objects;
    for (int id = 0; id < 160; ++id)
        objects.push_back(furniture_object(id));
    return tmd_write(objects);
}

Bytes item_model(int file_number)
{
    // Item id = file number - 1; the fourth folder's files are spare models of treasures.
    int id = file_number - 1;
    if (id >= 80)
        id = 60 + id % 20;
    return tmd_write({item_object(id, true)});
}

// ---------------------------------------------------------------------------------------------
// First-person weapons

Bytes weapon_asset(int weapon)
{
    TmdObject o = item_object(std::clamp(weapon, 0, 12), false);
    if (weapon > 12) // spare weapon slots: a plain blade
        o = item_object(0, false);
    uint32_t count = uint32_t(o.vertices.size());
    // Swing: raise the blade back, bring it down and forward, return. Rotations about x are
    // approximated by per-vertex deltas.
    auto rotate = [&](double degrees, const std::vector<Vec3>& from) {
        double a = degrees * kPi / 180;
        std::vector<Vec3> out;
        for (const Vec3& v : from)
            out.push_back({v.x, int(std::lround(v.y * std::cos(a) - v.z * std::sin(a))),
                           int(std::lround(v.y * std::sin(a) + v.z * std::cos(a)))});
        return out;
    };
    std::vector<Vec3> rest = o.vertices, raised = rotate(-35, rest), struck = rotate(70, rest);
    auto diff = [&](const std::vector<Vec3>& to, const std::vector<Vec3>& from) {
        Morph m;
        for (uint32_t i = 0; i < count; ++i)
            m.deltas.push_back({to[i].x - from[i].x, to[i].y - from[i].y, to[i].z - from[i].z});
        return m;
    };
    Animation a;
    a.morphs.push_back({});
    a.morphs.push_back(diff(raised, rest));   // 1
    a.morphs.push_back(diff(struck, raised)); // 2
    Morph back = diff(rest, struck);          // 3: from struck back to rest
    a.morphs.push_back(back);
    a.clips.push_back({{kf(1200, 1), kf(1300, 2, 0, {1}), kf(1596, 3, 0, {1, 2})}});
    return asset_write(tmd_write({o}), &a);
}

} // namespace gv::kit
