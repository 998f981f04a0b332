// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/paper_opening.h"

namespace morvex::ui {

// Why the shell could not open a document, in the teacher's language: ShellExecute's result (32
// or less) as a short Russian text; a system error code the shell passed on is told by the
// system's own text, and any other code by its number.
std::string ShellFailureReason(std::intptr_t code);

// Asks the shell to open the paper with the program registered for its type, Form1 as owner,
// as ui/paper_opening.h has it. When the shell cannot, tell gets the error box's text: the paper
// was written, in which folder (the current one, where a bare name lands), and why it did not
// open.
void OpenPaperWithShell(HWND owner, const std::filesystem::path& paper, const TellNotOpened& tell);

}  // namespace morvex::ui
