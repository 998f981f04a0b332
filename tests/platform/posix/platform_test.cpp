// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/decimal_separator.h"
#include "platform/seed_clock.h"

namespace morvex::platform {
namespace {

// Reads the separator with the locale environment set to name alone.
char SeparatorUnder(const char* name) {
    // LC_ALL outranks the other two, but they are cleared as well, so nothing but name can decide
    // the answer.
    unsetenv("LC_NUMERIC");
    unsetenv("LANG");
    setenv("LC_ALL", name, 1);
    return ReadDecimalSeparator();
}

bool LocaleInstalled(const char* name) {
    // The probe builds a locale object without installing it, so looking leaves the process's
    // global locale alone.
    locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) return false;
    freelocale(probe);
    return true;
}

TEST(DecimalSeparator, FollowsTheUserLocaleWithoutTouchingTheGlobalOne) {
    EXPECT_EQ(SeparatorUnder("C"), '.');
    EXPECT_EQ(SeparatorUnder("no_SUCH.locale"), '.');
    if (!LocaleInstalled("ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not generated here";
    EXPECT_EQ(SeparatorUnder("ru_RU.UTF-8"), ',');
    // A null name makes setlocale only tell the current locale; still "C" means that the reading
    // installed nothing.
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
}

TEST(DecimalSeparator, LcAllOutranksLcNumericOutranksLang) {
    if (!LocaleInstalled("ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not generated here";
    // LC_ALL has to go first, since it would hide both variables compared here.
    unsetenv("LC_ALL");
    setenv("LC_NUMERIC", "ru_RU.UTF-8", 1);
    setenv("LANG", "C", 1);
    EXPECT_EQ(ReadDecimalSeparator(), ',');
    unsetenv("LC_NUMERIC");
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(ReadDecimalSeparator(), ',');
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(ReadDecimalSeparator(), '.');
}

TEST(SeedClock, TwoReadingsDiffer) {
    const std::uint32_t first = ReadSeedClock();
    std::uint32_t second = ReadSeedClock();
    // Two readings may fall on the same tick, so the second is retaken up to 1000 times, stopping
    // at the first that differs.
    for (int i = 0; i < 1000 && second == first; ++i) second = ReadSeedClock();
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace morvex::platform
