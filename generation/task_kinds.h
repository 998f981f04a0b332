// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// What a kind reads besides its running number: the shared draws and the separator.
struct TaskContext {
    RandomSource& random;
    char decimalSeparator;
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
// be printed so), and they cover the few bytes the writers store past a number's end. In
// Windows-1251 bytes:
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

namespace task_detail {

// The values a number in one place of a task can take, known from the catalogue: whole
// numbers for a whole kind, hundredths for a decimal one, every value a multiple of step.
struct ValueRange {
    std::uint32_t smallest;
    std::uint32_t largest;
    std::uint32_t step;
};

constexpr ValueRange RangeOf(const TermRule& term, bool decimal) {
    const std::uint32_t scale = decimal ? 100 / static_cast<std::uint32_t>(term.divisor) : 1;
    return {static_cast<std::uint32_t>(term.offset) * scale,
            static_cast<std::uint32_t>(term.bound - 1 + term.offset) * scale, scale};
}

constexpr ValueRange Either(const ValueRange& a, const ValueRange& b) {
    return {a.smallest < b.smallest ? a.smallest : b.smallest,
            a.largest < b.largest ? b.largest : a.largest, a.step < b.step ? a.step : b.step};
}

constexpr ValueRange Sum(const ValueRange& a, const ValueRange& b) {
    return {a.smallest + b.smallest, a.largest + b.largest, a.step < b.step ? a.step : b.step};
}

template <ValueRange Range, bool Decimal>
inline char* WriteValue(char* out, std::uint32_t value, char separator) {
    if constexpr (Decimal) {
        return WriteHundredthsIn<Range.smallest, Range.largest, Range.step>(out, value, separator);
    } else {
        return WriteWholeIn<Range.smallest, Range.largest>(out, value);
    }
}

// The common frame after the running number, with the terms' values in line order and the
// range of each place.
template <auto Ranges, bool Decimal, std::size_t... I>
[[gnu::always_inline]] inline char* Frame(char* out,
                                          const std::array<std::uint32_t, sizeof...(I)>& values,
                                          char separator, std::index_sequence<I...>) {
    out = Put(out, paper::kFrameAfterNumber);
    (((out = I == 0   ? out
             : I == 1 ? Put(out, paper::kFrameSecondTerm)
                      : Put(out, paper::kFrameFurtherTerm)),
      (out = WriteValue<Ranges[I], Decimal>(out, values[I], separator))),
     ...);
    return Put(out, paper::kFrameEnd);
}

// One kind's task, straight from its row of the catalogue: the row is a constant here, so each
// term's bound, offset and divisor, and the range of every number written, are constants in
// the code, and only the row's form is left.
template <int Kind, class Random>
TaskTextEnds WriteKind(std::int32_t runningNumber, Random& random, char separator, char* line,
                       char* answer) {
    static constexpr KindRule kRule = kKindRules[static_cast<std::size_t>(Kind - 1)];
    static constexpr auto kCount = static_cast<std::size_t>(kRule.termCount);
    static constexpr bool kDecimal =
        kRule.form == StatementForm::DecimalFrame || kRule.form == StatementForm::XPlusYPlusZ;

    // Where each drawn term can stand, and the range of the answer.
    static constexpr auto kTermRanges = [] {
        std::array<ValueRange, kCount> ranges{};
        for (std::size_t i = 0; i < kCount; ++i) ranges[i] = RangeOf(kRule.terms[i], kDecimal);
        return ranges;
    }();
    static constexpr auto kLineRanges = [] {
        auto ranges = kTermRanges;
        // With a coin either term may stand in either place.
        if (kRule.coin) ranges[0] = ranges[1] = Either(kTermRanges[0], kTermRanges[1]);
        return ranges;
    }();
    static constexpr ValueRange kSumRange = [] {
        ValueRange sum{0, 0, 100};
        for (const ValueRange& range : kTermRanges) sum = Sum(sum, range);
        return sum;
    }();

    // The drawn numbers in drawn order (a fold over the comma operator runs left to right);
    // below, a decimal term's number becomes its hundredths and its double joins the sum.
    std::array<std::uint32_t, kCount> values{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((values[I] = static_cast<std::uint32_t>(random.RandomBelow(kRule.terms[I].bound) +
                                                 kRule.terms[I].offset)),
         ...);
    }
    (std::make_index_sequence<kCount>());

    // Every draw of the task is made before any text is written, so that the stream's state
    // can stay in a register: a byte stored through a char pointer might alias it.
    [[maybe_unused]] std::size_t first = 0;  // index of the term that stands first in the line
    if constexpr (kRule.coin) {
        static_assert(kCount == 2);
        // Drawn after both terms: 0 puts the second-drawn term first. An index rather than a
        // branch, the coin being as unforeseeable as a coin can be.
        first = static_cast<std::size_t>(random.RandomBelow(2) == 0);
    }
    [[maybe_unused]] char letter = 0;
    if constexpr (kRule.form == StatementForm::Letter) {
        const auto position =
            random.RandomBelow(static_cast<std::int32_t>(kLetterPool.size())) + 1;
        letter = kLetterPool[static_cast<std::size_t>(position - 1)];
    }

    std::uint32_t sum = 0;
    [[maybe_unused]] double doubleSum = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        if constexpr (kDecimal) {
            // Summed in drawn order, whatever order the line shows.
            doubleSum +=
                DecimalOperand(static_cast<std::int32_t>(values[i]), kRule.terms[i].divisor);
            values[i] *= kTermRanges[i].step;
        }
        sum += values[i];
    }

