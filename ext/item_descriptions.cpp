/*
 * Gives player-facing descriptions of items and draws the one for the item in the host's menu
 * preview. item_description reads a table indexed by item number, except for four swords whose
 * texts are built around a shared sword-magic sentence. item_description_metrics scales a layout
 * given in 320 by 240 picture units to the current view, and item_description_place sets the box's
 * top and bottom from the measured text height. item_description_draw runs these in that order on
 * each call and draws on ImGui's background draw list.
 */
#include "ext/item_descriptions.h"

#include <imgui.h>

#include "game/game_settings.h"
#include "host/host.h"

namespace gv::ext {

// Together with classic_mode, this turns the drawing off; item_description itself ignores both.
bool item_descriptions_enabled = true;
// A zero or negative width or height here makes item_description_draw fall back to a 4:3 picture
// centred in the window.
ItemDescriptionView item_description_view;

namespace {

constexpr const char* kKeyText = "Opens doors and chests locked with this key.";
constexpr const char* kGemText = "A gem. Sell it to a merchant.";
constexpr const char* kSealText =
    "Set it on its pedestal in the Sealed Tower. All four seal stones together open the way.";

// Null means no text. Entries 3, 7, 8 and 11 are null here because item_description answers them
// from its switch first.
const char* const kDescriptions[80] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Cursed: darkens your vision while held.",                                  // 9
    "Restores 1 MP every 2 seconds.",                                           // 10
    nullptr, nullptr, nullptr, nullptr, nullptr,
    "Cursed: drains 1 HP every 1.5 seconds.",                                   // 16
    "Restores 1 HP every 0.75 seconds.",                                        // 17
    nullptr, nullptr, nullptr,
    "Covers the arms and legs too: no other arm or leg armor can be worn.",    // 21
    nullptr,
    "Cursed: no magic can be cast while it is worn.",                           // 23
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    "Lets you cross small bottomless pits.",                                    // 38
    nullptr,
    kGemText, kGemText,                                                         // 40, 41
    "Raises Magic Power by 1.",                                                 // 42
    "Heals 25 HP.",                                                             // 43
    "Heals 10 HP. Cures poison.",                                               // 44
    "Heals 80 HP. Cures poison and slowness.",                                  // 45
    "Heals 150 HP. Cures all ailments.",                                        // 46
    "Heals 300 HP, fully restores MP and cures all ailments. Once the Temple Fountain flows again, "
    "one of these revives you there when you fall.",                           // 47
    nullptr,
    "Prevents darkness (blindness).",                                           // 49
    "Teaches the Ward spell and halves its MP cost while worn.",                // 50
    nullptr,
    "The Gatekeeper will trade a key for it.",                                  // 52
    kKeyText, kKeyText,                                                         // 53, 54
    "Shows the map of the current floor. Reveals the whole floor on the automap.", // 55
    "Return it to the Temple to make the Temple Fountain flow again.",          // 56
    "Reveals hidden walls for about 50 seconds.",                               // 57
    "Warps you back to the entrance of the current floor.",                     // 58
    "Use it facing a creature or person to learn about them.",                  // 59
    kKeyText,                                                                   // 60
    nullptr,
    "Played at the right ledges, it raises hidden bridges for a short time.",   // 62
    kSealText, kSealText,                                                       // 63, 64
    nullptr, nullptr, nullptr,
    kSealText, kSealText,                                                       // 68, 69
    nullptr, nullptr, nullptr,
    "Shows a detailed map of the current floor. Reveals the whole floor on the automap.", // 73
    kKeyText,                                                                   // 74
    nullptr, nullptr, nullptr, nullptr, nullptr,
};
static_assert(sizeof kDescriptions / sizeof kDescriptions[0] == 80);

constexpr const char* kSwordMagic = "Sword magic: press Magic during a fully charged swing";

} // namespace

