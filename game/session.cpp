// Stand-in until the game loop lands: the session shows the window and waits, one frame per
// tick, until the window is closed.
#include "game/session.h"

#include "host/host.h"
#include "host/input.h"

int32_t game_play()
{
    gv::host_set_input_context(gv::input_context_game);
    for (;;)
        gv::host_wait_frame();
}
