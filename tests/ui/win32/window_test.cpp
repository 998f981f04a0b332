// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generation/cp1251.h"
#include "generation/kind_selection.h"
#include "generation/random_stream.h"
#include "platform/win32/system_text.h"
#include "tests/platform/run_folder.h"
#include "tests/ui/window_texts.h"
#include "ui/layout.h"
#include "ui/win32/error_box.h"
#include "ui/win32/paper_opener.h"
#include "ui/win32/start_up.h"
#include "ui/win32/unit1.h"
#include "ui/window_rules.h"

namespace morvex::ui {
namespace {

std::string TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::WideToUtf8(text);
}

void SetText(HWND window, std::string_view utf8) {
    SetWindowTextW(window, platform::Utf8ToWide(utf8).c_str());
}

// A control's rectangle in Form1's client area.
Rect ClientRectOf(HWND control, HWND form) {
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&bounds), 2);
    return {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// Where the window puts a control at this display's scale: each rectangle on the way from the
// window down scales on its own, as the controls nest, so the sums may round apart from the
// scaled sum by a pixel.
Rect ScaledClientRect(const ControlSpec& spec, const WindowFonts& fonts) {
    Rect rect = fonts.Scale(spec.rect);
    for (const ControlSpec* parent = FindControl(spec.parent); parent != nullptr;
         parent = FindControl(parent->parent)) {
        rect.left += fonts.Scale(parent->rect.left);
        rect.top += fonts.Scale(parent->rect.top);
        if (parent->kind == ControlKind::TabbedNotebook) {
            rect.left += fonts.Scale(kNotebookPageOffset.dx);
            rect.top += fonts.Scale(kNotebookPageOffset.dy);
        }
    }
    return rect;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

LONG FontWeightOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    return font.lfWeight;
}

// What the error box showed, read while it was open.
struct BoxSeen {
    std::string caption;
    std::string text;
    bool ownerEnabled = true;
    // The box's and its OK button's rectangles on the screen.
    RECT box{};
    RECT ok{};
};
std::optional<BoxSeen> boxSeen;
HWND boxOwner = nullptr;

// Runs from the box's own message loop: reads the box, then presses its OK button.
void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = GetLastActivePopup(boxOwner);
    if (box == boxOwner || box == nullptr) return;
    KillTimer(nullptr, timer);
    // 0xFFFF is the box's text control.
    boxSeen =
        BoxSeen{TextOf(box), TextOf(GetDlgItem(box, 0xFFFF)), IsWindowEnabled(boxOwner) != 0};
    GetWindowRect(box, &boxSeen->box);
    GetWindowRect(GetDlgItem(box, IDOK), &boxSeen->ok);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// One application window for the whole suite, as the program has one for its life. Wine without a
// window manager takes a while over taking a window off the screen.
ApplicationWindow& Application() {
    static auto* application = new ApplicationWindow;
    return *application;
}

// A window over a fresh folder, with the request to open the paper recorded, not carried out.
class WindowTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        form.emplace(Environment(random), Application().Handle());
        form->Show(SW_SHOWNOACTIVATE);
    }

    void TearDown() override {
        form.reset();
        RunFolder::TearDown();
    }

    HWND Named(std::string_view name) const { return form->Control(name); }
    void Click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

    // A message as the program's loop takes it: the dialog manager first, else the control.
    void Deliver(MSG msg) {
        if (form->TranslateDialogMessage(msg)) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // One press and release of a key on the focused control, through the program's loop, with
    // Shift held when asked; then whatever the press posted.
    void Press(WPARAM key, bool shift = false, LPARAM extended = 0) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        Deliver(MSG{GetFocus(), WM_KEYDOWN, key, 1 | extended, 0, {}});
        // A release: the key was down, and is now up.
        const auto released = static_cast<LPARAM>(0xC0000000u);
        Deliver(MSG{GetFocus(), WM_KEYUP, key, 1 | extended | released, 0, {}});
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        MSG posted;
        while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) Deliver(posted);
    }

    // The name of the control that has the focus, or "" for none of the table's.
    std::string Focused() const {
        HWND focus = GetFocus();
        for (const ControlSpec& spec : kLayout) {
            if (Named(spec.name) == focus) return std::string(spec.name);
        }
        return "";
    }
    void Key(HWND control, WPARAM key) { SendMessageW(control, WM_KEYDOWN, key, 0); }

    std::string Paper() const { return DecodeCp1251(ReadBytes(kPaperFileName)); }

    static std::size_t Occurrences(const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++count;
        }
        return count;
    }

    // Everything after "Вычислите: " in every statement line: the terms and their signs.
    static std::string TermsOf(const std::string& paper) {
        const std::string frame = "Вычислите: ";
        std::string terms;
        for (auto at = paper.find(frame); at != std::string::npos; at = paper.find(frame, at)) {
            at += frame.size();
            terms += paper.substr(at, paper.find('\r', at) - at);
        }
        return terms;
    }

    std::size_t Variants() const { return Occurrences(Paper(), "<hr /><b>Вариант №"); }

    RandomStream random;
    std::optional<TForm1> form;
};

