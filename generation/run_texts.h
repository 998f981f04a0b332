// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of one run, made without touching a file: the variants with their answers, and the
// answer table from the answers as they were read back. The run in generation_run.cpp only
// moves these through the files.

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

}  // namespace morvex
