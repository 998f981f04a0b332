// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/paper_opener.h"

// After windows.h, which it builds on.
#include <shellapi.h>

#include <string_view>
#include <vector>

#include "generation/decimal_text.h"
#include "platform/win32/system_text.h"
#include "ui/error_report.h"

namespace morvex::ui {

namespace {

// Opens a paper through the Windows shell and, on failure, hands the caller's callback a text
// built from the current folder and a reason. The shell's result code picks the reason: fixed
// texts first, then the system's own text, then the bare number.
std::string CurrentFolder() {
    std::vector<wchar_t> folder(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return {};
        // On success the length leaves out the terminating null, so it is below the buffer size;
        // otherwise it is the size needed, null included. A 300-character folder gives 301 first,
        // then 300 in a buffer of 301.
        if (length < folder.size()) return platform::WideToUtf8({folder.data(), length});
        folder.resize(length);
    }
}

}  // namespace

std::string ShellFailureReason(std::intptr_t code) {
    switch (code) {
        case 0:
        case SE_ERR_OOM:
            return "не хватает памяти";
        case SE_ERR_FNF:
            return "файл не найден";
        case SE_ERR_PNF:
            return "папка не найдена";
        case SE_ERR_ACCESSDENIED:
            return "доступ запрещён";
        case SE_ERR_NOASSOC:
            return "нет программы для открытия файлов .html";
        case SE_ERR_ASSOCINCOMPLETE:
            return "программа для открытия файлов .html указана не полностью";
        default:
            break;
    }
    // From 26 on the codes are the shell's own (sharing, DDE, a missing library), and mean
    // something else as system errors: those are told by their number alone.
    const std::string number = FormatWhole(code);
    // Code 11 gets the system's text, or its number if that is empty; 32 goes straight to the
    // number.
    if (code > 0 && code < SE_ERR_SHARE) {
        const std::string system = platform::SystemErrorText(static_cast<DWORD>(code));
        if (!system.empty()) return system;
    }
    return "ошибка оболочки Windows с кодом " + number;
}

void OpenPaperWithShell(HWND owner, const std::filesystem::path& paper,
                        const TellNotOpened& tell) {
    const auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteA(owner, nullptr, paper.string().c_str(), nullptr, nullptr, SW_SHOW));
    // ShellExecute reports success by a value above 32.
    if (result > 32) return;
    tell(PaperNotOpenedText(CurrentFolder(), ShellFailureReason(result)));
}

}  // namespace morvex::ui
