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
