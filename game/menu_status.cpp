// The status screen: the summary on the left (also drawn under the root menu) and, on the
// right, the combat statistics of menu_stats, each a label with its value, in three groups
// (attacks and defenses under a heading, then physical power and magic).
#include "game/menu.h"
#include "game/menu_loops.h"
#include "host/host.h"
#include "host/input.h"
#include "host/present.h"
#include "import/language_runtime.h"

namespace {

constexpr uint16_t kEnd = 0xFFFF;

// Japanese labels in the kit font's kana (0x40 a, 0x41 i, ... 0x6D n in syllabary order;
// 0x1000 adds the voiced mark).
constexpr MenuGlyphRow kana(uint16_t a, uint16_t b, uint16_t c = kEnd, uint16_t d = kEnd)
{
    return MenuGlyphRow{{a, b, c, d, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}};
}
constexpr MenuGlyphRow kKiru = kana(0x46, 0x68);            // cut
constexpr MenuGlyphRow kUtsu = kana(0x42, 0x51);            // strike
constexpr MenuGlyphRow kTsuku = kana(0x51, 0x47);           // pierce
constexpr MenuGlyphRow kSei = kana(0x4D, 0x41);             // holy
constexpr MenuGlyphRow kHonoo = kana(0x5D, 0x58, 0x44);     // fire
constexpr MenuGlyphRow kDoku = kana(0x1053, 0x47);          // poison
constexpr MenuGlyphRow kMahou = kana(0x5E, 0x5D, 0x42);     // magic (the art)
constexpr MenuGlyphRow kChikara = kana(0x50, 0x45, 0x66);   // strength
constexpr MenuGlyphRow kMaryoku = kana(0x5E, 0x67, 0x65, 0x47); // magic power

// Where the right column's parts stand: group headings, row labels (six glyphs at most, so
// they end at x 262), and the values as five digits from x 268 (a 16-bit value never loses a
// digit), each row 13 pixels below the last and 4 more between groups.
constexpr int kHeadingX = 170;
constexpr int kLabelX = 178;
constexpr int kValueX = 268;
constexpr int kValueDigits = 5;
constexpr int kTopY = 18;
constexpr int kRowPitch = 13;
constexpr int kGroupGap = 4;

const MenuSpriteDef* font() { return &menu_assets.sprites[menu_sprite_font]; }

void draw_label_at(MenuGlyphString s, int x, int y)
{
    s.x = int16_t(x);
    s.y = int16_t(y);
    menu_draw_string(font(), &s);
}

} // namespace

const GvMenuStatRow menu_stats[kMenuStatRows] = {
    {{kKiru, menu_english_row("Cut")}, 0, &GvPlayerState::cutting_attack},
    {{kUtsu, menu_english_row("Strike")}, 0, &GvPlayerState::striking_attack},
    {{kTsuku, menu_english_row("Pierce")}, 0, &GvPlayerState::piercing_attack},
    {{kSei, menu_english_row("Holy")}, 0, &GvPlayerState::holy_attack},
    {{kHonoo, menu_english_row("Fire")}, 0, &GvPlayerState::fire_attack},
    {{kKiru, menu_english_row("Cut")}, 1, &GvPlayerState::cutting_defense},
    {{kUtsu, menu_english_row("Strike")}, 1, &GvPlayerState::striking_defense},
    {{kTsuku, menu_english_row("Pierce")}, 1, &GvPlayerState::piercing_defense},
    {{kDoku, menu_english_row("Poison")}, 1, &GvPlayerState::poison_resistance},
    {{kMahou, menu_english_row("Magic")}, 1, &GvPlayerState::magic_defense},
    {{kHonoo, menu_english_row("Fire")}, 1, &GvPlayerState::fire_defense},
    {{kChikara, menu_english_row("Power")}, 2, &GvPlayerState::physical_power},
    {{kMaryoku, menu_english_row("Magic")}, 2, &GvPlayerState::magic},
};

void menu_draw_status_summary()
{
    const GvPlayerState& p = player_state;
    auto label = [](MenuLabel l, int x, int y) { draw_label_at(menu_label(l), x, y); };
    label(menu_label_level, 20, 40);
    menu_draw_value(100, 41, p.level, 3);
    label(menu_label_experience, 20, 56);
    menu_draw_value(86, 57, p.experience, 6);
    label(menu_label_hp, 20, 72);
    MenuGlyphString fraction{};
    fraction.x = 60;
    fraction.y = 73;
    menu_draw_vital_fraction(fraction, p.hp, p.max_hp);
    label(menu_label_mp, 20, 88);
    fraction.x = 60;
    fraction.y = 89;
    menu_draw_vital_fraction(fraction, p.mp, p.max_mp);
    menu_draw_value(20, 105, p.base_physical_power, 4);
    menu_draw_value(70, 105, p.base_magic, 4);
    label(menu_label_gold, 20, 120);
    menu_draw_value(86, 121, int(p.gold), 6);
    label(menu_label_floor, 20, 136);
    menu_draw_value(107, 137, p.floor % 10, 1);
    // The status flags as a row of digits (1 where set): curse, darkness, poison, slowed, fire.
    for (int bit = 0; bit < 5; ++bit)
        menu_draw_value(20 + 10 * bit, 152, (p.status_flags >> bit) & 1, 1);
}

void menu_draw_status_details()
{
    const GvPlayerState& p = player_state;
    menu_draw_status_summary();
    const int language = gv::game_language() == gv::language_english ? 1 : 0;
    int y = kTopY;
    int column = -1;
    for (const GvMenuStatRow& row : menu_stats) {
        if (row.column != column) {
            if (column >= 0)
                y += kGroupGap;
            column = row.column;
            if (column < 2) {
                draw_label_at(menu_label(column == 0 ? menu_label_attack : menu_label_defense), kHeadingX, y);
                y += kRowPitch;
            }
        }
        MenuGlyphString label{};
        menu_stats_label(label, row.label[language]);
        draw_label_at(label, kLabelX, y);
        menu_draw_value(kValueX, y + 1, p.*row.value, kValueDigits);
        y += kRowPitch;
    }
    // The two halves' dimming panels (set A's first two flat faces), behind everything else.
    for (int k = 12 + 6 * (menu_frame_parity() & 1); k < 14 + 6 * (menu_frame_parity() & 1); ++k) {
        gv::DrawFace face = menu_assets.faces[k];
        face.depth = menu_order_panel - 1;
        gv::host_enqueue_face(face);
    }
}

void menu_status_panel()
{
    for (int i = 0; i < 2; ++i)
        menu_window_frame([] { menu_draw_status_details(); });
    gv::host_wait_buttons_released(0xFFFF);
    uint32_t buttons = 0;
    while (buttons == 0)
        buttons = menu_window_frame([] { menu_draw_status_details(); });
    menu_play_input_sound(menu_cue_cancel);
    gv::host_wait_buttons_released(0xFFFF);
}
