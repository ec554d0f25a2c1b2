// The menu framework's rules that need no window: COM/STAT.DAT loading and its failures, list
// navigation, digit strings, shop prices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/menu.h"
#include "tools/kit/content_internal.h"

namespace {

std::vector<uint8_t> kit_stat(gv::kit::KitLanguage language)
{
    gv::kit::Bytes bytes = gv::kit::common_stat_dat(language);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(MenuData, TheKitsStatDatFillsTheTables)
{
    const std::vector<uint8_t> stat = kit_stat(gv::kit::KitLanguage::en);
    menu_resources_parse(stat.data(), stat.size());
    // Sprite 1 (the font): 14 x 12 on the page at x 704.
    EXPECT_EQ(menu_assets.sprites[menu_sprite_font].w, 14);
    EXPECT_EQ(menu_assets.sprites[menu_sprite_font].h, 12);
    EXPECT_EQ(menu_assets.sprites[menu_sprite_font].material.page_x, 704);
    EXPECT_EQ(menu_assets.sprites[menu_sprite_cursor].u, 150);
    // "Herb" in the English font: H e r b.
    EXPECT_EQ(item_name_rows[43].glyphs[0], 0x10 + 'H' - 'A');
    EXPECT_EQ(item_name_rows[43].glyphs[1], 0x30 + 'e' - 'a');
    EXPECT_EQ(item_name_rows[43].glyphs[4], 0xFFFF);
    // The root window: a title and eight options down the right side.
    EXPECT_NE(menu_window_layouts[menu_window_root][0].x, 0);
    EXPECT_NE(menu_window_layouts[menu_window_root][8].glyphs[0], 0xFFFF);
    EXPECT_EQ(menu_window_layouts[menu_window_root][9].glyphs[0], 0xFFFF);
    // Panel faces: textured, four vertices; the slot panels are flat.
    EXPECT_EQ(menu_assets.faces[0].count, 4);
    EXPECT_EQ(menu_assets.faces[0].material.textured, 1);
    EXPECT_EQ(menu_assets.faces[14].material.textured, 0);
    // Prices: the low half at shop 1, the high half at shop 2.
    EXPECT_EQ(shop_price(item_buy_prices, 43, item_stock_shop1), 10u);
    EXPECT_EQ(shop_price(item_buy_prices, 43, item_stock_shop2), 12u);
    EXPECT_EQ(shop_price(item_sell_prices, 43, item_stock_shop1), 5u);
    EXPECT_EQ(shop_price(item_sell_prices, 43, item_stock_shop2), 6u);
    EXPECT_EQ(shop_price(item_buy_prices, 80, item_stock_shop1), 0u);
}

TEST(MenuData, MalformedStatDatEndsTheProgramWithItsMessage)
{
    const std::vector<uint8_t> good = kit_stat(gv::kit::KitLanguage::ja);
    std::vector<uint8_t> bad = good;
    bad.resize(good.size() - 1 - 80 * 4);
    EXPECT_EXIT(menu_resources_parse(bad.data(), bad.size()), testing::ExitedWithCode(1), "Truncated COM/STAT.DAT");
    bad = good;
    bad[7] = 0x30; // a textured quad whose code is not one
    EXPECT_EXIT(menu_resources_parse(bad.data(), bad.size()), testing::ExitedWithCode(1),
                "Unsupported menu template in COM/STAT.DAT");
    bad = good;
    bad[3] = 0; // an empty slot with bytes in it
    EXPECT_EXIT(menu_resources_parse(bad.data(), bad.size()), testing::ExitedWithCode(1),
                "Invalid empty menu template in COM/STAT.DAT");
    bad = good;
    std::memset(bad.data(), 0, 40); // a whole empty slot is accepted
    menu_resources_parse(bad.data(), bad.size());
    EXPECT_EQ(menu_assets.faces[0].count, 4);
    EXPECT_EQ(menu_assets.faces[0].material.textured, 0);
}

GvMenuList list_of(int count)
{
    GvMenuList list;
    menu_list_init(&list, menu_window_root, 0);
    list.count = uint8_t(count);
    return list;
}

TEST(MenuList, WrapsAndScrolls)
{
    // 3 rows, 11 visible: previous from row 0 goes to row 2 on the third shown row.
    GvMenuList list = list_of(3);
    EXPECT_EQ(menu_list_previous(&list), 2);
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(menu_list_next(&list), 0);
    EXPECT_EQ(list.selected, 0);

    // 20 rows: down to row 10 (the last shown row), then next scrolls.
    list = list_of(20);
    for (int i = 0; i < 10; ++i)
        menu_list_next(&list);
    EXPECT_EQ(list.cursor, 10);
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(menu_list_next(&list), 10);
    EXPECT_EQ(list.selected, 11);
    EXPECT_EQ(list.top, 1);
    // Previous from row 0 shows the last 11 rows.
    list = list_of(20);
    EXPECT_EQ(menu_list_previous(&list), 10);
    EXPECT_EQ(list.selected, 19);
    EXPECT_EQ(list.top, 9);
    EXPECT_EQ(menu_list_next(&list), 0);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.top, 0);
    // Scrolling back up from the top shown row.
    list = list_of(20);
    list.selected = 12;
    list.top = 5;
    list.cursor = 7;
    for (int i = 0; i < 7; ++i)
        menu_list_previous(&list);
    EXPECT_EQ(list.cursor, 0);
    menu_list_previous(&list);
    EXPECT_EQ(list.selected, 4);
    EXPECT_EQ(list.top, 4);
    EXPECT_EQ(list.cursor, 0);
}

TEST(MenuList, AnEmptyListStaysOnNothing)
{
    // Moving in an empty list must not select row 255.
    GvMenuList list = list_of(0);
    menu_list_previous(&list);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.cursor, 0);
    menu_list_next(&list);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.top, 0);
}

TEST(MenuNumbers, FormatWritesRightAlignedDigitCodes)
{
    struct Case {
        int value, width;
        GvFormatPaddingMode padding;
        std::vector<int16_t> codes;
        int result;
    };
    const Case cases[] = {
        {7, 4, format_pad_blank, {10, 10, 10, 7, -1}, 3},
        {0, 4, format_pad_blank, {10, 10, 10, 0, -1}, 3},
        {120, 4, format_pad_blank, {10, 1, 2, 0, -1}, 1},
        {42, 4, format_pad_zero, {0, 0, 4, 2, -1}, 2},
        {9999, 4, format_pad_blank, {9, 9, 9, 9, -1}, 0},
        {12345, 4, format_pad_zero, {2, 3, 4, 5, -1}, -1},
        {5, 0, format_pad_blank, {-1}, -1},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> out(size_t(c.width) + 1, 99);
        EXPECT_EQ(menu_format_number(c.value, c.width, c.padding, out), c.result) << c.value;
        EXPECT_EQ(out, c.codes) << c.value;
    }
    std::vector<int16_t> small(3);
    EXPECT_EQ(menu_format_number(1, 4, format_pad_blank, small), -1);
}

} // namespace
