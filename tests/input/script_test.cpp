// The text of the scripted-input variables: GV_TEST_INPUT entries and the "WORD@N" form of
// GV_TEST_QUICK and GV_TEST_LANGUAGE.
#include <gtest/gtest.h>

#include <cstring>

#include "host/input.h"

namespace {

using gv::action_bit;

// Entries are start:name:count joined by commas; malformed or empty entries and unknown names are
// skipped, and the rest keep their written order, so inventory at 2 stays after down at 5 and both
// entries at 12 are kept.
TEST(InputScript, ParsesMatchingEntriesAndDropsTheRest)
{
    std::vector<gv::ScriptedHold> script = gv::input_script_parse(
        "0:up:3,5:down:1,junk,7:jump:2,2:inventory:4,,9:confirm,10:back:1,12:left:1,12:right:1,"
        "20:confirmationrequested:1,14:confirm:2,-1:up:5");
    struct Expected {
        int64_t start, count;
        uint8_t action;
    };
    // Of the thirteen entries, junk, jump, the empty one, 9:confirm with no count and
    // confirmationrequested are dropped; the third field is the index that action_bit takes.
    const Expected expected[] = {
        {0, 3, 0}, {5, 1, 1}, {2, 4, 11}, {10, 1, 15}, {12, 1, 4}, {12, 1, 5}, {14, 2, 14}, {-1, 5, 0},
    };
    ASSERT_EQ(script.size(), std::size(expected));
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(script[i].start, expected[i].start) << i;
        EXPECT_EQ(script[i].count, expected[i].count) << i;
        EXPECT_EQ(script[i].action, expected[i].action) << i;
    }
    EXPECT_TRUE(gv::input_script_parse(nullptr).empty());
    EXPECT_TRUE(gv::input_script_parse("").empty());
    EXPECT_TRUE(gv::input_script_parse("UP:1:1,1:UP:1").empty()) << "names are lower case";
}

// An entry holds its action on reads start through start+count-1, and the bits of overlapping
// entries combine.
TEST(InputScript, EntriesHoldTheirActionDuringTheirReads)
{
    std::vector<gv::ScriptedHold> script = gv::input_script_parse("2:up:3,4:inventory:1,6:back:0,8:down:-3");
    const uint32_t up = action_bit(0), inventory = action_bit(11);
    // Read 4 is the last of up's three reads (2, 3, 4) and inventory's only read, so both bits are
    // set; back with count 0 and down with a negative count hold nothing.
    const uint32_t expected[] = {0, 0, up, up, up | inventory, 0, 0, 0, 0, 0};
    for (uint64_t read = 0; read < std::size(expected); ++read)
        EXPECT_EQ(gv::input_script_held(script, read), expected[read]) << "read " << read;
    // A negative start holds from the first read until its count runs out.
    std::vector<gv::ScriptedHold> early = gv::input_script_parse("-1:up:3");
    EXPECT_EQ(gv::input_script_held(early, 0), up);
    EXPECT_EQ(gv::input_script_held(early, 1), up);
    EXPECT_EQ(gv::input_script_held(early, 2), 0u);
    // Starts near the top of the range do not overflow.
    EXPECT_EQ(gv::input_script_held(gv::input_script_parse("2147483647:up:2147483647"), 2147483647u), up);
}

// A call needs at least one character before the @ and a digit after it; digits stop at the first
// non-digit, so "save@7x" gives 7, while a sign, a space, an over-long word or a number too large
// fails.
TEST(InputScript, ScriptedCallNeedsAWordAnAtAndADecimalNumber)
{
    struct Case {
        const char* text;
        bool ok;
        const char* word;
        uint64_t call;
    };
    const Case cases[] = {
        {"s@3", true, "s", 3},         {"l@1", true, "l", 1},     {"en@12", true, "en", 12},
        {"save@7x", true, "save", 7},  {"s@0", true, "s", 0},     {"@3", false, "", 0},
        {"s3", false, "", 0},          {"s@", false, "", 0},      {"s@-2", false, "", 0},
        {"s@ 2", false, "", 0},        {"", false, "", 0},        {"averyveryverylongword@1", false, "", 0},
        {"s@99999999999999999999999", false, "", 0},
    };
    for (const Case& c : cases) {
        gv::ScriptedCall call;
        EXPECT_EQ(gv::input_scripted_call_parse(c.text, call), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(call.word, c.word) << c.text;
            EXPECT_EQ(call.call, c.call) << c.text;
        }
    }
    gv::ScriptedCall call;
    EXPECT_FALSE(gv::input_scripted_call_parse(nullptr, call));
}

} // namespace
