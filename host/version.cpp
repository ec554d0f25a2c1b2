/*
 * Holds the shown version string and demo flag; the title follows the flag.
 */
#include "host/version.h"

namespace gv {
const char* const program_version = "0.1.0";
bool program_plays_demo = false;

const char* program_title()
{
    return program_plays_demo ? "Gorvane \xE2\x80\x94 demo dungeon" : "Gorvane";
}
}
