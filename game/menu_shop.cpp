// Shops and the pickup question: small modal menus the map interactions open. They change only
// item_stock and the player's gold; a carried count never passes 99 through them.
#include <cstring>

#include "game/menu.h"
#include "game/menu_loops.h"
#include "game/player_stats.h"
#include "host/input.h"

namespace {

// A carried count may reach this value but never go above it, through both the buy and the pickup
// paths.
constexpr uint8_t kCarryLimit = 99;

// Returns a reference into the carried bank, so incrementing the result changes item_stock
// directly.
uint8_t& carried(GvObjectId id) { return item_stock.counts[item_stock_carried][id]; }

// Three parallel arrays indexed by list row, filled by add. amounts shows what the player carries,
// not the shop's stock.
struct ShopRows {
    GvObjectId ids[kItemStockIds];
    MenuGlyphRow rows[kItemStockIds];
    uint8_t amounts[kItemStockIds];
    int count = 0;
    void add(GvObjectId id)
    {
        ids[count] = id;
        rows[count] = item_name_rows[id];
        amounts[count] = carried(id);
        ++count;
    }
};

// The list loop shared by buying and selling: `act` runs on a confirmed row and returns true
// to close the list.
template <class Act>
void shop_list(const ShopRows& rows, GvItemStockBank bank, GvTradeMode trade, Act act)
{
    GvMenuList list;
    menu_list_init(&list, menu_window_shop, trade);
    list.rows = rows.rows;
    list.amounts = rows.amounts;
    list.count = uint8_t(rows.count);
    list.show_amounts = 1;
    // The destructor runs on every return below, so the previewed item model is released however
    // the list closes.
    struct Release {
        ~Release() { menu_release_item_model(); }
    } release;
    // If the first row's model fails to load, the list is abandoned before it is ever drawn.
    if (rows.count > 0 && menu_load_item_model(rows.ids[0]) != 0)
        return;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        // An empty list has no valid selection, so the detail pane is given kObjectNone.
        const GvObjectId id = rows.count > 0 ? rows.ids[list.selected] : kObjectNone;
        const MenuStep step = menu_list_frame(list, previous, [&] {
            menu_draw_item_detail(id, bank, trade);
            menu_list_render(&list);
        });
        if (step == menu_step_moved && menu_load_item_model(rows.ids[list.selected]) != 0)
            return;
        if (step == menu_step_cancelled || (step == menu_step_confirmed && act(list, id)))
            return;
        // After a confirm that keeps the list open, the input baseline is re-read so input from
        // the confirm dialog is not fed back into the list.
        if (step == menu_step_confirmed)
            previous = gv::host_read_buttons();
    }
}

} // namespace

// The low 16 bits price every bank except item_stock_shop2, which uses the high 16 bits. Example:
// 0x00C80064 costs 200 in shop2 and 100 elsewhere. Ids out of range cost 0.
uint32_t shop_price(const uint32_t* prices, GvObjectId id, GvItemStockBank bank)
{
    if (id >= kItemStockIds)
        return 0;
    return bank == item_stock_shop2 ? prices[id] >> 16 : prices[id] & 0xFFFF;
}

void shop_menu_buy(GvItemStockBank bank)
{
    ShopRows rows;
    // Only items the bank still stocks and the player can still carry one more of are listed.
    auto offer = [&](int id) {
        if (item_stock.counts[bank][id] != 0 && carried(GvObjectId(id)) < kCarryLimit)
            rows.add(GvObjectId(id));
    };
    // Ids from 42 upwards come first in the list, followed by 0 to 41.
    for (int id = 42; id < kItemStockIds; ++id)
        offer(id);
    for (int id = 0; id < 42; ++id)
        offer(id);
    shop_list(rows, bank, 0, [&](const GvMenuList& list, GvObjectId id) {
        const uint32_t price = shop_price(item_buy_prices, id, bank);
        if (player_state.gold < price) {
            menu_play_input_sound(menu_cue_cancel);
            return false;
        }
        menu_play_input_sound(menu_cue_confirm);
        // A non-zero result from the quantity dialog leaves the list open without any purchase.
        if (menu_list_confirm(&list, 3, 1, id, bank, 0) != 0)
            return false;
        // Only the single stock of item 52 is used up; every other item stays on sale.
        if (id == 52)
            --item_stock.counts[bank][id];
        player_state.gold -= price;
        // This cannot pass 99 because only items below the limit are listed and the list closes
        // after one purchase.
        ++carried(id);
        return true;
    });
}

void shop_menu_sell(GvItemStockBank bank)
{
    ShopRows rows;
    // Only ids 0 to 51 can be sold, and the last copy of an equipped item is withheld.
    for (int id = 0; id <= 51; ++id)
        if (carried(GvObjectId(id)) > 0 && !(carried(GvObjectId(id)) == 1 && player_item_is_equipped(GvObjectId(id))))
            rows.add(GvObjectId(id));
    shop_list(rows, bank, 1, [&](const GvMenuList& list, GvObjectId id) {
        menu_play_input_sound(menu_cue_confirm);
        if (menu_list_confirm(&list, 4, 1, id, bank, 1) != 0)
            return false;
        --carried(id);
        player_state.gold += shop_price(item_sell_prices, id, bank);
        return true;
    });
}

void shop_menu_root(GvItemStockBank bank)
{
    int selected = 0;
    auto draw = [&] { menu_draw_window(menu_window_shop, 3, selected, 0); };
    menu_window_open(draw);
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step = menu_option_frame(selected, 3, previous, draw);
        // Option 0 buys and option 1 sells. Confirming option 2, or cancelling, leaves the shop.
        if (step.step == menu_step_confirmed && selected < 2) {
            menu_play_input_sound(menu_cue_confirm);
            // Waits for every button to be released so the confirming press does not carry into
            // the submenu.
            gv::host_wait_buttons_released(0xFFFF);
            if (selected == 0)
                shop_menu_buy(bank);
            else
                shop_menu_sell(bank);
            previous = gv::host_read_buttons();
        } else if (step.step == menu_step_confirmed || step.step == menu_step_cancelled) {
            menu_play_input_sound((step.pressed & menu_pad_cancel) ? menu_cue_cancel : menu_cue_confirm);
            gv::host_wait_buttons_released(0xFFFF);
            return;
        }
    }
}

// Returns 1 without showing anything when the id is out of range or its model fails to load.
int item_pickup_confirm(GvObjectId id)
{
    if (id >= kItemStockIds || menu_load_item_model(id) != 0)
        return 1;
    MenuGlyphString first = menu_label(menu_label_yes), second = menu_label(menu_label_no);
    first.x = second.x = 96;
    first.y = 185;
    second.y = 205;
    int highlighted = 0;
    auto draw = [&](GvMenuConfirmState state) {
        menu_item_model_preview(id);
        menu_draw_two_option(&first, &second, highlighted, state);
        menu_draw_window_backdrop();
    };
    menu_window_open([&] { draw(0); });
    int answer = 1;
    // A result of 0 is the first option, yes. It still becomes 2, with no change to the count,
    // when the player already carries 99.
    if (menu_two_option_loop(highlighted, true, draw) == 0) {
        answer = 2;
        if (carried(id) < kCarryLimit) {
            ++carried(id);
            answer = 0;
        }
    }
    menu_release_item_model();
    return answer;
}

int menu_confirm_pickup(GvObjectId id)
{
    MenuSession session;
    // The session object lives for the whole call, so its scope brackets the menu.
    return item_pickup_confirm(id);
}

void menu_open_shop(GvItemStockBank bank)
{
    MenuSession session;
    shop_menu_root(bank);
}
