// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>

#include "ui/layout.h"

namespace morvex::ui {

// The application title, made from this executable's file name: morvex.exe gives "morvex".
std::string ProgramTitle();

// The window font, MS Sans Serif 8 pt, and its bold twin, with the factor the layout is scaled
// by: the regular font's text height on this display against its height at 96 dots per inch
// (13 pixels, the height the layout was drawn for), so a display of another density keeps
// every text inside its control.
class WindowFonts {
public:
    WindowFonts();
    ~WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    HFONT Regular() const { return regular_; }
    HFONT Bold() const { return bold_; }
    int Scale(int pixels) const;
    Rect Scale(const Rect& rect) const;

private:
    HFONT regular_ = nullptr;
    HFONT bold_ = nullptr;
    int textHeight_ = kLayoutTextHeight;
    int referenceHeight_ = kLayoutTextHeight;
};

// The application's own window: it carries the application title on the taskbar and owns the
// main window, which therefore has no taskbar entry of its own. It has no size and shows nothing;
// minimising the main window minimises it, which hides the main window until the taskbar entry
// restores both.
class ApplicationWindow {
public:
    ApplicationWindow();
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND Handle() const { return handle_; }
    // The window the taskbar entry stands for, which its close command closes.
    void SetMainWindow(HWND mainWindow);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
};

// Places a top-level window in the middle of the screen by its outer size, never off its top
// or left edge.
void CentreOnScreen(HWND window);

}  // namespace morvex::ui
