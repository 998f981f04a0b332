// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/decimal_separator.h"
#include "platform/seed_clock.h"

namespace morvex::platform {
namespace {

// Puts the thread's locale back however a test ends, so that later tests see the user's.
class ThreadLocaleTest : public ::testing::Test {
protected:
    void TearDown() override { SetThreadLocale(saved_); }

private:
    // Read while the fixture is constructed, which comes before SetUp and the test body, so it
    // holds the locale from before any change the test makes.
    LCID saved_ = GetThreadLocale();
};

LCID LocaleOf(WORD language, WORD sublanguage) {
    return MAKELCID(MAKELANGID(language, sublanguage), SORT_DEFAULT);
}

TEST_F(ThreadLocaleTest, SeparatorFollowsTheThreadLocale) {
    // The expected answer goes comma, point, comma, so an implementation that remembered its first
    // reading would fail at the second step.
    ASSERT_TRUE(SetThreadLocale(LocaleOf(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA)));
    EXPECT_EQ(ReadDecimalSeparator(), ',');
    ASSERT_TRUE(SetThreadLocale(LocaleOf(LANG_ENGLISH, SUBLANG_ENGLISH_US)));
    EXPECT_EQ(ReadDecimalSeparator(), '.');
    ASSERT_TRUE(SetThreadLocale(LocaleOf(LANG_GERMAN, SUBLANG_GERMAN)));
    EXPECT_EQ(ReadDecimalSeparator(), ',');
}

// The user's own decimal symbol, put back however the test ends.
class UserDecimalSymbolTest : public ThreadLocaleTest {
protected:
    void SetUp() override {
        ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, sizeof saved_), 0);
        // The symbols below are written to the user's default locale, so the thread has to use
        // that same locale for the reader to meet them.
        ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    }
    void TearDown() override {
        // This setting belongs to the user and outlives the process, so putting the thread's
        // locale back would not undo it.
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_);
        ThreadLocaleTest::TearDown();
    }

private:
    char saved_[8] = {};
};

TEST_F(UserDecimalSymbolTest, ASymbolThatWouldBreakALineOrANumberFallsBackToThePoint) {
    for (const char* symbol : {"\t", "\r", "\n", "7", "-", "+", "E", "e", " ", "<"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(symbol)));
        ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol));
        // The symbol is read back first: on a system whose symbol is already a point, a write that
        // did not take would let the last check pass without testing the fallback.
        char read[4] = {};
        ASSERT_GT(GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, read, sizeof read), 0);
        ASSERT_STREQ(read, symbol) << "the user's symbol did not take";
        EXPECT_EQ(ReadDecimalSeparator(), '.');
    }
}

TEST(SeedClock, TwoReadingsDiffer) {
    const std::uint32_t first = ReadSeedClock();
    std::uint32_t second = ReadSeedClock();
    // Two quick readings may fall on one tick, so up to 1000 more are taken, ending at the first
    // that differs.
    for (int i = 0; i < 1000 && second == first; ++i) second = ReadSeedClock();
    EXPECT_NE(first, second);
}

TEST(SeedClock, IsTheLowHalfOfThePerformanceCounter) {
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const std::uint32_t seed = ReadSeedClock();
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Unsigned differences survive a wrap of the low 32 bits between the readings.
    EXPECT_LE(seed - before.LowPart, after.LowPart - before.LowPart);
}

}  // namespace
}  // namespace morvex::platform
