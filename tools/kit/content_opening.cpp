// The opening and ending files of folder B0: the logo, title and story images, the castle
// approach's map and entities, the prologue's and ending's entities, the credits, the cutscene
// sound banks and music, and the cutscene cell windows.
#include "tools/kit/content_maps.h"
#include "tools/kit/content_text.h"

#include <cmath>
#include <cstdlib>

namespace gv::kit {

namespace {

// Pi in double precision: the ring below steps by kPi / 4 per segment, and the star and crest by 2
// * kPi / 5 per point.
constexpr double kPi = 3.14159265358979323846;

// TMD slot 1 of the cutscenes: entity models by model id 0..31.
Bytes entity_models()
{
    // Slots are indexed by model id. Ids 15 to 18 and 28 to 31 get no geometry and are written as
    // default objects, so the file still holds 32 entries.
    std::vector<TmdObject> objects(32);
    Rgb stone{140, 135, 130}, dark{80, 75, 70}, wood{120, 80, 45}, leaf{60, 130, 60}, gold{230, 190, 70};
    auto& o = objects;
    // Each box is given by two opposite corners. Ground models sit on y = 0 and rise toward
    // negative y, so -9000 is the top of the tower and the dark cap sits above it.
    o[0].box({-1500, -9000, -1500}, {1500, 0, 1500}, stone);                 // tower
    o[0].box({-1800, -9600, -1800}, {1800, -9000, 1800}, dark);
    o[1].box({-200, -1800, -200}, {200, 0, 200}, wood);                      // tree
    o[1].box({-1000, -4200, -1000}, {1000, -1800, 1000}, leaf);
    o[2].box({-500, -600, -500}, {500, 0, 500}, dark);                       // statue
    o[2].box({-300, -2800, -300}, {300, -600, 300}, stone);
    o[3].box({-400, -5000, -400}, {400, 0, 400}, stone);                     // pillar
    o[4].box({-60, -5000, -60}, {60, 0, 60}, wood);                          // banner
    o[4].box({60, -4800, -20}, {1200, -3000, 20}, {170, 40, 50});
    o[5].box({-2000, -3000, -300}, {2000, 0, 300}, stone);                   // wall
    o[6].box({-80, -3200, -80}, {80, 0, 80}, dark);                          // lamp post
    o[6].box({-250, -3600, -250}, {250, -3200, 250}, {255, 220, 120}, 63, true);
    o[7].box({-900, -700, -700}, {800, 0, 900}, dark);                       // rock
    o[8].box({-700, -900, -700}, {700, 0, 700}, leaf);                       // bush
    o[9].box({-900, -800, -900}, {900, 0, 900}, stone, 1 | 2 | 16 | 32);     // well
    o[10].box({-2500, -5000, -400}, {-1500, 0, 400}, stone);                 // arch
    o[10].box({1500, -5000, -400}, {2500, 0, 400}, stone);
    o[10].box({-2500, -6000, -400}, {2500, -5000, 400}, stone);
    // Leaf 11 runs from its origin toward +x and leaf 12 toward -x, so each model's origin lies on
    // one vertical edge of its leaf. Doors 13 and 14 below repeat this with 2000-wide leaves.
    o[11].box({0, -5000, -150}, {8000, 0, 150}, wood);                       // gate leaves
    o[12].box({-8000, -5000, -150}, {0, 0, 150}, wood);
    o[13].box({0, -3500, -120}, {2000, 0, 120}, {110, 70, 40});              // doors
    o[14].box({-2000, -3500, -120}, {0, 0, 120}, {110, 70, 40});
    // Eight 45-degree segments on a radius of 1600, 1500 high. Each segment is written twice,
    // inward with -n and outward with n and the vertex order reversed, so the wall shows from both
    // sides.
    for (int i = 0; i < 8; ++i) { // 19: ring, an open translucent cylinder
        double a0 = i * kPi / 4, a1 = (i + 1) * kPi / 4;
        // Point at angle a on the ring's circle and height y, rounded to the nearest unit: a = 0
        // and y = -1500 give (1600, -1500, 0).
        auto p = [](double a, int y) { return Vec3{int(std::lround(1600 * std::cos(a))), y, int(std::lround(1600 * std::sin(a)))}; };
        // Outward normal at the middle of the segment, about 1000 long: for i = 0 the middle angle
        // is kPi / 8, giving (924, 0, 383).
        Vec3 n{int(std::lround(1000 * std::cos((a0 + a1) / 2))), 0, int(std::lround(1000 * std::sin((a0 + a1) / 2)))};
        o[19].quad_flat({p(a0, -1500), p(a1, -1500), p(a1, 0), p(a0, 0)}, {-n.x, 0, -n.z}, {150, 200, 255}, true);
        o[19].quad_flat({p(a1, -1500), p(a0, -1500), p(a0, 0), p(a1, 0)}, n, {150, 200, 255}, true);
    }
    o[20].box({-3000, -7000, -50}, {3000, -4000, 50}, {120, 30, 40});        // great banner
    // Four-sided pyramids with the apex at y = -2600 and base corners 400 out on x and z at y =
    // -1800, with no base face. Odd ids 21 and 23 are blue, even ids 22 and 24 pink.
    for (int k = 21; k <= 24; ++k) {                                         // turning crystals
        Rgb c = k % 2 ? Rgb{120, 200, 255} : Rgb{255, 150, 220};
        o[size_t(k)].tri_flat({Vec3{0, -2600, 0}, Vec3{400, -1800, 0}, Vec3{0, -1800, 400}}, {1, -1, 1}, c);
        o[size_t(k)].tri_flat({Vec3{0, -2600, 0}, Vec3{0, -1800, 400}, Vec3{-400, -1800, 0}}, {-1, -1, 1}, c);
        o[size_t(k)].tri_flat({Vec3{0, -2600, 0}, Vec3{-400, -1800, 0}, Vec3{0, -1800, -400}}, {-1, -1, -1}, c);
        o[size_t(k)].tri_flat({Vec3{0, -2600, 0}, Vec3{0, -1800, -400}, Vec3{400, -1800, 0}}, {1, -1, -1}, c);
    }
    o[25].box({-1200, -1200, -100}, {1200, 1200, 100}, gold);                // emblem
    // 26 and 27 are drawn unlit from flat triangles only: a descending star and the final crest.
    for (int k = 0; k < 5; ++k) {
        // a starts at -kPi / 2, so the first point is straight up at (0, -1500), and b is the next
        // point 72 degrees on. The five fan triangles from the origin fill a regular pentagon in
        // the z = 0 plane. int() truncates, so for k = 0, b gives (1426, -463).
        double a = k * 2 * kPi / 5 - kPi / 2, b = a + 2 * kPi / 5;
        Vec3 p0{0, 0, 0}, p1{int(1500 * std::cos(a)), int(1500 * std::sin(a)), 0},
            p2{int(1500 * std::cos(b)), int(1500 * std::sin(b)), 0};
        // Both windings with opposite normals, as in the ring, so the flat shape shows from front
        // and back.
        o[26].tri_flat({p0, p1, p2}, {0, 0, -1}, {255, 230, 150});
        o[26].tri_flat({p0, p2, p1}, {0, 0, 1}, {255, 230, 150});
        Vec3 q1{int(2200 * std::cos(a)), int(2200 * std::sin(a)), 0}, q2{int(2200 * std::cos(b)), int(2200 * std::sin(b)), 0};
        // Odd-k wedges are red and even ones gold, so with five wedges the gold wedges k = 4 and k
        // = 0 are neighbours.
        o[27].tri_flat({p0, q1, q2}, {0, 0, -1}, k % 2 ? Rgb{200, 60, 60} : Rgb{240, 200, 80});
        o[27].tri_flat({p0, q2, q1}, {0, 0, 1}, k % 2 ? Rgb{200, 60, 60} : Rgb{240, 200, 80});
    }
    return tmd_write(objects);
}

// Four-byte chunk put in each list slot of a cutscene file that has no entries.
Bytes empty_list() { return {0xFF, 0, 0, 0}; }

// Chunk order: the two parts of the written sound bank, floor 0's grids, an empty list, the sprite
// item list, an empty list, the entity placements and a final empty list. Every cutscene uses
// floor 0's grids; only bank_set, the entities and the torch flag vary.
Bytes cutscene_mixa(int bank_set, const std::vector<std::array<int, 4>>& entities, bool torches)
{
    auto bank = vab_write(sound_bank(bank_set));
    ByteWriter items;
    if (torches) {
        // Torches on the walls of the approach: sprite 0, four frames.
        const int spots[][2] = {{46, 50}, {54, 56}, {44, 70}, {50, 78}, {56, 80}, {62, 87}, {70, 82}, {84, 90}};
        // Each item is 12 bytes: a u16, two u8 values, the spot's second number then its first,
        // and three s16 values. Eight torches give 96 bytes before the terminator; without torches
        // the list is only the 0xFFFF terminator.
        for (const auto& s : spots) {
            items.u16(0);
            items.u8(4);
            items.u8(0);
            items.u8(uint32_t(s[1]));
            items.u8(uint32_t(s[0]));
            items.s16(1000);
            items.s16(1000);
            items.s16(-2500);
        }
    }
    items.u16(0xFFFF);
    return chunks_join({bank[0], bank[1], grids_bytes(floor_plan(0).grids), empty_list(), items.data, empty_list(),
                        opening_object_placements(entities), empty_list()});
}

// Scene 0: the approach, entities on the ground (height base 0).
std::vector<std::array<int, 4>> approach_entities()
{
    // 23 placements. Each array is a model id from entity_models, then two position numbers (used
    // by hall_entities as column and row), then the height base, which is 0 for all of these.
    return {{0, 46, 46, 0},  {0, 54, 46, 0},  {1, 47, 52, 0},  {1, 53, 55, 0},  {3, 47, 60, 0}, {3, 53, 60, 0},
            {2, 50, 64, 0},  {6, 45, 66, 0},  {1, 44, 74, 0},  {8, 49, 78, 0},  {11, 60, 80, 0}, {12, 60, 87, 0},
            {4, 56, 81, 0},  {4, 64, 86, 0},  {7, 66, 90, 0},  {6, 72, 84, 0},  {0, 76, 96, 0}, {10, 81, 86, 0},
            {9, 82, 94, 0},  {21, 80, 80, 0}, {22, 83, 78, 0}, {0, 78, 76, 0},  {0, 85, 76, 0}};
}

// Prologue and ending: doors 13 and 14 ahead of the camera, pillars along its way (base -10000).
std::vector<std::array<int, 4>> hall_entities(int door_row, int first_row, int last_row)
{
    // Doors 13 and 14 sit side by side in columns 49 and 50 of door_row, with the great banner 20
    // on the same spot as door 14.
    std::vector<std::array<int, 4>> e = {{13, 49, door_row, 0}, {14, 50, door_row, 0}, {20, 50, door_row, 0}};
    // Pillar pairs in columns 48 and 52 on every third row from first_row while it stays within
    // last_row. For 50 to 57 the rows are 50, 53 and 56, giving six pillars and 11 entries in all.
    // The prologue's door_row 48 puts the doors before the pillars; the ending's 59 puts them
    // past.
    for (int r = first_row; r <= last_row; r += 3) {
        e.push_back({3, 48, r, 0});
        e.push_back({3, 52, r, 0});
    }
    // Crystals 23 and 24 flank the doors one row past them, in columns 47 and 53.
    e.push_back({23, 47, door_row + 1, 0});
    e.push_back({24, 53, door_row + 1, 0});
    return e;
}

// Credits: pool entries 26 and 27 are the descending star and the final crest; the entries
// before them hold models that are never drawn (ids of 32 and above).
std::vector<std::array<int, 4>> credits_entities()
{
    // Twenty-six fillers with model 40 push the two real entries to positions 26 and 27, so each
    // one's position in the list equals its model id.
    std::vector<std::array<int, 4>> e;
    for (int i = 0; i < 26; ++i)
        e.push_back({40, 50, 40, 0});
    // Star and crest share column 50 and row 47 and differ only in the fourth value, -3500 against
    // -2500.
    e.push_back({26, 50, 47, -3500});
    e.push_back({27, 50, 47, -2500});
    return e;
}

Canvas story_panel(int index, KitLanguage lang, bool credits)
{
    Canvas c(256, 254, 0);
    static const char* kStory[2] = {
        "Long ago the castle of Gorvane sank beneath the hills. Its lords went down into the dark to keep "
        "what they had stolen, and none came back.",
        "Now the ground has opened again. A lone wanderer stands at the gate, with an old sword and a "
        "lantern, and goes down.",
    };
    static const char* kCredits[9] = {
        "Gorvane", "Design: the kit", "Maps: five floors of stone", "Pictures: drawn by code",
        "Music: written by a seed", "Sounds: ADPCM tones", "Tests: every file checked", "Thanks: the players",
        "The end"};
    // index is not checked against the tables; panels_tim passes 0 to 1 for the story and 0 to 8
    // for the credits, matching their sizes.
    std::string text = credits ? kCredits[index] : kStory[index];
    auto lines = wrap_text(text, 36);
    for (size_t i = 0; i < lines.size(); ++i)
        draw_message(c, 16, 40 + int(i) * 14, lines[i], lang, 15);
    c.frame_rect(4, 4, 248, 246, 8);
    return c;
}

Bytes panels_tim(bool credits, KitLanguage lang)
{
    Bytes out;
    // One 4-bit page per panel: 256 pixels take 64 16-bit columns, hence x = 448 + 64k, and each
    // panel gets its own palette row, 493 + k. Panel 1 lands at (512, 256) with palette row 494.
    int count = credits ? 9 : 2;
    for (int k = 0; k < count; ++k) {
        TimLayout s;
        s.mode = 0;
        s.x = 448 + 64 * k;
        s.y = 256;
        s.clut_x = 0;
        s.clut_y = 493 + k;
        std::vector<uint16_t> pal = palette_ramp({0, 0, 0}, {250, 240, 220});
        // Entry 0, the panel background, becomes a raw zero word; entry 8 becomes the brown of the
        // border drawn with ink 8.
        pal[0] = 0;
        pal[8] = rgb555(150, 120, 70);
        s.palettes = {pal};
        Bytes b = tim_write(s, story_panel(k, lang, credits));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Bytes title_and_sprites()
{
    Bytes out;
    // The title: 320 x 240 in direct colour at (320, 256).
    Canvas t(320, 240, 0);
    // Vertical gradient: row 0 is rgb555(10, 12, 40) and row 239 is rgb555(49, 59, 119).
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            t.set(x, y, rgb555(10 + y / 6, 12 + y / 5, 40 + y / 3));
    // Text goes to a separate index canvas used as a mask. Ink 1, the large title, is coloured
    // gold with green falling by y / 4 (173 at y = 70); ink 2, the two small lines, is pale
    // grey-blue.
    Canvas ink(320, 240, 0);
    draw_text(ink, 25, 70, "GORVANE", 1, 7);
    draw_text(ink, 100, 150, "PRESS ANY BUTTON", 2, 1);
    draw_text(ink, 118, 220, "GRVN-00511", 2, 1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (ink.get(x, y) == 1)
                t.set(x, y, rgb555(230, 190 - y / 4, 90));
            else if (ink.get(x, y) == 2)
                t.set(x, y, rgb555(220, 220, 230));
        }
    TimLayout s;
    s.mode = 2;
    s.x = 320;
    s.y = 256;
    Bytes b = tim_write(s, t);
    out.insert(out.end(), b.begin(), b.end());
    // Map textures of the approach (page layout of a floor) and its torch sprites on the
    // cutscene's world-sprite page (832, 0), palette (0, 488).
    b = floor_mix_tim(0);
    out.insert(out.end(), b.begin(), b.end());
    Canvas sprites(256, 72, 0);
    // Three 32 by 32 flame frames at u = 144, 176 and 208 on the first 32 rows; rows 32 to 71 stay
    // 0. The half-width (32 - y) * (6 + f) / 32 + 1 is widest near the cut-off y > 4 + f and
    // tapers to 1 at y = 31. Later frames are wider and start lower.
    for (int f = 0; f < 3; ++f) {
        int u = 144 + 32 * f;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (std::abs(x - 16) < (32 - y) * (6 + f) / 32 + 1 && y > 4 + f)
                    sprites.set(u + x, y, uint16_t(std::min(255, 120 + 4 * (32 - y))));
    }
    TimLayout w;
    w.mode = 1;
    w.x = 832;
    w.y = 0;
    w.clut_x = 0;
    w.clut_y = 488;
    std::vector<uint16_t> pal(256, 0);
    // Entry i is full red with green i and blue i / 3. The fourth argument is set for entries
    // below 160, which the flame uses on rows 23 and below. Entry 0 stays zero for the background.
    for (int i = 1; i < 256; ++i)
        pal[size_t(i)] = rgb555(255, i, i / 3, i < 160);
    w.palettes = {pal};
    b = tim_write(w, sprites);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes logo()
{
    // 256 x 240, 4-bit at (576, 256), palette (0, 495): faded in by the opening and the ending.
    Canvas c(256, 240, 0);
    // Indices 6, 15 and 10 pick shades from the 16-entry ramp below, which runs from black at 0 to
    // warm white at 15.
    c.frame_rect(20, 60, 216, 120, 6);
    draw_text(c, 38, 96, "GORVANE", 15, 5);
    draw_text(c, 68, 150, "content kit", 10, 2);
    TimLayout s;
    s.mode = 0;
    s.x = 576;
    s.y = 256;
    s.clut_x = 0;
    s.clut_y = 495;
    s.palettes = {palette_ramp({0, 0, 0}, {255, 240, 200})};
    return tim_write(s, c);
}

} // namespace

Bytes opening_file(std::string_view name, KitLanguage lang)
{
    // Names are matched exactly, trailing dot included; any other name gives an empty result.
    if (name == "RTBL.")
        return cell_windows();
    if (name == "L0.")
        return logo();
    if (name == "MIX0.")
        return title_and_sprites();
    if (name == "MIX3.")
        return panels_tim(false, lang);
    if (name == "MIX9.")
        return panels_tim(true, lang);
    if (name == "OPEN0." || name == "OPEN1." || name == "OPEN3." || name == "END." || name == "ENDG.")
        return cutscene_music(name);
    if (name == "MIXA0.")
        return cutscene_mixa(6, approach_entities(), true);
    // MIXA1 and MIXAG carry no entities and no torches, only their sound bank set, the grids and
    // the empty lists.
    if (name == "MIXA1.")
        return cutscene_mixa(7, {}, false);
    if (name == "MIXA3.")
        return cutscene_mixa(7, hall_entities(48, 50, 57), false);
    if (name == "MIXAE.")
        return cutscene_mixa(8, hall_entities(59, 50, 57), false);
    if (name == "MIXAF.")
        return cutscene_mixa(8, credits_entities(), false);
    if (name == "MIXAG.")
        return cutscene_mixa(9, {}, false);
    // All three MIXB names give the same bytes: the 32 entity models followed by floor 0's map
    // TMD.
    if (name == "MIXB0." || name == "MIXB3." || name == "MIXBE.")
        return chunks_join({entity_models(), floor_plan(0).map_tmd});
    return {};
}

} // namespace gv::kit
