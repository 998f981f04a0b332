// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/terminal_answer.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/system_text.h"
#include "ui/terminal_answers.h"
#include "ui/win32/start_up.h"

namespace morvex::ui {

namespace {

// The answer to this program's own arguments, if they ask for one.
std::optional<std::string> AnswerToArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::nullopt;
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) utf8.push_back(platform::WideToUtf8(wide[i]));
    LocalFree(wide);
    // The download's note beside the exe is its manual.
    return TerminalAnswer({utf8.begin(), utf8.end()}, "README.txt рядом с morvex.exe");
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    return WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) &&
           written == text.size();
}

// The text as a console and a message box show it: UTF-16, each line ended by CR LF.
std::wstring ShownText(const std::string& utf8) {
    std::wstring text;
    for (wchar_t c : platform::Utf8ToWide(utf8)) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    return text;
}

bool Answer(const std::string& utf8) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(out)) return WriteToConsole(out, ShownText(utf8));
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        return WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
               written == utf8.size();
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        const bool done = IsConsole(console) && WriteToConsole(console, ShownText(utf8));
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        return done;
    }
    const std::wstring caption = platform::Utf8ToWide(ProgramTitle());
    MessageBoxW(nullptr, ShownText(utf8).c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace

std::optional<int> AnswerInTerminal() {
    const std::optional<std::string> answer = AnswerToArguments();
    if (!answer) return std::nullopt;
    return Answer(*answer) ? 0 : 1;
}

}  // namespace morvex::ui
