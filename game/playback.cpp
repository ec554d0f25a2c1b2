// Stand-in until the opening lands: a cutscene only switches to the opening's input context.
#include "game/playback.h"

#include "host/input.h"

void cutscene_play(int32_t)
{
    gv::host_set_input_context(gv::input_context_opening);
}
