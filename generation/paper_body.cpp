// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/paper_body.h"

#include <cstddef>
#include <cstdint>

#include "generation/decimal_text.h"
#include "generation/paper_text.h"
#include "generation/task_kinds.h"

namespace morvex {

namespace {

// The room one variant takes at most in the paper and in the staging file.
struct VariantRoom {
    std::size_t paper;
    std::size_t answers;
};

VariantRoom RoomOfVariant(int tasks) {
    const auto n = static_cast<std::size_t>(tasks);
    return {paper::kVariantHeadingStart.size + kLongestWhole + paper::kVariantHeadingEnd.size +
                n * (kLongestStatement + paper::kLineEnd.size),
            n * (kLongestAnswer + paper::kLineEnd.size)};
}

// The next line of the staged answers, without its line end, and the rest after it. A line may
// end with CR LF or a line feed alone, the last one with neither; past the end it is empty.
std::string_view NextLine(std::string_view& rest) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

PaperShape::PaperShape(const KindSelection& ticked, std::int32_t variantCount)
    : count(variantCount),
      kinds(ticked),
      tasks(TickedKindCount(ticked)),
      cellsPerRow(variantCount >= 1 ? tasks : 0) {}

VariantTexts BuildVariants(const PaperShape& shape, RandomSource& random, char decimalSeparator) {
    const std::size_t variants = shape.count > 0 ? static_cast<std::size_t>(shape.count) : 0;
    const VariantRoom room = RoomOfVariant(shape.tasks);
    VariantTexts texts{
        TextBlock(paper::kOpeningBlock.size + variants * room.paper + paper::kVariantsEnd.size),
        TextBlock(variants * room.answers),
    };
    TextBlock& paperText = texts.paper;
    TextBlock& answers = texts.answers;

    paperText.Put(paper::kOpeningBlock);
    for (std::int32_t v = 1; v <= shape.count; ++v) {
        paperText.Put(paper::kVariantHeadingStart);
        paperText.PutWhole(v);
        paperText.Put(paper::kVariantHeadingEnd);
        std::int32_t runningNumber = 0;
        for (int n = 1; n <= kKindCount; ++n) {
            if (!shape.kinds[static_cast<std::size_t>(n - 1)]) continue;
            ++runningNumber;
            const TaskTextEnds ends =
                WriteTask(static_cast<TaskKind>(n), runningNumber, random, decimalSeparator,
                          paperText.End(kLongestStatement), answers.End(kLongestAnswer));
            paperText.MoveEnd(ends.statement);
            paperText.Put(paper::kLineEnd);
            answers.MoveEnd(ends.answer);
            answers.Put(paper::kLineEnd);
        }
    }
    paperText.Put(paper::kVariantsEnd);
    return texts;
}

TextBlock BuildAnswerTable(const PaperShape& shape, std::string_view staged) {
    const std::size_t rows = shape.count >= 0 ? static_cast<std::size_t>(shape.count) + 1 : 0;
    const auto cells = static_cast<std::size_t>(shape.cellsPerRow);
    // Every row sized as the longer of the two kinds of row; the cells hold no more than the
    // staged bytes they are cut from.
    const std::size_t rowRoom =
        paper::kRowStart.size + paper::kHeadingLeadCell.size + paper::kAnswerLeadCellStart.size +
        kLongestWhole + paper::kAnswerLeadCellEnd.size +
        cells * (paper::kHeadingCellStart.size + kLongestWhole + paper::kCellEnd.size) +
        paper::kRowEnd.size;
    TextBlock table(paper::kTableStart.size + rows * rowRoom + staged.size() +
                    paper::kTableEnd.size + paper::kPageEnd.size);

    table.Put(paper::kTableStart);
    if (shape.count >= 0) {
        table.Put(paper::kRowStart);
        table.Put(paper::kHeadingLeadCell);
        for (int i = 1; i <= shape.cellsPerRow; ++i) {
            table.Put(paper::kHeadingCellStart);
            table.PutWhole(i);
            table.Put(paper::kCellEnd);
        }
        table.Put(paper::kRowEnd);
    }
    std::string_view rest = staged;
    for (std::int32_t r = 1; r <= shape.count; ++r) {
        table.Put(paper::kRowStart);
        table.Put(paper::kAnswerLeadCellStart);
        table.PutWhole(r);
        table.Put(paper::kAnswerLeadCellEnd);
        for (int i = 1; i <= shape.cellsPerRow; ++i) {
            table.Put(paper::kCellStart);
            table.Put(NextLine(rest));
            table.Put(paper::kCellEnd);
        }
        table.Put(paper::kRowEnd);
    }
    table.Put(paper::kTableEnd);
    table.Put(paper::kPageEnd);
    return table;
}

}  // namespace morvex