// The caption of a tab control's first tab.
std::string FirstTabOf(HWND notebook) {
    wchar_t tab[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = tab;
    item.cchTextMax = 64;
    SendMessageW(notebook, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return platform::WideToUtf8(tab);
}

TEST_F(WindowTest, EveryControlStandsWhereTheTableSays) {
    const WindowFonts fonts;
    HWND window = form->Handle();
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, fonts.Scale(kClientSize.width));
    EXPECT_EQ(client.bottom, fonts.Scale(kClientSize.height));
    EXPECT_EQ(TextOf(window), kWindowTitle);
    for (const ControlSpec& spec : kLayout) {
        SCOPED_TRACE(std::string(spec.name));
        HWND control = Named(spec.name);
        ASSERT_NE(control, nullptr);
        const Rect expected = ScaledClientRect(spec, fonts);
        const Rect actual = ClientRectOf(control, window);
        if (spec.kind == ControlKind::Label) {
            // A label keeps its left edge and height and takes its text's width.
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            EXPECT_EQ(actual.height, expected.height);
            EXPECT_GT(actual.width, 0);
        } else {
            EXPECT_TRUE(SameRect(actual, expected))
                << actual.left << "," << actual.top << " " << actual.width << "x" << actual.height;
        }
        if (spec.kind != ControlKind::Memo && spec.kind != ControlKind::TabbedNotebook) {
            EXPECT_EQ(TextOf(control), spec.text);
        }
        // The panel and the spinner draw no text of their own.
        if (spec.kind != ControlKind::Panel && spec.kind != ControlKind::UpDown) {
            EXPECT_EQ(FontWeightOf(control), spec.bold ? FW_BOLD : FW_NORMAL);
        }
    }
    EXPECT_EQ(TextOf(form->Memo1), std::string(kMemoLines[0]) + "\r\n" +
                                       std::string(kMemoLines[1]) + "\r\n" +
                                       std::string(kMemoLines[2]));

    ASSERT_EQ(SendMessageW(form->TabbedNotebook1, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(FirstTabOf(form->TabbedNotebook1), FindControl("TabbedNotebook1")->text);
}

TEST_F(WindowTest, TheWindowReadsAsItMust) {
    EXPECT_EQ(TextOf(form->Handle()), testing::kTitleAsItReads);
    EXPECT_EQ(TextOf(form->Memo1), std::string(testing::kMemoAsItReads[0]) + "\r\n" +
                                       std::string(testing::kMemoAsItReads[1]) + "\r\n" +
                                       std::string(testing::kMemoAsItReads[2]));
    for (const testing::FixedText& fixed : testing::kTextsAsTheyRead) {
        HWND control = Named(fixed.control);
        ASSERT_NE(control, nullptr) << fixed.control;
        EXPECT_EQ(control == form->TabbedNotebook1 ? FirstTabOf(control) : TextOf(control),
                  fixed.text)
            << fixed.control;
    }
}

TEST_F(WindowTest, FixedSizeCentredAndControlsOfTheirKinds) {
    HWND window = form->Handle();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // Owned by the application's window, whose title is the taskbar entry's.
    EXPECT_EQ(GetWindow(window, GW_OWNER), Application().Handle());
    EXPECT_EQ(TextOf(Application().Handle()), ProgramTitle());

    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left,
              std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2));
    EXPECT_EQ(outer.top,
              std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2));

    const auto memoStyle = static_cast<DWORD>(GetWindowLongPtrW(form->Memo1, GWL_STYLE));
    EXPECT_TRUE(memoStyle & ES_READONLY);
    EXPECT_TRUE(memoStyle & ES_MULTILINE);
    EXPECT_TRUE(memoStyle & WS_VSCROLL);
    EXPECT_FALSE(memoStyle & ES_AUTOHSCROLL) << "the memo wraps its lines";
    EXPECT_GE(static_cast<DWORD>(SendMessageW(form->Edit1, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);

    int low = -1;
    int high = -1;
    SendMessageW(form->UpDown1, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, kSpinnerMin);
    EXPECT_EQ(high, kSpinnerMax);
    EXPECT_EQ(SendMessageW(form->UpDown1, UDM_GETPOS32, 0, 0), kSpinnerStart);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(form->UpDown1, UDM_GETBUDDY, 0, 0)),
              form->Edit1);
    const auto spinnerStyle = static_cast<DWORD>(GetWindowLongPtrW(form->UpDown1, GWL_STYLE));
    EXPECT_TRUE(spinnerStyle & UDS_ARROWKEYS);
    EXPECT_FALSE(spinnerStyle & UDS_WRAP);

    for (int kind = 1; kind <= kKindCount; ++kind) {
        HWND box = Named(CheckBoxOfKind(kind)->name);
        EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    }
    EXPECT_EQ(TextOf(form->Label5), "0");
    EXPECT_EQ(TextOf(form->Edit1), std::to_string(kSpinnerStart));
}

