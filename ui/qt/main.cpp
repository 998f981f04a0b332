// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/ending_signals.h"
#include "platform/run_environment.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"
#include "ui/terminal_answers.h"

int main(int argc, char* argv[]) {
    // Answered before any display is looked for, so that it works in any terminal.
    if (const auto answer = morvex::ui::TerminalAnswer({argv + 1, argv + argc}, "man morvex")) {
        return std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? EXIT_SUCCESS
                                                                                    : EXIT_FAILURE;
    }
    if (!morvex::ui::DisplayGiven()) return EXIT_FAILURE;
    // TERM, INT and HUP held before the toolkit starts a thread, so that each thread it starts
    // holds them too.
    const int endingSignals = morvex::platform::HoldEndingSignals();
    QApplication application(argc, argv);
    morvex::ui::TakeEndingSignals(endingSignals);
    morvex::ui::InitialiseApplication();
    morvex::ui::InstallQtCatalogue();
    morvex::ui::KeepProportionalFont();
    morvex::ui::TForm1 Form1(morvex::platform::ProgramRunEnvironment({}));
    morvex::ui::ShowCentred(Form1);
    const int status = QApplication::exec();
    // One that came as the window closed, too late for the event loop, still ends the program.
    if (endingSignals >= 0) morvex::platform::EndByHeldSignal(endingSignals);
    return status;
}
