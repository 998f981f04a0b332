// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

class QTranslator;
class QWidget;

namespace morvex::ui {

inline constexpr const char* kDesktopFileName = "example.morvex.Morvex";
// The themed icon the window carries, the same name as the Icon= line of the desktop entry: the
// program has no icon of its own.
inline constexpr const char* kIconName = "accessories-calculator";

// Step one of start-up, after the application object exists: the application's title from the
// executable's file name (the error box's caption) and the id the desktop entry is filed under.
void InitialiseApplication();

// Step two, before the window is made: Qt's own texts (the text boxes' context menus, the tab
// bar's buttons for a screen reader) in Russian, as the window is whatever the locale, from
// Qt's catalogue qtbase_ru.qm in its translations folder. The translator stays installed for
// the application's life; nullptr where the catalogue is missing, and the texts stay Qt's own.
QTranslator* InstallQtCatalogue();

// Step three, before the window is made: the error box keeps the application's own font, as a
// Windows box takes the system's message font, but where the desktop's default resolves to a
// fixed-pitch face (a system with only the Liberation fonts, say) it becomes Liberation Sans of
// the same size.
void KeepProportionalFont();

// After the application object exists, with the descriptor platform::HoldEndingSignals gave
// before it: TERM, INT and HUP end the program from the event loop of this thread, so never in
// the middle of a press. A negative descriptor takes nothing: the signals were not held.
void TakeEndingSignals(int descriptor);

// Whether there is a display to show the window on, or a platform chosen that needs none
// (offscreen, say); where there is not, says so on the standard error. Without any display Qt
// would end the program with an abort and a core dump.
bool DisplayGiven();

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
