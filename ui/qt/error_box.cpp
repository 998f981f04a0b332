// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>
#include <string>

#include "ui/window_rules.h"

namespace morvex::ui {

void ShowErrorBox(QWidget* parent, std::string_view utf8Message) {
    const std::string text = ErrorBoxText(utf8Message);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, parent);
    // A count text holding markup must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RunGuarded(QWidget* parent, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, ErrorBoxMessage(error));
    } catch (...) {
        ShowErrorBox(parent, "Неизвестная ошибка");
    }
}

}  // namespace morvex::ui
