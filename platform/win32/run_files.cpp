// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on the Windows API, wide-character calls only: each file is written under a
// temporary name beside the file it replaces, read back from that temporary, and renamed over the
// final name, the previous file keeping a backup name for Restore() (a hard link, else what
// ReplaceFileW leaves). A killed run's names are cleared by the next. Every failure carries the
// system's own text for GetLastError(), never the C runtime's errno.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/refusal_texts.h"
#include "platform/system_run_files.h"
#include "platform/win32/system_text.h"

namespace morvex::platform {
namespace {

// Not in every mingw-w64 winerror.h; Windows 8 and later have a text for it.
constexpr DWORD kDirectoryNotSupported = 336;

[[noreturn]] void Fail(DWORD code) {
    std::string reason = SystemErrorText(code);
    if (reason.empty()) reason = "системная ошибка " + std::to_string(code);
    throw SystemFailure(reason);
}

// A folder where a file should be: the system's own words for it where it has them, else what
// it says when a folder is opened for writing.
[[noreturn]] void FailFolder() {
    Fail(SystemErrorText(kDirectoryNotSupported).empty() ? ERROR_ACCESS_DENIED
                                                         : kDirectoryNotSupported);
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (IsOpen()) CloseHandle(handle_);
        handle_ = handle;
    }
    // Closes it and says whether the system took the close.
    bool Close() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    for (;;) {
        if (size == 0) Fail(GetLastError());
        std::wstring full(size, L'\0');
        const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (length < size) {
            full.resize(length);
            return full;
        }
        size = length;
    }
}

// GetFinalPathNameByHandleW came with Vista; where kernel32 lacks it, so does the file system
// lack symbolic links to files.
using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

FinalPathFunction FinalPathByHandle() {
    static const FinalPathFunction function = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel == nullptr) return FinalPathFunction{};
        const FARPROC found = GetProcAddress(kernel, "GetFinalPathNameByHandleW");
        return reinterpret_cast<FinalPathFunction>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
}

// The path a handle's file has after every link on the way; empty where the system cannot say
// (some drives without a mount manager entry cannot give a drive-letter path).
std::wstring FinalPath(HANDLE file, FinalPathFunction finalPath) {
    DWORD size = MAX_PATH;
    for (;;) {
        std::wstring path(size, L'\0');
        const DWORD length = finalPath(file, path.data(), size, FILE_NAME_NORMALIZED);
        if (length == 0) return {};
        if (length < size) {
            path.resize(length);
            return path;
        }
        size = length + 1;
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool FolderGone(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.empty() ? L"." : folder.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The system's reason, unless the folder of path has gone: the system then speaks of a path
// not found, which sends the user looking for the wrong thing.
[[noreturn]] void FailIn(const std::wstring& path, DWORD error) {
    if (FolderGone(FolderOf(path))) throw SystemFailure(kFolderGone);
    Fail(error);
}

// The file that will be replaced: the final name's target, and whether there is one yet.
struct Target {
    std::wstring path;
    bool exists = false;
};

Target ResolveTarget(const std::wstring& finalPath) {
    const std::wstring full = FullPath(finalPath);
    // CON, NUL, COM1 and their like, with or without an extension, come back as \\.\ names.
    if (full.starts_with(LR"(\\.\)")) Fail(ERROR_NOT_SUPPORTED);

    // Opened for no access at all: no data is touched, no sharing is asked for and nothing can
    // block, but a link is followed to what it names.
    Handle file(CreateFileW(full.c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsOpen()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) FailIn(full, error);
        if (FolderGone(FolderOf(full))) throw SystemFailure(kFolderGone);
        // A link that names nothing would be replaced by a file of its own; better left as it is.
        if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Fail(ERROR_CANT_RESOLVE_FILENAME);
        }
        return {full, false};
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) Fail(ERROR_NOT_SUPPORTED);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) Fail(GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) FailFolder();
    // The user's own mark that the file is to be kept; a replace would pass over it.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) throw SystemFailure(kReadOnly);

    const FinalPathFunction finalPathByHandle = FinalPathByHandle();
    if (finalPathByHandle != nullptr) {
        std::wstring resolved = FinalPath(file.Get(), finalPathByHandle);
        if (!resolved.empty()) return {std::move(resolved), true};
    }
    // Without it (Windows XP has no such call, and no symbolic links to files either), the name
    // serves as it is, unless it is a reparse point this program cannot see through.
    const DWORD own = GetFileAttributesW(full.c_str());
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Fail(ERROR_CANT_RESOLVE_FILENAME);
    }
    return {full, true};
}

