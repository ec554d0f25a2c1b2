// The automap's game side: the explored-cell bits of the five floors (saved beside each save
// slot) and the per-frame snapshot of the current floor.
#pragma once

#include <cstdint>

namespace gv {

// Clears the explored bits of every floor (a new game or a death restart).
void automap_reset();

} // namespace gv

// The automap as the overlay drives it (ext/automap_draw.cpp): the minimap in a corner of the
// game picture, or the full floor map while it is open. Nothing shows in Classic mode, off the
// dungeon's floors, or outside play and scripted sequences (which also close the full map).
namespace gv::ext {

// Draws the minimap or the full map for the input context of the last game frame.
void automap_draw(uint8_t input_context);
// M: opens or closes the full floor map (ignored in Classic mode); opening resets zoom and centre.
void automap_toggle_full();
bool automap_full_open();

} // namespace gv::ext
