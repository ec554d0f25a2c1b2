// Pictures: each floor's MIX.TIM (map tiles in 4-bit, 8-bit and 16-bit pages with the floor's
// colours and number, creature skins) and the full-screen pictures (system screens, dialogue
// pages, signs, portraits, enemy notes, maps, message pictures, spell artwork, icons).
#include "tools/kit/content_maps.h"
#include "tools/kit/content_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gv::kit {

// ---------------------------------------------------------------------------------------------
// Text

void draw_message(Canvas& c, int x, int y, std::string_view english, KitLanguage lang, uint16_t ink, int scale)
{
    // English text is drawn as it is; any other language is drawn as script glyphs whose count
    // comes from the English letters.
    if (lang == KitLanguage::en) {
        draw_text(c, x, y, english, ink, scale);
        return;
    }
    // About two script glyphs per English word, digits kept as they are.
    int pen = x;
    size_t i = 0;
    while (i < english.size()) {
        // Digits stay Latin and advance the pen by 6 * scale each.
        if (english[i] >= '0' && english[i] <= '9') {
            draw_glyph_latin(c, pen, y, english[i], ink, scale);
            pen += 6 * scale;
            ++i;
            continue;
        }
        // A word runs to the next space or digit, so punctuation counts as letters: "castle," is 7
        // characters.
        size_t j = i;
        while (j < english.size() && english[j] != ' ' && !(english[j] >= '0' && english[j] <= '9'))
            ++j;
        if (j > i) {
            // One glyph per three characters, rounded up, at least one: "castle" (6) gives 2
            // glyphs, "a" gives 1. Each glyph is 8 * scale wide plus one pixel of gap.
            int glyphs = int(std::max<size_t>(1, (j - i + 2) / 3));
            draw_kana_line(c, pen, y, english.substr(i, j - i), glyphs, ink, 8 * scale);
            pen += glyphs * (8 * scale + 1);
        }
        // Each space adds 3 * scale. A run of spaces is taken one per pass, since the empty word
        // between them draws nothing.
        if (j < english.size() && english[j] == ' ') {
            pen += 3 * scale;
            ++j;
        }
        i = j;
    }
}

