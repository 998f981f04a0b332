// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace morvex::ui {

// Names, for a screen reader, the parts of a notebook Qt makes itself: the notebook, its page
// stack, each page by its tab's caption, and the tab row's two scroll buttons by the way each
// scrolls, named again whenever Qt shows them (by then Qt has given them their arrows).
void NameNotebookParts(QTabWidget* notebook);

// Names the memo's text area and scroll bars, which a screen reader lists as parts of their own.
void NameMemoParts(QPlainTextEdit* memo);

// Makes the counter (Label5) a notification to a screen reader, from now on and for counter,
// whose accessible Qt may have made already. A reader speaks a notification each time it is
// shown, wherever the focus is; a change of a label, or of the focused box's description as this
// Qt version's bridge reports it (the object in place of its new text), goes unsaid. Nothing on
// the screen changes.
void UseCounterAccessible(QLabel* counter);

// Tells a screen reader the counter is shown anew, so that it speaks the counter's name.
void AnnounceCounter(QLabel* counter);

}  // namespace morvex::ui
