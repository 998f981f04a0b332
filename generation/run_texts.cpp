// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/run_texts.h"

#include "generation/decimal_text.h"
#include "generation/kind_selection.h"
#include "generation/paper_text.h"

namespace morvex {

namespace {

// The staging file's lines in order, as views into its bytes; a read past the last line gives
// an empty text.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::string_view Next() {
        if (rest_.empty()) return {};
        const std::size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
};

}  // namespace

VariantTexts BuildVariants(const KindSelection& selection, std::int32_t count,
                           RandomSource& random, char decimalSeparator) {
    const std::size_t variants = count > 0 ? static_cast<std::size_t>(count) : 0;
    const auto tasks = static_cast<std::size_t>(TickedKindCount(selection));

    // Room for the longest form of every line.
    using paper::kLineEnd;
    VariantTexts texts{
        TextBlock(paper::kOpeningBlock.size +
                  variants * (paper::kVariantHeadingStart.size + kLongestWhole +
                              paper::kVariantHeadingEnd.size +
                              tasks * (kLongestStatement + kLineEnd.size)) +
                  paper::kVariantsEnd.size),
        TextBlock(variants * tasks * (kLongestAnswer + kLineEnd.size)),
    };
    TextBlock& paperText = texts.paper;
    TextBlock& answers = texts.answers;

    paperText.Put(paper::kOpeningBlock);
    const TaskContext context{random, decimalSeparator};
    for (std::int32_t v = 1; v <= count; ++v) {
        paperText.Put(paper::kVariantHeadingStart);
        paperText.PutWhole(v);
        paperText.Put(paper::kVariantHeadingEnd);
        std::int32_t runningNumber = 0;
        for (int n = 1; n <= kKindCount; ++n) {
            if (!selection[static_cast<std::size_t>(n - 1)]) continue;
            ++runningNumber;
            const TaskTextEnds ends =
                WriteTask(static_cast<TaskKind>(n), runningNumber, context,
                          paperText.End(kLongestStatement), answers.End(kLongestAnswer));
            paperText.MoveEnd(ends.statement);
            paperText.Put(kLineEnd);
            answers.MoveEnd(ends.answer);
            answers.Put(kLineEnd);
        }
    }
    paperText.Put(paper::kVariantsEnd);
    return texts;
}

TextBlock BuildAnswerTable(std::int32_t count, int taskCells, std::string_view staged) {
    const std::size_t rows = count >= 0 ? static_cast<std::size_t>(count) + 1 : 0;
    const auto cells = static_cast<std::size_t>(taskCells);
    // The cells hold no more than the staged bytes they are cut from.
    TextBlock table(
        paper::kTableStart.size +
        rows * (paper::kRowStart.size + paper::kRowEnd.size + paper::kHeadingLeadCell.size +
                paper::kAnswerLeadCellStart.size + kLongestWhole + paper::kAnswerLeadCellEnd.size +
                cells * (paper::kHeadingCellStart.size + kLongestWhole + paper::kCellEnd.size)) +
        staged.size() + paper::kTableEnd.size + paper::kPageEnd.size);

    LineReader reader(staged);
    table.Put(paper::kTableStart);
    for (std::int32_t r = 0; r <= count; ++r) {
        table.Put(paper::kRowStart);
        if (r == 0) {
            table.Put(paper::kHeadingLeadCell);
            for (int i = 1; i <= taskCells; ++i) {
                table.Put(paper::kHeadingCellStart);
                table.PutWhole(i);
                table.Put(paper::kCellEnd);
            }
        } else {
            table.Put(paper::kAnswerLeadCellStart);
            table.PutWhole(r);
            table.Put(paper::kAnswerLeadCellEnd);
            for (int i = 1; i <= taskCells; ++i) {
                table.Put(paper::kCellStart);
                table.Put(reader.Next());
                table.Put(paper::kCellEnd);
            }
        }
        table.Put(paper::kRowEnd);
    }
    table.Put(paper::kTableEnd);
    table.Put(paper::kPageEnd);
    return table;
}

}  // namespace morvex
