// The common, language-dependent files: COM/MIX.TIM (font, menu sprites, heads-up sprites,
// notification lines and digits, world sprites) and COM/STAT.DAT (menu panels, sprite records,
// window texts, item and spell names, prices).
//
// Glyph codes of the kit's fonts (14 x 12 cells, code c at (14 (c & 15), 12 (c >> 4))):
// both: 0 blank; 0x2E and 0x2F the two diacritic marks; 0x82-0x84 the experience label,
// 0xCC-0xCD the floor label, 0xF0 / 0xF1 HP / MP and 0xF2 their second letter.
// English: 0x06 "Yes", 0x50 "No", 'A'-'Z' 0x10-0x29, 'a'-'z' 0x30-0x49, ". , ! ? ' -" 0x4A-0x4F,
// '0'-'9' 0x51-0x5A, ": / + ( )" 0x5B-0x5F. Japanese: digits 0x10-0x19, the stand-in kana
// 0x40-0x6D in syllabary order (0x41 'i', 0x43 'e', 0x59 'ha'), stand-in kanji 0xA0-0xBF.
#include "tools/kit/content_maps.h"
#include "tools/kit/content_text.h"

#include <algorithm>

namespace gv::kit {

namespace {

constexpr uint16_t kEnd = 0xFFFF;

uint16_t english_code(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return uint16_t(0x10 + ch - 'A');
    if (ch >= 'a' && ch <= 'z')
        return uint16_t(0x30 + ch - 'a');
    if (ch >= '0' && ch <= '9')
        return uint16_t(0x51 + ch - '0');
    switch (ch) {
    case '.': return 0x4A;
    case ',': return 0x4B;
    case '!': return 0x4C;
    case '?': return 0x4D;
    case '\'': return 0x4E;
    case '-': return 0x4F;
    case ':': return 0x5B;
    case '/': return 0x5C;
    case '+': return 0x5D;
    case '(': return 0x5E;
    case ')': return 0x5F;
    default: return 0;
    }
}

// Up to 10 glyph codes for a label, 0xFFFF-terminated when shorter.
std::array<uint16_t, 10> glyphs(std::string_view english, KitLanguage lang)
{
    std::array<uint16_t, 10> out;
    out.fill(kEnd);
    size_t n = 0;
    if (lang == KitLanguage::en) {
        for (char ch : english)
            if (n < 10)
                out[n++] = english_code(ch);
        return out;
    }
    size_t i = 0;
    while (i < english.size() && n < 10) {
        if (english[i] >= '0' && english[i] <= '9') {
            out[n++] = uint16_t(0x10 + english[i] - '0');
            ++i;
            continue;
        }
        size_t j = english.find(' ', i);
        if (j == std::string_view::npos)
            j = english.size();
        uint32_t h = hash_text(english.substr(i, j - i));
        size_t count = std::max<size_t>(1, (j - i + 2) / 3);
        for (size_t k = 0; k < count && n < 10; ++k) {
            uint16_t code = uint16_t(0x40 + (h >> (3 * k)) % 46);
            if (k == 0 && (h & 0x700) == 0x100)
                code = uint16_t(0xA0 + (h >> 12) % 32); // now and then a stand-in kanji
            if (((h >> k) & 7) == 1)
                code |= 0x1000; // voiced mark
            out[n++] = code;
        }
        i = j + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// COM/MIX.TIM

void draw_compressed(Canvas& c, int x, int y, std::string_view text, uint16_t ink)
{
    // The first letter whole, the others four columns wide (their middle column dropped), so
    // three letters fit in one 14-texel cell.
    bool first = true;
    for (char ch : text) {
        Canvas g(5, 7, 0);
        draw_glyph_latin(g, 0, 0, ch, 1);
        int col = 0;
        for (int gx = 0; gx < 5; ++gx) {
            if (gx == 2 && !first)
                continue;
            for (int gy = 0; gy < 7; ++gy)
                if (g.get(gx, gy))
                    c.set(x + col, y + gy, ink);
            ++col;
        }
        x += first ? 5 : 4;
        first = false;
    }
}

Canvas font_sheet(KitLanguage lang)
{
    Canvas c(224, 192, 0);
    auto cell = [&](int code, int& x, int& y) {
        x = 14 * (code & 15);
        y = 12 * (code >> 4);
    };
    auto put_latin = [&](int code, std::string_view text) {
        int x, y;
        cell(code, x, y);
        if (text.size() == 1)
            draw_glyph_latin(c, x + 4, y + 2, text[0], 15);
        else if (text.size() == 2) {
            draw_glyph_latin(c, x + 1, y + 2, text[0], 15);
            draw_glyph_latin(c, x + 7, y + 2, text[1], 15);
        } else
            draw_compressed(c, x, y + 2, text, 15);
    };
    if (lang == KitLanguage::en) {
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            put_latin(english_code(ch), std::string(1, ch));
        for (char ch = 'a'; ch <= 'z'; ++ch)
            put_latin(english_code(ch), std::string(1, ch));
        for (char ch : std::string_view("0123456789.,!?'-:/+()"))
            put_latin(english_code(ch), std::string(1, ch));
        put_latin(0x06, "Yes");
        put_latin(0x50, "No");
    } else {
        for (int d = 0; d < 10; ++d)
            put_latin(0x10 + d, std::string(1, char('0' + d)));
        for (int k = 0x40; k <= 0x6D; ++k) {
            int x, y;
            cell(k, x, y);
            draw_kana(c, x + 2, y + 1, uint32_t(k), 15, 10);
        }
        for (int k = 0xA0; k <= 0xBF; ++k) {
            int x, y;
            cell(k, x, y);
            draw_kana(c, x + 1, y + 0, uint32_t(k * 3 + 1), 15, 12);
            draw_kana(c, x + 3, y + 2, uint32_t(k * 5 + 2), 15, 8);
        }
    }
    // Labels shared by both fonts, and the two diacritic marks.
    put_latin(0x82, "E");
    put_latin(0x83, "X");
    put_latin(0x84, "P");
    put_latin(0xCC, "F");
    put_latin(0xCD, "L");
    put_latin(0xF0, "H");
    put_latin(0xF1, "M");
    put_latin(0xF2, "P");
    int x, y;
    cell(0x2E, x, y);
    c.fill_rect(x + 10, y + 1, 2, 2, 15);
    c.fill_rect(x + 12, y + 3, 2, 2, 15);
    cell(0x2F, x, y);
    c.frame_rect(x + 10, y + 1, 4, 4, 15);
    return c;
}

// Menu sprites page (640, 256): digits, backdrop tile, frames, list parts, cursor, panel texture.
Canvas menu_sheet()
{
    Canvas c(256, 244, 0);
    for (int d = 0; d < 10; ++d)
        draw_glyph_latin(c, 1, 11 * d + 2, char('0' + d), 15);
    draw_glyph_latin(c, 1, 11 * 11 + 2, '/', 15);
    // Backdrop tile (71 x 104), translucent stone.
    Rng rng(77);
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 71; ++x)
            c.set(16 + x, y, uint16_t(1 + rng.below(3)));
    // Option frames: plain (3), chosen (4); window frame (5) and chosen option frame (6).
    auto frame = [&](int u, int v, int w, int h, uint16_t edge, uint16_t fill) {
        c.fill_rect(u, v, w, h, fill);
        c.frame_rect(u, v, w, h, edge);
    };
    frame(96, 0, 40, 16, 12, 5);
    frame(96, 16, 40, 16, 14, 9);
    frame(96, 32, 148, 18, 12, 5);
    frame(96, 50, 148, 18, 14, 9);
    // List box top, row, bottom, highlighted row; cursor arrow.
    c.fill_rect(0, 140, 140, 3, 12);
    frame(0, 144, 140, 12, 6, 4);
    c.fill_rect(0, 158, 140, 4, 12);
    frame(0, 164, 140, 12, 14, 9);
    for (int i = 0; i < 6; ++i)
        c.line(150 + i, 140 + i, 150 + i, 151 - i, 15);
    // Background panel texture (128 x 64).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            c.set(x, 180 + y, uint16_t(((x / 8 + y / 8) % 2 ? 4 : 5) + rng.below(2)));
    return c;
}

std::vector<uint16_t> menu_palette()
{
    std::vector<uint16_t> p = palette_ramp({10, 12, 30}, {240, 240, 255});
    p[0] = 0;
    for (int i = 1; i <= 3; ++i)
        p[size_t(i)] = rgb555(20 + 10 * i, 25 + 10 * i, 50 + 10 * i, true); // translucent stone
    p[12] = rgb555(200, 170, 90);
    p[14] = rgb555(255, 230, 120);
    p[15] = rgb555(245, 245, 245);
    return p;
}

Canvas hud_sheet(KitLanguage lang)
{
    Canvas c(128, 160, 0);
    auto gauge_frame = [&](int v, int w, int h) {
        c.frame_rect(0, v, w, h, 12);
        c.fill_rect(1, v + 1, w - 2, h - 2, 1);
    };
    gauge_frame(0, 74, 11);
    gauge_frame(16, 74, 11);
    gauge_frame(32, 92, 8);
    gauge_frame(48, 92, 8);
    draw_glyph_latin(c, 2, 2, 'H', 15);
    draw_glyph_latin(c, 2, 18, 'M', 15);
    c.fill_rect(80, 3, 1, 5, 10);  // HP and MP gauge fill
    c.fill_rect(80, 21, 1, 2, 11); // charge gauge fill
    const char* kStatus[4] = {"Dark", "Poison", "Slow", "Curse"}; // v 64, 80, 96, 112
    for (int i = 0; i < 4; ++i) {
        c.frame_rect(0, 64 + 16 * i, 56, 16, 13);
        draw_message(c, 4, 68 + 16 * i, kStatus[i], lang, 15);
    }
    c.disc(16, 144, 15, 2);
    c.disc(16, 144, 13, 1);
    draw_glyph_latin(c, 14, 130, 'N', 15);
    return c;
}

std::vector<uint16_t> hud_palette()
{
    std::vector<uint16_t> p = palette_ramp({0, 0, 0}, {255, 255, 255});
    p[0] = 0;
    p[1] = rgb555(20, 20, 30, true);
    p[2] = rgb555(120, 110, 80);
    p[10] = rgb555(220, 50, 40);
    p[11] = rgb555(90, 160, 255);
    p[12] = rgb555(210, 180, 100);
    p[13] = rgb555(120, 60, 160);
    p[15] = rgb555(250, 250, 240);
    return p;
}

std::string notification_text(int id)
{
    switch (id) {
    case 0: return "Level up!";
    case 1: return "A spell was learned.";
    case 4: return "The key does not fit.";
    case 5: return "It is locked.";
    case 6: return "The lock holds fast.";
    case 7: return "It is empty.";
    case 8: return "The water is calm.";
    case 12: return "The floor burns here.";
    case 16: return "You cannot carry more.";
    case 17: return "Something glints.";
    case 18: return "Nothing happens.";
    case 19: return "Gold found:";
    case 23: return "Poison fumes rise.";
    case 24: return "A deep pit gapes.";
    case 30: return "Strength rose.";
    case 31: return "Magic rose.";
    default: return "Message " + std::to_string(id);
    }
}

Canvas notification_sheet(KitLanguage lang)
{
    Canvas c(256, 256, 0);
    for (int id = 0; id < 32; ++id) {
        int u = (id * 8) & 0x80, v = (id * 16) & 0xFF;
        // The counted message's label leaves its first 10 texels clear: the ones digit is
        // drawn over them, the higher digits to their left.
        int clear = id == 19 ? 10 : 0;
        c.fill_rect(u + clear, v, 127 - clear, 15, 1);
        draw_message(c, u + clear + 4, v + 4, notification_text(id), lang, 15);
    }
    return c;
}

Canvas notification_digits()
{
    // Digits 0-9 in cells of 11 lines, then a blank cell at v 110 for the counted message's
    // padding.
    Canvas c(8, 121, 0);
    for (int d = 0; d < 10; ++d)
        draw_glyph_latin(c, 1, 11 * d + 2, char('0' + d), 15);
    return c;
}

// World sprites (896, 0), 8-bit: effect billboards and the floor items' flames and braziers.
Canvas world_sprite_sheet(std::vector<uint16_t>& palette)
{
    palette.assign(256, 0);
    for (int band = 0; band < 8; ++band) {
        static const Rgb kBands[8] = {{255, 160, 40}, {120, 200, 255}, {160, 255, 120}, {255, 90, 200},
                                      {255, 255, 160}, {200, 120, 255}, {255, 60, 30}, {180, 180, 180}};
        for (int s = 1; s < 32; ++s) {
            Rgb c = kBands[band];
            palette[size_t(band * 32 + s)] = rgb555(c.r * s / 31, c.g * s / 31, c.b * s / 31, s < 12);
        }
    }
    Canvas c(256, 256, 0);
    auto glow = [&](int u, int v, int w, int h, int band) {
        int cx = w / 2, cy = h / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int dx = (x - cx) * 100 / std::max(1, cx), dy = (y - cy) * 100 / std::max(1, cy);
                int d = dx * dx + dy * dy;
                if (d < 10000)
                    c.set(u + x, v + y, uint16_t(band * 32 + std::clamp(31 - d / 330, 1, 31)));
            }
    };
    const int cells[11][3] = {{0, 0, 0},  {48, 0, 6},   {96, 0, 6},   {0, 48, 0}, {0, 96, 1},  {48, 96, 1},
                              {96, 48, 2}, {48, 48, 3}, {96, 96, 5},  {0, 144, 4}, {48, 144, 1}};
    for (const auto& k : cells)
        glow(k[0], k[1], 47, 47, k[2]);
    for (int i = 0; i < 3; ++i) {
        glow(200, 72 + 46 * i, 23, 92, 1 + i);
        glow(224, 72 + 46 * i, 23, 92, 5 + i % 2);
    }
    // Flames: four frames at u 144, 176, 208, 176 (v 0); braziers at v 32.
    for (int f = 0; f < 3; ++f) {
        int u = 144 + 32 * f;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                int w = (32 - y) * (6 + f) / 16;
                if (std::abs(x - 16 + (f - 1) * (32 - y) / 16) < w / 2 + 1 && y > 4 + f)
                    c.set(u + x, y, uint16_t(std::clamp(31 - y + (x % 3), 8, 31)));
            }
        c.fill_rect(u + 9, 32 + 26, 14, 13, uint16_t(7 * 32 + 14)); // brazier bowl
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 32; ++x)
                if (std::abs(x - 16) < (26 - y) / 2 - f + 2)
                    c.set(u + x, 32 + y, uint16_t(6 * 32 + std::clamp(10 + y - f * 2, 6, 31)));
    }
    return c;
}

} // namespace

