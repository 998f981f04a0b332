// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/error_report.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/count_text.h"
#include "generation/generation_run.h"
#include "tests/ui/case_name.h"

namespace morvex::ui {
namespace {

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

TEST(ErrorBoxMessage, OtherErrorsShowTheirOwnMessageAndMemoryRunningOutIsSaidInRussian) {
    EXPECT_EQ(ErrorBoxMessage(FileError("Не удалось записать файл kont.html: \u202Ex")),
              "Не удалось записать файл kont.html: \u202Ex");
    EXPECT_EQ(ErrorBoxMessage(std::bad_alloc()), "Ошибка: не хватило памяти");
    EXPECT_EQ(ReportOf(std::bad_alloc()).text, "Ошибка: не хватило памяти.");
    // A run says besides what became of the previous pair.
    EXPECT_EQ(ReportOf(RunOutOfMemory(true)).text,
              "Запуск не удался: не хватило памяти; прежние файлы kont.html и otv.html "
              "сохранены.");
    EXPECT_EQ(ReportOf(RunOutOfMemory(false)).text,
              "Запуск не удался: не хватило памяти; прежний файл kont.html сохранён, а otv.html "
              "заменён ответами неудавшегося запуска.");
}

TEST(RunGuarded, GivesTheBoxsReportForWhateverEscapes) {
    EXPECT_EQ(RunGuarded([] {}), std::nullopt);
    EXPECT_EQ(RunGuarded([] { throw FileError("Не удалось записать файл kont.html: сбой"); }),
              (ErrorReport{"Не удалось записать файл kont.html: сбой.", ""}));
    // A count error shows the box's own sentence, which survives a NUL in the text, and is
    // explained in Russian for a screen reader: the box it is about and what that box takes.
    EXPECT_EQ(RunGuarded([] { ConvertCountText(std::string_view("1\0", 2)); }),
              (ErrorReport{"'\u20681\u2400\u2069' is not a valid integer value.",
                           "Ошибка: количество вариантов должно быть целым числом. В поле «Всего "
                           "вариантов» нужно целое число вариантов; больше 1000 даёт 1000 "
                           "вариантов"}));
    EXPECT_EQ(RunGuarded([] { throw std::bad_alloc(); }),
              (ErrorReport{"Ошибка: не хватило памяти.", ""}));
    EXPECT_EQ(RunGuarded([] { throw 42; }), (ErrorReport{"Неизвестная ошибка.", ""}));
}

TEST(ReportOf, AMessageToldAsItStandsTakesTheFullStopRuleAndNoDescription) {
    EXPECT_EQ(ReportOf(PaperNotOpenedText("/home/учитель", "нет программы")),
              (ErrorReport{"Файл kont.html записан в папку /home/учитель, но открыть его не "
                           "удалось: нет программы.",
                           ""}));
}

}  // namespace
}  // namespace morvex::ui
