// SPDX-License-Identifier: GPL-3.0-or-later
// Another program that holds what a run needs, as scanners, indexers, preview panes and a
// hostile program do: a process of its own, so that it lets go while the test's run waits.
//
//   platform_win32_holder file <path> <sharing> <events> <wait>
//       holds the file open for reading; sharing "rwd" lets others read, write and delete it
//       (as a scanner opens files), "rw" not delete
//   platform_win32_holder mutexes <events> <wait> <name>...
//       makes each named mutex first, with no DACL at all, and owns it
//
// "<events>-ready" is set once everything is held, "<events>-go" waited for at most wait
// milliseconds (or "forever"); then it lets go and exits 0. Exits 2 when misused or when it
// could not take hold.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void HoldUntilGo(const std::string& events, const char* wait) {
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-ready").c_str());
    const HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, (events + "-go").c_str());
    if (ready == nullptr || go == nullptr) std::exit(2);
    SetEvent(ready);
    WaitForSingleObject(go, std::string_view(wait) == "forever"
                                ? INFINITE
                                : static_cast<DWORD>(std::strtoul(wait, nullptr, 10)));
}

std::wstring Wide(const char* text) {
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string_view(argv[1]) == "file") {
        const std::string_view sharing = argv[3];
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE |
                            (sharing == "rwd" ? DWORD{FILE_SHARE_DELETE} : DWORD{0});
        const HANDLE file = CreateFileW(Wide(argv[2]).c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        HoldUntilGo(argv[4], argv[5]);
        CloseHandle(file);
        return 0;
    }
    if (argc >= 5 && std::string_view(argv[1]) == "mutexes") {
        SECURITY_DESCRIPTOR open{};
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &open, FALSE};
        std::vector<HANDLE> held;
        for (int at = 4; at < argc; ++at) {
            const HANDLE mutex = CreateMutexW(&attributes, TRUE, Wide(argv[at]).c_str());
            if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
            held.push_back(mutex);
        }
        HoldUntilGo(argv[2], argv[3]);
        for (const HANDLE mutex : held) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        return 0;
    }
    return 2;
}
