// The sound engine as the host sees it. Mixing happens on the main thread inside
// `sound_poll`; with no audio stream every call does nothing.
#pragma once

#include <cstdint>

namespace gv {

// 0 nothing paused; 1 pause while music keeps playing; 2 pause everything.
using SoundPause = uint8_t;

// Opens the default playback stream; false (after printing "Audio: ...") when it cannot.
bool sound_start();
void sound_shutdown();
// Mixes the timeline up to the present and hands it to the stream.
void sound_poll();
void sound_set_pause(SoundPause level);
void sound_set_paused(bool paused);

} // namespace gv
