// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/decimal_separator.h"
#include "platform/seed_clock.h"
#include "platform/system_run_files.h"
#include "ui/qt/paper_opener.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without any display Qt would end the program with an abort and a core dump; one line
    // says what is missing instead. A chosen platform (offscreen, say) needs no display.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        std::fputs("morvex: нет графического дисплея\n", stderr);
        return EXIT_FAILURE;
    }

    QApplication application(argc, argv);
    morvex::ui::InitialiseApplication();

    // One stream for the program's life; every run reseeds it from the clock.
    morvex::RandomStream random;
    // The opener reports over the window, which is made with the environment.
    QPointer<QWidget> owner;
    const morvex::RunEnvironment environment{
        .random = random,
        .readSeedClock = morvex::platform::ReadSeedClock,
        // No folder: both files go by bare name into the working directory of each press, and
        // the opener works out the paper's full location from it when it hands the paper on.
        .folder = {},
        .files = morvex::platform::SystemRunFiles(),
        .decimalSeparator = morvex::platform::ReadDecimalSeparator(),
        .openPaper =
            [&owner](const std::filesystem::path& paper) { morvex::ui::OpenPaper(owner, paper); },
    };

    morvex::ui::TForm1 Form1(environment);
    owner = &Form1;
    morvex::ui::ShowCentred(Form1);
    return QApplication::exec();
}