Bytes common_mix_tim(KitLanguage lang)
{
    Bytes out;
    auto add = [&](const TimLayout& layout, const Canvas& c) {
        Bytes b = tim_write(layout, c);
        out.insert(out.end(), b.begin(), b.end());
    };
    TimLayout s;
    s.mode = 0;
    s.x = 704, s.y = 256, s.clut_x = 0, s.clut_y = 498;
    std::vector<uint16_t> font_pal = palette_ramp({0, 0, 0}, {255, 255, 250});
    font_pal[0] = 0;
    s.palettes = {font_pal};
    add(s, font_sheet(lang));
    s.x = 640, s.y = 256, s.clut_y = 497;
    s.palettes = {menu_palette()};
    add(s, menu_sheet());
    s.x = 896, s.y = 256, s.clut_y = 500;
    s.palettes = {hud_palette()};
    add(s, hud_sheet(lang));
    s.x = 832, s.y = 256, s.clut_y = 499;
    std::vector<uint16_t> note_pal = palette_ramp({0, 0, 0}, {255, 255, 240});
    note_pal[0] = 0;
    note_pal[1] = rgb555(30, 25, 60, true);
    s.palettes = {note_pal};
    add(s, notification_sheet(lang));
    s.x = 828, s.y = 256; // digits at u 240 of page (768, 256)
    add(s, notification_digits());
    TimLayout w;
    w.mode = 1;
    w.x = 896, w.y = 0, w.clut_x = 0, w.clut_y = 489;
    std::vector<uint16_t> world_pal;
    Canvas world = world_sprite_sheet(world_pal);
    w.palettes = {world_pal};
    add(w, world);
    return out;
}

