// Item descriptions: a short English text in a dark box under the item preview of the game's
// menus, drawn with Dear ImGui on the background layer inside the game's picture. The game
// reports the preview shown (gv::host_menu_preview); the overlay calls item_description_draw
// once per drawn frame while an ImGui frame is open. Texts are English in both languages.
#pragma once

#include <cstdint>
#include <string>

namespace gv::ext {

// The setting "item_descriptions" as in effect (off in Classic mode).
extern bool item_descriptions_enabled;

// The part of the window (pixels) that shows the game's original 320 x 240 picture; the overlay
// keeps it current.
struct ItemDescriptionView {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
};
extern ItemDescriptionView item_description_view;

// The text of item 0..79: composed for the sword-magic weapons 3, 7, 8 and 11, the table's text
// otherwise; empty when the item has none.
std::string item_description(uint8_t item);

// Where the box goes for a text of (text_width, text_height) pixels measured at font_size and
// wrap_width, with the preview at line `preview_line` of the picture.
struct ItemDescriptionBox {
    float font_size, padding, wrap_width;
    float left, top, right, bottom;
};
ItemDescriptionBox item_description_metrics(const ItemDescriptionView& view);
ItemDescriptionBox item_description_place(const ItemDescriptionView& view, float text_height, int preview_line);

// Draws the box for the current frame (needs a current ImGui frame).
void item_description_draw();

} // namespace gv::ext
