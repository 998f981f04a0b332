// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/press_filter.h"

namespace morvex::ui {

namespace {

// Input is what the user made: the keyboard's and the mouse's messages.
bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

void PressFilter::Run(const std::function<void()>& work) {
    const DWORD start = GetTickCount();
    struct Timed {
        PressFilter& filter;
        DWORD start;
        ~Timed() { filter.lastRun_.Ran(start, GetTickCount() - start); }
    } timed{*this, start};
    work();
}

bool PressFilter::WouldPress(const MSG& msg) const {
    if (msg.hwnd != button_) return false;
    switch (msg.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return true;
        case WM_KEYDOWN:
            return msg.wParam == VK_RETURN || msg.wParam == VK_SPACE;
        default:
            return false;
    }
}

bool PressFilter::Drops(const MSG& msg) {
    // A message made up in code may carry no time, and tells nothing of the clock.
    if (!IsInput(msg.message) || msg.time == 0) return false;
    const bool during = lastRun_.Covers(msg.time);
    lastRun_.Came(msg.time);
    return during && WouldPress(msg);
}

void PressFilter::HandleWaitingInput(const std::function<void(MSG&)>& handle) {
    MSG waiting;
    // Posted messages too: what another program or a test hands in as input comes that way.
    while (PeekMessageW(&waiting, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE)) {
        if (!Drops(waiting)) handle(waiting);
    }
}

}  // namespace morvex::ui
