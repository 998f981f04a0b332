// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
// environment it was given (the program's, or a test's with its own folder and opener). Without
// an opener of its own, the environment gets the window's: the paper handed to the desktop, with
// any failure told in the error box over this window.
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
    // The fourteen ticks, in catalogue order.
    KindSelection Selection() const;
    // The counter's name for a screen reader: its caption and the count.
    void NameCounter();

    RunEnvironment environment_;
};

}  // namespace morvex::ui
