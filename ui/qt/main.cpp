// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdlib>

#include "platform/run_environment.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"

int main(int argc, char* argv[]) {
    if (!morvex::ui::DisplayGiven()) return EXIT_FAILURE;
    QApplication application(argc, argv);
    morvex::ui::InitialiseApplication();
    morvex::ui::InstallQtCatalogue();
    morvex::ui::KeepProportionalFont();
    morvex::ui::TForm1 Form1(morvex::platform::ProgramRunEnvironment());
    morvex::ui::ShowCentred(Form1);
    return QApplication::exec();
}
