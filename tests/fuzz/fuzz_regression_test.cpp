// SPDX-License-Identifier: GPL-3.0-or-later
// The kept fuzz findings: each file in regressions/<target>/ is one input that target once
// stopped on, given to the same check the fuzzer runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/count_text_oracle.h"
#include "fuzz/format_decimal_input.h"
#include "fuzz/format_decimal_oracle.h"

namespace {

std::vector<std::filesystem::path> Inputs(const char* target) {
    std::vector<std::filesystem::path> files;
    // The folder's name as UTF-8, which is how the build wrote it: Windows reads a narrow name in
    // the user's code page, where a clone in "Загрузки" would not be found.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(u8"" MORVEX_FUZZ_REGRESSIONS) / target)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, CountTextInputs) {
    const auto files = Inputs("count_text");
    // With no files the loop would pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        EXPECT_EQ(morvex::fuzz::CheckCountText(ReadBytes(file)), "") << file.filename();
    }
}

TEST(FuzzRegressions, FormatDecimalInputs) {
    const auto files = Inputs("format_decimal");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const std::string bytes = ReadBytes(file);
        const auto input = morvex::fuzz::DecimalInput(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Must stop the test here, since the next line dereferences the value.
        ASSERT_TRUE(input) << file.filename() << " makes no finite value";
        EXPECT_EQ(morvex::fuzz::CheckFormatDecimal(input->value, input->separator), "")
            << file.filename();
    }
}

// The checks themselves must see a wrong text, or a clean replay proves nothing.
TEST(FuzzRegressions, ChecksRejectWrongAnswers) {
    // Hexadecimal is read as a 32-bit pattern, so eight F digits give -1, while the ninth
    // significant digit of $100000000 is refused.
    EXPECT_EQ(morvex::fuzz::ReadCountText("$FFFFFFFF"), -1);
    EXPECT_EQ(morvex::fuzz::ReadCountText("-$80000000"), INT32_MIN);
    EXPECT_EQ(morvex::fuzz::ReadCountText(" +007"), 7);
    EXPECT_FALSE(morvex::fuzz::ReadCountText("7 "));
    EXPECT_FALSE(morvex::fuzz::ReadCountText("0x"));
    EXPECT_FALSE(morvex::fuzz::ReadCountText("2147483648"));
    EXPECT_FALSE(morvex::fuzz::ReadCountText("$100000000"));
    // Fifteen significant digits are kept: the sum is 0.30000000000000004 as a double and its tail
    // rounds away.
    EXPECT_EQ(morvex::fuzz::ExpectedText(0.1 + 0.2, ','), "0,3");
    EXPECT_EQ(morvex::fuzz::ExpectedText(2.0 / 3, ','), "0,666666666666667");
    EXPECT_EQ(morvex::fuzz::ExpectedText(1e15, '.'), "1E15");
    EXPECT_EQ(morvex::fuzz::ExpectedText(0.00001, '.'), "1E-5");
    // Sixteen digits ending in an exact 5: the tie goes up to .3, where half to even would give
    // .2.
    EXPECT_EQ(morvex::fuzz::ExpectedText(81964463753802.25, '.'), "81964463753802.3");
}

}  // namespace
