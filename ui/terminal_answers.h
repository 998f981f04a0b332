// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program answers in a terminal, before it looks for a display: the same texts on
// both front-ends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::ui {

// The answer to the program's arguments (without the program's own name), UTF-8 with a line
// end after each line: for "--version" alone the name and the project's version,
// "morvex 0.3.0"; for "--help" alone a short usage in Russian, ending with where to read more
// (furtherReading: "man morvex", the note beside the exe). nullopt for anything else, which
// opens the window and is otherwise ignored, as the toolkit's own options are left to it.
std::optional<std::string> TerminalAnswer(const std::vector<std::string_view>& arguments,
                                          std::string_view furtherReading);

}  // namespace morvex::ui
