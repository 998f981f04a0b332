// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generation/decimal_text.h"
#include "generation/kind_selection.h"
#include "generation/paper_text.h"
#include "generation/random_stream.h"
#include "generation/text_block.h"

namespace morvex {

// The fourteen exercise kinds, numbered as in the catalogue; kind N is ticked by c1bN.
enum class TaskKind : int { k1 = 1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14 };

// What one task puts in the two files, in Windows-1251 and without line ends, as separate
// strings. The run itself never builds one: it writes both texts at cursors into its buffers
// (WriteTask below); this form serves callers that want the texts on their own, such as tests.
struct GeneratedTask {
    std::string statement;
    std::string answer;
};

// One drawn term: RandomBelow(bound) + offset, then divided by divisor for a decimal term.
struct TermRule {
    std::int32_t bound;
    std::int32_t offset;
    std::int32_t divisor = 1;
};

enum class StatementForm {
    WholeFrame,    // "Вычислите" with whole terms, written as whole numbers
    DecimalFrame,  // "Вычислите" with decimal terms, every term written as a decimal
    XPlusYPlusZ,   // kind 13: the values of x, y and z
    Letter,        // kind 14: two whole terms and a letter to simplify
};

// One row of the catalogue. Terms are drawn in order; the coin, when there is one, is drawn
// after both terms and puts the second-drawn term first when it comes up 0.
struct KindRule {
    StatementForm form;
    int termCount;
    std::array<TermRule, 4> terms;
    bool coin;
};

// The kind 14 letters; its letter draw is bounded by the pool's length.
inline constexpr std::string_view kLetterPool = "abcdefghijtrnmvzxy";

// The catalogue, row N-1 for kind N, each row as the kind is drawn.
// clang-format off
inline constexpr std::array<KindRule, kKindCount> kKindRules = {{
    /*  1 */ {StatementForm::WholeFrame, 2, {{{10, 1}, {100, 1}}}, true},
    /*  2 */ {StatementForm::WholeFrame, 2, {{{89, 11}, {100, 1}}}, true},
    /*  3 */ {StatementForm::WholeFrame, 2, {{{89, 11}, {899, 101}}}, true},
    /*  4 */ {StatementForm::WholeFrame, 2, {{{899, 101}, {899, 101}}}, true},
    /*  5 */ {StatementForm::DecimalFrame, 2, {{{99, 1, 10}, {99, 1, 10}}}, false},
    /*  6 */ {StatementForm::DecimalFrame, 2, {{{99, 1, 1}, {99, 1, 10}}}, true},
    /*  7 */ {StatementForm::DecimalFrame, 2, {{{899, 10, 10}, {899, 10, 100}}}, true},
    /*  8 */ {StatementForm::DecimalFrame, 2, {{{98999, 1011, 100}, {8999, 101, 100}}}, true},
    /*  9 */ {StatementForm::WholeFrame, 3, {{{99, 1}, {799, 1}, {99, 1}}}, false},
    /* 10 */ {StatementForm::DecimalFrame, 3, {{{99, 1, 10}, {99, 1, 10}, {999, 1, 100}}}, false},
    /* 11 */ {StatementForm::DecimalFrame, 3, {{{9989, 10, 100}, {999, 1, 1}, {999, 1, 10}}}, false},
    /* 12 */ {StatementForm::WholeFrame, 4, {{{99, 1}, {100, 0}, {99, 5}, {99, 0}}}, false},
    /* 13 */ {StatementForm::XPlusYPlusZ, 3, {{{99, 1, 10}, {99, 1, 10}, {99, 1, 10}}}, false},
    /* 14 */ {StatementForm::Letter, 2, {{{898, 1}, {898, 1}}}, false},
}};
// clang-format on

namespace task_detail {

// The longest form of each statement, with the longest whole number (kLongestWhole) in every
// whole place and the longest decimal (kLongestDecimal) in every decimal place:
//   frame of four terms: "<b><i>" n ".</i></b> Вычислите: -" t " + (-" t ") + (-" t ") + (-" t
//                        ") = <br />"
//   kind 13:             "<b><i>" n ".</i></b> Найдите значение выражения: ... <i>x</i> = -" x
//                        "; <i>y</i> = -" y "; <i>z</i> = -" z ".<br />"
//   kind 14:             "<b><i>" n ".</i></b> Упростите выражения: -" P " + <i>" letter
//                        "</i> + (-" Q ") = <br />"
inline constexpr std::size_t kLongestFrame =
    paper::kTaskNumberStart.size + kLongestWhole + paper::kFrameAfterNumber.size +
    paper::kFrameSecondTerm.size + 2 * paper::kFrameFurtherTerm.size + paper::kFrameEnd.size +
    4 * kLongestDecimal;
inline constexpr std::size_t kLongestXyz =
    paper::kTaskNumberStart.size + kLongestWhole + paper::kXyzAfterNumber.size +
    paper::kXyzBeforeY.size + paper::kXyzBeforeZ.size + paper::kXyzEnd.size + 3 * kLongestDecimal;
inline constexpr std::size_t kLongestLetter =
    paper::kTaskNumberStart.size + kLongestWhole + paper::kLetterAfterNumber.size +
    paper::kLetterOpen.size + 1 + paper::kLetterCloseThenTerm.size + paper::kFrameEnd.size +
    2 * kLongestWhole;

// Answers: "-" and a decimal, "-" and a whole number, or kind 14's "-" P+Q " + <i>" letter "</i>".
inline constexpr std::size_t kLongestDecimalAnswer = 1 + kLongestDecimal;
inline constexpr std::size_t kLongestLetterAnswer =
    1 + kLongestWhole + paper::kLetterOpen.size + 1 + paper::kLetterClose.size;

constexpr std::size_t Longer(std::size_t a, std::size_t b) { return a < b ? b : a; }

}  // namespace task_detail

// No statement line or answer text of any kind is longer than these, so a run can size its
// buffers before it makes a single task. They hold for any running number and for a decimal
// place of the longest form WriteDecimal can print (an answer that failed its guard would
// be printed so). In Windows-1251 bytes:
//   kind 13, running number 14, x = y = z = 9,9 (the longest line of a real paper):
//     "<b><i>14.</i></b> Найдите значение выражения: ... <i>z</i> = -9,9.<br />"  -> 155
//   kind 13, running number -9223372036854775808, x = y = z = -1,23456789012345E-300:
//     the same line with 20 and three times 22 bytes in its places               -> 230
//   kind 14, P + Q = 1796, letter y (the longest answer of a real paper):
//     "-1796 + <i>y</i>"                                                         -> 16
//   kind 14 with P + Q written as -9223372036854775808:
//     "--9223372036854775808 + <i>y</i>"                                         -> 32
inline constexpr std::size_t kLongestStatement = task_detail::Longer(
    task_detail::kLongestXyz,
    task_detail::Longer(task_detail::kLongestFrame, task_detail::kLongestLetter));
inline constexpr std::size_t kLongestAnswer =
    task_detail::Longer(task_detail::kLongestDecimalAnswer, task_detail::kLongestLetterAnswer);
static_assert(kLongestStatement == task_detail::kLongestXyz && kLongestStatement == 230);
static_assert(kLongestAnswer == task_detail::kLongestLetterAnswer && kLongestAnswer == 32);

// The ends of one task's statement line and answer text, written at two cursors.
struct TaskTextEnds {
    char* statement;
    char* answer;
};

// Writes one task's statement line and answer text at the two cursors, each with room for
// kLongestStatement or kLongestAnswer bytes, and returns the ends of what it wrote.
TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, RandomSource& random,
                       char separator, char* statement, char* answer);

}  // namespace morvex
