// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string_view>

namespace morvex::ui {

// The one error box: the message (UTF-8) by the shared full-stop rule, the application title as
// caption, the stop icon and OK. Owned by owner, which stays disabled while the box is open. A
// word too wide for the screen is shown broken over lines.
void ShowErrorBox(HWND owner, std::string_view utf8Message);

}  // namespace morvex::ui
