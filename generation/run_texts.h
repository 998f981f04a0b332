// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of one run, made without touching a file: the variants with their answers, and the
// answer table from the answers as they were read back. The run in generation_run.cpp only
// moves these through the files.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "generation/text_block.h"

namespace morvex {

struct VariantTexts {
    // The paper up to the answer table: the opening block, every variant, the closing "<hr />".
    TextBlock paper;
    // The staging file: one answer line per task, in the order made.
    TextBlock answers;
};

// Makes count variants (none for a count of 0 or less) of the ticked kinds in catalogue order,
// each kind drawing from random as it is called.
VariantTexts BuildVariants(const KindSelection& selection, std::int32_t count,
                           RandomSource& random, char decimalSeparator);

// Told of the paper's bytes while they are made, so that they can be written out meanwhile.
class PaperProgress {
public:
    virtual ~PaperProgress() = default;
    // madeSoFar runs from the paper's first byte to the end of the last whole variant, or to
    // the paper's end at the last call. Bytes once told of never change and never move while
    // the texts live; each call tells of more than the one before.
    virtual void Made(std::string_view madeSoFar) = 0;
};

// The paper is told of a stretch at a time once at least this much more of it is made: a
// call costs next to nothing, and the smaller the stretch, the less is left for the writer to
// catch up on once the making is done.
inline constexpr std::size_t kPaperPiece = 16 * 1024;

// The same in two steps, for a caller that must own the texts while progress still reads
// them: the empty blocks sized for count variants of the ticked kinds, then the variants
// written into them, progress (if any) told as they grow and once more at the end. An
// exception thrown by progress ends the writing.
VariantTexts VariantTextsFor(const KindSelection& selection, std::int32_t count);
void WriteVariants(VariantTexts& texts, const KindSelection& selection, std::int32_t count,
                   RandomSource& random, char decimalSeparator, PaperProgress* progress);

// The task cells in every row of the answer table: one per ticked kind, but none when no
// variant is made. A count of 0 then gives a heading row of its leading cell alone, whatever
// is ticked: there is no task to put a number over.
constexpr int TaskCellsPerRow(std::int32_t count, int tickedKinds) {
    return count >= 1 ? tickedKinds : 0;
}

// The answer table and the page's end: count + 1 rows (none for a negative count), the heading
// row numbering the taskCells tasks, then one row per variant whose cells take the staged
// lines in order. The cells are the staged bytes themselves; a line past the end is empty.
TextBlock BuildAnswerTable(std::int32_t count, int taskCells, std::string_view staged);

// The same in two steps, as for the variants: the empty block for the table, then the table
// written into it, progress (if any) told as it grows and once more at the end.
TextBlock AnswerTableFor(std::int32_t count, int taskCells, std::size_t stagedSize);
void WriteAnswerTable(TextBlock& table, std::int32_t count, int taskCells, std::string_view staged,
                      PaperProgress* progress);

}  // namespace morvex
