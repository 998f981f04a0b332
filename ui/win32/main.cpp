// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <exception>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/decimal_separator.h"
#include "platform/seed_clock.h"
#include "platform/system_run_files.h"
#include "ui/win32/error_box.h"
#include "ui/win32/paper_opener.h"
#include "ui/win32/start_up.h"
#include "ui/win32/unit1.h"

namespace {

int RunProgram(int showCommand) {
    // One stream for the program's life; every run reseeds it from the clock.
    morvex::RandomStream random;
    morvex::ui::TForm1* form = nullptr;
    const morvex::RunEnvironment environment{
        .random = random,
        .readSeedClock = morvex::platform::ReadSeedClock,
        // No folder: both files go by bare name into the current working directory.
        .folder = {},
        .files = morvex::platform::SystemRunFiles(),
        .decimalSeparator = morvex::platform::ReadDecimalSeparator(),
        .openPaper =
            [&form](const std::filesystem::path& paper) {
                // A paper the shell could not open is told in the error box, through the
                // window's guard.
                morvex::ui::OpenPaperWithShell(form->Handle(), paper);
            },
    };

    morvex::ui::ApplicationWindow application;
    morvex::ui::TForm1 Form1(environment, application.Handle());
    application.SetMainWindow(Form1.Handle());
    form = &Form1;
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
