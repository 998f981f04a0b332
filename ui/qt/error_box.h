// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include "ui/error_report.h"

class QLabel;
class QPushButton;

namespace morvex::ui {

// The one error box: the stop icon, one OK button, the application's title as caption and the
// report's text as plain text, wrapped to fit the screen. A screen reader takes it for an alert
// as it opens, and finds the report's description (where there is one) on its OK button, where
// the focus is. Ctrl+C copies the box as a message box copies itself. Application-modal.
class ErrorBox : public QDialog {
    Q_OBJECT

public:
    ErrorBox(const ErrorReport& report, QWidget* parent);

    QString Text() const;
    QLabel* ShownText() const { return shown_; }
    QLabel* Icon() const { return icon_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Minimised all the same (a window manager's key or menu), the box comes straight back: the
    // window it blocks takes no input meanwhile, and Qt hands its activation to the box, which a
    // minimised box cannot take.
    void changeEvent(QEvent* event) override;

private:
    QLabel* icon_;
    QLabel* shown_;
    QPushButton* ok_;
};

// Shows the report in the error box over parent until OK.
void ShowErrorBox(QWidget* parent, const ErrorReport& report);

}  // namespace morvex::ui
