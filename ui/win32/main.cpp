// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <exception>

#include "platform/run_environment.h"
#include "ui/error_report.h"
#include "ui/win32/error_box.h"
#include "ui/win32/start_up.h"
#include "ui/win32/terminal_answer.h"
#include "ui/win32/unit1.h"

// Runs the program from arguments to exit code. A terminal answer returns its status before any
// window exists; otherwise the application window is made first, because the main form takes its
// handle, and being declared first it is also destroyed last. An exception shows the error box and
// returns 1.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    try {
        if (const auto status = morvex::ui::AnswerInTerminal()) return *status;
        morvex::ui::ApplicationWindow application;
        morvex::ui::TForm1 Form1(morvex::platform::ProgramRunEnvironment({}),
                                 application.Handle());
        application.SetMainWindow(Form1.Handle());
        Form1.Show(showCommand);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // A message the form reports as handled must not be dispatched a second time.
            if (Form1.TranslateDialogMessage(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    } catch (const std::exception& error) {
        // Only start-up can get here: the window could not be made.
        morvex::ui::ShowErrorBox(nullptr, morvex::ui::ReportOf(error));
    }
    return 1;
}
