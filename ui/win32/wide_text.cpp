// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace morvex::ui {

std::wstring Utf8ToWide(std::string_view utf8) {
    // The conversion call fails on a zero length, so empty text returns early.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    // With no output buffer the call only measures; the explicit length lets text without a
    // terminator, or with NULs inside, convert whole.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    // Measured in bytes, since one UTF-16 unit can need several: "я" is one unit but two bytes.
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), utf8Length, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace morvex::ui
