// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

#include "generation/task_kinds.h"

namespace morvex {

// How many kinds are ticked, always counted over all fourteen: the tasks of every variant.
inline int TickedKindCount(const KindSelection& selection) {
    return static_cast<int>(std::count(selection.begin(), selection.end(), true));
}

}  // namespace morvex
