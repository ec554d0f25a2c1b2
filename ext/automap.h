// The automap's game side: the explored-cell bits of the five floors (saved beside each save
// slot) and the per-frame snapshot of the current floor.
#pragma once

#include <cstdint>

namespace gv {

// Clears the explored bits of every floor (a new game or a death restart).
void automap_reset();

} // namespace gv

// The automap as the overlay drives it. Stand-ins until the automap's drawing lands: the full
// map never opens and nothing is drawn.
namespace gv::ext {

// Draws the minimap or the full map for the input context of the last game frame.
void automap_draw(uint8_t input_context);
// M: opens or closes the full floor map.
void automap_toggle_full();
bool automap_full_open();

} // namespace gv::ext
