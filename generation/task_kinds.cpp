#include "generation/task_kinds.h"

#include <cstring>

#include "generation/decimal_text.h"
#include "generation/paper_text.h"

namespace morvex {

namespace {

struct DrawnTerms {
    std::array<std::int32_t, 4> drawn{};
    std::array<double, 4> values{};
    int order[4] = {0, 1, 2, 3};  // line order, as indices into drawn
};

DrawnTerms DrawTerms(const KindRule& rule, RandomSource& random) {
    DrawnTerms t;
    for (int i = 0; i < rule.termCount; ++i) {
        const TermRule& term = rule.terms[static_cast<std::size_t>(i)];
        const std::int32_t d = random.RandomBelow(term.bound) + term.offset;
        t.drawn[static_cast<std::size_t>(i)] = d;
        t.values[static_cast<std::size_t>(i)] = DecimalOperand(d, term.divisor);
    }
    if (rule.coin && random.RandomBelow(2) == 0) {
        t.order[0] = 1;
        t.order[1] = 0;
    }
    return t;
}

// Lines are put together at a cursor: string appends, a dozen to a line, would cost more than
// making the numbers.
char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* WriteTerm(char* out, const KindRule& rule, const DrawnTerms& t, int index, char separator) {
    const auto i = static_cast<std::size_t>(index);
    if (rule.form == StatementForm::WholeFrame || rule.form == StatementForm::Letter) {
        return WriteWhole(out, t.drawn[i]);
    }
    return WriteDecimal(out, t.values[i], separator);
}

// The longest line of any kind: kind 13's frame with three decimals, or a frame of four terms.
constexpr std::size_t kLongestXyz =
    paper::kTaskNumberStart.size + kLongestWhole + paper::kXyzAfterNumber.size +
    paper::kXyzBeforeY.size + paper::kXyzBeforeZ.size + paper::kXyzEnd.size + 3 * kLongestDecimal;
constexpr std::size_t kLongestFrame =
    paper::kTaskNumberStart.size + kLongestWhole + paper::kFrameAfterNumber.size +
    paper::kFrameSecondTerm.size + 2 * paper::kFrameFurtherTerm.size + paper::kFrameEnd.size +
    4 * kLongestDecimal;
constexpr std::size_t kLongestLetter = paper::kTaskNumberStart.size + kLongestWhole +
                                       paper::kLetterAfterNumber.size + paper::kLetterOpen.size +
                                       1 + paper::kLetterCloseThenTerm.size +
                                       paper::kFrameEnd.size + 2 * kLongestWhole;
static_assert(kLongestXyz <= kLongestStatement && kLongestFrame <= kLongestStatement &&
              kLongestLetter <= kLongestStatement);
static_assert(1 + kLongestDecimal <= kLongestAnswer &&
              1 + kLongestWhole + paper::kLetterOpen.size + 1 + paper::kLetterClose.size <=
                  kLongestAnswer);

}  // namespace

TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
                       char* line, char* answer) {
    const KindRule& rule = kKindRules[static_cast<std::size_t>(kind) - 1];
    const char sep = context.decimalSeparator;
    const DrawnTerms t = DrawTerms(rule, context.random);

    line = Put(line, paper::kTaskNumberStart);
    line = WriteWhole(line, runningNumber);

    switch (rule.form) {
        case StatementForm::WholeFrame:
        case StatementForm::DecimalFrame: {
            line = Put(line, paper::kFrameAfterNumber);
            for (int j = 0; j < rule.termCount; ++j) {
                if (j == 1) line = Put(line, paper::kFrameSecondTerm);
                if (j >= 2) line = Put(line, paper::kFrameFurtherTerm);
                line = WriteTerm(line, rule, t, t.order[j], sep);
            }
            line = Put(line, paper::kFrameEnd);
            *answer++ = '-';
            if (rule.form == StatementForm::WholeFrame) {
                std::int32_t sum = 0;
                for (int i = 0; i < rule.termCount; ++i) {
                    sum += t.drawn[static_cast<std::size_t>(i)];
                }
                answer = WriteWhole(answer, sum);
            } else {
                // Summed in drawn order, whatever order the line shows.
                double sum = 0;
                for (int i = 0; i < rule.termCount; ++i) {
                    sum += t.values[static_cast<std::size_t>(i)];
                }
                answer = WriteDecimal(answer, sum, sep);
            }
            break;
        }
        case StatementForm::XPlusYPlusZ: {
            line = Put(line, paper::kXyzAfterNumber);
            line = WriteDecimal(line, t.values[0], sep);
            line = Put(line, paper::kXyzBeforeY);
            line = WriteDecimal(line, t.values[1], sep);
            line = Put(line, paper::kXyzBeforeZ);
            line = WriteDecimal(line, t.values[2], sep);
            line = Put(line, paper::kXyzEnd);
            *answer++ = '-';
            answer = WriteDecimal(answer, t.values[0] + t.values[1] + t.values[2], sep);
            break;
        }
        case StatementForm::Letter: {
            const auto position = context.random.RandomBelow(
                                      static_cast<std::int32_t>(kLetterPool.size())) + 1;
            const char letter = kLetterPool[static_cast<std::size_t>(position - 1)];
            line = Put(line, paper::kLetterAfterNumber);
            line = WriteWhole(line, t.drawn[0]);
            line = Put(line, paper::kLetterOpen);
            *line++ = letter;
            line = Put(line, paper::kLetterCloseThenTerm);
            line = WriteWhole(line, t.drawn[1]);
            line = Put(line, paper::kFrameEnd);
            *answer++ = '-';
            answer = WriteWhole(answer, t.drawn[0] + t.drawn[1]);
            answer = Put(answer, paper::kLetterOpen);
            *answer++ = letter;
            answer = Put(answer, paper::kLetterClose);
            break;
        }
    }
    return {line, answer};
}

void MakeTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
              GeneratedTask& out) {
    std::array<char, kLongestStatement> line;
    std::array<char, kLongestAnswer> answer;
    const TaskTextEnds ends = WriteTask(kind, runningNumber, context, line.data(), answer.data());
    out.statement.assign(line.data(), ends.statement);
    out.answer.assign(answer.data(), ends.answer);
}

}  // namespace morvex
