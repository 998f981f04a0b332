// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include "ui/error_report.h"

namespace morvex::ui {

// The one error box: the report's text, the application title as caption, the stop icon and
// OK. Owned by owner, which stays disabled while the box is open. A word too wide for the
// screen is shown broken over lines.
void ShowErrorBox(HWND owner, const ErrorReport& report);

}  // namespace morvex::ui