// The width and height of a control's text in its own font.
SIZE TextExtentOf(HWND control) {
    const std::wstring text = platform::Utf8ToWide(TextOf(control));
    HDC dc = GetDC(control);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

TEST_F(WindowTest, LayoutFollowsTheDisplayDensityAndClipsNothing) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RecordProperty("dpi", dpi);
    RECT client;
    GetClientRect(form->Handle(), &client);
    RecordProperty("client", std::to_string(client.right) + "x" + std::to_string(client.bottom));
    if (dpi == 96) {
        EXPECT_EQ(client.right, kClientSize.width);
        EXPECT_EQ(client.bottom, kClientSize.height);
    } else {
        // The layout grows with the font's text height, which follows the density only to
        // within a pixel of the font's height: Wine's stand-in face is 12 pixels high at 96 dots
        // per inch and 17 at 144, which makes the window 626 x 647 there rather than 663 x 686.
        const double factor = dpi / 96.0;
        EXPECT_NEAR(client.right, kClientSize.width * factor, kClientSize.width * factor * 0.08);
        EXPECT_NEAR(client.bottom, kClientSize.height * factor,
                    kClientSize.height * factor * 0.08);
    }

    // The glyph a check box draws left of its text, and the gap after it.
    const int glyph = GetSystemMetrics(SM_CXMENUCHECK);
    for (const ControlSpec& spec : kLayout) {
        SCOPED_TRACE(std::string(spec.name));
        HWND control = Named(spec.name);
        HWND parent = GetParent(control);
        RECT bounds;
        GetWindowRect(control, &bounds);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&bounds), 2);
        RECT area;
        GetClientRect(parent, &area);
        EXPECT_GE(bounds.left, 0);
        EXPECT_GE(bounds.top, 0);
        EXPECT_LE(bounds.right, area.right);
        EXPECT_LE(bounds.bottom, area.bottom);

        const SIZE text = TextExtentOf(control);
        const LONG width = bounds.right - bounds.left;
        const LONG height = bounds.bottom - bounds.top;
        if (spec.kind == ControlKind::Label) {
            EXPECT_LE(text.cx, width);
            EXPECT_LE(text.cy, height);
        } else if (spec.kind == ControlKind::CheckBox) {
            EXPECT_LE(glyph + text.cx, width) << "text " << text.cx << ", box " << width;
            EXPECT_LE(text.cy, height);
        }
    }
}

TEST_F(WindowTest, CounterFollowsEveryTickAndWidens) {
    Click(form->c1b3);
    EXPECT_EQ(TextOf(form->Label5), "1");
    Click(form->c1b3);
    EXPECT_EQ(TextOf(form->Label5), "0");
    const int narrow = ClientRectOf(form->Label5, form->Handle()).width;
    for (int kind = 1; kind <= kKindCount; ++kind) Click(Named(CheckBoxOfKind(kind)->name));
    EXPECT_EQ(TextOf(form->Label5), std::to_string(kKindCount));
    EXPECT_GT(ClientRectOf(form->Label5, form->Handle()).width, narrow);
    Click(form->c1b7);
    Click(form->c1b1);
    EXPECT_EQ(TextOf(form->Label5), std::to_string(kKindCount - 2));
}

