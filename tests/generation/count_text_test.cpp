// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/count_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex {
namespace {

// Checks how a typed count becomes a 32-bit integer and how VariantCount caps it. Accepted texts
// are paired with their values; rejected ones must throw CountTextError with the text quoted
// unchanged in the message.
struct Accepted {
    const char* text;
    std::int32_t value;
};

// Leading spaces, one sign, then decimal digits or hexadecimal after $, x or 0x. The sign applies
// after the bits are read: $FFFFFFFF is -1, so -$FFFFFFFF is 1.
const Accepted kAccepted[] = {
    {"20", 20},
    {" 7", 7},
    {"    7", 7},
    {"+7", 7},
    {"007", 7},
    {"0", 0},
    {"-0", 0},
    {"-5", -5},
    {"$A", 10},
    {"0x0A", 10},
    {"x0a", 10},
    {"0XA", 10},
    {"XA", 10},
    {"-$A", -10},
    {"+$a", 10},
    {"$00000000FF", 255},  // leading zeros are not significant
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},  // two's complement
    {"$80000000", -2147483647 - 1},
    {"-$80000000", -2147483647 - 1},  // negating the lowest value wraps as in 32 bits
    {"-$FFFFFFFF", 1},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"0000000000002147483647", 2147483647},
    {"1500", 1500},
};

TEST(ConvertCountText, AcceptsEveryForm) {
    for (const Accepted& c : kAccepted) {
        EXPECT_EQ(ConvertCountText(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(ConvertCountText, RejectsWithTheTextAsReceived) {
    // clang-format off
    const std::string rejected[] = {
        "7 ", "", " ", "-", "+", "- 7", "--7", "+-7", "7.5", "1e3", "1 000", "1,000", "\t7",
        "\xC2\xA0" "7", "abc", "$", "0x", "x", "-$", "$G", "0x1G", "$1FFFFFFFF", "2147483648",
        "-2147483649", "99999999999", "7\n", "0b101", "$ A", "+ 7",
        "<b>5</b>",
    };
    // clang-format on
    for (const std::string& text : rejected) {
        try {
            ConvertCountText(text);
            // Reached only when nothing was thrown; without it an accepted text would pass
            // unnoticed.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const CountTextError& e) {
            EXPECT_EQ(e.what(), "'" + text + "' is not a valid integer value");
        }
    }
}

// There is no lower limit, so negative counts come through unchanged. The lowest value is written
// as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(VariantCount, ClampsAboveOnlyAt1000) {
    EXPECT_EQ(VariantCount("1500"), 1000);
    EXPECT_EQ(VariantCount("1000"), 1000);
    EXPECT_EQ(VariantCount("2147483647"), 1000);
    EXPECT_EQ(VariantCount("999"), 999);
    EXPECT_EQ(VariantCount("-5"), -5);
    EXPECT_EQ(VariantCount("-2147483648"), -2147483647 - 1);
}

}  // namespace
}  // namespace morvex
