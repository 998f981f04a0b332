// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Windows file tests arrange under Wine: the system's own texts, symbolic links made on
// the Unix side, and the disks the test wrappers mount.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32/system_text.h"

namespace morvex::testing {

// What the system itself says for an error code, in the user's language, without its line end.
inline std::string SystemText(DWORD code) { return platform::SystemErrorText(code); }

inline std::string FolderInTheWayText() { return SystemText(platform::FolderInTheWayError()); }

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

// Runs a Unix shell command from Wine and says whether it succeeded. Wine does not wait for a
// Unix program through its handle, so the command leaves a marker file when it has done.
inline bool RunUnixCommand(const std::wstring& command) {
    const std::filesystem::path marker =
        std::filesystem::temp_directory_path() /
        (L"morvex-unix-done-" + std::to_wstring(GetCurrentProcessId()));
    const std::wstring unixMarker = UnixNameUnderWine(marker);
    if (unixMarker.empty()) return false;
    std::wstring line = L"/bin/sh -c \"" + command + L" && touch '" + unixMarker + L"'\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 200; ++i) {
        if (DeleteFileW(marker.c_str())) return true;
        Sleep(25);
    }
    return false;
}

// A symbolic link for one test: made on the Unix side under Wine (whose own call makes none),
// else by Windows itself where the user may make links; removed again the same way, since
// Wine's DeleteFileW removes a link's target and leaves the link. Under Wine it may name a Unix
// device, which Windows names do not reach.
class SymbolicLink {
public:
    SymbolicLink(std::filesystem::path link, const std::string& target)
        : link_(std::move(link)), unixName_(UnixNameUnderWine(link_)) {
        if (!unixName_.empty()) {
            made_ = RunUnixCommand(L"ln -s '" + std::filesystem::path(target).wstring() + L"' '" +
                                   unixName_ + L"'");
        } else {
            std::string windowsTarget = target;
            std::replace(windowsTarget.begin(), windowsTarget.end(), '/', '\\');
            made_ =
                CreateSymbolicLinkW(link_.c_str(), std::filesystem::path(windowsTarget).c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
        }
    }
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;
    ~SymbolicLink() {
        if (!made_) return;
        if (!unixName_.empty()) {
            RunUnixCommand(L"rm -f '" + unixName_ + L"'");
        } else {
            DeleteFileW(link_.c_str());
        }
    }
    bool Exists() const { return made_; }

private:
    std::filesystem::path link_;
    std::wstring unixName_;
    bool made_ = false;
};

// A disk that the test's wrapper script mounted on the Linux side, reached through Wine's Z:
// drive: its path in the environment variable mounted, else empty.
inline std::filesystem::path MountedDisk(const char* mounted) {
    const char* unixPath = std::getenv(mounted);
    if (unixPath == nullptr || *unixPath == '\0') return {};
    std::string path = std::string("Z:") + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Why the wrapper mounted no disk: the variable refused that it set, else that none was mounted.
inline std::string NoDiskReason(const char* refused) {
    const char* reason = std::getenv(refused);
    return reason != nullptr ? reason : "no disk was mounted for this test";
}

// A real full disk: a small tmpfs that tests/platform/win32/with_small_disk.sh mounts.
inline std::filesystem::path SmallDisk() { return MountedDisk("MORVEX_SMALL_DISK"); }
inline std::string NoSmallDiskReason() { return NoDiskReason("MORVEX_SMALL_DISK_REFUSED"); }

// A disk that makes no hard links, where each previous file is kept by a copy: a small exFAT
// disk that tests/platform/win32/with_disk_without_links.sh mounts.
inline std::filesystem::path DiskWithoutLinks() { return MountedDisk("MORVEX_NO_LINKS_DISK"); }
inline std::string NoDiskWithoutLinksReason() {
    return NoDiskReason("MORVEX_NO_LINKS_DISK_REFUSED");
}

// Where the system says a path really leads, links followed: what a replaced link's target is
// checked against.
inline std::wstring FinalPathOf(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t final[1024] = {};
    GetFinalPathNameByHandleW(file, final, 1024, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    return final;
}

}  // namespace morvex::testing