// ---------------------------------------------------------------------------------------------
// COM/STAT.DAT

namespace {

void textured_quad(ByteWriter& w, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, uint16_t tpage,
                   uint16_t clut, int shade, bool translucent)
{
    w.u8(0);
    w.u8(0);
    w.u8(0);
    w.u8(9);
    w.u8(uint32_t(shade));
    w.u8(uint32_t(shade));
    w.u8(uint32_t(shade));
    w.u8(translucent ? 0x2E : 0x2C);
    const int xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1}, us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        w.s16(xs[i]);
        w.s16(ys[i]);
        w.u8(uint32_t(us[i]));
        w.u8(uint32_t(vs[i]));
        w.u16(i == 0 ? clut : i == 1 ? tpage : 0);
    }
}

void flat_quad(ByteWriter& w, int x0, int y0, int x1, int y1, Rgb c)
{
    w.u8(0);
    w.u8(0);
    w.u8(0);
    w.u8(5);
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
    w.u8(0x2A);
    const int xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        w.s16(xs[i]);
        w.s16(ys[i]);
    }
}

void glyph_string(ByteWriter& w, int x, int y, std::string_view text, KitLanguage lang)
{
    w.s16(x);
    w.s16(y);
    for (uint16_t g : glyphs(text, lang))
        w.u16(g);
}

