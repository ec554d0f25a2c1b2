// Silent stand-in until the mixer lands: the host runs without sound.
#include "sound/sound.h"

namespace gv {

bool sound_start() { return true; }
void sound_shutdown() {}
void sound_poll() {}
void sound_set_pause(SoundPause) {}
void sound_set_paused(bool) {}

} // namespace gv
