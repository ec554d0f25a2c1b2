// The status screen in the program itself on the kit's game files, in English and Japanese:
// opened from the root menu (three downs, confirm) and captured. Its right half lists the
// combat statistics as labelled lines, each value clear of its label.
#include <gtest/gtest.h>

#include "support/frame_capture.h"
#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::Capture;

bool ink(const Capture& c, int x, int y)
{
    const std::array<int, 3> px = c.at(x, y);
    return px[0] > 120 && px[1] > 120 && px[2] > 120;
}

bool ink_in(const Capture& c, int x0, int x1, int y)
{
    for (int x = x0; x <= x1; ++x)
        if (ink(c, x, y))
            return true;
    return false;
}

// Runs of screen rows with ink between x0 and x1 (inclusive) in the right half: one per line of
// text. Each run is {first row, last row}.
std::vector<std::pair<int, int>> ink_lines(const Capture& c, int x0, int x1)
{
    std::vector<std::pair<int, int>> lines;
    bool in_line = false;
    for (int y = 8; y < 232; ++y) {
        const bool lit = ink_in(c, x0, x1, y);
        if (lit && !in_line)
            lines.push_back({y, y});
        if (lit)
            lines.back().second = y;
        in_line = lit;
    }
    return lines;
}

TEST(StatusPlay, TheStatusScreenLabelsEveryValueInBothLanguages)
{
    for (bool english : {false, true}) {
        const std::string name = english ? "status-en" : "status-ja";
        const fs::path bmp = test_support::scratch_folder("menu-play-capture-" + name) / "frame.bmp";
        const fs::path saves = test_support::scratch_folder("menu-play-saves-" + name);
        test_support::Program p = test_support::run_gorvane(
            name, {"--data", test_support::program_kit_tree(english).string(), "--skip-intro", "--saves", saves.string()},
            {{"GV_TEST_ACTIONS", "3:inventory:2,40:down:2,60:down:2,80:down:2,120:confirm:2"},
             {"GV_CAPTURE", bmp.string()},
             {"GV_CAPTURE_FRAME", "200"}},
            GV_BINARY_DIR "/gorvane", test_support::console_look_settings, 300);
        ASSERT_EQ(p.result.status, 0) << name << "\n" << p.log;
        const Capture frame = test_support::capture_read(bmp);
        ASSERT_TRUE(frame.valid()) << name;

        // Labels from x 170 (headings) and 178 (rows) up to x 257, values' digits from x 268:
        // two headings and thirteen labels, thirteen values, each value on a label's line.
        const auto labels = ink_lines(frame, 166, 257);
        const auto values = ink_lines(frame, 268, 310);
        EXPECT_EQ(labels.size(), 15u) << name;
        ASSERT_EQ(values.size(), 13u) << name;
        for (const auto& [top, bottom] : values) {
            bool labelled = false;
            for (const auto& [label_top, label_bottom] : labels)
                labelled |= label_top <= bottom && top <= label_bottom;
            EXPECT_TRUE(labelled) << name << ": the value at row " << top << " has a label";
            // Nothing between a label and its value.
            for (int y = top; y <= bottom; ++y)
                EXPECT_FALSE(ink_in(frame, 258, 267, y)) << name << ": text between label and value at row " << y;
        }
        // The summary's level label on the left (the Japanese one once drew nothing).
        bool level_label = false;
        for (int y = 40; y < 52; ++y)
            level_label |= ink_in(frame, 20, 60, y);
        EXPECT_TRUE(level_label) << name;
    }
}

} // namespace
