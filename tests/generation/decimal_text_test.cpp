// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/decimal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "generation/decimal_separator_rule.h"
#include "task_text.h"

namespace morvex {
namespace {

struct DecimalCase {
    double value;
    const char* withComma;
};

// Values as the kinds make them (divisions and sums in drawn order), then the general form.
const DecimalCase kDecimalCases[] = {
    {DecimalOperand(55, 10), "5,5"},
    {DecimalOperand(50, 10), "5"},
    {DecimalOperand(10, 100), "0,1"},
    {DecimalOperand(5, 100), "0,05"},
    {DecimalOperand(1, 100), "0,01"},
    {DecimalOperand(120, 100), "1,2"},
    {DecimalOperand(340, 100), "3,4"},
    {DecimalOperand(100000, 100), "1000"},
    {DecimalOperand(39, 1), "39"},
    {5.5 + 4.6, "10,1"},
    {0.1 + 0.2, "0,3"},
    {0.3 + 0.7, "1"},
    {4.5 + 5.5, "10"},
    {39 + 9.3, "48,3"},
    {25.6 + 3.45, "29,05"},
    {544.46 + 45.03, "589,49"},
    {5.8 + 4.5 + 8.02, "18,32"},
    {45.76 + 589 + 76.5, "711,26"},
    {1000.09 + 90.99, "1091,08"},
    {99.98 + 999 + 99.9, "1198,88"},
    {0, "0"},
    {-0.0, "0"},
    {0.0001, "0,0001"},
    {0.00001, "1E-5"},
    {0.000123456, "0,000123456"},
    {0.0000123, "1,23E-5"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1E15"},
    {1000000000000005.0, "1,00000000000001E15"},
    {9999999999999998.0, "1E16"},
    {1.5e20, "1,5E20"},
    {-2.5, "-2,5"},
    {2.0 / 3.0, "0,666666666666667"},
    {1.0 / 3.0, "0,333333333333333"},
    {-1e-300, "-1E-300"},
    {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
    {std::numeric_limits<double>::max(), "1,79769313486232E308"},
    // Sixteen-digit ties decided from the exact value: half up, never half to even.
    {123456789012344.5, "123456789012345"},
    {123456789012345.5, "123456789012346"},
    {0.5, "0,5"},
};

TEST(FormatDecimal, WorkedExamplesAndGeneralFormWithCommaAndPoint) {
    for (const DecimalCase& c : kDecimalCases) {
        EXPECT_EQ(FormatDecimal(c.value, ','), c.withComma) << c.value;
        std::string withPoint = c.withComma;
        std::replace(withPoint.begin(), withPoint.end(), ',', '.');
        EXPECT_EQ(FormatDecimal(c.value, '.'), withPoint) << c.value;
    }
}

TEST(FormatDecimal, AppendsAfterExistingText) {
    std::string out = "-";
    AppendDecimal(out, 10.0 / 100, ',');
    EXPECT_EQ(out, "-0,1");
}

// Every number of hundredths a task can hold, and the largest there are, must read as the
// general writer has it.
TEST(WriteHundredths, EveryValueAsFormatDecimal) {
    char out[16];
    std::vector<std::uint32_t> values(1000000);
    std::iota(values.begin(), values.end(), 0u);
    values.insert(values.end(), {1234567890u, 4294967200u, 4294967295u});
    for (const std::uint32_t h : values) {
        char* end = WriteHundredths(out, h, ',');
        ASSERT_EQ(std::string(out, end), FormatDecimal(static_cast<double>(h) / 100, ',')) << h;
    }
}

// An answer is written from its hundredths only while its double is that close to them; any
// other double takes the general way, so the text is always FormatDecimal's.
TEST(WriteHundredths, GuardSendsOtherDoublesTheGeneralWay) {
    // clang-format off
    const struct { std::uint32_t hundredths; double value; const char* text; } cases[] = {
        {30, 0.1 + 0.2, "0,3"},                      // a sum's rounding error passes
        {119888, 99.98 + 999 + 99.9, "1198,88"},
        {1000, 0.3 + 0.7 + 9, "10"},
        {30, 0.30000001, "0,30000001"},              // not these hundredths: the double's text
        {30, 0.3 + 1e-15, "0,300000000000001"},
        {1, 0.011, "0,011"},
        {0, 0.0, "0"},
        {0, 0.004, "0,004"},
        {100000000, 1e6, "1000000"},                 // beyond the whole-number path
        {5, std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    // clang-format on
    for (const auto& c : cases) {
        char out[kLongestDecimal];
        char* end = WriteHundredths(out, c.hundredths, c.value, ',');
        EXPECT_EQ(std::string(out, end), c.text) << c.hundredths;
        EXPECT_EQ(std::string(out, end), FormatDecimal(c.value, ',')) << c.hundredths;
    }
}

TEST(FormatWhole, PlainDigitsWithSign) {
    EXPECT_EQ(FormatWhole(0), "0");
    EXPECT_EQ(FormatWhole(1998), "1998");
    EXPECT_EQ(FormatWhole(-2147483648LL), "-2147483648");
}

TEST(DecimalOperand, DividesRatherThanMultiplies) {
    // 3 * 0.1 is 0.30000000000000004; 3 / 10 is the double nearest 0.3.
    EXPECT_EQ(DecimalOperand(3, 10), 0.3);
    EXPECT_EQ(DecimalOperand(7, 100), 0.07);
    EXPECT_EQ(DecimalOperand(589, 1), 589.0);
}

TEST(DecimalSeparatorFromSymbol, OneCodePageCharacterOrPoint) {
    EXPECT_EQ(DecimalSeparatorFromSymbol(","), ',');
    EXPECT_EQ(DecimalSeparatorFromSymbol("."), '.');
    EXPECT_EQ(DecimalSeparatorFromSymbol("\xC2\xB7"), '\xB7');  // middle dot is in the page
    EXPECT_EQ(DecimalSeparatorFromSymbol("\xD9\xAB"), '.');     // Arabic decimal separator
    EXPECT_EQ(DecimalSeparatorFromSymbol(",,"), '.');
    EXPECT_EQ(DecimalSeparatorFromSymbol(""), '.');
    EXPECT_EQ(DecimalSeparatorFromSymbol("\xC3"), '.');  // cut-off UTF-8
}

TEST(DecimalSeparatorFromSymbol, ASymbolThatWouldBreakALineOrANumberFallsBackToThePoint) {
    // clang-format off
    const struct { const char* symbol; char separator; } cases[] = {
        {"\n", '.'}, {"\r", '.'}, {"\t", '.'}, {"\x01", '.'}, {"\x7F", '.'},
        {"0", '.'}, {"7", '.'}, {"-", '.'}, {"+", '.'}, {"E", '.'}, {"e", '.'},
        {" ", '.'}, {"\xC2\xA0", '.'} /* no-break space */, {"\xC2\xAD", '.'} /* soft hyphen */,
        {"<", '.'}, {"&", '.'},
        {"/", '/'}, {"'", '\''}, {"\xD1\x8E", '\xFE'} /* ю */, {"\xE2\x80\x9A", '\x82'} /* ‚ */,
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(DecimalSeparatorFromSymbol(c.symbol), c.separator);
    }
    // The byte rule alone, as the Windows reader applies it to its code page's byte.
    EXPECT_EQ(UsableSeparator('\n'), '.');
    EXPECT_EQ(UsableSeparator('\x98'), '.');
    EXPECT_EQ(UsableSeparator(','), ',');
}

}  // namespace
}  // namespace morvex
