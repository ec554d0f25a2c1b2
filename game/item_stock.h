// Item counters: bank 0 the items the player carries, banks 1 and 2 the two shops' stocks,
// each indexed by object id 0..79.
#pragma once

#include <cstdint>

inline constexpr int kItemStockBanks = 3;
inline constexpr int kItemStockIds = 80;

enum GvItemStockBank : int { item_stock_carried = 0, item_stock_shop1 = 1, item_stock_shop2 = 2 };

struct GvItemStock {
    uint8_t counts[kItemStockBanks][kItemStockIds];
    uint8_t reserved[4]; // not touched by a new game
};

extern GvItemStock item_stock;
