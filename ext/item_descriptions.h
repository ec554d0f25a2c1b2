// Item descriptions beside the game's menus, drawn by the overlay every frame.
// Stand-in until the descriptions land: draws nothing.
#pragma once

namespace gv::ext {

void item_description_draw();

} // namespace gv::ext