TEST_F(WindowTest, CounterFollowsChangesMadeByOtherPrograms) {
    // BM_SETCHECK changes the state without any click reaching the window.
    SendMessageW(form->c1b4, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(TextOf(form->Label5), "1");
    SendMessageW(form->c1b9, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(TextOf(form->Label5), "2");
    SendMessageW(form->c1b4, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(TextOf(form->Label5), "1");
    Click(form->c1b12);
    EXPECT_EQ(TextOf(form->Label5), "2");
    Click(form->c1b9);
    EXPECT_EQ(TextOf(form->Label5), "1");
}

TEST_F(WindowTest, CounterFollowsTheAccessibleToggle) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IAccessible* box = nullptr;
    if (FAILED(AccessibleObjectFromWindow(form->c1b6, static_cast<DWORD>(OBJID_CLIENT),
                                          IID_IAccessible, reinterpret_cast<void**>(&box)))) {
        CoUninitialize();
        GTEST_SKIP() << "no accessible object for a check box here";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const HRESULT done = box->accDoDefaultAction(self);
    MSG posted;
    while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&posted);
    box->Release();
    CoUninitialize();
    if (done == E_NOTIMPL) GTEST_SKIP() << "this system's check box has no default action";
    ASSERT_TRUE(SUCCEEDED(done));
    EXPECT_EQ(SendMessageW(form->c1b6, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(form->Label5), "1");
}

// What a screen reader reads for a control through the system's accessibility proxies: its
// role, name and description, or nullopt where the system's proxy does not answer.
struct Accessible {
    std::optional<long> role;
    std::optional<std::string> name;
    std::optional<std::string> description;
};

Accessible AccessibleOf(HWND window, LONG object = OBJID_CLIENT) {
    Accessible seen;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(object), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
        return seen;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) seen.role = role.lVal;
    const auto read =
        [&](HRESULT (WINAPI IAccessible::*get)(VARIANT, BSTR*)) -> std::optional<std::string> {
        BSTR text = nullptr;
        if (FAILED((accessible->*get)(self, &text))) return std::nullopt;
        std::string utf8 = text != nullptr ? platform::WideToUtf8(text) : "";
        SysFreeString(text);
        return utf8;
    };
    seen.name = read(&IAccessible::get_accName);
    seen.description = read(&IAccessible::get_accDescription);
    accessible->Release();
    return seen;
}

// A stand-in for the system's annotation service, registered for this process only: it keeps
// what the window asks to be told of each control.
class RecordedAnnotations final : public IAccPropServices, public IClassFactory {
public:
    std::map<std::pair<HWND, std::string>, std::string> notes;

    HRESULT WINAPI QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IAccPropServices) {
            *out = static_cast<IAccPropServices*>(this);
        } else if (id == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI CreateInstance(IUnknown*, REFIID id, void** out) override {
        return QueryInterface(id, out);
    }
    HRESULT WINAPI LockServer(BOOL) override { return S_OK; }

    HRESULT WINAPI SetHwndPropStr(HWND control, DWORD object, DWORD child, MSAAPROPID prop,
                                  LPCWSTR text) override {
        if (object != static_cast<DWORD>(OBJID_CLIENT) || child != CHILDID_SELF) return E_FAIL;
        notes[{control, Kind(prop)}] = platform::WideToUtf8(text);
        return S_OK;
    }
    HRESULT WINAPI ClearHwndProps(HWND control, DWORD, DWORD, const MSAAPROPID* props,
                                  int count) override {
        for (int i = 0; i < count; ++i) notes.erase({control, Kind(props[i])});
        return S_OK;
    }

    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                 AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHwndProp(HWND, DWORD, DWORD, MSAAPROPID, VARIANT) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                     AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*,
                                               DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                      AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override {
        return E_NOTIMPL;
    }

private:
    static std::string Kind(const MSAAPROPID& prop) {
        if (IsEqualGUID(prop, PROPID_ACC_NAME)) return "name";
        if (IsEqualGUID(prop, PROPID_ACC_DESCRIPTION)) return "description";
        return "other";
    }
};

TEST_F(WindowTest, EveryControlIsNamedForAScreenReader) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // What the system's own proxies give: the memo named by its hidden label, the count box by
    // the label before it, the window by its title.
    EXPECT_EQ(AccessibleOf(form->Memo1).name, std::string(kMemoAccessibleName));
    EXPECT_EQ(AccessibleOf(form->Edit1).name, "Всего вариантов: ");
    EXPECT_EQ(AccessibleOf(form->Handle()).name, testing::kTitleAsItReads);
    EXPECT_EQ(AccessibleOf(form->Morvex).name, "Результат");
    EXPECT_EQ(AccessibleOf(form->c1b13).name, "Найти значение x + y + z");
    // A frame: where this system's proxy answers for the window as a whole, it is a window.
    const Accessible frame = AccessibleOf(form->Handle(), OBJID_WINDOW);
    if (frame.role) {
        EXPECT_EQ(*frame.role, ROLE_SYSTEM_WINDOW);
    }
    EXPECT_TRUE(IsWindowVisible(form->Memo1));
    EXPECT_FALSE(IsWindowVisible(GetWindow(form->Memo1, GW_HWNDPREV)))
        << "the memo's label must not show";

    // What the window asks the annotation service to tell: the counter with its caption, kept
    // in step with the ticks, and each letter kind's sample as its box's description.
    RecordedAnnotations service;
    DWORD registration = 0;
    ASSERT_TRUE(SUCCEEDED(
        CoRegisterClassObject(CLSID_AccPropServices, static_cast<IClassFactory*>(&service),
                              CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration)));
    form.emplace(Environment(random), Application().Handle());
    CoRevokeClassObject(registration);
    const auto note = [&](HWND control, const char* kind) -> std::string {
        const auto found = service.notes.find({control, kind});
        return found != service.notes.end() ? found->second : "(none)";
    };
    EXPECT_EQ(note(form->Label5, "name"), "Всего заданий в варианте: 0");
    EXPECT_EQ(note(form->c1b13, "description"), "x = 8,3  y = 5,8  z = 7,9");
    EXPECT_EQ(note(form->c1b14, "description"), "-385 + n + (-439)");
    // One note for the counter and one for each box with a sample, and nothing else.
    std::size_t sampled = 0;
    for (int kind = 1; kind <= kKindCount; ++kind) {
        if (SampleOf(CheckBoxOfKind(kind)->name) != nullptr) ++sampled;
    }
    EXPECT_EQ(service.notes.size(), 1 + sampled);
    Click(form->c1b13);
    Click(form->c1b2);
    EXPECT_EQ(note(form->Label5, "name"), "Всего заданий в варианте: 2");
    // Nothing of it shows.
    EXPECT_EQ(TextOf(form->Label5), "2");
    EXPECT_EQ(TextOf(form->c1b13), "Найти значение x + y + z");
    // And the notes go with the window.
    form.reset();
    EXPECT_TRUE(service.notes.empty());

    CoUninitialize();
}

TEST_F(WindowTest, AScreenReaderReadsTheNotesWhereTheSystemKeepsThem) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IAccPropServices* system = nullptr;
    HRESULT kept = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&system));
    if (SUCCEEDED(kept)) {
        kept = system->SetHwndPropStr(form->Panel1, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                      PROPID_ACC_HELP, L"");
        system->ClearHwndProps(form->Panel1, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                               &PROPID_ACC_HELP, 1);
        system->Release();
    }
    if (FAILED(kept)) {
        CoUninitialize();
        GTEST_SKIP() << "this system's annotation service keeps no notes (" << std::hex << kept
                     << "): only the window's requests were checked";
    }
    EXPECT_EQ(AccessibleOf(form->Label5).name, "Всего заданий в варианте: 0");
    EXPECT_EQ(AccessibleOf(form->c1b13).description, "x = 8,3  y = 5,8  z = 7,9");
    EXPECT_EQ(AccessibleOf(form->c1b14).description, "-385 + n + (-439)");
    form.reset();
    CoUninitialize();
}