// Greedy wrap on single spaces: a word starts a new line only if the current line is not empty and
// adding a space and the word would pass columns. With 7 columns, "one two three" gives "one two"
// (exactly 7) and "three". A word longer than columns is kept whole on its own line, and empty
// input gives no lines.
std::vector<std::string> wrap_text(std::string_view english, size_t columns)
{
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < english.size()) {
        size_t j = english.find(' ', i);
        if (j == std::string_view::npos)
            j = english.size();
        std::string word(english.substr(i, j - i));
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        // Doubled spaces make empty words, each adding one space, so the input's spacing survives
        // inside a line.
        line += (line.empty() ? "" : " ") + word;
        i = j + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string character_name(int character)
{
    static const char* kNames[18] = {"Nobody",        "Merchant Oda", "Trader Kiri",   "Old Smith Ban", "Scholar Ren",
                                     "Hermit Sado",   "Pilgrim Aya",  "Knight Garo",   "Priestess Mio", "Minstrel Tobi",
                                     "Warden Kel",    "Wanderer Yuna", "Miner Holt",   "Young Pip",     "Ghost Ilse",
                                     "Ghost Bram",    "Watcher",      "Voice"};
    // Out-of-range numbers fall to the ends of the table: below 0 gives "Nobody", above 17 gives
    // "Voice".
    return kNames[std::clamp(character, 0, 17)];
}

std::string dialogue_line(int floor, int stage, int character, int page)
{
    static const char* kLines[] = {
        "Welcome, traveller. The stair below is old and the dark is older.",
        "Keep your blade charged. A full swing bites twice as deep.",
        "The warden's key lies in the guard room chest, they say.",
        "Mind the hall to the east. The floor there falls away.",
        "Coins buy potions. Potions buy tomorrow.",
        "I heard the master of the fifth floor cannot be hurt at first.",
        "Stand where the old kings stood and look north. Then strike.",
        "Springs in these halls mend wounds. Drink when you find one.",
        "The glowing cells carry you down. Step on them and be still.",
        "Read the signs. Whoever carved them died so you would not.",
    };
    char head[96];
    // snprintf cuts the header at 95 characters if a name and the numbers ever exceed the buffer.
    std::snprintf(head, sizeof head, "%s (floor %d, part %d, page %d). ", character_name(character).c_str(), floor,
                  stage, page);
    // The key packs the four numbers as decimal digits, so values of 10 and above spill into the
    // next digit. Character 10 on stage 0 gives the same key as character 0 on stage 1, and so the
    // same two lines.
    uint32_t h = hash_text(std::to_string(floor * 1000 + stage * 100 + character * 10 + page));
    // The two picks use the hash's last digit, and its next digit plus 3, both mod 10, so they may
    // fall on the same line.
    return std::string(head) + kLines[h % 10] + " " + kLines[(h / 10 + 3) % 10];
}

// 16 entries from dark at entry 0 to light at entry 15, in integer steps of i / 15 per channel:
// with dark 0 and light 255, entry 8 is 136. The fourth flag is set on entries from stp_from
// upward.
std::vector<uint16_t> palette_ramp(Rgb dark, Rgb light, int stp_from)
{
    std::vector<uint16_t> p;
    for (int i = 0; i < 16; ++i)
        p.push_back(rgb555(dark.r + (light.r - dark.r) * i / 15, dark.g + (light.g - dark.g) * i / 15,
                           dark.b + (light.b - dark.b) * i / 15, i >= stp_from));
    return p;
}

Rgb floor_colour(int floor, int shade)
{
    static const Rgb kFloors[6] = {{150, 160, 175}, {210, 165, 100}, {100, 180, 95},
                                   {95, 145, 225},  {220, 90, 65},   {175, 95, 215}};
    // Floors outside 0 to 5 use the nearest end colour. shade scales each channel by shade / 255,
    // so floor 1 at 40 is (32, 25, 15).
    Rgb c = kFloors[std::clamp(floor, 0, 5)];
    return {uint8_t(c.r * shade / 255), uint8_t(c.g * shade / 255), uint8_t(c.b * shade / 255)};
}

namespace {

Rgb mix(Rgb a, Rgb b, int t) // t of 255 toward b
{
    // C++ division truncates toward zero, so each channel stays between a and b; t = 0 gives a,
    // 255 gives b.
    return {uint8_t(a.r + (b.r - a.r) * t / 255), uint8_t(a.g + (b.g - a.g) * t / 255), uint8_t(a.b + (b.b - a.b) * t / 255)};
}

void draw_digit(Canvas& c, int x, int y, int digit, uint16_t ink, uint16_t outline, int scale)
{
    // digit must be 0 to 9 to give a digit character.
    char ch = char('0' + digit);
    // The outline is drawn at all eight one-pixel offsets first and the ink on top, so the digit
    // keeps a one-pixel outline border on every side.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                draw_glyph_latin(c, x + dx, y + dy, ch, outline, scale);
    draw_glyph_latin(c, x, y, ch, ink, scale);
}

// ---------------------------------------------------------------------------------------------
// Floor textures

Canvas map_tiles(int floor)
{
    // 256 by 224 index canvas: four 64 x 96 walls across the top, then 64 x 64 ceilings and floors
    // in rows from y = 96 and y = 160. All regions draw from one Rng in order, so adding or
    // reordering a region changes the random detail of every region after it.
    Canvas c(256, 224, 0);
    Rng rng(uint32_t(floor * 7919));
    // Wall: bricks with the floor number.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x) {
            // Bricks are 32 by 16, with every second course shifted by 16: on course 1, x = 16
            // gives bx = 0 and so a mortar column.
            int row = y / 16, bx = (x + (row % 2) * 16) % 32;
            bool mortar = y % 16 == 0 || bx == 0;
            c.set(x, y, uint16_t(mortar ? 2 : 6 + rng.below(4)));
        }
    draw_digit(c, 17, 24, floor, 15, 1, 6);
    // Hall wall: framed panels with a small number.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x) {
            // Panel frames, 3 pixels wide, repeat every 32 columns and 48 rows.
            bool frame = x % 32 < 3 || y % 48 < 3;
            c.set(64 + x, y, uint16_t(frame ? 4 : 8 + (x + y) % 3));
        }
    draw_digit(c, 64 + 23, 8, floor, 15, 1, 3);
    // Trim: rough stone.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x)
            c.set(128 + x, y, uint16_t(3 + rng.below(5)));
    // Rune wall: glowing runes (semi-transparent entries of the glow palette).
    c.fill_rect(192, 0, 64, 96, 1);
    // Six runes in two columns 26 apart and three rows 28 apart. Inks 12 to 15 lie within the
    // flagged entries of map_palettes' third palette, which start at 10.
    for (int k = 0; k < 6; ++k)
        draw_kana(c, 192 + 8 + (k % 2) * 26, 8 + (k / 2) * 28, uint32_t(floor * 31 + k), uint16_t(12 + k % 4), 18);
    // Ceilings.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            c.set(x, 96 + y, uint16_t(x % 16 < 4 ? 2 : 4 + rng.below(2)));
            c.set(64 + x, 96 + y, uint16_t((x % 32 < 2 || y % 32 < 2) ? 3 : 6));
        }
    // Warp floor: rings of light around the floor number.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            // d2 is the squared distance from the centre (32, 32). Rings change every 40 units of
            // d2 and repeat every four, and beyond radius 30 (d2 > 900) the tile is index 2. At
            // (42, 32) d2 is 100, ring 2, index 12.
            int ring = d2 / 40 % 4;
            c.set(128 + x, 96 + y, uint16_t(d2 > 900 ? 2 : 10 + ring));
        }
    draw_digit(c, 128 + 27, 96 + 25, floor, 15, 3, 2);
    // Poison floor: green bubbles, partly translucent (entries 4-7 of the hazard palette).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            c.set(192 + x, 96 + y, uint16_t(rng.below(4)));
    for (int k = 0; k < 14; ++k)
        c.disc(192 + rng.range(5, 58), 96 + rng.range(5, 58), rng.range(2, 5), uint16_t(4 + rng.below(4)));
    // Pit: a dark shaft.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            c.set(x, 160 + y, uint16_t(rng.below(2)));
    // Harmful floor: embers.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            c.set(64 + x, 160 + y, uint16_t(8 + rng.below(3) + ((x * 7 + y * 3) % 11 == 0 ? 5 : 0)));
    return c;
}

