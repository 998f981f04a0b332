// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/start_up.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "platform/win32/system_text.h"
#include "ui/window_rules.h"

namespace morvex::ui {

std::string ProgramTitle() {
    // A path may be longer than MAX_PATH; grow until the whole name fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size())
            return ApplicationTitle(platform::WideToUtf8({path.data(), length}));
        path.resize(path.size() * 2);
    }
}

namespace {

HFONT MakeFont(int pixelHeight, LONG weight) {
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;
    font.lfWeight = weight;
    // The window's texts are Russian: ask for the Cyrillic face whatever the system's code page.
    font.lfCharSet = RUSSIAN_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    std::wcsncpy(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

}  // namespace

namespace {

int TextHeight(HDC dc, HFONT font) {
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    const bool measured = GetTextMetricsW(dc, &metrics) && metrics.tmHeight > 0;
    SelectObject(dc, previous);
    return measured ? metrics.tmHeight : 0;
}

}  // namespace

WindowFonts::WindowFonts() {
    HDC screen = GetDC(nullptr);
    regular_ = MakeFont(MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), FW_NORMAL);
    bold_ = MakeFont(MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), FW_BOLD);
    // The layout scales with the density of the display, seen through the font: the height of
    // its text here against the height the same face has at 96 dots per inch. For MS Sans Serif
    // that is 13 pixels, the height the layout was drawn for. Where the system stands another
    // face in for it (Wine does), that face's own height is the base, so a substitute that is
    // a pixel shorter does not shrink the window around texts of the width the layout expects.
    HFONT reference = MakeFont(MulDiv(8, 96, 72), FW_NORMAL);
    const int here = TextHeight(screen, regular_);
    const int at96 = TextHeight(screen, reference);
    DeleteObject(reference);
    ReleaseDC(nullptr, screen);
    if (here > 0 && at96 > 0) {
        textHeight_ = here;
        referenceHeight_ = at96;
    }
}

WindowFonts::~WindowFonts() {
    DeleteObject(regular_);
    DeleteObject(bold_);
}

int WindowFonts::Scale(int pixels) const { return MulDiv(pixels, textHeight_, referenceHeight_); }

Rect WindowFonts::Scale(const Rect& rect) const {
    return {Scale(rect.left), Scale(rect.top), Scale(rect.width), Scale(rect.height)};
}

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
HWND mainWindowOfApplication = nullptr;

}  // namespace

LRESULT CALLBACK ApplicationWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The taskbar entry's menu: closing it closes the main window, and with it the
            // program.
            if ((wParam & 0xFFF0) == SC_CLOSE && mainWindowOfApplication != nullptr) {
                PostMessageW(mainWindowOfApplication, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // Nothing to type into here: pass the activation on to the window last in use, the
            // main window or the error box above it.
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
                HWND popup = GetLastActivePopup(window);
                if (popup != window && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
                    SetActiveWindow(popup);
                    return 0;
                }
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ApplicationWindow::ApplicationWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW application{};
        application.cbSize = sizeof(application);
        application.lpfnWndProc = WindowProc;
        application.hInstance = instance;
        application.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        application.lpszClassName = kApplicationClass;
        return RegisterClassExW(&application) != 0;
    }();
    if (!registered) throw std::runtime_error("RegisterClassEx failed for the application");
    const std::wstring title = platform::Utf8ToWide(ProgramTitle());
    handle_ =
        CreateWindowExW(0, kApplicationClass, title.c_str(),
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                        nullptr, nullptr, instance, nullptr);
    if (handle_ == nullptr) throw std::runtime_error("CreateWindowEx failed for the application");
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

ApplicationWindow::~ApplicationWindow() {
    mainWindowOfApplication = nullptr;
    DestroyWindow(handle_);
}

void ApplicationWindow::SetMainWindow(HWND mainWindow) { mainWindowOfApplication = mainWindow; }

void CentreOnScreen(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace morvex::ui
