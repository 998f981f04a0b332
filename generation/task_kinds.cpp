// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/task_kinds.h"

#include <array>
#include <cstdint>
#include <utility>

#include "generation/decimal_text.h"
#include "generation/text_block.h"

namespace morvex {

// Every kind by the one procedure, from its row of the catalogue.
TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, RandomSource& random,
                       char separator, char* line, char* answer) {
    const KindRule& rule = kKindRules[static_cast<std::size_t>(kind) - 1];
    const auto count = static_cast<std::size_t>(rule.termCount);
    const bool decimal =
        rule.form == StatementForm::DecimalFrame || rule.form == StatementForm::XPlusYPlusZ;

    // The terms in drawn order: whole numbers for a whole kind, hundredths for a decimal one,
    // whose doubles are summed in drawn order, whatever order the line shows.
    std::array<std::uint32_t, 4> values{};
    std::uint32_t sum = 0;
    double doubleSum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TermRule& term = rule.terms[i];
        const std::int32_t k = random.RandomBelow(term.bound) + term.offset;
        values[i] = static_cast<std::uint32_t>(k);
        if (decimal) {
            doubleSum += DecimalOperand(k, term.divisor);
            values[i] *= static_cast<std::uint32_t>(100 / term.divisor);
        }
        sum += values[i];
    }
    // Drawn after both terms: 0 puts the second-drawn term first.
    if (rule.coin && random.RandomBelow(2) == 0) std::swap(values[0], values[1]);
    char letter = 0;
    if (rule.form == StatementForm::Letter) {
        letter = kLetterPool[static_cast<std::size_t>(
            random.RandomBelow(static_cast<std::int32_t>(kLetterPool.size())))];
    }

    const auto term = [&](char* out, std::size_t i) {
        return decimal ? WriteHundredths(out, values[i], separator)
                       : WriteUnsigned(out, values[i]);
    };
    line = Put(line, paper::kTaskNumberStart);
    line = WriteWhole(line, runningNumber);
    switch (rule.form) {
        case StatementForm::WholeFrame:
        case StatementForm::DecimalFrame:
            line = Put(line, paper::kFrameAfterNumber);
            for (std::size_t i = 0; i < count; ++i) {
                if (i == 1) line = Put(line, paper::kFrameSecondTerm);
                if (i > 1) line = Put(line, paper::kFrameFurtherTerm);
                line = term(line, i);
            }
            line = Put(line, paper::kFrameEnd);
            break;
        case StatementForm::XPlusYPlusZ:
            line = Put(line, paper::kXyzAfterNumber);
            line = term(line, 0);
            line = Put(line, paper::kXyzBeforeY);
            line = term(line, 1);
            line = Put(line, paper::kXyzBeforeZ);
            line = term(line, 2);
            line = Put(line, paper::kXyzEnd);
            break;
        case StatementForm::Letter:
            line = Put(line, paper::kLetterAfterNumber);
            line = term(line, 0);
            line = Put(line, paper::kLetterOpen);
            *line++ = letter;
            line = Put(line, paper::kLetterCloseThenTerm);
            line = term(line, 1);
            line = Put(line, paper::kFrameEnd);
            break;
    }

    *answer++ = '-';
    if (!decimal) {
        answer = WriteUnsigned(answer, sum);
    } else if (NearHundredths(sum, doubleSum)) {
        // A term's double is a single correctly rounded quotient, so its text is that of its
        // hundredths (the tests check every term of the catalogue so); the answer, a sum of
        // such doubles, is written from its hundredths only while it passes the guard.
        answer = WriteHundredths(answer, sum, separator);
    } else {
        answer = WriteDecimal(answer, doubleSum, separator);
    }
    if (rule.form == StatementForm::Letter) {
        answer = Put(answer, paper::kLetterOpen);
        *answer++ = letter;
        answer = Put(answer, paper::kLetterClose);
    }
    return {line, answer};
}

}  // namespace morvex