std::vector<std::vector<uint16_t>> map_palettes(int floor)
{
    Rgb base = floor_colour(floor, 255);
    std::vector<uint16_t> hazard = palette_ramp({10, 50, 10}, {120, 240, 90});
    std::vector<uint16_t> embers = palette_ramp({90, 10, 0}, {255, 220, 90});
    // Hazard entries 0 to 7 become a green ramp with the flag on 4 to 7, for the poison bubbles;
    // entry 3 is rgb555(85, 135, 40). Entries 8 to 15 take every second embers entry, 0, 2 up to
    // 14, for the harmful floor.
    for (int i = 0; i < 8; ++i) {
        hazard[size_t(i)] = rgb555(10 + 25 * i, 60 + 25 * i, 10 + 10 * i, i >= 4);
        hazard[size_t(8 + i)] = embers[size_t(2 * i)];
    }
    // The four 16-colour palettes: the floor colour from 40/255 up to full, a lighter ramp toward
    // white, a dark blue ramp toward a cyan tint flagged from entry 10, and the hazard palette.
    return {palette_ramp(floor_colour(floor, 40), base),
            palette_ramp(floor_colour(floor, 60), mix(base, {255, 255, 255}, 120)),
            palette_ramp({10, 20, 40}, mix(base, {200, 255, 255}, 160), 10),
            hazard};
}

Canvas floor_stones(int floor, std::vector<uint16_t>& palette)
{
    Rgb base = floor_colour(floor, 255);
    palette.clear();
    for (int i = 0; i < 256; ++i) {
        // Shade runs from 40 at entry 0 to 210 at entry 255, and each colour is pulled 90/255
        // toward mid grey.
        int s = 40 + i * 170 / 255;
        Rgb c = mix(floor_colour(floor, s), {128, 128, 128}, 90);
        palette.push_back(rgb555(c.r, c.g, c.b));
    }
    // The two top entries are reserved for the floor number: 255 is its pale ink and 254 its dark
    // outline.
    palette[255] = rgb555(255, 250, 220);
    palette[254] = rgb555(20, 20, 20);
    (void)base;
    Canvas c(128, 128, 0);
    Rng rng(uint32_t(floor * 104729));
    // Sixteen 32 by 32 stones in a 4 by 4 grid, each with its own tone. Mortar is index 8 on the
    // first two columns and rows of each stone.
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            int tone = 60 + rng.below(140);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    bool mortar = x < 2 || y < 2;
                    // The value falls by (x + y) / 4, up to 15, toward each stone's lower right.
                    // The clamp to 20..250 keeps stone pixels off the reserved entries 254 and
                    // 255.
                    int v = mortar ? 8 : std::clamp(tone + rng.range(-18, 18) - (x + y) / 4, 20, 250);
                    c.set(sx * 32 + x, sy * 32 + y, uint16_t(v));
                }
        }
    draw_digit(c, 54, 50, floor, 255, 254, 4);
    return c;
}

