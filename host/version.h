// The program's name and version as shown to the player.
#pragma once

namespace gv {
extern const char* const program_version;
}
