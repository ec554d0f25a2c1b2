// The status screen as its draw list shows it, on the kit's COM/STAT.DAT: every statistic's label
// and value read back from the glyph and digit quads, and no two pieces of text overlapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/menu.h"
#include "host/host.h"
#include "host/host_state.h"
#include "import/language_runtime.h"
#include "tools/kit/content_internal.h"

namespace {

// One quad of text on the 320 x 240 screen, with the glyph or digit code its texture shows.
struct TextQuad {
    int x0, y0, x1, y1;
    bool digit;
    int code;
    bool mark; // a diacritic drawn over the glyph before it
};

class StatusScreen : public testing::Test {
protected:
    void SetUp() override { saved_language_ = gv::game_language(); }
    void TearDown() override
    {
        gv::game_set_language(saved_language_);
        gv::host_begin_frame();
    }

    // Draws the status screen in `language` with the kit's menu data of that language.
    std::vector<TextQuad> draw(gv::Language language)
    {
        const gv::kit::KitLanguage kit =
            language == gv::language_english ? gv::kit::KitLanguage::en : gv::kit::KitLanguage::ja;
        const gv::kit::Bytes stat = gv::kit::common_stat_dat(kit);
        menu_resources_parse(stat.data(), stat.size());
        gv::game_set_language(language);
        gv::host_begin_frame();
        menu_draw_status_details();
        const MenuSpriteDef& font = menu_assets.sprites[menu_sprite_font];
        const MenuSpriteDef& digits = menu_assets.sprites[menu_sprite_digits];
        std::vector<TextQuad> quads;
        for (const gv::DrawFace& f : gv::host.faces) {
            if (f.depth != menu_order_text || !f.material.textured)
                continue;
            const bool digit = f.material.page_x == digits.material.page_x;
            EXPECT_TRUE(digit || f.material.page_x == font.material.page_x);
            const int u = int(std::lround(f.vertices[0].u * 256.f));
            const int v = int(std::lround(f.vertices[0].v * 256.f));
            TextQuad q{int(f.vertices[0].x), int(f.vertices[0].y), int(f.vertices[3].x), int(f.vertices[3].y),
                       digit, digit ? v / 11 : u / 14 + 16 * (v / 12), false};
            q.mark = !digit && v == 24 && (u == 196 || u == 210);
            quads.push_back(q);
        }
        return quads;
    }

private:
    gv::Language saved_language_ = gv::language_japanese;
};

char english_char(int code)
{
    for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        if (menu_english_glyph(ch) == code)
            return ch;
    return code == 0 ? ' ' : '#';
}

// The right half's lines top to bottom: the text of the label that starts the line (its x
// tells a heading from a row) and the number drawn beside it (-1 when none).
struct Line {
    int x;
    std::string text;
    long value = -1;
};

std::vector<Line> right_column(const std::vector<TextQuad>& quads)
{
    std::map<int, Line> lines; // by the label's y; the digits stand one pixel lower
    for (const TextQuad& q : quads)
        if (!q.digit && !q.mark && q.x0 >= 160) {
            Line& line = lines.try_emplace(q.y0, Line{q.x0, ""}).first->second;
            line.x = std::min(line.x, q.x0);
        }
    for (auto& [y, line] : lines) {
        std::vector<const TextQuad*> row;
        for (const TextQuad& q : quads)
            if (q.x0 >= 160 && !q.mark && q.y0 == (q.digit ? y + 1 : y))
                row.push_back(&q);
        std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->x0 < b->x0; });
        for (const TextQuad* q : row) {
            if (!q->digit)
                line.text += english_char(q->code);
            else if (q->code <= 9)
                line.value = (line.value < 0 ? 0 : line.value * 10) + q->code;
        }
    }
    std::vector<Line> out;
    for (auto& [y, line] : lines)
        out.push_back(line);
    return out;
}

TEST_F(StatusScreen, EachStatisticIsShownUnderItsLabelWithItsOwnValue)
{
    // The screen's lines top to bottom: headings (no field), then rows with distinct values, one
    // of them using all 16 bits, so a row showing another row's field, or a value losing a
    // digit, is seen. Power and magic stand apart under no heading of their own.
    struct Expected {
        const char* text;
        uint16_t GvPlayerState::*field;
        uint16_t value;
    };
    const Expected expected[] = {
        {"Attack", nullptr, 0},
        {"Cut", &GvPlayerState::cutting_attack, 11},
        {"Strike", &GvPlayerState::striking_attack, 22},
        {"Pierce", &GvPlayerState::piercing_attack, 33},
        {"Holy", &GvPlayerState::holy_attack, 44},
        {"Fire", &GvPlayerState::fire_attack, 55},
        {"Defense", nullptr, 0},
        {"Cut", &GvPlayerState::cutting_defense, 66},
        {"Strike", &GvPlayerState::striking_defense, 77},
        {"Pierce", &GvPlayerState::piercing_defense, 88},
        {"Poison", &GvPlayerState::poison_resistance, 99},
        {"Magic", &GvPlayerState::magic_defense, 65535},
        {"Fire", &GvPlayerState::fire_defense, 1234},
        {"Power", &GvPlayerState::physical_power, 999},
        {"Magic", &GvPlayerState::magic, 7},
    };
    const GvPlayerState saved = player_state;
    for (const Expected& e : expected)
        if (e.field)
            player_state.*e.field = e.value;
    const std::vector<Line> lines = right_column(draw(gv::language_english));
    player_state = saved;

    ASSERT_EQ(lines.size(), std::size(expected));
    const int heading_x = lines.front().x;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(lines[i].text, e.text) << "line " << i;
        if (!e.field) {
            EXPECT_EQ(lines[i].value, -1) << e.text << " is a heading";
            continue;
        }
        EXPECT_EQ(lines[i].value, long(e.value)) << "line " << i << " " << e.text;
        EXPECT_GT(lines[i].x, heading_x) << e.text << " stands right of the headings";
    }
}

TEST_F(StatusScreen, NoTextOverlapsAndAllOfItStaysOnTheScreen)
{
    GvPlayerState saved = player_state;
    for (auto field : {&GvPlayerState::cutting_attack, &GvPlayerState::magic_defense, &GvPlayerState::magic})
        player_state.*field = 65535;
    for (gv::Language language : {gv::language_japanese, gv::language_english}) {
        const std::vector<TextQuad> quads = draw(language);
        std::vector<const TextQuad*> pieces;
        for (const TextQuad& q : quads)
            if (!q.mark)
                pieces.push_back(&q);
        ASSERT_GT(pieces.size(), 13u * 2);
        int labelled_lines = 0;
        for (const Line& line : right_column(quads))
            labelled_lines += line.value >= 0;
        EXPECT_EQ(labelled_lines, 13) << "language " << int(language);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const TextQuad& a = *pieces[i];
            EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= 320 && a.y1 <= 240)
                << "language " << int(language) << " quad at " << a.x0 << "," << a.y0;
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                const TextQuad& b = *pieces[j];
                const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
                EXPECT_FALSE(overlap) << "language " << int(language) << ": " << (a.digit ? "digit" : "glyph")
                                      << " at " << a.x0 << "," << a.y0 << " and " << (b.digit ? "digit" : "glyph")
                                      << " at " << b.x0 << "," << b.y0;
            }
        }
    }
    player_state = saved;
}

} // namespace