std::wstring Hex(std::uint32_t n) {
    std::wstring digits;
    do {
        digits.insert(digits.begin(), L"0123456789abcdef"[n % 16]);
        n /= 16;
    } while (n != 0);
    return digits;
}

// A name beside the target that no other run of any process is using: the process number and
// a count of this process's own names.
std::wstring SideName(const std::wstring& target, const wchar_t* kind) {
    static std::uint32_t made = 0;
    ++made;
    return FolderOf(target) + L"~" + NameOf(target) + L"." + Hex(GetCurrentProcessId()) + L"-" +
           Hex(made) + L"." + kind;
}

// The process whose run made a side name of name's: "~<name>.<pid>-<n>.tmp" or ".bak", both
// numbers in hexadecimal. 0 for any other name.
DWORD SideNameOwner(std::wstring_view entry, std::wstring_view name) {
    const auto hex = [&entry](std::uint32_t& value) {
        std::size_t digits = 0;
        value = 0;
        for (; digits < entry.size() && digits <= 8; ++digits) {
            const wchar_t c = entry[digits];
            std::uint32_t digit = 0;
            if (c >= L'0' && c <= L'9') {
                digit = static_cast<std::uint32_t>(c - L'0');
            } else if (c >= L'a' && c <= L'f') {
                digit = static_cast<std::uint32_t>(c - L'a' + 10);
            } else {
                break;
            }
            value = value * 16 + digit;
        }
        entry.remove_prefix(digits);
        return digits > 0 && digits <= 8;
    };
    if (!entry.starts_with(L'~')) return 0;
    entry.remove_prefix(1);
    if (!entry.starts_with(name) || entry.size() <= name.size() || entry[name.size()] != L'.') {
        return 0;
    }
    entry.remove_prefix(name.size() + 1);
    std::uint32_t pid = 0;
    std::uint32_t made = 0;
    if (!hex(pid) || !entry.starts_with(L'-')) return 0;
    entry.remove_prefix(1);
    if (!hex(made) || (entry != L".tmp" && entry != L".bak")) return 0;
    return pid;
}

