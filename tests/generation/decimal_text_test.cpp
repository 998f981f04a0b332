// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/decimal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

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

// Numbers of a known range are written without a branch on their length; every value of the
// ranges the kinds use, and of ranges whose ends change length, must read as the general
// writers do.
template <std::uint32_t Smallest, std::uint32_t Largest>
void ExpectWholeRangeAsFormatWhole() {
    char out[8];
    for (std::uint32_t n = Smallest; n <= Largest; ++n) {
        char* end = WriteWholeIn<Smallest, Largest>(out, n);
        ASSERT_EQ(std::string(out, end), FormatWhole(n)) << Smallest << ".." << Largest;
    }
}

template <std::uint32_t Smallest, std::uint32_t Largest, std::uint32_t Step>
void ExpectHundredthsRangeAsFormatDecimal() {
    char out[16];
    for (std::uint32_t h = Smallest; h <= Largest; h += Step) {
        const double value = static_cast<double>(h) / 100;
        char* end = WriteHundredthsIn<Smallest, Largest, Step>(out, h, ',');
        ASSERT_EQ(std::string(out, end), FormatDecimal(value, ',')) << h;
    }
}

TEST(WriteWholeIn, EveryValueOfARangeAsFormatWhole) {
    ExpectWholeRangeAsFormatWhole<0, 9>();
    ExpectWholeRangeAsFormatWhole<1, 10>();
    ExpectWholeRangeAsFormatWhole<11, 99>();
    ExpectWholeRangeAsFormatWhole<2, 110>();
    ExpectWholeRangeAsFormatWhole<101, 999>();
    ExpectWholeRangeAsFormatWhole<112, 1098>();
    ExpectWholeRangeAsFormatWhole<0, 9999>();
}

TEST(WriteHundredthsIn, EveryValueOfARangeAsFormatDecimal) {
    ExpectHundredthsRangeAsFormatDecimal<10, 990, 10>();      // tenths below 10
    ExpectHundredthsRangeAsFormatDecimal<100, 99900, 100>();  // whole values
    ExpectHundredthsRangeAsFormatDecimal<1, 999, 1>();        // hundredths below 10
    ExpectHundredthsRangeAsFormatDecimal<10, 10890, 10>();    // whole and tenths
    ExpectHundredthsRangeAsFormatDecimal<1011, 109108, 1>();  // the largest terms and sums
    ExpectHundredthsRangeAsFormatDecimal<0, 999999, 1>();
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
