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
    EXPECT_EQ(CounterText(KindSelection{}), "0");
    KindSelection all{};
    all.fill(true);
    EXPECT_EQ(CounterText(all), "14");
}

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

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitleTest,
                         testing::Values(TitleCase{"/usr/bin/morvex", "morvex"},
                                         TitleCase{"C:\\TOOLS\\MAKER.V2.EXE", "Maker"},
                                         TitleCase{"Morvex.exe", "Morvex"},
                                         TitleCase{"dir.d/MORVEX", "Morvex"},
                                         TitleCase{"/opt/ПРОГРАММА.EXE", "Программа"},
                                         TitleCase{"/opt/mORVEX", "morvex"},
                                         TitleCase{"/opt/.hidden", ""}, TitleCase{"", ""}),
                         [](const auto& test) { return test_names::CaseName(test.param.path); });

struct ErrorCase {
    const char* message;
    const char* shown;
};

class ErrorBoxTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorBoxTextTest, FullStopAfterCodesAboveTheStop) {
    EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBoxTextTest,
    testing::Values(ErrorCase{"'abc' is not a valid integer value",
                              "'abc' is not a valid integer value."},
                    ErrorCase{"a", "a."}, ErrorCase{"9", "9."}, ErrorCase{"x:", "x:."},
                    ErrorCase{"x?", "x?."}, ErrorCase{"x/", "x/."}, ErrorCase{"ошибка", "ошибка."},
                    ErrorCase{"", ""}, ErrorCase{"x.", "x."}, ErrorCase{"x ", "x "},
                    ErrorCase{"x,", "x,"}, ErrorCase{"'x'", "'x'"}, ErrorCase{"(x)", "(x)"},
                    ErrorCase{"x-", "x-"}),
    [](const auto& test) { return test_names::CaseName(test.param.message); });

// The box's sentence for a count text as the conversion rejects it.
std::string MessageFor(const std::string& countText) {
    try {
        ConvertCountText(countText);
    } catch (const CountTextError& e) {
        return ErrorBoxMessage(e);
    }
    ADD_FAILURE() << "accepted " << countText;
    return "";
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ErrorBoxMessage, OrdinaryTextStandsAsTypedAndOnlyUnsafeTextIsIsolated) {
    const std::string plain = "'";
    const std::string isolated = "'\u2068";
    const std::string plainEnd = "' is not a valid integer value";
    const std::string isolatedEnd = "\u2069' is not a valid integer value";
    // clang-format off
    const struct { std::string countText; bool isolated; std::string shown; } cases[] = {
        // Ordinary text, whatever its script, reads byte for byte as typed: no isolate marks,
        // which fonts without them draw as boxes.
        {"abc", false, "abc"},
        {"", false, ""},
        {" 1 2", false, " 1 2"},
        {"12.5", false, "12.5"},
        {"двадцать", false, "двадцать"},
        {"x\u00A0y\u200B", false, "x\u00A0y\u200B"},                // no-break, zero-width space
        {"\u4E8C\u5341 \U0001F600", false, "\u4E8C\u5341 \U0001F600"},
        {"\xC3(\xFF", false, "\uFFFD(\uFFFD"},                        // malformed UTF-8
        {Repeated("7", 200) + "x", false, Repeated("7", 200) + "…"},
        {Repeated("я", 199) + "x", false, Repeated("я", 199) + "x"},    // characters, not bytes
        {Repeated("я", 200) + "x", false, Repeated("я", 200) + "…"},
        {Repeated("x", 1000000), false, Repeated("x", 200) + "…"},
        // Controls show as their pictures, inside an isolate; a NUL no longer cuts the text.
        {std::string("7\0" "8", 3), true, "7\u2400" "8"},
        {"\t\r\n\x1F\x7F", true, "\u2409\u240D\u240A\u241F\u2421"},
        {"1\u00852\u20283\u2029", true, "1\uFFFD" "2\uFFFD" "3\uFFFD"},   // C1, separators
        // Right-to-left letters and direction marks stay inside the isolate.
        {"\u05E9\u05DC\u05D5\u05DD", true, "\u05E9\u05DC\u05D5\u05DD"},
        {"\u0663\u0661", true, "\u0663\u0661"},
        {"12\u200F", true, "12\u200F"},
        {"\u202E" "21", true, "\u202E" "21"},
        {"\U00010900", true, "\U00010900"},
        // The isolate marks of the text itself, which could close the isolate, are not kept.
        {"a\u2069b\u2066\u2067\u2068", true, "a\uFFFD" "b\uFFFD\uFFFD\uFFFD"},
        {Repeated("\u2066", 300), true, Repeated("\uFFFD", 200) + "…"},
        // Only what is shown counts: an unsafe character past the cut changes nothing.
        {Repeated("7", 200) + "\u202E", false, Repeated("7", 200) + "…"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countText.substr(0, 20));
        EXPECT_EQ(MessageFor(c.countText),
                  c.isolated ? isolated + c.shown + isolatedEnd : plain + c.shown + plainEnd);
    }
}

// The box builds on the core's sentence: a change to that sentence reaches the box.
TEST(ErrorBoxMessage, PlainTextShowsExactlyTheCoresSentence) {
    for (const std::string text : {"abc", "", " 1 2", "12.5", "двадцать", "99999999999", "$"}) {
        SCOPED_TRACE(text);
        try {
            ConvertCountText(text);
            ADD_FAILURE() << "accepted";
        } catch (const CountTextError& e) {
            EXPECT_EQ(ErrorBoxMessage(e), e.what());
            EXPECT_EQ(ErrorBoxMessage(e), CountErrorSentence(text));
        }
    }
}

TEST(ErrorBoxMessage, OtherErrorsShowTheirOwnMessage) {
    EXPECT_EQ(ErrorBoxMessage(FileError("Не удалось записать файл kont.html: \u202Ex")),
              "Не удалось записать файл kont.html: \u202Ex");
    EXPECT_EQ(ErrorBoxMessage(std::bad_alloc()), std::bad_alloc().what());
}

TEST(AccessibleTexts, TheCounterReadsWithItsCaptionAndTheSamplesBelongToTheirBoxes) {
    EXPECT_EQ(CounterAccessibleName("0"), "Всего заданий в варианте: 0");
    EXPECT_EQ(CounterAccessibleName("14"), "Всего заданий в варианте: 14");
    ASSERT_NE(SampleOf("c1b13"), nullptr);
    EXPECT_EQ(SampleOf("c1b13")->name, "Label2");
    ASSERT_NE(SampleOf("c1b14"), nullptr);
    EXPECT_EQ(SampleOf("c1b14")->name, "Label3");
    // Every other box has none, and nor has a label or an unknown name.
    for (int kind = 1; kind <= 12; ++kind) {
        EXPECT_EQ(SampleOf(CheckBoxOfKind(kind)->name), nullptr) << kind;
    }
    EXPECT_EQ(SampleOf("Label1"), nullptr);
    EXPECT_EQ(SampleOf("Edit1"), nullptr);
    EXPECT_EQ(SampleOf("c1b15"), nullptr);
}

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
