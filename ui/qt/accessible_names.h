// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

class QPlainTextEdit;
class QTabWidget;

namespace morvex::ui {

// The counter (Label5): a label whose accessible is a notification named by its caption and its
// number read as one, "Всего заданий в варианте: 3". A reader speaks a notification each time it
// is shown, wherever the focus is, which is how Qt 6.4 has the new total heard after a tick (from
// Qt 6.8 the total is announced instead, without the role word); its name is read from the
// label's text when asked, so that a tick raises no name change a reader would be handed and
// could not speak.
class Counter : public QLabel {
    Q_OBJECT

public:
    // Named for a screen reader by its caption alone, once: a label without a name of its own
    // would tell a reader of a name change at every new text.
    Counter(const QString& text, QWidget* parent);
};

// The counter's caption (Label4): shown as ever, but not listed for a screen reader, since the
// counter's name reads it already; flat review would say it twice.
class CounterCaption : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

// Makes the program's own accessibles for the classes that need them: the window as a frame,
// the count box (CountBox), the counter (Counter) and its caption (CounterCaption), the error box
// as an alert (ErrorBox). Called before the first control or box is made, so that every accessible
// Qt makes is the right one from the start; further calls do nothing.
void InstallAccessibleFactory();

// Names, for a screen reader, the parts of a notebook Qt makes itself: the notebook, its page
// stack and each page by its tab's caption.
void NameNotebookParts(QTabWidget* notebook);

// Names the memo's text area and scroll bars, which a screen reader lists as parts of their own.
void NameMemoParts(QPlainTextEdit* memo);

// Tells a screen reader the counter's name has changed, and has it speak the new name once: as an
// announcement from Qt 6.8, by showing the counter anew before.
void AnnounceCounter(Counter* counter);

}  // namespace morvex::ui
