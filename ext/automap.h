// The automap's game side: the explored-cell bits of the five floors (saved beside each save
// slot) and the per-frame snapshot of the current floor.
#pragma once

#include <cstdint>

namespace gv {

// Clears the explored bits of every floor (a new game or a death restart).
void automap_reset();

} // namespace gv

// Called once per game frame by the game loop after drawing.
void automap_publish();
