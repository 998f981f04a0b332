// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <optional>
#include <string>

#include "ui/handler_guard.h"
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
    if (const std::optional<std::string> message = EscapedMessage(work)) {
        ShowErrorBox(parent, *message);
    }
}

}  // namespace morvex::ui
