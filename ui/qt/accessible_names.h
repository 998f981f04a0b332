// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPlainTextEdit;
class QTabWidget;

namespace morvex::ui {

// Names, for a screen reader, the parts of a notebook Qt makes itself: the notebook, its page
// stack, each page by its tab's caption, and the tab row's two scroll buttons by the way each
// scrolls, named again whenever Qt shows them (by then Qt has given them their arrows).
void NameNotebookParts(QTabWidget* notebook);

// Names the memo's text area and scroll bars, which a screen reader lists as parts of their own.
void NameMemoParts(QPlainTextEdit* memo);

}  // namespace morvex::ui