TEST_F(WindowTest, KeyboardStartsOnTheFirstKindWithItsFocusMarkShown) {
    EXPECT_EQ(Focused(), "c1b1");
    EXPECT_EQ(SendMessageW(form->c1b1, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
    EXPECT_EQ(SendMessageW(form->Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);

    // Windows starts a window with its focus mark hidden when keyboard cues are off, as they
    // are by default; showing the window must bring it back. (Wine keeps no hidden state, so
    // there the first half is all that can be seen.)
    form.emplace(Environment(random), Application().Handle());
    SendMessageW(form->Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    if ((SendMessageW(form->c1b1, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0) return;
    form->Show(SW_SHOWNOACTIVATE);
    EXPECT_EQ(Focused(), "c1b1");
    EXPECT_EQ(SendMessageW(form->c1b1, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
}

TEST_F(WindowTest, TabAndShiftTabFollowTheTabOrder) {
    // Forward twice round, so that the step from the last back to the first is seen.
    for (std::size_t i = 1; i <= 2 * kTabOrder.size(); ++i) {
        Press(VK_TAB);
        EXPECT_EQ(Focused(), kTabOrder[i % kTabOrder.size()]) << "after " << i << " Tab";
    }
    for (std::size_t i = 1; i <= kTabOrder.size(); ++i) {
        Press(VK_TAB, true);
        EXPECT_EQ(Focused(), kTabOrder[kTabOrder.size() - i]) << "after " << i << " Shift+Tab";
    }
    EXPECT_EQ(Focused(), "c1b1");
    // Space on a box reached by the keyboard ticks it, and the counter follows.
    Press(VK_TAB);
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageW(form->c1b2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(form->Label5), "1");
}

TEST_F(WindowTest, EnterOnTheResultButtonRunsOnce) {
    // Enter on a box is no press of the result button.
    Press(VK_RETURN);
    EXPECT_TRUE(opened.empty());

    SetFocus(form->Morvex);
    SetText(form->Edit1, "2");
    Press(VK_RETURN);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Variants(), 2u);
    // The keypad's Enter is the same key with the extended flag.
    Press(VK_RETURN, false, LPARAM{1} << 24);
    EXPECT_EQ(opened.size(), 2u);
    // The button is the default one only while it has the focus.
    Press(VK_TAB);
    EXPECT_EQ(Focused(), "Memo1");
    EXPECT_EQ(GetWindowLongPtrW(form->Morvex, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    Press(VK_RETURN);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(WindowTest, AHeldKeyOnTheResultButtonRunsOnce) {
    SetText(form->Edit1, "1");
    SetFocus(form->Morvex);
    constexpr LPARAM wasDown = LPARAM{1} << 30;
    const auto released = static_cast<LPARAM>(0xC0000001u);
    // clang-format off
    const struct { WPARAM key; const char* name; } keys[] = {{VK_RETURN, "Enter"}, {VK_SPACE, "Space"}};
    // clang-format on
    std::size_t runs = 0;
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        // Held: the first press, then the repeats the keyboard marks as such.
        Deliver(MSG{form->Morvex, WM_KEYDOWN, key.key, 1, 1000, {}});
        for (int i = 0; i < 5; ++i) {
            Deliver(MSG{form->Morvex, WM_KEYDOWN, key.key, 1 | wasDown, 1500 + 30 * DWORD(i), {}});
        }
        Deliver(MSG{form->Morvex, WM_KEYUP, key.key, released, 1700, {}});
        EXPECT_EQ(opened.size(), ++runs);

        // Held under a loaded X server: each repeat comes as a release and a press at one
        // instant, neither marked as a repeat.
        Deliver(MSG{form->Morvex, WM_KEYDOWN, key.key, 1, 2000, {}});
        for (int i = 0; i < 3; ++i) {
            PostMessageW(form->Morvex, WM_KEYDOWN, key.key, 1);
            MSG press{};
            ASSERT_TRUE(PeekMessageW(&press, form->Morvex, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
            Deliver(MSG{form->Morvex, WM_KEYUP, key.key, released, press.time, {}});
            MSG posted;
            while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) Deliver(posted);
        }
        Deliver(MSG{form->Morvex, WM_KEYUP, key.key, released, GetTickCount() + 100, {}});
        EXPECT_EQ(opened.size(), ++runs);
    }
}

TEST_F(WindowTest, PressesMadeWhileARunIsBusyStartNoOtherRun) {
    // While the first run is busy the teacher presses Enter and Space on the button and clicks
    // it: the input waits in the queue until the run is over.
    RunEnvironment environment = Environment(random);
    environment.openPaper = [this](const std::filesystem::path& paper) {
        opened.push_back(paper);
        if (opened.size() > 1) return;
        HWND button = form->Morvex;
        for (WPARAM key : {VK_RETURN, VK_SPACE}) {
            PostMessageW(button, WM_KEYDOWN, key, 1);
            PostMessageW(button, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        }
        PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    };
    form.emplace(environment, Application().Handle());
    form->Show(SW_SHOWNOACTIVATE);
    SetText(form->Edit1, "1");
    SetFocus(form->Morvex);
    Press(VK_RETURN);
    EXPECT_EQ(opened.size(), 1u);
    // The window answers again once the run is over.
    Press(VK_SPACE);
    EXPECT_EQ(opened.size(), 2u);
    Click(form->Morvex);
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(WindowTest, ArrowKeysStepTheCountBoxWithinItsRange) {
    const std::string least = std::to_string(kSpinnerMin), most = std::to_string(kSpinnerMax);
    for (int i = kSpinnerMin; i < kSpinnerStart; ++i) Key(form->Edit1, VK_DOWN);
    EXPECT_EQ(TextOf(form->Edit1), least);
    Key(form->Edit1, VK_DOWN);
    EXPECT_EQ(TextOf(form->Edit1), least);
    for (int i = kSpinnerMin; i < kSpinnerMax + 20; ++i) Key(form->Edit1, VK_UP);
    EXPECT_EQ(TextOf(form->Edit1), most);

    // A typed number is the spinner's starting point; no number leaves it where it was.
    SetText(form->Edit1, std::to_string(kSpinnerMin + 7));
    Key(form->Edit1, VK_UP);
    EXPECT_EQ(TextOf(form->Edit1), std::to_string(kSpinnerMin + 8));
    const std::string above = std::to_string(5 * kSpinnerMax);
    SetText(form->Edit1, above);
    Key(form->Edit1, VK_UP);
    EXPECT_EQ(TextOf(form->Edit1), above);
    Key(form->Edit1, VK_DOWN);
    EXPECT_EQ(TextOf(form->Edit1), most);
    SetText(form->Edit1, "abc");
    Key(form->Edit1, VK_DOWN);
    EXPECT_EQ(TextOf(form->Edit1), std::to_string(kSpinnerMax - 1));
}

TEST_F(WindowTest, ResultButtonRunsWithTheTicksAndTheTextAsTyped) {
    Click(form->c1b2);
    Click(form->c1b14);
    SetText(form->Edit1, "  3");
    Click(form->Morvex);
    EXPECT_EQ(Variants(), 3u);
    EXPECT_EQ(Occurrences(Paper(), "<td>Задание 2</td>"), 1u);
    EXPECT_EQ(Occurrences(Paper(), "<td>Задание 3</td>"), 0u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder / "kont.html");

    // Counts above the spinner's range are typed, and reach the run unchanged.
    SetText(form->Edit1, "500");
    Click(form->Morvex);
    EXPECT_EQ(Variants(), 500u);
    EXPECT_EQ(TextOf(form->Edit1), "500");
    EXPECT_EQ(TextOf(form->Label5), "2");
    EXPECT_TRUE(IsWindowEnabled(form->Morvex));

    // No box ticked still makes a run.
    Click(form->c1b2);
    Click(form->c1b14);
    SetText(form->Edit1, "2");
    Click(form->Morvex);
    EXPECT_EQ(Variants(), 2u);
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(WindowTest, BadCountShowsTheErrorBoxOverADisabledWindow) {
    Click(form->c1b1);
    SetText(form->Edit1, "abc");
    boxSeen.reset();
    boxOwner = form->Handle();
    SetTimer(nullptr, 0, 50, AnswerTheBox);
    Click(form->Morvex);
    ASSERT_TRUE(boxSeen.has_value()) << "no error box";
    EXPECT_EQ(boxSeen->caption, ProgramTitle());
    // Byte for byte, with no isolate marks around the text for the font to draw as boxes.
    EXPECT_EQ(boxSeen->text, "'abc' is not a valid integer value.");
    EXPECT_FALSE(boxSeen->ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(TextOf(form->Edit1), "abc");
    EXPECT_EQ(TextOf(form->Label5), "1");
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A word wider than the box is broken over lines, so the box with its OK button stays on the
// screen; the lines read as the message does, line breaks aside.
TEST_F(WindowTest, TheErrorBoxWithALongWordStaysOnTheScreen) {
    const std::string digits(200, '7');
    const std::string fileError = "Не удалось записать файл kont.html в папку C:\\" +
                                  std::string(120, 'u') + "\\" + std::string(300, 'f');
    const struct {
        std::function<void()> show;
        std::string text;
    } cases[] = {
        {[&] {
             SetText(form->Edit1, digits);
             Click(form->Morvex);
         },
         "'" + digits + "' is not a valid integer value."},
        {[&] { ShowErrorBox(form->Handle(), ReportOf(fileError)); }, fileError + "."},
    };
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (const auto& [show, text] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        boxSeen.reset();
        boxOwner = form->Handle();
        SetTimer(nullptr, 0, 50, AnswerTheBox);
        show();
        ASSERT_TRUE(boxSeen.has_value()) << "no error box";
        std::string joined = boxSeen->text;
        std::erase(joined, '\n');
        EXPECT_EQ(joined, text);
        EXPECT_TRUE(Inside(boxSeen->box, screen))
            << boxSeen->box.left << "," << boxSeen->box.top << " " << boxSeen->box.right << ","
            << boxSeen->box.bottom << " on " << screen.right << "x" << screen.bottom;
        EXPECT_TRUE(Inside(boxSeen->ok, boxSeen->box));
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowTest, DecimalSymbolIsReadAgainWhenTheSettingsChange) {
    // The window was given the comma; this test's user (LC_ALL=en_US.UTF-8 under Wine) has the
    // point, which only a settings change brings in.
    Click(form->c1b5);
    SetText(form->Edit1, "20");
    Click(form->Morvex);
    std::string terms = TermsOf(Paper());
    EXPECT_NE(terms.find(','), std::string::npos) << terms;
    EXPECT_EQ(terms.find('.'), std::string::npos) << terms;

    SendMessageW(form->Handle(), WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
    Click(form->Morvex);
    terms = TermsOf(Paper());
    EXPECT_NE(terms.find('.'), std::string::npos) << terms;
    EXPECT_EQ(terms.find(','), std::string::npos) << terms;
}

TEST_F(WindowTest, PaperTheShellCannotOpenIsToldInTheErrorBox) {
    // This prefix has no program for .html (no browser is installed in it).
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.wstring().c_str()));
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);

    // The window's own opener, which hands the paper to the shell, as the program's does.
    RunEnvironment aroundTheShell = Environment(random);
    aroundTheShell.folder.clear();
    aroundTheShell.openPaper = nullptr;
    std::optional<TForm1> shellForm;
    form.reset();
    shellForm.emplace(std::move(aroundTheShell), Application().Handle());
    shellForm->Show(SW_SHOWNOACTIVATE);
    Click(shellForm->c1b1);
    SetText(shellForm->Edit1, "1");
    boxSeen.reset();
    boxOwner = shellForm->Handle();
    SetTimer(nullptr, 0, 50, AnswerTheBox);
    Click(shellForm->Morvex);
    // The run has returned without an error, and the box waits for the press to be over.
    EXPECT_FALSE(boxSeen.has_value()) << "the box came up inside the run";
    MSG posted;
    while (!boxSeen && PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&posted);
    shellForm.reset();
    SetCurrentDirectoryW(before);

    ASSERT_TRUE(boxSeen.has_value()) << "no error box";
    EXPECT_EQ(boxSeen->caption, ProgramTitle());
    // The temporary folder can be wider than the box leaves a word at a high density: the
    // break the box then puts in it is TheErrorBoxWithALongWordStaysOnTheScreen's to check.
    std::string joined = boxSeen->text;
    std::erase(joined, '\n');
    EXPECT_EQ(
        joined,
        PaperNotOpenedText(platform::WideToUtf8(here), ShellFailureReason(SE_ERR_NOASSOC)) + ".");
    EXPECT_FALSE(boxSeen->ownerEnabled);
    // Both files were written before the shell was asked.
    EXPECT_EQ(Variants(), 1u);
}

TEST(ShellFailureReason, TellsTheShellsCodesInRussian) {
    // clang-format off
    const struct {
        std::intptr_t code;
        const char* reason;
    } cases[] = {
        {SE_ERR_NOASSOC, "нет программы для открытия файлов .html"},
        {SE_ERR_FNF, "файл не найден"},
        {SE_ERR_PNF, "папка не найдена"},
        {SE_ERR_ACCESSDENIED, "доступ запрещён"},
        {SE_ERR_OOM, "не хватает памяти"},
        {0, "не хватает памяти"},
        // The shell's own codes mean something else as system errors: the number alone.
        {SE_ERR_DDETIMEOUT, "ошибка оболочки Windows с кодом 28"},
        {SE_ERR_DLLNOTFOUND, "ошибка оболочки Windows с кодом 32"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ShellFailureReason(c.code), c.reason) << c.code;

    // A system error the shell passed on reads as the system tells it.
    const std::string badFormat = ShellFailureReason(ERROR_BAD_FORMAT);
    EXPECT_FALSE(badFormat.empty());
    EXPECT_EQ(badFormat.find("11"), std::string::npos) << badFormat;
    EXPECT_NE(badFormat.back(), '\n');
}

}  // namespace
}  // namespace morvex::ui
