// The program's name and version as shown to the player, and whether it plays the demo dungeon
// (the window title and the overlay's About window say so).
#pragma once

namespace gv {
extern const char* const program_version;
// Set at start-up when the program plays the content kit's demo dungeon instead of the game.
extern bool program_plays_demo;
// "Gorvane", or "Gorvane — demo dungeon" while the demo plays.
const char* program_title();
}
