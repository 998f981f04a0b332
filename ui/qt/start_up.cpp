// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/start_up.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "ui/window_rules.h"

namespace morvex::ui {

void InitialiseApplication() {
    // Lets a Wayland desktop match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    // Only the name: a display name would also be appended to the window's title bar text.
    const std::string title =
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

}  // namespace morvex::ui
