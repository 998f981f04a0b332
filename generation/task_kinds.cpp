#include "generation/task_kinds.h"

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

void AppendTerm(std::string& out, const KindRule& rule, const DrawnTerms& t, int index,
                char separator) {
    const auto i = static_cast<std::size_t>(index);
    if (rule.form == StatementForm::WholeFrame || rule.form == StatementForm::Letter) {
        AppendWhole(out, t.drawn[i]);
    } else {
        AppendDecimal(out, t.values[i], separator);
    }
}

void AppendNumberStart(std::string& out, std::int32_t runningNumber) {
    out += paper::kTaskNumberStart.View();
    AppendWhole(out, runningNumber);
}

}  // namespace

void MakeTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
              GeneratedTask& out) {
    const KindRule& rule = kKindRules[static_cast<std::size_t>(kind) - 1];
    const char sep = context.decimalSeparator;
    const DrawnTerms t = DrawTerms(rule, context.random);

    std::string& line = out.statement;
    std::string& answer = out.answer;
    line.clear();
    answer.clear();
    AppendNumberStart(line, runningNumber);

    switch (rule.form) {
        case StatementForm::WholeFrame:
        case StatementForm::DecimalFrame: {
            line += paper::kFrameAfterNumber.View();
            for (int j = 0; j < rule.termCount; ++j) {
                if (j == 1) line += paper::kFrameSecondTerm.View();
                if (j >= 2) line += paper::kFrameFurtherTerm.View();
                AppendTerm(line, rule, t, t.order[j], sep);
            }
            line += paper::kFrameEnd.View();
            answer += '-';
            if (rule.form == StatementForm::WholeFrame) {
                std::int32_t sum = 0;
                for (int i = 0; i < rule.termCount; ++i) sum += t.drawn[static_cast<std::size_t>(i)];
                AppendWhole(answer, sum);
            } else {
                // Summed in drawn order, whatever order the line shows.
                double sum = 0;
                for (int i = 0; i < rule.termCount; ++i) sum += t.values[static_cast<std::size_t>(i)];
                AppendDecimal(answer, sum, sep);
            }
            break;
        }
        case StatementForm::XPlusYPlusZ: {
            line += paper::kXyzAfterNumber.View();
            AppendDecimal(line, t.values[0], sep);
            line += paper::kXyzBeforeY.View();
            AppendDecimal(line, t.values[1], sep);
            line += paper::kXyzBeforeZ.View();
            AppendDecimal(line, t.values[2], sep);
            line += paper::kXyzEnd.View();
            answer += '-';
            AppendDecimal(answer, t.values[0] + t.values[1] + t.values[2], sep);
            break;
        }
        case StatementForm::Letter: {
            const auto position = context.random.RandomBelow(
                                      static_cast<std::int32_t>(kLetterPool.size())) + 1;
            const char letter = kLetterPool[static_cast<std::size_t>(position - 1)];
            line += paper::kLetterAfterNumber.View();
            AppendWhole(line, t.drawn[0]);
            line += paper::kLetterOpen.View();
            line += letter;
            line += paper::kLetterCloseThenTerm.View();
            AppendWhole(line, t.drawn[1]);
            line += paper::kFrameEnd.View();
            answer += '-';
            AppendWhole(answer, t.drawn[0] + t.drawn[1]);
            answer += paper::kLetterOpen.View();
            answer += letter;
            answer += paper::kLetterClose.View();
            break;
        }
    }
}

}  // namespace morvex
