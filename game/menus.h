// The game's menus as the world calls them: the pickup question, the shops and the save
// window. Each switches to the menu input context while it runs and restores it after.
#pragma once

#include "game/item_stock.h"
#include "game/player.h"

// 0 taken (one more carried), 1 declined, 2 the player already carries 99.
int menu_confirm_pickup(GvObjectId item);
void menu_open_shop(GvItemStockBank bank);
// The save window of a save point.
void menu_save_confirm();