bool ProcessGone(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // No such process; one that may not be looked at is somebody's, and alive.
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Removes the side names of the target's that a run killed midway left: only names of this
// program's own pattern, only plain files, and only where the process that made them is gone, so
// that a live run in another window keeps its own.
void ClearLeftovers(const std::wstring& target) {
    const std::wstring folder = FolderOf(target);
    const std::wstring name = NameOf(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"~" + name + L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
            continue;
        }
        const DWORD owner = SideNameOwner(found.cFileName, name);
        if (owner == 0 || owner == GetCurrentProcessId() || !ProcessGone(owner)) continue;
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

class WindowsStagedFile : public StagedFile {
public:
    explicit WindowsStagedFile(Target target) : target_(std::move(target)) {
        ClearLeftovers(target_.path);
        // A clash means a name left by a process that had this number before; try the next.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = SideName(target_.path, L"tmp");
            writer_.Reset(CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (writer_.IsOpen()) return;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                FailIn(target_.path, error);
            }
        }
        Fail(ERROR_FILE_EXISTS);
    }
    WindowsStagedFile(const WindowsStagedFile&) = delete;
    WindowsStagedFile& operator=(const WindowsStagedFile&) = delete;

    ~WindowsStagedFile() override {
        writer_.Reset();
        reader_.Reset();
        if (state_ == State::Staging) {
            DeleteFileW(temporary_.c_str());
        } else if (state_ == State::Replaced && target_.exists) {
            DeleteFileW(backup_.c_str());
        }
    }

    void Write(std::string_view bytes) override {
        // WriteFile takes a 32-bit count; pieces of a mebibyte keep each call short.
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        while (!bytes.empty()) {
            const auto piece = static_cast<DWORD>(bytes.size() < kPiece ? bytes.size() : kPiece);
            DWORD written = 0;
            if (!WriteFile(writer_.Get(), bytes.data(), piece, &written, nullptr)) {
                Abandon(GetLastError());
            }
            if (written == 0) Abandon(ERROR_WRITE_FAULT);
            bytes.remove_prefix(written);
        }
    }

    void Close() override {
        DWORD error = ERROR_SUCCESS;
        if (!FlushFileBuffers(writer_.Get())) error = GetLastError();
        if (!writer_.Close() && error == ERROR_SUCCESS) error = GetLastError();
        if (error != ERROR_SUCCESS) Abandon(error);
    }

    std::size_t ReadBack(char* buffer, std::size_t size) override {
        if (!reader_.IsOpen()) {
            // Its own name, and no writer let in beside this reader.
            reader_.Reset(CreateFileW(temporary_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            if (!reader_.IsOpen()) Abandon(GetLastError());
        }
        std::size_t got = 0;
        while (got < size) {
            const std::size_t left = size - got;
            const auto piece = static_cast<DWORD>(left < (DWORD{1} << 30) ? left : DWORD{1} << 30);
            DWORD read = 0;
            if (!ReadFile(reader_.Get(), buffer + got, piece, &read, nullptr)) {
                Abandon(GetLastError());
            }
            if (read == 0) break;
            got += read;
        }
        return got;
    }

    void Replace() override {
        reader_.Reset();
        if (target_.exists) {
            backup_ = SideName(target_.path, L"bak");
            // The previous file keeps a second name for Restore and the new one goes over the
            // first in one rename, so the name never stands empty. Where the volume has no hard
            // links, or where the file is held open so that its name cannot go, the system's own
            // replace keeps it aside instead and says why it could not.
            if (MayGo(target_.path) &&
                CreateHardLinkW(backup_.c_str(), target_.path.c_str(), nullptr)) {
                if (!MoveFileExW(temporary_.c_str(), target_.path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                    const DWORD error = GetLastError();
                    DeleteFileW(backup_.c_str());
                    Abandon(error);
                }
            } else if (!ReplaceFileW(target_.path.c_str(), temporary_.c_str(), backup_.c_str(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                const DWORD error = GetLastError();
                // These two leave the previous file under the backup name; it goes back.
                if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                    error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                    MoveFileExW(backup_.c_str(), target_.path.c_str(), MOVEFILE_REPLACE_EXISTING);
                }
                Abandon(error);
            }
        } else if (!MoveFileExW(temporary_.c_str(), target_.path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Abandon(GetLastError());
        }
        state_ = State::Replaced;
    }

    void Restore() override {
        const bool restored =
            target_.exists ? MoveFileExW(backup_.c_str(), target_.path.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                           : DeleteFileW(target_.path.c_str()) != 0;
        if (!restored) {
            const DWORD error = GetLastError();
            // The previous file stays under its backup name rather than be lost.
            state_ = State::Done;
            Fail(error);
        }
        state_ = State::Done;
    }

private:
    enum class State { Staging, Replaced, Done };

    // Whether nobody holds the file open in a way that keeps its name in place.
    static bool MayGo(const std::wstring& path) {
        const HANDLE file = CreateFileW(
            path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    }

    // A temporary that failed goes at once, so that a full disk gets its room back before the
    // error is shown.
    [[noreturn]] void Abandon(DWORD error) {
        writer_.Reset();
        reader_.Reset();
        DeleteFileW(temporary_.c_str());
        state_ = State::Done;
        FailIn(target_.path, error);
    }

    Target target_;
    std::wstring temporary_;
    std::wstring backup_;
    Handle writer_;
    Handle reader_;
    State state_ = State::Staging;
};

class WindowsRunFiles : public RunFiles {
public:
    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override {
        const std::wstring wideName = Utf8ToWide(name);
        const std::wstring finalPath =
            folder.empty() ? wideName : (folder / std::filesystem::path(wideName)).wstring();
        return std::make_unique<WindowsStagedFile>(ResolveTarget(finalPath));
    }
};

}  // namespace

RunFiles& SystemRunFiles() {
    static WindowsRunFiles files;
    return files;
}

}  // namespace morvex::platform
