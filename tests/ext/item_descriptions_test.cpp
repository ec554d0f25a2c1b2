// Item descriptions: which items have a text, the composed sword-magic texts, and where the box
// goes in the picture at any window size.
#include "ext/item_descriptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemDescriptions, ThirtySevenItemsHaveATextAndTheSwordsAreComposed)
{
    int described = 0;
    for (int item = 0; item < 256; ++item)
        if (!gv::ext::item_description(uint8_t(item)).empty())
            ++described;
    EXPECT_EQ(described, 37);
    for (int item : {0, 39, 48, 51, 79, 80, 255})
        EXPECT_EQ(gv::ext::item_description(uint8_t(item)), "") << item;
    EXPECT_EQ(gv::ext::item_description(43), "Heals 25 HP.");
    EXPECT_EQ(gv::ext::item_description(16), "Cursed: drains 1 HP every 1.5 seconds.");
    EXPECT_EQ(gv::ext::item_description(3),
              "Sword magic: press Magic during a fully charged swing to fire light needles (needs 60 Strength and 60 "
              "Magic).");
    EXPECT_EQ(gv::ext::item_description(7),
              "Restores 1 HP and 1 MP every 3 seconds. Sword magic: press Magic during a fully charged swing to fire "
              "a homing bolt (needs 80 Strength and 80 Magic).");
    EXPECT_EQ(gv::ext::item_description(11).rfind("Restores 1 MP every second. Sword magic:", 0), 0u);
    EXPECT_EQ(gv::ext::item_description(8).rfind("Sword magic: press Magic during a fully charged swing to fire fireballs", 0),
              0u);
    EXPECT_EQ(gv::ext::item_description(53), gv::ext::item_description(74));
    EXPECT_EQ(gv::ext::item_description(63), gv::ext::item_description(69));
}

TEST(ItemDescriptions, TheBoxScalesAndGrowsUpToThePreviewThenDown)
{
    // The original view at 4x: 1280 x 960 at (100, 0).
    const gv::ext::ItemDescriptionView view{100.f, 0.f, 1280.f, 960.f};
    const gv::ext::ItemDescriptionBox metrics = gv::ext::item_description_metrics(view);
    EXPECT_FLOAT_EQ(metrics.font_size, 34.f);
    EXPECT_FLOAT_EQ(metrics.padding, 10.f);
    EXPECT_FLOAT_EQ(metrics.wrap_width, 126.f * 4.f - 20.f);
    EXPECT_FLOAT_EQ(metrics.left, 100.f + 174.f * 4.f);
    EXPECT_FLOAT_EQ(metrics.right, 100.f + 300.f * 4.f);

    // A short text ends at line 216.
    gv::ext::ItemDescriptionBox box = gv::ext::item_description_place(view, 40.f, 100);
    EXPECT_FLOAT_EQ(box.top, 216.f * 4.f - 40.f - 20.f);
    EXPECT_FLOAT_EQ(box.bottom, box.top + 40.f + 20.f);
    // A long one stops just under the preview (line 100 + 3) and extends downwards.
    box = gv::ext::item_description_place(view, 500.f, 100);
    EXPECT_FLOAT_EQ(box.top, 103.f * 4.f);
    EXPECT_FLOAT_EQ(box.bottom, 103.f * 4.f + 500.f + 20.f);
}

} // namespace
