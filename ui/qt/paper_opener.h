// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

class QWidget;

namespace morvex::ui {

// Hands the paper to xdg-open as a file URL made from the path's raw bytes, a bare name being
// taken from the current working directory, and returns at once. The opener is never waited
// for: a browser that xdg-open keeps in the foreground must neither freeze the window nor hold
// up its closing, and a still-running opener is left to finish after the program has ended.
// When xdg-open cannot be started, or exits with one of its failure codes, the error box over
// owner says so and names the folder the paper was written to; once owner is gone nothing is
// shown.
void OpenPaper(QWidget* owner, const std::filesystem::path& paper);

}  // namespace morvex::ui
