// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "generation/generation_run.h"
#include "ui/paper_opening.h"
#include "ui/win32/press_filter.h"
#include "ui/win32/start_up.h"

struct IAccPropServices;

namespace morvex::ui {

// The main window on the system's own controls, built from the shared layout table. It keeps
// nothing of its own between events beyond its controls, the spinner's last position and the
// failures to open a paper that are yet to be told.
class TForm1 {
public:
    // Creates the window and its controls, hidden, owned by the application's window; Show()
    // puts it on the screen. Its runs take the environment as given. Without an opener in it, as
    // the program gives it, the paper goes to the shell by the window's own opener, which has
    // any failure told in the error box over this window once the press has been handled
    // (ui/paper_opening.h).
    TForm1(RunEnvironment environment, HWND application);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return handle_; }
    void Show(int showCommand);

    // The control of that name in the layout table, or nullptr.
    HWND Control(std::string_view name) const;

    // Keyboard navigation between the controls, as a dialog has it, with Tab and Shift+Tab
    // through kTabOrder; a held Enter or Space on the result button presses it once. True when
    // msg was used.
    bool TranslateDialogMessage(MSG& msg);

    // The shared click handler of the fourteen check boxes: shows how many are ticked.
    void c1b1Click(HWND Sender);
    // The result button: one generation run with the ticks and the count box's text.
    void MorvexClick(HWND Sender);
    // The window's own opener, which its runs use where their environment has none: hands the
    // paper on and tells any failure in the error box once the press has been handled.
    void OpenPaper(const std::filesystem::path& paper);

    HWND Memo1 = nullptr;
    HWND TabbedNotebook1 = nullptr;
    HWND GroupBox1 = nullptr;
    HWND c1b1 = nullptr, c1b2 = nullptr, c1b3 = nullptr, c1b4 = nullptr, c1b5 = nullptr;
    HWND c1b6 = nullptr, c1b7 = nullptr, c1b8 = nullptr, c1b9 = nullptr, c1b10 = nullptr;
    HWND c1b11 = nullptr, c1b12 = nullptr, c1b13 = nullptr, c1b14 = nullptr;
    HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr;
    HWND Label5 = nullptr;
    HWND Panel1 = nullptr;
    HWND Edit1 = nullptr;
    HWND UpDown1 = nullptr;
    HWND Morvex = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    KindSelection Selection() const;
    void FitLabelToText(HWND label);
    // Tab (or Shift+Tab, backwards) to the next control of kTabOrder that can take the focus.
    void MoveFocus(bool backwards);
    // Shows the focus mark, which Windows keeps hidden until the keyboard is used.
    void ShowFocusCues();
    // One press of the spinner or of an arrow key in the count box; direction is +1 or -1.
    void SpinnerPressed(int direction);
    // Tells a screen reader what the control's own text does not: its name or its description.
    // Where the system keeps no such notes, the control keeps the name it has.
    void Annotate(HWND control, bool name, std::string_view utf8);
    // One press of the result button: the run, timed for the rule on input during a run, then
    // the error box for whatever escaped it.
    void RunAndShowWhatEscapes();
    // Shows message in the error box once the message under way has been handled.
    void ShowAfterThisMessage(const std::string& message);

    RunEnvironment environment_;
    WindowFonts fonts_;
    HWND handle_ = nullptr;
    HWND application_ = nullptr;
    std::map<std::string_view, HWND> controls_;
    // Where a control's children go: the notebook's page for the notebook, else the control.
    std::map<std::string_view, HWND> containers_;
    PressFilter runInput_;
    int spinnerPosition_ = 0;
    HWND focusBeforeDeactivation_ = nullptr;
    bool comStarted_ = false;
    IAccPropServices* annotations_ = nullptr;
    std::vector<HWND> annotated_;
    std::deque<std::string> untold_;
};

}  // namespace morvex::ui
