// Calls the player's tick makes into the in-game menus and the save system, which later work
// completes: the root menu and the quick save record. Each body is the least the tick needs now.
#pragma once

#include <cstdint>

// The root menu's answer: kind 1, value an item id to use; kind 0, value 0 closed, 1 a saved
// game was loaded, 2 quit the session.
struct GvMenuResult {
    int32_t value;
    int32_t kind;
};

GvMenuResult menu_open_root();
