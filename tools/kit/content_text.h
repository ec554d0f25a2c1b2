// Text in the kit's pictures: English is drawn with the Latin font, Japanese with the kit's
// stand-in script derived from the same sentence, so the two languages' pictures differ while
// their layout and size stay the same.
#pragma once

#include "tools/kit/content_internal.h"

namespace gv::kit {

void draw_message(Canvas& c, int x, int y, std::string_view english, KitLanguage lang, uint16_t ink, int scale = 1);

// Wraps `english` into lines of at most `columns` characters.
std::vector<std::string> wrap_text(std::string_view english, size_t columns);

// Names and lines of the kit's people.
std::string character_name(int character);
std::string dialogue_line(int floor, int stage, int character, int page);

// A 16-colour palette ramp from `dark` to `light` (8-bit channels); entry 0 is the darkest.
std::vector<uint16_t> palette_ramp(Rgb dark, Rgb light, int stp_from = 16);

// The colours of floor 1..5.
Rgb floor_colour(int floor, int shade);

} // namespace gv::kit