    line = Put(line, paper::kTaskNumberStart);
    line = runningNumber > 0 && runningNumber < 100
               ? WriteWholeIn<1, 99>(line, static_cast<std::uint32_t>(runningNumber))
               : WriteWhole(line, runningNumber);

    if constexpr (kRule.form == StatementForm::WholeFrame ||
                  kRule.form == StatementForm::DecimalFrame) {
        std::array<std::uint32_t, kCount> inLine = values;
        if constexpr (kRule.coin) inLine = {values[first], values[1 - first]};
        line = Frame<kLineRanges, kDecimal>(line, inLine, separator,
                                            std::make_index_sequence<kCount>());
    } else if constexpr (kRule.form == StatementForm::XPlusYPlusZ) {
        line = Put(line, paper::kXyzAfterNumber);
        line = WriteValue<kTermRanges[0], true>(line, values[0], separator);
        line = Put(line, paper::kXyzBeforeY);
        line = WriteValue<kTermRanges[1], true>(line, values[1], separator);
        line = Put(line, paper::kXyzBeforeZ);
        line = WriteValue<kTermRanges[2], true>(line, values[2], separator);
        line = Put(line, paper::kXyzEnd);
    } else {
        line = Put(line, paper::kLetterAfterNumber);
        line = WriteValue<kTermRanges[0], false>(line, values[0], separator);
        line = Put(line, paper::kLetterOpen);
        *line++ = letter;
        line = Put(line, paper::kLetterCloseThenTerm);
        line = WriteValue<kTermRanges[1], false>(line, values[1], separator);
        line = Put(line, paper::kFrameEnd);
    }

    *answer++ = '-';
    if constexpr (kDecimal) {
        // A term's double is a single correctly rounded quotient, so its text is that of its
        // hundredths (the tests check every term of the catalogue so); the answer, a sum of
        // such doubles, is written from its hundredths only while it passes the guard.
        answer = NearHundredths(sum, doubleSum)
                     ? WriteValue<kSumRange, true>(answer, sum, separator)
                     : WriteDecimal(answer, doubleSum, separator);
    } else {
        answer = WriteValue<kSumRange, false>(answer, sum, separator);
    }
    if constexpr (kRule.form == StatementForm::Letter) {
        answer = Put(answer, paper::kLetterOpen);
        *answer++ = letter;
        answer = Put(answer, paper::kLetterClose);
    }
    return {line, answer};
}

// One writer a kind, chosen by one indexed call.
template <class Random, int... Kinds>
TaskTextEnds WriteAnyKind(TaskKind kind, std::int32_t runningNumber, Random& random,
                          char separator, char* line, char* answer,
                          std::integer_sequence<int, Kinds...>) {
    using Writer = TaskTextEnds (*)(std::int32_t, Random&, char, char*, char*);
    static constexpr Writer kWriters[] = {&WriteKind<Kinds + 1, Random>...};
    return kWriters[static_cast<std::size_t>(kind) - 1](runningNumber, random, separator, line,
                                                        answer);
}

}  // namespace task_detail

// Writes one task's statement line and answer text at the two cursors, each with room for
// kLongestStatement or kLongestAnswer bytes, and returns the ends of what it wrote. Random is
// any RandomSource, or a concrete one whose draws can then be inlined.
template <class Random>
TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, Random& random, char separator,
                       char* statement, char* answer) {
    return task_detail::WriteAnyKind(kind, runningNumber, random, separator, statement, answer,
                                     std::make_integer_sequence<int, kKindCount>());
}

// The same through the RandomSource interface, for a scripted source.
TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
                       char* statement, char* answer);

}  // namespace morvex
