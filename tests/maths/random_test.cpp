// The game's random numbers: constants, the sequence from the start state and its sharing.
#include "game/fixed_math.h"

#include <gtest/gtest.h>

namespace {

// Read during static initialisation, before any test draws a number.
const std::uint32_t state_at_startup = gv::random_state;

// Runs a test from the program-start state and puts the shared state back afterwards.
class RandomNext : public testing::Test {
protected:
    void SetUp() override {
        saved_ = gv::random_state;
        gv::random_state = 1;
    }
    void TearDown() override { gv::random_state = saved_; }

private:
    std::uint32_t saved_ = 0;
};

TEST(RandomState, IsOneAtProgramStart) { EXPECT_EQ(state_at_startup, 1u); }

TEST_F(RandomNext, SequenceFromProgramStart) {
    const int first[10] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gv::random_next(), first[i]) << "draw " << i + 1;
    EXPECT_EQ(gv::random_state, 0x0ff6d5dfu);
    int value = 0;
    for (int i = 11; i <= 10000; ++i) {
        value = gv::random_next();
        if (i == 100) {
            EXPECT_EQ(value, 26521);
        }
        if (i == 1000) {
            EXPECT_EQ(value, 18604);
        }
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
    EXPECT_EQ(value, 29144);
    EXPECT_EQ(gv::random_state, 0xf1d8ec71u);
}

TEST_F(RandomNext, UsesTheHighBitsOfTheSharedState) {
    gv::random_state = 0xFFFFFFFFu;
    // 0xFFFFFFFF * 1103515245 + 12345 wraps to 0xBE39E1CC; bits 16..30 give 0x3E39.
    EXPECT_EQ(gv::random_next(), 0x3E39);
    EXPECT_EQ(gv::random_state, 0xBE39E1CCu);
}

} // namespace
