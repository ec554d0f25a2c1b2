// Stand-ins for the pickup, shop and save menus until the menus are built: the pickup always
// answers yes, the shop and the save window close at once.
#include "game/menus.h"

int menu_confirm_pickup(GvObjectId item)
{
    if (item >= kItemStockIds)
        return 1;
    uint8_t& carried = item_stock.counts[item_stock_carried][item];
    if (carried >= 99)
        return 2;
    ++carried;
    return 0;
}

void menu_open_shop(GvItemStockBank) {}

void menu_save_confirm() {}
