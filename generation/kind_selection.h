// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>

namespace morvex {

// How many exercise kinds the catalogue has; kind N is ticked by the check box c1bN.
inline constexpr int kKindCount = 14;

// The fourteen tick flags in catalogue order, as the result button hands them to a run: index 0
// is kind 1.
using KindSelection = std::array<bool, kKindCount>;

// How many kinds are ticked, always counted over all fourteen: the tasks of every variant.
inline int TickedKindCount(const KindSelection& selection) {
    return static_cast<int>(std::count(selection.begin(), selection.end(), true));
}

}  // namespace morvex