std::string item_name(int id)
{
    // At most eight letters: the item lists put a row's count (two digits at 14 x 8 + 2 past the
    // name's start) where a ninth letter would go.
    static const char* kWeapons[13] = {"Dagger",   "Hand Axe", "Mace",     "Falchion", "Spear",
                                       "Poleaxe",  "Maul",     "Claymore", "Rune Swd", "Dark Swd",
                                       "Old Swd",  "Holy Swd", "Fire Rod"};
    static const char* kArmor[26] = {"Cap",      "Helm",     "Horn Cap", "Skullcap", "Big Helm", "Crown",
                                     "Tunic",    "Jerkin",   "Mail",     "Plate",    "Robe",     "Fur Mail",
                                     "Wyrmhide", "Buckler",  "Targe",    "Kite Sh.", "Pavise",   "Mirror",
                                     "Grim Sh.", "Gloves",   "Gauntlet", "Ironfist", "Sandals",  "Boots",
                                     "Greaves",  "Skyboots"};
    static const char* kOthers[41] = {"Gold",     "Relic",    "Relic",    "Sageleaf", "Herb",     "Antidote",
                                      "Elixir",   "Cure-all", "Phoenix",  "Holy Gem", "Dark Gem", "Fire Gem",
                                      "Wit Ring", "Old Coin", "Tin Key",  "Iron Key", "Map",      "Idol",
                                      "Moon Urn", "Smoke",    "Wing",     "Eyestone", "Bone Key", "Geo Orb",
                                      "Sun Idol", "Star Urn", "Bell",     "Lamp",     "Seal",     "Crest",
                                      "Horn",     "Book",     "Chalice",  "Full Map", "Gold Key", "Mask",
                                      "Feather",  "Scale",    "Tooth",    "Pearl",    "Ember"};
    if (id <= 12)
        return kWeapons[id];
    if (id <= 38)
        return kArmor[id - 13];
    return kOthers[std::min(id - 39, 40)];
}