Canvas hall_mosaic(int floor)
{
    Canvas c(128, 128, 0);
    // Direct colour: a 16-pixel checkerboard of the lighter a and the darker b.
    Rgb a = floor_colour(floor, 200), b = mix(floor_colour(floor, 120), {40, 40, 60}, 100);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            bool dark = ((x / 16) + (y / 16)) % 2;
            Rgb col = dark ? b : a;
            // Jitter runs -4 to 4, adding -12 to 12 to every channel. The fourth argument is set
            // only on each square's centre pixel, (8, 8) within it.
            int jitter = (x * 13 + y * 7) % 9 - 4;
            bool sparkle = (x % 16 == 8) && (y % 16 == 8);
            c.set(x, y, rgb555(col.r + jitter * 3, col.g + jitter * 3, col.b + jitter * 3, sparkle));
        }
    // The digit is drawn as indices 1 and 2 on a small canvas, then copied as pale and dark
    // colours onto a 40 by 56 area at (44, 36). Index 0 leaves the mosaic as it is.
    Canvas digit(40, 56, 0);
    draw_digit(digit, 4, 4, floor, 1, 2, 6);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 40; ++x) {
            uint16_t v = digit.get(x, y);
            if (v == 1)
                c.set(44 + x, 36 + y, rgb555(255, 245, 200));
            else if (v == 2)
                c.set(44 + x, 36 + y, rgb555(20, 15, 10));
        }
    return c;
}

Canvas creature_skins(int floor, int variant, std::vector<uint16_t>& palette)
{
    // 16 colour bands of 16 shades; skin tile k uses band k.
    palette.clear();
    // Bands 0 to 7 blend floor + band (clamped by floor_colour to 5) with floor band % 5 + 1.
    // Bands 8 to 15 come from a fixed formula; band 8 gives (136, 182, 168).
    for (int band = 0; band < 16; ++band) {
        Rgb base = band < 8 ? mix(floor_colour(floor + band, 230), floor_colour(band % 5 + 1, 230), 128)
                            : Rgb{uint8_t(200 - 8 * band), uint8_t(150 + 4 * band), uint8_t(120 + 6 * band)};
        // Variant 1 tints blue, 2 yellow and any other non-zero value red, each by 110/255.
        if (variant)
            base = mix(base, variant == 1 ? Rgb{60, 60, 200} : variant == 2 ? Rgb{200, 200, 60} : Rgb{200, 60, 60}, 110);
        for (int s = 0; s < 16; ++s) {
            // Shade s goes from 40/255 of the way to base at s = 0 up to base itself at s = 15.
            Rgb c = mix({10, 10, 10}, base, 40 + s * 215 / 15);
            palette.push_back(rgb555(c.r, c.g, c.b));
        }
    }
    Canvas c(256, 64, 0);
    Rng rng(uint32_t(floor * 31 + variant));
    for (int t = 0; t < 16; ++t) {
        // Tiles sit 8 per row in 32-pixel cells; tile t's indices t * 16 + shade stay inside band
        // t.
        int ox = (t % 8) * 32, oy = (t / 8) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Tiles 0 to 7 get a 4-pixel checker, offset on every second 4-pixel row, with
                // shade 6 or 10 plus rng.below(3). Tiles 8 to 15 get an even shade of 9 plus
                // rng.below(2).
                int shade = t < 8 ? 6 + ((x / 4 + y / 4 + (y / 4) % 2) % 2) * 4 + rng.below(3) : 9 + rng.below(2);
                c.set(ox + x, oy + y, uint16_t(t * 16 + shade));
            }
        if (t >= 8) { // a face: eyes and mouth
            // Eyes use the band's brightest shade 15, pupils shade 0 and the mouth shade 1.
            c.fill_rect(ox + 7, oy + 9, 6, 5, uint16_t(t * 16 + 15));
            c.fill_rect(ox + 19, oy + 9, 6, 5, uint16_t(t * 16 + 15));
            c.fill_rect(ox + 9, oy + 11, 2, 2, uint16_t(t * 16));
            c.fill_rect(ox + 21, oy + 11, 2, 2, uint16_t(t * 16));
            c.fill_rect(ox + 9, oy + 22, 14, 3, uint16_t(t * 16 + 1));
        }
    }
    return c;
}

} // namespace

