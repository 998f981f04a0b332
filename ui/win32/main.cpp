// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_environment.h"
#include "platform/win32/system_text.h"
#include "ui/terminal_answers.h"
#include "ui/win32/error_box.h"
#include "ui/win32/start_up.h"
#include "ui/win32/unit1.h"

namespace {

// The answer to this program's own arguments, if they ask for one (--version, --help).
std::optional<std::string> AnswerToArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::nullopt;
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) utf8.push_back(morvex::platform::WideToUtf8(wide[i]));
    LocalFree(wide);
    // The download's note beside the exe is its manual.
    return morvex::ui::TerminalAnswer({utf8.begin(), utf8.end()}, "README.txt рядом с morvex.exe");
}

// Where the answer goes: into the file or pipe standard output was sent to, as UTF-8; else into
// the console of the command prompt that started the program, as the console's own characters;
// else, started from Explorer or a shortcut with no console, into a message box, so that the
// question is never met with silence.
bool Answer(const std::string& utf8) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && !GetConsoleMode(out, &mode)) {
        DWORD written = 0;
        return WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
               written == utf8.size();
    }
    std::wstring text;
    for (wchar_t c : morvex::platform::Utf8ToWide(utf8)) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        const bool done = console != INVALID_HANDLE_VALUE &&
                          WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()),
                                        &written, nullptr);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        return done;
    }
    const std::wstring caption = morvex::platform::Utf8ToWide(morvex::ui::ProgramTitle());
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
}

int RunProgram(int showCommand) {
    morvex::ui::ApplicationWindow application;
    morvex::ui::TForm1 Form1(morvex::platform::ProgramRunEnvironment({}), application.Handle());
    application.SetMainWindow(Form1.Handle());
    Form1.Show(showCommand);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (Form1.TranslateDialogMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    try {
        if (const auto answer = AnswerToArguments()) return Answer(*answer) ? 0 : 1;
        return RunProgram(showCommand);
    } catch (const std::exception& error) {
        // Only start-up can get here: the window could not be made.
        morvex::ui::ShowErrorBox(nullptr, morvex::ui::ReportOf(error));
    }
    return 1;
}
