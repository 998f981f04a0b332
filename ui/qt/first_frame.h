// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace morvex::ui {

// Runs work once, right after the shown top-level window has painted its first frame and handed
// it to the display: for what the window needs but its first sight does not, so that it does
// not keep the window from appearing. Call it after the window has been shown.
void AfterFirstFrame(QWidget& window, std::function<void()> work);

}  // namespace morvex::ui
