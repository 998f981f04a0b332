// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Windows file tests arrange under Wine: the system's own texts, symbolic links made on
// the Unix side, and the small disk the test wrapper mounts.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace morvex::testing {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// What the system itself says for an error code, in the user's language, without its line end.
inline std::string SystemText(DWORD code) {
    wchar_t text[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, 1024, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
    return Utf8(std::wstring(text, length));
}

// The text Windows has for a folder where a file should be: its own words on Windows 8 and
// later, else those of a refused access.
inline std::string FolderInTheWayText() {
    constexpr DWORD kDirectoryNotSupported = 336;
    const std::string text = SystemText(kDirectoryNotSupported);
    return text.empty() ? SystemText(ERROR_ACCESS_DENIED) : text;
}

// A Unix program run from Wine, which does not wait for one through its handle: done is
// polled instead.
inline bool RunUnix(std::wstring program, const std::wstring& arguments,
                    const std::function<bool()>& done) {
    std::wstring command = program + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 200 && !done(); ++i) Sleep(25);
    return done();
}

inline std::wstring UnixNameUnderWine(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const FARPROC found =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (found == nullptr) return {};
    char* name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(found))(path.c_str());
    if (name == nullptr) return {};
    std::wstring wide = std::filesystem::path(name).wstring();
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// A symbolic link for one test: made on the Unix side under Wine (whose own call makes none),
// else by Windows itself where the user may make links; removed again the same way, since Wine
// cannot remove one.
class SymbolicLink {
public:
    SymbolicLink(std::filesystem::path link, const std::string& target)
        : link_(std::move(link)), unixName_(UnixNameUnderWine(link_)) {
        if (!unixName_.empty()) {
            RunUnix(L"/bin/ln",
                    L"-s " + std::filesystem::path(target).wstring() + L" " + unixName_,
                    [this] { return Exists(); });
        } else {
            std::string windowsTarget = target;
            std::replace(windowsTarget.begin(), windowsTarget.end(), '/', '\\');
            CreateSymbolicLinkW(link_.c_str(), std::filesystem::path(windowsTarget).c_str(),
                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        }
    }
    ~SymbolicLink() {
        if (!unixName_.empty()) {
            RunUnix(L"/bin/rm", L"-f " + unixName_, [this] { return !Exists(); });
        } else {
            DeleteFileW(link_.c_str());
        }
    }
    bool Exists() const { return GetFileAttributesW(link_.c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    std::filesystem::path link_;
    std::wstring unixName_;
};

// A real full disk: a small tmpfs that tests/win32/with_small_disk.sh mounts on the Linux side,
// reached through Wine's Z: drive.
inline std::filesystem::path SmallDisk() {
    const char* mounted = std::getenv("MORVEX_SMALL_DISK");
    if (mounted == nullptr || *mounted == '\0') return {};
    std::string path = std::string("Z:") + mounted;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

inline std::string NoSmallDiskReason() {
    const char* refused = std::getenv("MORVEX_SMALL_DISK_REFUSED");
    return refused != nullptr ? refused : "no small disk was mounted for this test";
}

}  // namespace morvex::testing