Bytes floor_mix_tim(int floor)
{
    Bytes out;
    auto add = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    // Each page's x leaves room for its width in 16-bit columns. The 256-pixel 4-bit tiles take 64
    // (320 to 383), the 128-pixel 8-bit stones 64 (384 to 447), the 128-pixel direct-colour mosaic
    // 128 (512 to 639) and the 256-pixel 8-bit skins 128 (640 to 767).
    TimLayout tiles;
    tiles.mode = 0;
    tiles.x = 320;
    tiles.y = 0;
    tiles.clut_x = 0;
    tiles.clut_y = 480;
    tiles.palettes = map_palettes(floor);
    add(tim_write(tiles, map_tiles(floor)));
    TimLayout stones;
    stones.mode = 1;
    stones.x = 384;
    stones.y = 0;
    stones.clut_x = 0;
    stones.clut_y = 490;
    std::vector<uint16_t> pal;
    Canvas floor_canvas = floor_stones(floor, pal);
    // stones.palettes takes a copy of pal from the initializer list, so creature_skins can clear
    // and refill pal for the skins without changing the stones' palette.
    stones.palettes = {pal};
    add(tim_write(stones, floor_canvas));
    TimLayout mosaic;
    mosaic.mode = 2;
    mosaic.x = 512;
    mosaic.y = 0;
    add(tim_write(mosaic, hall_mosaic(floor)));
    TimLayout skins;
    skins.mode = 1;
    skins.x = 640;
    skins.y = 0;
    skins.clut_x = 0;
    skins.clut_y = 492;
    Canvas skin_canvas = creature_skins(floor, 0, pal);
    skins.palettes = {pal};
    add(tim_write(skins, skin_canvas));
    if (floor == 5) {
        // The retexture pages of floor 5's creatures: (320, 256) and (384, 256), palette (0, 491).
        TimLayout re;
        re.mode = 1;
        re.x = 320;
        re.y = 256;
        re.clut_x = 0;
        re.clut_y = 491;
        Canvas a = creature_skins(5, 3, pal);
        // Two copies of the red-tinted skins, at column 0 and column 128, overlap from 128 to 255.
        // Together they make a 384-pixel 8-bit page, 192 16-bit columns from x = 320.
        Canvas wide(384, 64, 0);
        wide.blit(a, 0, 0);
        wide.blit(a, 128, 0);
        re.palettes = {pal};
        add(tim_write(re, wide));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Full-screen pictures (256 x 128, 4-bit, page (960, 256), palette (0, 501))

namespace {

// Palette indices used by the full-screen pictures; picture_palette sets these entries over its
// ramp.
enum Ink : uint16_t { kBack = 0, kBackLight = 1, kFrame = 2, kText = 15, kAccent = 12, kDim = 7 };

std::vector<uint16_t> picture_palette(Rgb back, Rgb accent)
{
    // Base ramp from back toward 200/255 of white, then fixed entries: 0 back, 1 back lightened by
    // 25, 2 frame from half accent plus 60, 12 accent, 13 half accent, 15 near-white text. The
    // other entries keep the ramp. For back (20, 25, 40), entry 1 is (45, 50, 65).
    std::vector<uint16_t> p = palette_ramp(back, mix(back, {255, 255, 255}, 200));
    p[kBack] = rgb555(back.r, back.g, back.b);
    p[kBackLight] = rgb555(back.r + 25, back.g + 25, back.b + 25);
    p[kFrame] = rgb555(accent.r / 2 + 60, accent.g / 2 + 60, accent.b / 2 + 60);
    p[kAccent] = rgb555(accent.r, accent.g, accent.b);
    p[13] = rgb555(accent.r / 2, accent.g / 2, accent.b / 2);
    p[kText] = rgb555(245, 240, 225);
    return p;
}

Canvas framed()
{
    // Background index 0 shows only as a 2-pixel border; the inside is index 1, and frames are
    // drawn at 0 and 3.
    Canvas c(256, 128, kBack);
    c.fill_rect(2, 2, 252, 124, kBackLight);
    c.frame_rect(0, 0, 256, 128, kFrame);
    c.frame_rect(3, 3, 250, 122, kFrame);
    return c;
}

void draw_paragraph(Canvas& c, int x, int y, int width_chars, std::string_view text, KitLanguage lang, int max_lines)
{
    auto lines = wrap_text(text, size_t(width_chars));
    // Lines are 11 pixels apart in kText; lines beyond max_lines are dropped.
    for (int i = 0; i < int(lines.size()) && i < max_lines; ++i)
        draw_message(c, x, y + i * 11, lines[size_t(i)], lang, kText);
}

void draw_face(Canvas& c, int x, int y, int size, int seed)
{
    Rng rng(uint32_t(seed * 7 + 1));
    // Square in index 13, a disc of 3/8 the size in 9 to 11, eyes and mouth in kBack, and a hair
    // band at the top in 3 to 6, picked by the seeded Rng. For size 56 the disc radius is 21, the
    // eyes start at x + 16 and x + 35 on row y + 22, and the mouth is 18 wide at y + 37.
    c.fill_rect(x, y, size, size, 13);
    c.disc(x + size / 2, y + size / 2, size * 3 / 8, uint16_t(9 + rng.below(3)));
    c.fill_rect(x + size / 3 - 2, y + size * 2 / 5, 4, 3, kBack);
    c.fill_rect(x + size * 2 / 3 - 2, y + size * 2 / 5, 4, 3, kBack);
    c.fill_rect(x + size / 3, y + size * 2 / 3, size / 3, 2, kBack);
    c.fill_rect(x + size / 4, y + size / 8, size / 2, size / 8, uint16_t(3 + rng.below(4)));
}

Bytes talk_picture(int character, int floor, int stage, int page, KitLanguage lang)
{
    Canvas c = framed();
    // The face seed is the character number, so one character looks the same on every page.
    draw_face(c, 10, 10, 56, character);
    draw_message(c, 74, 12, character_name(character), lang, kAccent);
    draw_paragraph(c, 74, 28, 29, dialogue_line(floor, stage, character, page), lang, 8);
    char tag[32];
    std::snprintf(tag, sizeof tag, "%d-%d-%d", floor, stage, page);
    // Tag such as "1-2-3" for floor, stage and page, drawn in kDim at the bottom left.
    draw_text(c, 12, 110, tag, kDim);
    return picture_tim(c, picture_palette(floor_colour(floor, 60), floor_colour(floor, 255)));
}

Bytes sign_picture(int floor, int group, int number, KitLanguage lang)
{
    // Wood board: base index 4 with a stripe of index 3 every 9 rows, and a frame in index 2
    // instead of framed().
    Canvas c(256, 128, 4);
    for (int y = 0; y < 128; y += 9)
        c.fill_rect(0, y, 256, 1, 3); // wood grain
    c.frame_rect(6, 6, 244, 116, 2);
    static const char* kSigns[] = {
        "Beware: the floor ahead opens into a shaft.", "The guard room keeps what the warden lost.",
        "Rest here. The crystal remembers you.",       "Downward lies the way. Upward lies home.",
        "Drink from the spring and be whole.",         "Those who run from the dark run into it.",
    };
    char head[32];
    std::snprintf(head, sizeof head, "Floor %d, sign %d%02d", floor, group, number);
    draw_message(c, 16, 16, head, lang, kAccent, 1);
    // Sign text by (floor * 3 + group * 2 + number) % 6: floor 1, group 0, number 2 gives 5, the
    // last text.
    draw_paragraph(c, 16, 40, 36, kSigns[(floor * 3 + group * 2 + number) % 6], lang, 6);
    return picture_tim(c, picture_palette({70, 45, 25}, {250, 210, 120}));
}

Bytes person_picture(int character, KitLanguage lang)
{
    Canvas c = framed();
    draw_face(c, 16, 16, 96, character);
    draw_message(c, 124, 20, character_name(character), lang, kAccent);
    char line[64];
    std::snprintf(line, sizeof line, "Person %02d of the dungeon", character);
    draw_message(c, 124, 40, line, lang, kText);
    // The paragraph always uses floor 0, stage 0 and page 0, so it depends on the character only.
    draw_paragraph(c, 124, 56, 20, dialogue_line(0, 0, character, 0), lang, 5);
    return picture_tim(c, picture_palette({40, 40, 70}, {160, 200, 255}));
}

Bytes enemy_picture(int floor, int definition, KitLanguage lang)
{
    static const char* kKinds[10] = {"Slime", "Guard", "Riser", "Sentry", "Bat", "Caster", "Brute", "Knight",
                                     "Poisoner", "Shade"};
    Canvas c = framed();
    Rng rng(uint32_t(floor * 100 + definition));
    // A creature silhouette: body, head, limbs.
    c.fill_rect(40, 46, 44, 44, uint16_t(9 + rng.below(3)));
    c.fill_rect(48, 20, 28, 26, uint16_t(10));
    c.fill_rect(28, 50, 10, 34, 8);
    c.fill_rect(86, 50, 10, 34, 8);
    c.fill_rect(44, 90, 14, 26, 8);
    c.fill_rect(66, 90, 14, 26, 8);
    c.fill_rect(54, 28, 5, 4, kAccent);
    c.fill_rect(65, 28, 5, 4, kAccent);
    char name[48];
    std::snprintf(name, sizeof name, "%s of floor %d", kKinds[definition % 10], floor);
    draw_message(c, 120, 16, name, lang, kAccent);
    char stats[64];
    // Floor 2, definition 5 gives Strength 17 and Guard 9.
    std::snprintf(stats, sizeof stats, "Strength %d  Guard %d", 6 + 3 * floor + definition, 3 + 2 * floor + definition / 2);
    draw_message(c, 120, 36, stats, lang, kText);
    draw_paragraph(c, 120, 56, 21, "It hunts by sound. Strike when it turns away, then step back.", lang, 5);
    return picture_tim(c, picture_palette({60, 20, 20}, {255, 140, 90}));
}

Bytes map_picture(int floor, bool detailed, KitLanguage lang)
{
    // Two pixels per column, one per row: the floor's cells as the map item shows them.
    const FloorPlan& plan = floor_plan(floor);
    Canvas c(256, 128, kBack);
    c.frame_rect(0, 0, 256, 128, kFrame);
    // 100 by 100 grid read at r * 100 + col; a cell with zero collision is left as background.
    // Each cell is 2 by 1 pixels at (4 + 2 col, 14 + r), so the map fills x 4 to 203 and y 14 to
    // 113, and the title sits to its right from x = 208.
    for (int r = 0; r < 100; ++r)
        for (int col = 0; col < 100; ++col) {
            size_t i = size_t(r * 100 + col);
            if (!plan.grids.collision[i])
                continue;
            uint16_t ink = 9;
            if (detailed) {
                uint8_t a = plan.grids.attribute[i];
                // Detailed maps colour warps kAccent, pits 1, harmful and poison cells 13, then
                // cells with collision 6 in 11 and the rest in 9; the plain map uses 9 for all.
                ink = a == kAttrWarp ? kAccent : a == kAttrPit ? 1 : (a == kAttrHarmful || a == kAttrPoison) ? 13
                      : plan.grids.collision[i] == 6 ? 11 : 9;
            }
            c.fill_rect(4 + 2 * col, 14 + r, 2, 1, ink);
        }
    char title[32];
    std::snprintf(title, sizeof title, detailed ? "Floor %d, full map" : "Floor %d", floor);
    draw_message(c, 208, 4, title, lang, kText);
    return picture_tim(c, picture_palette({20, 25, 40}, {255, 220, 90}));
}

Bytes system_picture(int n, KitLanguage lang)
{
    // n indexes both tables directly and must be 0 to 3.
    static const char* kTitles[4] = {"Memory card", "Controller", "Disc", "Paused"};
    static const char* kBodies[4] = {"Check the memory card in slot 1, then press a button.",
                                     "Connect the controller to port 1, then press a button.",
                                     "The disc could not be read. Press a button to try again.",
                                     "The game is paused. Press a button to continue."};
    Canvas c = framed();
    draw_message(c, 24, 24, kTitles[n], lang, kAccent, 3);
    draw_paragraph(c, 24, 64, 36, kBodies[n], lang, 4);
    return picture_tim(c, picture_palette({15, 15, 35}, {140, 180, 255}));
}

Bytes message_picture(int number, KitLanguage lang)
{
    std::string text;
    switch (number) {
    case 102: text = "The memory card is full."; break;
    case 103: text = "That save changed since the list was read."; break;
    case 104: text = "Loading..."; break;
    case 105: text = "Saving..."; break;
    case 107: text = "The game could not be saved."; break;
    case 111: text = "No memory card is inserted."; break;
    case 112: text = "The save could not be read."; break;
    case 999: text = "Thank you for playing. You may now close the window."; break;
    // Numbers without their own text get "Message N.", such as "Message 101.".
    default: text = "Message " + std::to_string(number) + "."; break;
    }
    Canvas c = framed();
    draw_paragraph(c, 20, 48, 38, text, lang, 5);
    return picture_tim(c, picture_palette({25, 20, 10}, {255, 200, 120}));
}

Bytes spell_artwork(int spell, KitLanguage lang)
{
    // 96 x 96 in the lower half of the picture page: (960, 384) with palette (0, 502).
    static const char* kSpells[9] = {"Heal", "Cure", "Ward", "Purge", "Storm", "Flame", "Quake", "Lance", "Bolt"};
    // Background 1 with a frame in 2, a disc in 8 to 11 chosen by spell % 4, and rays and name in
    // 15.
    Canvas c(96, 96, 1);
    c.frame_rect(0, 0, 96, 96, 2);
    c.disc(48, 40, 26, uint16_t(8 + spell % 4));
    for (int k = 0; k < 8; ++k)
        c.line(48, 40, 48 + (k % 3 - 1) * 30, 40 + (k / 3 - 1) * 30, 15);
    draw_message(c, 8, 78, kSpells[spell], lang, 15);
    TimLayout layout;
    layout.mode = 0;
    layout.x = 960;
    layout.y = 384;
    layout.clut_x = 0;
    layout.clut_y = 502;
    // Ramp toward floor_colour(spell % 5 + 1): spell 0 takes floor 1's colour, spell 4 floor 5's,
    // and spell 5 floor 1's again.
    layout.palettes = {palette_ramp({10, 10, 40}, floor_colour(spell % 5 + 1, 255))};
    return tim_write(layout, c);
}

Bytes icon(int n)
{
    Canvas c(16, 16, 1);
    c.frame_rect(0, 0, 16, 16, 15);
    draw_glyph_latin(c, 5, 4, char('0' + n), 12);
    TimLayout layout;
    layout.mode = 0;
    // At 4 bits the 16-pixel icon takes four 16-bit columns, so icon n sits at 992 + 4 (n - 1):
    // icon 1 at 992, icon 8 at 1020. The glyph is '0' + n, so n is a single digit.
    layout.x = 992 + 4 * (n - 1);
    layout.y = 480;
    layout.clut_x = 0;
    layout.clut_y = 503;
    layout.palettes = {palette_ramp({0, 30, 60}, {200, 230, 255})};
    return tim_write(layout, c);
}

} // namespace

Bytes picture_file(std::string_view name, KitLanguage lang)
{
    std::string n(name);
    // num reads a fixed-width decimal field at a fixed offset; std::atoi gives 0 if the field does
    // not start with a digit.
    auto num = [&](size_t at, size_t len) { return std::atoi(n.substr(at, len).c_str()); };
    // Three-character names "E<digit>." pick a system screen by that digit.
    if (n.size() == 3 && n[0] == 'E' && n[2] == '.')
        return system_picture(n[1] - '0', lang);
    if (n.rfind("TALK/", 0) == 0) // TALK/Ccc/Tfsccp.TIM
        return talk_picture(num(12, 2), num(10, 1), num(11, 1), num(14, 1), lang);
    if (n.rfind("KAN/", 0) == 0) // KAN/Bf/Kgnn.TIM
        return sign_picture(num(5, 1), num(8, 1), num(9, 2), lang);
    if (n.rfind("PRSN/", 0) == 0)
        return person_picture(num(8, 2), lang);
    if (n.rfind("ENE", 0) == 0) // ENEf/EIdd.TIM
        return enemy_picture(num(3, 1), num(7, 2), lang);
    if (n.rfind("MAP/", 0) == 0) // MAP/Mkf.
        return map_picture(num(6, 1), n[5] == '2', lang);
    if (n.rfind("TIM/ICO", 0) == 0)
        return icon(num(7, 1));
    // In "TIM/Mnnn", numbers 1 to 9 are spell artworks 0 to 8 and every other number is a message
    // picture. "TIM/ICO" names never reach this test, since their fifth character is 'I'.
    if (n.rfind("TIM/M", 0) == 0) {
        int number = num(5, 3);
        if (number >= 1 && number <= 9)
            return spell_artwork(number - 1, lang);
        return message_picture(number, lang);
    }
    return {};
}

} // namespace gv::kit
