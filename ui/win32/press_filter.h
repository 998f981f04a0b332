// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <functional>

#include "ui/press_rule.h"

namespace morvex::ui {

// The rule for input during a run (ui/press_rule.h) on one push button of the system's controls:
// a press of it made while the last run was busy, by the mouse or by Enter or Space, is dropped
// by the program's loop; all other input goes on in its order.
class PressFilter {
public:
    void Watch(HWND button) { button_ = button; }

    // Does the work of one press and notes how long it kept the thread, on the message clock
    // (GetTickCount's), which input is stamped with: whatever was made after the start was made
    // while the run was busy.
    void Run(const std::function<void()>& work);

    // Whether the program's loop drops msg instead of handling it.
    bool Drops(const MSG& msg);

    // Hands the input that is waiting to handle, in its order, through Drops: for what must
    // come only after it (a run's error box, which would take it as its own).
    void HandleWaitingInput(const std::function<void(MSG&)>& handle);

private:
    bool WouldPress(const MSG& msg) const;

    HWND button_ = nullptr;
    RunSpan lastRun_;
};

}  // namespace morvex::ui
