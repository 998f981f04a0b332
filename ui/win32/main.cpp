// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <exception>

#include "platform/run_environment.h"
#include "ui/win32/error_box.h"
#include "ui/win32/start_up.h"
#include "ui/win32/unit1.h"

namespace {

int RunProgram(int showCommand) {
    morvex::ui::ApplicationWindow application;
    morvex::ui::TForm1 Form1(morvex::platform::ProgramRunEnvironment, application.Handle());
    application.SetMainWindow(Form1.Handle());
    Form1.Show(showCommand);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (Form1.TranslateDialogMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    try {
        return RunProgram(showCommand);
    } catch (const std::exception& error) {
        // Only start-up can get here: the window could not be made.
        morvex::ui::ShowErrorBox(nullptr, error.what());
    }
    return 1;
}
