// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/random_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvex {
namespace {

TEST(RandomBelow, StaysInRange) {
    RandomStream stream(12345);
    for (std::int32_t n : {1, 2, 18, 98999}) {
        for (int i = 0; i < 20000; ++i) {
            const std::int32_t r = stream.RandomBelow(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
        }
    }
    // The largest bound still covers its top value.
    bool sawTop = false;
    for (int i = 0; i < 200 && !sawTop; ++i) sawTop = stream.RandomBelow(2) == 1;
    EXPECT_TRUE(sawTop);
}

TEST(RandomBelow, IsUniformByChiSquare) {
    // 18 cells, 180000 draws from a fixed seed: with 17 degrees of freedom the statistic
    // exceeds 40.8 with probability 0.001, so a pass is no accident and a fail is a fault.
    RandomStream stream(2012);
    constexpr int kCells = 18;
    constexpr int kDraws = 180000;
    std::vector<int> counts(kCells, 0);
    for (int i = 0; i < kDraws; ++i) {
        ++counts[static_cast<std::size_t>(stream.RandomBelow(kCells))];
    }
    const double expected = static_cast<double>(kDraws) / kCells;
    double chiSquare = 0;
    for (int c : counts) chiSquare += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chiSquare, 40.8);
}

TEST(RandomBelow, RejectsTheBiasedLowWords) {
    // For n = 3 * 2^30 a plain multiply-shift would give 0 and 1 twice as often as 2; the
    // rejection keeps the three thirds even.
    RandomStream stream(7);
    constexpr std::int32_t kBound = 3 * (1 << 29);
    int low = 0;
    constexpr int kDraws = 60000;
    for (int i = 0; i < kDraws; ++i) low += stream.RandomBelow(kBound) < kBound / 3 ? 1 : 0;
    EXPECT_NEAR(low / static_cast<double>(kDraws), 1.0 / 3.0, 0.02);
}

TEST(RandomStream, SeedsGiveDifferentStreamsAndReseedRepeats) {
    RandomStream a(1);
    RandomStream b(2);
    std::vector<std::uint32_t> first;
    int same = 0;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.Next());
        same += first.back() == b.Next() ? 1 : 0;
    }
    EXPECT_LT(same, 2);
    a.Reseed(1);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Next(), first[static_cast<std::size_t>(i)]);
}

}  // namespace
}  // namespace morvex
