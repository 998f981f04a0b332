// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "ui/paper_opening.h"

class QObject;

namespace morvex::ui {

// Hands the paper to xdg-open as a file URL made from the path's raw bytes, a bare name being
// taken from the current working directory, and returns at once, as ui/paper_opening.h has it.
// The opener is never waited for, and a still-running one is left to finish after the program
// has ended. Its output goes to /dev/null: the lines it prints on a bare system are not the
// program's words. When no xdg-open is on PATH, when it cannot be started or when it exits with
// one of its failure codes, tell gets the error box's text, naming the folder the paper was
// written to; a failure found after window is gone is not told. Where the desktop's own opener
// failed (status 4), xdg-mime is asked whether any program opens web pages, so that the box
// says so where none does. The opener starts with none of the program's signal settings.
void OpenPaper(const std::filesystem::path& paper, QObject* window, const TellNotOpened& tell);

}  // namespace morvex::ui
