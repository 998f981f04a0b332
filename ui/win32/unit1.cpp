// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/unit1.h"

#include <commctrl.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "generation/decimal_text.h"
#include "platform/decimal_separator.h"
#include "platform/win32/system_text.h"
#include "ui/error_report.h"
#include "ui/form_fields.h"
#include "ui/layout.h"
#include "ui/win32/error_box.h"
#include "ui/win32/paper_opener.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
// The notebook's page and the panel: plain windows that hold controls and pass their
// notifications on to the form, where the handlers are.
constexpr wchar_t kContainerClass[] = L"MorvexContainer";
constexpr LONG_PTR kRaisedBevel = 1;
// The result button's control id, which Enter's command names when the button has the focus.
constexpr int kResultButtonId = 100;
// Posted to the form for each failure to open a paper, told once the press is over.
constexpr UINT kTellUntold = WM_APP + 1;

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

bool IsNotification(UINT message) { return message == WM_COMMAND || message == WM_NOTIFY; }

LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsNotification(message)) {
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    }
    if (message == WM_PAINT && GetWindowLongPtrW(window, GWLP_USERDATA) == kRaisedBevel) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT bounds;
        GetClientRect(window, &bounds);
        // One pixel: the light edge top and left, the shadow bottom and right.
        DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A control's own procedure, kept on the control while ours stands in front of it. Plain
// window-procedure subclassing, which every Windows has: comctl32 exports its subclassing calls
// by name only from its version 6, and Windows XP loads 5.82 for a program without a manifest
// for version 6 (this one keeps the classic look).
constexpr wchar_t kControlProcedure[] = L"MorvexControlProcedure";

void Subclass(HWND control, WNDPROC procedure) {
    const LONG_PTR own =
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    SetPropW(control, kControlProcedure, reinterpret_cast<HANDLE>(own));
}

LRESULT CallControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto own = reinterpret_cast<WNDPROC>(GetPropW(control, kControlProcedure));
    if (message == WM_NCDESTROY) RemovePropW(control, kControlProcedure);
    return CallWindowProcW(own, control, message, wParam, lParam);
}

// The group box is a button, which keeps its children's notifications to itself and paints
// only its frame, leaving the inside to a parent that clips it away.
LRESULT CALLBACK GroupBoxSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsNotification(message)) {
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    }
    if (message == WM_ERASEBKGND) {
        RECT bounds;
        GetClientRect(window, &bounds);
        FillRect(reinterpret_cast<HDC>(wParam), &bounds, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    return CallControl(window, message, wParam, lParam);
}

// The one guard around a handler, with the handler's result, 0 when it threw.
template <typename Handler>
LRESULT Guarded(HWND owner, Handler&& handler) {
    LRESULT result = 0;
    if (const std::optional<ErrorReport> escaped = RunGuarded([&] { result = handler(); })) {
        ShowErrorBox(owner, *escaped);
        return 0;
    }
    return result;
}

// The form whose counter a check box has recount.
constexpr wchar_t kFormOfBox[] = L"MorvexForm";

// A box's state can change without a click reaching the form: another program's BM_SETCHECK or
// BM_CLICK, or an accessibility client's default action. The box itself sees every change, so it
// has the counter recount after each.
LRESULT CALLBACK CheckBoxSubclass(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) RemovePropW(box, kFormOfBox);
    const LRESULT result = CallControl(box, message, wParam, lParam);
    auto* form = reinterpret_cast<TForm1*>(GetPropW(box, kFormOfBox));
    if (form != nullptr && (message == BM_SETCHECK || message == BM_CLICK)) {
        Guarded(form->Handle(), [form, box] {
            form->c1b1Click(box);
            return LRESULT{0};
        });
    }
    return result;
}

// The result button is the default button while it has the focus, as a dialog's focused push
// button is: Enter on it then sends its own click command, once.
LRESULT CALLBACK ResultButtonSubclass(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS) {
        SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    } else if (message == WM_KILLFOCUS) {
        SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    return CallControl(button, message, wParam, lParam);
}

