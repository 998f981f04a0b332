// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a window has the finished paper opened. The openers of both windows keep one contract:
//
// - The run asks for the paper once both files are in place, from inside the press, and the
//   opener never throws into it: the press has done its work by then, and a paper that does not
//   open takes nothing of it back.
// - It never waits. It hands the paper on and returns, so that nothing holds the window: not a
//   browser kept in the foreground, not an opener that hangs.
// - A failure, found while handing the paper on or long after, is told with the error box's
//   whole text (PaperNotOpenedText: the folder the paper is in, and why) to the window, which
//   shows it in its one error box once the press has been handled, never from inside the run:
//   the box does not stand over a press still under way, nor take input meant for it.
// - Once the window is gone, nothing is told.
//
// A window given an environment without an opener (RunEnvironment::openPaper empty, as the
// program gives it) opens its runs' papers with its own; whatever escapes that opener is told
// by the guard's text (RunGuarded) instead of thrown into the run.

#include <functional>
#include <string>

namespace morvex::ui {

// Where an opener tells a failure: the error box's message, to be shown after the press.
using TellNotOpened = std::function<void(const std::string& message)>;

}  // namespace morvex::ui
