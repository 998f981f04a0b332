// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QWidget>
#include <array>

#include "generation/generation_run.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace morvex::ui {

class UpDown;

// The main window, built from the layout table. It keeps nothing of its own between events
// beyond its controls; the result button hands the ticks and the count text to one run in the
// environment it was given (the program's, or a test's with its own folder and opener).
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(RunEnvironment environment, QWidget* parent = nullptr);

    // Shared by all fourteen check boxes: recounts them into Label5.
    void c1b1Click(QObject* Sender);
    // The result button: one generation run with the ticks and Edit1's text as typed.
    void MorvexClick(QObject* Sender);

    QPlainTextEdit* Memo1;
    QTabWidget* TabbedNotebook1;
    QGroupBox* GroupBox1;
    QCheckBox* c1b1;
    QCheckBox* c1b2;
    QCheckBox* c1b3;
    QCheckBox* c1b4;
    QCheckBox* c1b5;
    QCheckBox* c1b6;
    QCheckBox* c1b7;
    QCheckBox* c1b8;
    QCheckBox* c1b9;
    QCheckBox* c1b10;
    QCheckBox* c1b11;
    QCheckBox* c1b12;
    QCheckBox* c1b13;
    QCheckBox* c1b14;
    QLabel* Label2;
    QLabel* Label3;
    QFrame* Panel1;
    QLabel* Label1;
    QLineEdit* Edit1;
    UpDown* UpDown1;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Morvex;

private:
    // The counter's name for a screen reader: its caption and the count.
    void NameCounter();

    RunEnvironment environment_;
};

// The window's font: Liberation Sans at 11 pixels, metric-compatible with the classic 8-point
// UI font the layout was drawn for, falling back to the system's sans.
QFont WindowFont();

// Places a top-level window in the middle of its screen by its outer size, never above or left
// of the screen's corner.
void CentreOnScreen(QWidget& window);

// Gives a top-level window the desktop's icon for the program, where its icon theme has one.
void SetDesktopIcon(QWidget& window);

// Shows a top-level window centred, and centres it again once its frame is known; its focus
// shows the keyboard's focus mark from the start.
void ShowCentred(QWidget& window);

}  // namespace morvex::ui
