// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/error_box.h"

#include <string>

#include "platform/win32/system_text.h"
#include "ui/win32/start_up.h"

namespace morvex::ui {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The message box wraps its text between words, never inside one: a word wider than the box
// (a pasted count, a deep folder) made it wider than the screen. Each such word gets a line
// break where it reaches the width the screen leaves beside the box's icon and margins (four
// icons' widths), in the box's font; nothing else changes.
std::wstring BreakLongWords(const std::wstring& text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return text;
    }
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    if (font == nullptr || dc == nullptr) {
        if (dc != nullptr) ReleaseDC(nullptr, dc);
        if (font != nullptr) DeleteObject(font);
        return text;
    }
    const HGDIOBJ previous = SelectObject(dc, font);
    const int widest = GetSystemMetrics(SM_CXSCREEN) - 4 * GetSystemMetrics(SM_CXICON);

    std::wstring broken;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSpace(text[at])) {
            broken += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        while (at < end) {
            INT fit = 0;
            SIZE size{};
            const auto length = static_cast<int>(end - at);
            GetTextExtentExPointW(dc, text.data() + at, length, widest, &fit, nullptr, &size);
            auto piece = static_cast<std::size_t>(fit > 0 ? fit : 1);
            // A character of two UTF-16 units stays whole.
            if (piece < end - at && piece > 1 && text[at + piece] >= 0xDC00 &&
                text[at + piece] <= 0xDFFF) {
                --piece;
            }
            broken.append(text, at, piece);
            at += piece;
            if (at < end) broken += L'\n';
        }
    }

    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return broken;
}

}  // namespace

void ShowErrorBox(HWND owner, const ErrorReport& report) {
    const std::wstring text = BreakLongWords(platform::Utf8ToWide(report.text));
    const std::wstring caption = platform::Utf8ToWide(ProgramTitle());
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace morvex::ui
