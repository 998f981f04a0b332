// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace morvex::ui {

inline constexpr const char* kDesktopFileName = "example.morvex.Morvex";
// The themed icon the window carries, the same name as the Icon= line of the desktop entry: the
// program has no icon of its own.
inline constexpr const char* kIconName = "accessories-calculator";

// Step one of start-up, after the application object exists: the application's title from the
// executable's file name (the error box's caption) and the id the desktop entry is filed under.
void InitialiseApplication();

}  // namespace morvex::ui
