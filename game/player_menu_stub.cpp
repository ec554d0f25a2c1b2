#include "game/player_menu_stub.h"

#include <cstdio>

#include "game/animation_cache.h"
#include "game/player_movement.h"

// Stand-in: releases cached animations and clears the motion as the menu does, then answers
// "closed" without showing a menu.
GvMenuResult menu_open_root()
{
    animation_cache_release_all();
    player_clear_motion();
    return {0, 0};
}

// Stand-in: nothing is written yet; reports a failed quick save.
bool save_system_quick_write()
{
    std::printf("[quicksave] save failed (%d)\n", 3);
    return false;
}

// Stand-in: there is no quick save to read yet.
bool save_system_quick_read()
{
    std::printf("[quicksave] no quick save yet (press F2)\n");
    return false;
}
