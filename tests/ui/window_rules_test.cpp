// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/count_text.h"
#include "generation/generation_run.h"
#include "generation/kind_selection.h"
#include "tests/ui/case_name.h"

namespace morvex::ui {
namespace {

// Kinds are numbered from 1 and a KindSelection is indexed from 0, so kind 1 must land at index 0
// and kind 14 at index 13. The loop compares unticked kinds too, so a shifted or extra tick fails
// as well as a lost one.
TEST(SelectionFromTicks, KindNGoesToIndexNMinusOne) {
    const std::set<int> ticked = {1, 5, 14};
    const KindSelection selection =
        SelectionFromTicks([&](int kind) { return ticked.count(kind) > 0; });
    for (int kind = 1; kind <= kKindCount; ++kind) {
        EXPECT_EQ(selection[static_cast<std::size_t>(kind - 1)], ticked.count(kind) > 0)
            << "kind " << kind;
    }
    EXPECT_EQ(TickedKindCount(selection), 3);
    EXPECT_EQ(CounterText(selection), "3");
}

TEST(CounterText, NoneAndAll) {
    // Value-initialising the selection leaves every kind unticked, and the counter must then read
    // "0" rather than go blank.
    EXPECT_EQ(CounterText(KindSelection{}), "0");
    KindSelection all{};
    all.fill(true);
    EXPECT_EQ(CounterText(all), std::to_string(kKindCount));
}

// One press of the spinner: the text in the count box, the position the spinner itself last held,
// and the direction. An expected nullopt means that the press leaves the count as it is.
struct SpinCase {
    const char* text;
    int lastPosition;
    SpinDirection direction;
    std::optional<int> expected;
};

class SpinnerStepTest : public testing::TestWithParam<SpinCase> {};

TEST_P(SpinnerStepTest, MovesOneStepWithinTheRange) {
    const SpinCase& c = GetParam();
    EXPECT_EQ(SpinnerStep(c.text, c.lastPosition, c.direction), c.expected)
        << "text '" << c.text << "' from " << c.lastPosition;
}

constexpr auto kUp = SpinDirection::Up;
constexpr auto kDown = SpinDirection::Down;

// The box's text outranks the spinner's own position whenever it is a whole number: "57" with the
// spinner at 20 goes up to 58, not 21. The twenty-digit case is too long for a 64-bit integer and
// must still count as above the range, so a press down gives 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinnerStepTest,
    testing::Values(SpinCase{"20", 20, kUp, 21}, SpinCase{"20", 20, kDown, 19},
                    SpinCase{"1", 1, kDown, 0},
                    // The ends do not wrap and a press there changes nothing.
                    SpinCase{"0", 0, kDown, std::nullopt}, SpinCase{"100", 100, kUp, std::nullopt},
                    // A typed number is where the next press starts from.
                    SpinCase{"57", 20, kUp, 58}, SpinCase{"007", 20, kDown, 6},
                    // Outside the range: away from it nothing, towards it the nearest end.
                    SpinCase{"500", 20, kUp, std::nullopt}, SpinCase{"500", 20, kDown, 100},
                    SpinCase{"-5", 20, kDown, std::nullopt}, SpinCase{"-5", 20, kUp, 0},
                    SpinCase{"99999999999999999999", 20, kDown, 100},
                    // Text that is no whole number: the spinner goes on from its own position.
                    SpinCase{"abc", 20, kUp, 21}, SpinCase{"", 7, kDown, 6},
                    SpinCase{" 5", 30, kUp, 31}, SpinCase{"abc", 0, kDown, std::nullopt}),
    [](const auto& test) {
        // googletest needs each name in a suite to be unique, and the text alone repeats: "20" is
        // pressed both up and down.
        const SpinCase& c = test.param;
        return test_names::CaseName(c.text) + "_From" + std::to_string(c.lastPosition) +
               (c.direction == kUp ? "_Up" : "_Down");
    });

struct TitleCase {
    const char* path;
    const char* title;
};

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FileNameCutAtFirstStopAndLowered) {
    EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

// Both slashes separate folders, and a stop in a folder's name does not cut: "dir.d/MORVEX" gives
// "Morvex". The first letter keeps its case and the rest are lowered, Cyrillic included, so
// "mORVEX" becomes "morvex", not "Morvex". A file name that starts with a stop leaves an empty
// title.
INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitleTest,
                         testing::Values(TitleCase{"/usr/bin/morvex", "morvex"},
                                         TitleCase{"C:\\TOOLS\\MAKER.V2.EXE", "Maker"},
                                         TitleCase{"Morvex.exe", "Morvex"},
                                         TitleCase{"dir.d/MORVEX", "Morvex"},
                                         TitleCase{"/opt/ПРОГРАММА.EXE", "Программа"},
                                         TitleCase{"/opt/mORVEX", "morvex"},
                                         TitleCase{"/opt/.hidden", ""}, TitleCase{"", ""}),
                         [](const auto& test) { return test_names::CaseName(test.param.path); });

TEST(AccessibleTexts, TheCounterReadsWithItsCaptionAndTheSamplesBelongToTheirBoxes) {
    EXPECT_EQ(CounterAccessibleName("0"), "Всего заданий в варианте: 0");
    EXPECT_EQ(CounterAccessibleName("14"), "Всего заданий в варианте: 14");
    // ASSERT rather than EXPECT, since it ends the test on a null pointer before the next line
    // dereferences it.
    ASSERT_NE(SampleOf("c1b13"), nullptr);
    EXPECT_EQ(SampleOf("c1b13")->name, "Label2");
    ASSERT_NE(SampleOf("c1b14"), nullptr);
    EXPECT_EQ(SampleOf("c1b14")->name, "Label3");
    // Every other box has none, and nor has a label or an unknown name.
    for (int kind = 1; kind <= kKindCount; ++kind) {
        if (kind == 13 || kind == 14) continue;
        EXPECT_EQ(SampleOf(CheckBoxOfKind(kind)->name), nullptr) << kind;
    }
    EXPECT_EQ(SampleOf("Label1"), nullptr);
    EXPECT_EQ(SampleOf("Edit1"), nullptr);
    // The number just past the last kind: a name of the right shape that has no check box.
    EXPECT_EQ(SampleOf("c1b" + std::to_string(kKindCount + 1)), nullptr);
}

// Unlike the spinner, the value is not held to the range: "500" and "-3" pass as they are, and a
// number too long for an integer becomes a double. The whole text must be a sign and digits, so a
// space at either end, a decimal comma or an exponent gives no value. Since -0.0 equals 0.0, the
// "-0" case does not check the sign of zero.
TEST(AccessibleTexts, TheCountBoxsValueIsItsNumberOrNone) {
    // clang-format off
    const struct { const char* text; std::optional<double> value; } cases[] = {
        {"20", 20}, {"500", 500}, {"-3", -3}, {"+7", 7}, {"-0", 0}, {"007", 7},
        {"123456789012345678901234", 123456789012345678901234.0},
        {"", std::nullopt}, {"abc", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt},
        {"$A", std::nullopt}, {"-", std::nullopt}, {"2,5", std::nullopt}, {"1e3", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(CountBoxValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace morvex::ui