void RegisterClasses(HINSTANCE instance, WNDPROC formProc) {
    static bool registered = false;
    if (registered) return;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW container{};
    container.cbSize = sizeof(container);
    container.lpfnWndProc = ContainerProc;
    container.hInstance = instance;
    container.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    container.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    container.lpszClassName = kContainerClass;

    WNDCLASSEXW form = container;
    form.lpfnWndProc = formProc;
    form.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    form.lpszClassName = kFormClass;
    if (!RegisterClassExW(&container) || !RegisterClassExW(&form)) {
        throw std::runtime_error("RegisterClassEx failed for the window's classes");
    }
    registered = true;
}

// Bit 30 of a key message: the key was already down, so this press is the key's repeat.
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

std::wstring MemoText() {
    std::string text;
    for (std::string_view line : kMemoLines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return platform::Utf8ToWide(text);
}

}  // namespace

TForm1::TForm1(RunEnvironment environment, HWND application)
    : environment_(std::move(environment)), application_(application) {
    if (!environment_.openPaper) {
        environment_.openPaper = [this](const std::filesystem::path& paper) { OpenPaper(paper); };
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterClasses(instance, WindowProc);

    // The client area is fixed; the frame around it is whatever this system's frame is.
    RECT outer{0, 0, fonts_.Scale(kClientSize.width), fonts_.Scale(kClientSize.height)};
    AdjustWindowRectEx(&outer, kFormStyle, FALSE, WS_EX_CONTROLPARENT);
    const std::wstring title = platform::Utf8ToWide(kWindowTitle);
    handle_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, title.c_str(), kFormStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                              outer.bottom - outer.top, application_, nullptr, instance, this);
    if (handle_ == nullptr) throw std::runtime_error("CreateWindowEx failed for Form1");
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Regular()), FALSE);
    CreateControls();

    // The notes for a screen reader go through the annotation service of Active Accessibility
    // 2.0; a system without it leaves the controls the names their own texts give them.
    comStarted_ = SUCCEEDED(CoInitialize(nullptr));
    if (comStarted_ &&
        FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&annotations_)))) {
        annotations_ = nullptr;
    }
    Annotate(Label5, true, CounterAccessibleName(platform::WideToUtf8(WindowText(Label5))));
    for (const ControlSpec& row : kLayout) {
        if (const ControlSpec* sample = SampleOf(row.name)) {
            Annotate(Control(row.name), false, sample->text);
        }
    }
}

