// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The paper's body and its answers, made without touching a file: the variants with their
// answers, and the answer table from the answers as they were read back. The run in
// generation_run.cpp only moves these through the files.

#include <cstdint>
#include <string_view>

#include "generation/kind_selection.h"
#include "generation/random_stream.h"
#include "generation/text_block.h"

namespace morvex {

// What a run's paper holds, fixed from the press on.
struct PaperShape {
    PaperShape(const KindSelection& ticked, std::int32_t variantCount);

    // The variants (none for a count of 0 or less); a negative count also leaves the answer
    // table without a row.
    std::int32_t count;
    // The kinds every variant has, in catalogue order.
    KindSelection kinds;
    // The tasks of every variant: one per ticked kind.
    int tasks;
    // The task cells in every row of the answer table: one per task, but none when no variant
    // is made. A count of 0 then gives a heading row of its leading cell alone, whatever is
    // ticked: there is no task to put a number over.
    int cellsPerRow;
};

struct VariantTexts {
    // The paper up to the answer table: the opening block, every variant, the closing "<hr />".
    TextBlock paper;
    // The staging file: one answer line per task, in the order made.
    TextBlock answers;
};

// Makes the variants of the shape, each kind drawing from random as it is called.
VariantTexts BuildVariants(const PaperShape& shape, RandomSource& random, char decimalSeparator);

// The answer table and the page's end: count + 1 rows (none for a negative count), the heading
// row numbering the tasks, then one row per variant whose cells take the staged lines in order.
// The cells are the staged bytes themselves; a line past the end is empty.
TextBlock BuildAnswerTable(const PaperShape& shape, std::string_view staged);

}  // namespace morvex