int item_price(int id)
{
    if (id <= 12)
        return 60 + 45 * id;
    if (id <= 38)
        return 30 + 12 * (id - 13) + 25 * ((id - 13) % 6);
    if (id >= 43 && id <= 47)
        return 10 * (id - 42) * (id - 42);
    if (id >= 48 && id <= 51)
        return 300 + 100 * (id - 48);
    return 50;
}

} // namespace

Bytes common_stat_dat(KitLanguage lang)
{
    ByteWriter w;
    const uint16_t menu_page = tpage_word(640, 256, 0, 0);
    const uint16_t menu_clut = clut_word(0, 497);
    const uint16_t picture_page = tpage_word(960, 256, 0, 0);
    // 1. Textured quads: background panels (two parities), spell artwork, message picture.
    for (int parity = 0; parity < 2; ++parity)
        for (int k = 0; k < 4; ++k) {
            int x0 = (k % 2) * 160, y0 = (k / 2) * 120;
            textured_quad(w, x0, y0, x0 + 160, y0 + 120, 0, 180 + 4 * parity, 127, 243, menu_page, menu_clut,
                          parity ? 88 : 96, true);
        }
    for (int parity = 0; parity < 2; ++parity)
        textured_quad(w, 190, 116, 286, 212, 0, 128, 95, 223, picture_page, clut_word(0, 502), 128, false);
    for (int parity = 0; parity < 2; ++parity)
        textured_quad(w, 32, 56, 288, 184, 0, 0, 255, 127, picture_page, clut_word(0, 501), 128, false);
    // 2, 3. Flat quads, sets A and B: the status halves, the three save-slot panels (entries 2
    // to 4, dimming the slots not chosen) and a strip under the titles.
    for (int parity = 0; parity < 2; ++parity) {
        Rgb dim{uint8_t(20 + 4 * parity), 20, 40};
        flat_quad(w, 8, 8, 160, 232, dim);
        flat_quad(w, 164, 8, 312, 232, dim);
        for (int k = 0; k < 3; ++k) {
            int y = 58 + 65 * k;
            flat_quad(w, 176, y - 32, 316, y + 28, {40, 40, 40});
        }
        flat_quad(w, 8, 14, 312, 34, {30, 30, 60});
    }
    // 4. Sprite records: page word, palette word, u, v, w, h.
    auto sprite = [&](uint16_t page, uint16_t clut, int u, int v, int sw, int sh) {
        w.u16(page);
        w.u16(clut);
        w.u16(uint32_t(u));
        w.u16(uint32_t(v));
        w.s16(sw);
        w.s16(sh);
    };
    sprite(menu_page, menu_clut, 0, 0, 7, 11);                                    // 0 digits
    sprite(tpage_word(704, 256, 0, 0), clut_word(0, 498), 0, 0, 14, 12);          // 1 font
    sprite(tpage_word(640, 256, 0, 0), menu_clut, 16, 0, 71, 104);               // 2 backdrop tile
    sprite(menu_page, menu_clut, 96, 0, 40, 16);                                  // 3 option frame
    sprite(menu_page, menu_clut, 96, 16, 40, 16);                                 // 4 chosen option frame
    sprite(menu_page, menu_clut, 96, 32, 148, 18);                                // 5 window frame
    sprite(menu_page, menu_clut, 96, 50, 148, 18);                                // 6 chosen frame
    sprite(menu_page, menu_clut, 0, 140, 140, 3);                                 // 7 list box
    sprite(menu_page, menu_clut, 0, 144, 140, 12);                                // 8 list row
    sprite(menu_page, menu_clut, 0, 158, 140, 4);                                 // 9 list bottom
    sprite(menu_page, menu_clut, 0, 164, 140, 12);                                // 10 cursor row
    sprite(menu_page, menu_clut, 150, 140, 14, 12);                               // 11 cursor
    // 5. Window layouts: 9 windows of a title and ten options.
    static const std::vector<std::vector<std::string>> kWindows = {
        {"Menu", "Items", "Magic", "Equip", "Status", "Discard", "System", "Options", "Close"},
        {"Equip", "Weapon", "Spell", "Shield", "Helm", "Armour", "Gloves", "Boots", "Charm", "Back"},
        {"System", "Load", "Quit", "Back"},
        {"Status"},
        {"Save", "Slot 1", "Slot 2", "Slot 3", "Back"},
        {"Load", "Slot 1", "Slot 2", "Slot 3", "Back"},
        {"Options", "Sound", "Music", "Gauges", "Compass", "Language", "Back"},
        {"Shop", "Buy", "Sell", "Leave"},
        {"Found", "Take", "Leave"},
    };
    for (size_t k = 0; k < kWindows.size(); ++k) {
        const auto& win = kWindows[k];
        // The save and load windows list their slots down the left, each beside its slot's
        // summary (drawn at x 181 from y 30, 65 apart); the yes/no question sits between the
        // second and third slot.
        const bool slots = k == 4 || k == 5;
        for (int e = 0; e < 11; ++e) {
            if (e >= int(win.size())) {
                w.zeros(4);
                for (int g = 0; g < 10; ++g)
                    w.u16(kEnd);
                continue;
            }
            if (e == 0)
                glyph_string(w, slots ? 16 : 178, slots ? 12 : 22, win[0], lang);
            else if (slots)
                glyph_string(w, 30, e < 4 ? 34 + 65 * (e - 1) : 214, win[size_t(e)], lang);
            else
                glyph_string(w, 190, 26 + 20 * e, win[size_t(e)], lang);
        }
    }
    // 6, 7. Item and spell names.
    for (int id = 0; id < 80; ++id)
        for (uint16_t g : glyphs(item_name(id), lang))
            w.u16(g);
    static const char* kSpells[9] = {"Heal", "Cure", "Ward", "Purge", "Storm", "Flame", "Quake", "Lance", "Bolt"};
    for (const char* s : kSpells)
        for (uint16_t g : glyphs(s, lang))
            w.u16(g);
    // 8, 9. Prices: low half at shop 1, high half at shop 2 (a little dearer).
    for (int id = 0; id < 80; ++id)
        w.u32(uint32_t(item_price(id)) | (uint32_t(item_price(id) * 5 / 4) << 16));
    for (int id = 0; id < 80; ++id)
        w.u32(uint32_t(item_price(id) / 2) | (uint32_t(item_price(id) * 5 / 8) << 16));
    return w.data;
}

} // namespace gv::kit