TForm1::~TForm1() {
    if (annotations_ != nullptr) {
        const MSAAPROPID props[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
        for (HWND control : annotated_) {
            annotations_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         props, 2);
        }
        annotations_->Release();
    }
    if (comStarted_) CoUninitialize();
    if (handle_ != nullptr) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void TForm1::Show(int showCommand) {
    CentreOnScreen(handle_);
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    SetFocus(Control(kTabOrder.front()));
    // Windows hides the focus mark until the keyboard is first used; the teacher who starts
    // with the keyboard must see where it is from the start.
    ShowFocusCues();
}

void TForm1::ShowFocusCues() {
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool TForm1::TranslateDialogMessage(MSG& msg) {
    // Of the input made while the last run was busy, only what would start another run is
    // dropped; the rest goes on below, in its order.
    if (runInput_.Drops(msg)) return true;
    if (msg.hwnd == Morvex && (msg.wParam == VK_RETURN || msg.wParam == VK_SPACE)) {
        // A held key repeats its press; the result button takes the first one only.
        if (msg.message == WM_KEYDOWN && (msg.lParam & kKeyWasDown) != 0) return true;
        // An X server under load may tell a held key's repeat as a release and a new press at
        // one and the same instant, neither marked; no hand lets go and presses again so fast.
        MSG next;
        if (msg.message == WM_KEYUP &&
            PeekMessageW(&next, Morvex, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
            next.wParam == msg.wParam && next.time == msg.time) {
            PeekMessageW(&next, Morvex, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
            return true;
        }
    }
    // The controls lie in four parents, and the order the keyboard takes through them is not
    // their nesting: Tab and Shift+Tab follow the tab order table, not the dialog manager's walk.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0 && (msg.hwnd == handle_ || IsChild(handle_, msg.hwnd))) {
        MoveFocus(GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    return IsDialogMessageW(handle_, &msg) != 0;
}

void TForm1::MoveFocus(bool backwards) {
    const int count = static_cast<int>(kTabOrder.size());
    HWND focus = GetFocus();
    // From outside the order, Tab starts at its first control and Shift+Tab at its last.
    int at = backwards ? 0 : count - 1;
    for (int i = 0; i < count; ++i) {
        if (Control(kTabOrder[static_cast<std::size_t>(i)]) == focus) at = i;
    }
    for (int step = 1; step <= count; ++step) {
        const int next = ((at + (backwards ? -step : step)) % count + count) % count;
        HWND control = Control(kTabOrder[static_cast<std::size_t>(next)]);
        if (!IsWindowVisible(control) || !IsWindowEnabled(control)) continue;
        SetFocus(control);
        // As the dialog manager does: an edit box reached by Tab has its text selected.
        if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
            SendMessageW(control, EM_SETSEL, 0, -1);
        }
        ShowFocusCues();
        return;
    }
}

HWND TForm1::Control(std::string_view name) const {
    const auto found = controls_.find(name);
    return found != controls_.end() ? found->second : nullptr;
}

void TForm1::CreateControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlSpec& spec : kLayout) {
        HWND parent = spec.parent.empty() ? handle_ : containers_.at(spec.parent);
        const Rect rect = fonts_.Scale(spec.rect);
        const std::wstring text = platform::Utf8ToWide(spec.text);
        const wchar_t* className = nullptr;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        switch (spec.kind) {
            case ControlKind::Memo:
                className = L"EDIT";
                // No horizontal scrolling, so the lines wrap at the box's width.
                style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::TabbedNotebook:
                className = WC_TABCONTROLW;
                style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
                break;
            case ControlKind::Panel:
                className = kContainerClass;
                style |= WS_CLIPCHILDREN;
                exStyle = WS_EX_CONTROLPARENT;
                break;
            case ControlKind::GroupBox:
                className = L"BUTTON";
                style |= BS_GROUPBOX | WS_CLIPCHILDREN;
                exStyle = WS_EX_CONTROLPARENT;
                break;
            case ControlKind::CheckBox:
                className = L"BUTTON";
                style |= BS_AUTOCHECKBOX | WS_TABSTOP;
                break;
            case ControlKind::Label:
                className = L"STATIC";
                style |= SS_LEFT | SS_NOPREFIX;
                break;
            case ControlKind::Edit:
                className = L"EDIT";
                style |= ES_AUTOHSCROLL | WS_TABSTOP;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::UpDown:
                className = UPDOWN_CLASSW;
                // The arrow keys step it from the count box; it never wraps. It writes nothing
                // itself: each step goes through the window's spinner rule (SpinnerPressed).
                style |= UDS_ARROWKEYS | UDS_NOTHOUSANDS;
                break;
            case ControlKind::Button:
                className = L"BUTTON";
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
        }
        if (spec.kind == ControlKind::Memo) {
            // An edit box is named by the label just before it in z-order, and the memo has no
            // label on the screen: this one stays hidden and only gives the name.
            const std::wstring name = platform::Utf8ToWide(kMemoAccessibleName);
            if (CreateWindowExW(0, L"STATIC", name.c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX,
                                rect.left, rect.top, 0, 0, parent, nullptr, instance,
                                nullptr) == nullptr) {
                throw std::runtime_error("CreateWindowEx failed for the memo's name");
            }
        }
        const std::wstring shown = spec.kind == ControlKind::Memo ? MemoText() : text;
        const auto id = reinterpret_cast<HMENU>(
            static_cast<INT_PTR>(spec.kind == ControlKind::Button ? kResultButtonId : 0));
        HWND control = CreateWindowExW(
            exStyle, className, spec.kind == ControlKind::TabbedNotebook ? L"" : shown.c_str(),
            style, rect.left, rect.top, rect.width, rect.height, parent, id, instance, nullptr);
        if (control == nullptr) {
            throw std::runtime_error("CreateWindowEx failed for " + std::string(spec.name));
        }
        SendMessageW(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(spec.bold ? fonts_.Bold() : fonts_.Regular()),
                     FALSE);
        controls_[spec.name] = control;
        containers_[spec.name] = control;

        switch (spec.kind) {
            case ControlKind::TabbedNotebook: {
                TCITEMW tab{};
                tab.mask = TCIF_TEXT;
                std::wstring caption = text;
                tab.pszText = caption.data();
                SendMessageW(control, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tab));
                // The one page fills the area below the tab row, inside the notebook's border.
                const int dx = fonts_.Scale(kNotebookPageOffset.dx);
                const int dy = fonts_.Scale(kNotebookPageOffset.dy);
                HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kContainerClass, L"",
                                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, dx, dy,
                                            rect.width - 2 * dx, rect.height - dy - dx, control,
                                            nullptr, instance, nullptr);
                if (page == nullptr) throw std::runtime_error("CreateWindowEx failed for a page");
                containers_[spec.name] = page;
                break;
            }
            case ControlKind::Panel:
                SetWindowLongPtrW(control, GWLP_USERDATA, kRaisedBevel);
                break;
            case ControlKind::GroupBox:
                Subclass(control, GroupBoxSubclass);
                break;
            case ControlKind::CheckBox:
                SetPropW(control, kFormOfBox, this);
                Subclass(control, CheckBoxSubclass);
                break;
            case ControlKind::Button:
                Subclass(control, ResultButtonSubclass);
                break;
            case ControlKind::Edit:
                // No length limit: the run alone decides what the text means.
                SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
                break;
            case ControlKind::UpDown: {
                HWND buddy = Control(kSpinnerBuddy);
                SendMessageW(control, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
                // Binding may give the arrows the control's default width; at another density
                // that is narrower than the layout's.
                SetWindowPos(control, nullptr, rect.left, rect.top, rect.width, rect.height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                SendMessageW(control, UDM_SETRANGE32, kSpinnerMin, kSpinnerMax);
                SendMessageW(control, UDM_SETPOS32, 0, kSpinnerStart);
                spinnerPosition_ = kSpinnerStart;
                // Binding writes the position into the box, as the spinner always does.
                SetWindowTextW(buddy, platform::Utf8ToWide(FormatWhole(kSpinnerStart)).c_str());
                break;
            }
            case ControlKind::Label:
                FitLabelToText(control);
                break;
            default:
                break;
        }
    }

    BindFields(*this, [this](HWND& field, const ControlSpec& row) {
        field = Control(row.name);
        if (field == nullptr) throw std::logic_error("no control " + std::string(row.name));
    });
    runInput_.Watch(Morvex);
}

void TForm1::FitLabelToText(HWND label) {
    const std::wstring text = WindowText(label);
    HDC dc = GetDC(label);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    RECT bounds;
    GetWindowRect(label, &bounds);
    // The left edge and the height stay; the width follows the text.
    SetWindowPos(label, nullptr, 0, 0, extent.cx, bounds.bottom - bounds.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(GetParent(label), nullptr, TRUE);
}

KindSelection TForm1::Selection() const {
    const auto boxes = CheckBoxes(*this);
    return SelectionFromTicks([&boxes](int kind) {
        return Button_GetCheck(boxes[static_cast<std::size_t>(kind - 1)]) == BST_CHECKED;
    });
}

void TForm1::c1b1Click(HWND) {
    const std::string count = CounterText(Selection());
    SetWindowTextW(Label5, platform::Utf8ToWide(count).c_str());
    FitLabelToText(Label5);
    Annotate(Label5, true, CounterAccessibleName(count));
}

void TForm1::Annotate(HWND control, bool name, std::string_view utf8) {
    if (annotations_ == nullptr) return;
    const HRESULT done = annotations_->SetHwndPropStr(
        control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
        name ? PROPID_ACC_NAME : PROPID_ACC_DESCRIPTION, platform::Utf8ToWide(utf8).c_str());
    if (SUCCEEDED(done) &&
        std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end()) {
        annotated_.push_back(control);
    }
}

void TForm1::ShowAfterThisMessage(const std::string& message) {
    untold_.push_back(message);
    PostMessageW(handle_, kTellUntold, 0, 0);
}

void TForm1::OpenPaper(const std::filesystem::path& paper) {
    const TellNotOpened tell = [this](const std::string& message) {
        ShowAfterThisMessage(message);
    };
    if (const auto escaped = RunGuarded([&] { OpenPaperWithShell(handle_, paper, tell); }))
        ShowAfterThisMessage(escaped->text);
}

void TForm1::MorvexClick(HWND) {
    GenerationRun(Selection(), platform::WideToUtf8(WindowText(Edit1)), environment_);
}

void TForm1::RunAndShowWhatEscapes() {
    std::optional<ErrorReport> escaped;
    runInput_.Run([this, &escaped] { escaped = RunGuarded([this] { MorvexClick(Morvex); }); });
    if (!escaped) return;
    // What the teacher did meanwhile is handled first, in its order, as after any run: shown
    // now, the box would take it for its own.
    runInput_.HandleWaitingInput([this](MSG& waiting) {
        if (TranslateDialogMessage(waiting)) return;
        TranslateMessage(&waiting);
        DispatchMessageW(&waiting);
    });
    ShowErrorBox(handle_, *escaped);
}

void TForm1::SpinnerPressed(int direction) {
    const auto next = SpinnerStep(platform::WideToUtf8(WindowText(Edit1)), spinnerPosition_,
                                  direction > 0 ? SpinDirection::Up : SpinDirection::Down);
    if (!next) return;
    spinnerPosition_ = *next;
    SendMessageW(UpDown1, UDM_SETPOS32, 0, *next);
    SetWindowTextW(Edit1, platform::Utf8ToWide(FormatWhole(*next)).c_str());
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm1*>(create->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return Guarded(window, [&] { return form->HandleMessage(window, message, wParam, lParam); });
}

LRESULT TForm1::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            auto* sender = reinterpret_cast<HWND>(lParam);
            if (sender != nullptr && HIWORD(wParam) == BN_CLICKED) {
                if (sender == Morvex) {
                    RunAndShowWhatEscapes();
                    return 0;
                }
                for (HWND box : CheckBoxes(*this)) {
                    if (sender == box) {
                        c1b1Click(sender);
                        return 0;
                    }
                }
            }
            break;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == UpDown1 && header->code == UDN_DELTAPOS) {
                const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
                if (step->iDelta != 0) SpinnerPressed(step->iDelta > 0 ? 1 : -1);
                // The spinner's own step is refused: the rule above has made it already.
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
            // A read-only edit asks as a static does; the memo keeps the window colour.
            if (reinterpret_cast<HWND>(lParam) == Memo1) {
                auto* dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_SYSCOMMAND:
            // An owned window would shrink to a stub of its own; the taskbar entry is the
            // application's, so that is what goes down, taking this window with it.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && application_ != nullptr) {
                ShowWindow(application_, SW_MINIMIZE);
                return 0;
            }
            break;
        case WM_SETTINGCHANGE:
            // The user may have changed the regional settings; a run never sees this message,
            // since none is handled while one lasts.
            SetThreadLocale(LOCALE_USER_DEFAULT);
            environment_.decimalSeparator = platform::ReadDecimalSeparator();
            break;
        case WM_ACTIVATE:
            // A plain window forgets its focused control when it loses the activation.
            if (LOWORD(wParam) == WA_INACTIVE) {
                focusBeforeDeactivation_ = GetFocus();
            } else if (focusBeforeDeactivation_ != nullptr &&
                       IsChild(handle_, focusBeforeDeactivation_)) {
                SetFocus(focusBeforeDeactivation_);
                return 0;
            }
            break;
        case kTellUntold:
            if (!untold_.empty()) {
                const std::string untold = std::move(untold_.front());
                untold_.pop_front();
                ShowErrorBox(handle_, ReportOf(untold));
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            handle_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace morvex::ui