std::string item_description(uint8_t item)
{
    switch (item) {
    case 3:
        return std::string(kSwordMagic) + " to fire light needles (needs 60 Strength and 60 Magic).";
    case 7:
        return std::string("Restores 1 HP and 1 MP every 3 seconds. ") + kSwordMagic +
               " to fire a homing bolt (needs 80 Strength and 80 Magic).";
    case 8:
        return std::string(kSwordMagic) + " to fire fireballs (needs the Flame spell).";
    case 11:
        return std::string("Restores 1 MP every second. ") + kSwordMagic +
               " to fire a crescent beam (needs 80 Strength and 80 Magic).";
    default:
        break;
    }
    // A uint8_t reaches 255, so the table's 80 entries need this bound.
    if (item < 80 && kDescriptions[item])
        return kDescriptions[item];
    return {};
}

ItemDescriptionBox item_description_metrics(const ItemDescriptionView& view)
{
    // The horizontal and vertical scales are separate. Example: a 960 by 720 view gives 3 for
    // both, so font 25.5, padding 7.5, wrap width 378 - 15 = 363, and a box from x + 522 to x +
    // 900.
    const float sx = view.width / 320.f;
    const float sy = view.height / 240.f;
    ItemDescriptionBox box{};
    box.font_size = 8.5f * sy;
    box.padding = 2.5f * sy;
    box.wrap_width = 126.f * sx - 2.f * box.padding;
    box.left = view.x + 174.f * sx;
    box.right = view.x + 300.f * sx;
    return box;
}

ItemDescriptionBox item_description_place(const ItemDescriptionView& view, float text_height, int preview_line)
{
    const float sy = view.height / 240.f;
    ItemDescriptionBox box = item_description_metrics(view);
    // Ends at line 216 of the picture, but never above the preview: then it grows downwards.
    float top = view.y + 216.f * sy - text_height - 2.f * box.padding;
    const float highest = view.y + float(preview_line + 3) * sy;
    if (top < highest)
        top = highest;
    box.top = top;
    // 5 units is twice the padding, so the box holds the text plus padding on both sides.
    box.bottom = top + text_height + 5.f * sy;
    return box;
}

void item_description_draw()
{
    const MenuPreview preview = host_menu_preview();
    // A preview item outside 0 to 255 draws nothing, and so does either switch.
    if (preview.item < 0 || preview.item > 255 || !item_descriptions_enabled || classic_mode)
        return;
    const std::string text = item_description(uint8_t(preview.item));
    // An empty description or a missing ImGui context also ends the call.
    if (text.empty() || ImGui::GetCurrentContext() == nullptr)
        return;
    ItemDescriptionView view = item_description_view;
    if (view.width <= 0.f || view.height <= 0.f) {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        // The 4:3 picture centred in the window.
        view.height = size.y;
        view.width = size.y * 4.f / 3.f;
        // When the window is narrower than 4:3, the width fits instead: 1920 by 1080 gives 1440 by
        // 1080 at x 240, while 800 by 800 gives 800 by 600 at y 100.
        if (view.width > size.x) {
            view.width = size.x;
            view.height = size.x * 3.f / 4.f;
        }
        view.x = (size.x - view.width) / 2.f;
        view.y = (size.y - view.height) / 2.f;
    }
    const ItemDescriptionBox metrics = item_description_metrics(view);
    ImFont* font = ImGui::GetFont();
    // The huge maximum width leaves only the wrap width to break lines, so measured.y is the
    // wrapped text's height.
    const ImVec2 measured = font->CalcTextSizeA(metrics.font_size, 1e9f, metrics.wrap_width, text.c_str());
    const ItemDescriptionBox box = item_description_place(view, measured.y, preview.value);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // This draws a translucent box whose corners are rounded by the padding, then the text inset
    // by the padding and wrapped at the width it was measured with.
    list->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), IM_COL32(24, 26, 52, 185),
                        box.padding);
    list->AddText(font, metrics.font_size, ImVec2(box.left + box.padding, box.top + box.padding),
                  IM_COL32(232, 226, 204, 255), text.c_str(), nullptr, metrics.wrap_width);
}

} // namespace gv::ext
