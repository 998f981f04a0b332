// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/system_text.h"

#include <windows.h>

namespace morvex::platform {

// Converts text between UTF-8 and UTF-16 and fetches the system's message for an error code. Both
// conversions call the Windows function twice, first without a buffer to learn the length, then to
// fill a string of exactly that size. The length is passed explicitly, so the view needs no
// terminator and none is counted. Empty input returns early because the API treats a length of
// zero as an error.
std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), utf8Length, nullptr,
                        nullptr);
    return utf8;
}

std::string SystemErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    // Without the ignore-inserts flag, a message holding %1 would look for arguments, and none are
    // passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        LocalFree(text);
        return {};
    }
    std::wstring_view view(text, length);
    while (!view.empty() &&
           (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ')) {
        view.remove_suffix(1);
    }
    // The view points into the buffer the system allocated, so the copy has to be made before
    // LocalFree.
    std::string reason = WideToUtf8(view);
    LocalFree(text);
    return reason;
}

unsigned long FolderInTheWayError() {
    // Not in every mingw-w64 winerror.h.
    constexpr DWORD kDirectoryNotSupported = 336;
    // An empty text means this system has no message for the code.
    return SystemErrorText(kDirectoryNotSupported).empty() ? ERROR_ACCESS_DENIED
                                                           : kDirectoryNotSupported;
}

}  // namespace morvex::platform
