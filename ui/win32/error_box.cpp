// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/error_box.h"

#include <string>

#include "platform/win32/system_text.h"
#include "ui/win32/start_up.h"
#include "ui/window_rules.h"

namespace morvex::ui {

void ShowErrorBox(HWND owner, std::string_view utf8Message) {
    const std::wstring text = platform::Utf8ToWide(ErrorBoxText(utf8Message));
    const std::wstring caption = platform::Utf8ToWide(ProgramTitle());
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace morvex::ui
