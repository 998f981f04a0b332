// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "generation/generation_run.h"
#include "ui/paper_opening.h"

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
// environment it was given.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // A window whose runs take the environment as given. Without an opener in it, as the program
    // gives it, the paper goes to the desktop by the window's own opener, which has any failure
    // told in the error box over this window once the press has been handled
    // (ui/paper_opening.h).
    explicit TForm1(RunEnvironment environment, QWidget* parent = nullptr);

    // Shared by all fourteen check boxes: recounts them into Label5.
    void c1b1Click(QObject* Sender);
    // The result button: one generation run with the ticks and Edit1's text as typed.
    void MorvexClick(QObject* Sender);
    // The window's own opener, which its runs use where their environment has none: hands the
    // paper on and tells any failure in the error box once the press has been handled.
    void OpenPaper(const std::filesystem::path& paper);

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

protected:
    void changeEvent(QEvent* event) override;

private:
    // Window takes the palette's Button colour, now and whenever the palette changes.
    void PaintInButtonFace();
    // The fourteen ticks, in catalogue order.
    KindSelection Selection() const;
    // Shows message in the error box once the event under way has been handled.
    void ShowAfterThisEvent(const std::string& message);
    // Runs one event's work and shows whatever escapes it in the error box.
    void ShowWhatEscapes(const std::function<void()>& work);

    RunEnvironment environment_;
};

}  // namespace morvex::ui
