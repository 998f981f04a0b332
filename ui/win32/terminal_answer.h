// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace morvex::ui {

// Answers this program's own arguments when they ask for it (--version, --help), before any
// window is made, and gives the exit status; nullopt where they ask for nothing and the window
// is to open. The answer goes where it is read:
// - into the console standard output is (GetConsoleMode tells), as the console's own
//   characters (WriteConsoleW): a console the program was given, as Wine gives one to a GUI
//   program started from its console;
// - else into the file or pipe standard output was sent to, as UTF-8;
// - else into the console of the command prompt that started the program (AttachConsole);
// - else, started from Explorer or a shortcut with no console, into a message box, so that the
//   question is never met with silence.
std::optional<int> AnswerInTerminal();

}  // namespace morvex::ui
