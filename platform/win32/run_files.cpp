// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on the Windows API, wide-character calls only: each file is written under a
// hidden side name beside the file it replaces, read back from it, and renamed over the final
// name, the previous file keeping a hidden side name for Restore() (a hard link, else what
// ReplaceFileW leaves). While a side name exists the run holds its file open without sharing its
// deletion, so that nobody takes it mid-run and a later run's sweep can tell a live run's file
// from a killed run's leftover. Every failure carries the system's own text for GetLastError(),
// never the C runtime's errno.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/refusal_texts.h"
#include "platform/system_run_files.h"
#include "platform/win32/file_owner.h"
#include "platform/win32/system_text.h"

namespace morvex::platform {
namespace {

[[noreturn]] void Fail(DWORD code) {
    std::string reason = SystemErrorText(code);
    if (reason.empty()) reason = "системная ошибка " + std::to_string(code);
    throw SystemFailure(reason);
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

// A kernel32 call that Windows XP lacks, or null there.
template <typename Function>
Function FromKernel32(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

// GetFinalPathNameByHandleW came with Vista; where kernel32 lacks it, so does the file system
// lack symbolic links to files.
using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

FinalPathFunction FinalPathByHandle() {
    static const auto function = FromKernel32<FinalPathFunction>("GetFinalPathNameByHandleW");
    return function;
}

// SetFileInformationByHandle came with Vista too: renaming, removing and marking a file through
// the handle that holds it. Without it each falls back to the name, a rename or a removal
// closing the handle first.
using SetInformationFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

SetInformationFunction SetInformationByHandle() {
    static const auto function =
        FromKernel32<SetInformationFunction>("SetFileInformationByHandle");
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

// Renames the file held open as file (with DELETE access) from path to the full path target, over
// whatever is there. Through the handle, so that the file renamed is the one held;
// without that call, the handle is closed and the name renamed.
bool RenameHeld(Handle& file, const std::wstring& path, const std::wstring& target) {
    const SetInformationFunction setInformation = SetInformationByHandle();
    if (setInformation == nullptr || !file.IsOpen()) {
        file.Reset();
        return MoveFileExW(path.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    // The system's own form of the full path: a bare name would do on Windows, but Wine takes it
    // as relative to the working folder.
    std::wstring name;
    if (target.starts_with(LR"(\\?\)")) {
        name = LR"(\??\)" + target.substr(4);
    } else if (target.starts_with(LR"(\\)")) {
        name = LR"(\??\UNC\)" + target.substr(2);
    } else {
        name = LR"(\??\)" + target;
    }
    const std::size_t bytes =
        offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint64_t> buffer((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    return setInformation(file.Get(), FileRenameInfo, rename,
                          static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t))) != 0;
}

// Removes the file held open as file (with DELETE access) and closes the handle; by its name
// where the handle is closed already or cannot mark it.
bool RemoveHeld(Handle& file, const std::wstring& path) {
    const SetInformationFunction setInformation = SetInformationByHandle();
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool marked =
        setInformation != nullptr && file.IsOpen() &&
        setInformation(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
    file.Reset();
    return marked || DeleteFileW(path.c_str()) != 0;
}

DWORD AttributesHeld(const Handle& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.dwFileAttributes;
}

// Sets the attributes of a file held open (with FILE_WRITE_ATTRIBUTES), through its handle
// where the system can.
bool SetAttributesHeld(const Handle& file, const std::wstring& path, DWORD attributes) {
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    const SetInformationFunction setInformation = SetInformationByHandle();
    if (setInformation != nullptr && file.IsOpen()) {
        FILE_BASIC_INFO basic{};  // times of 0 are left as they are
        basic.FileAttributes = attributes;
        return setInformation(file.Get(), FileBasicInfo, &basic, sizeof basic) != 0;
    }
    return SetFileAttributesW(path.c_str(), attributes) != 0;
}

// A link at a final name leads wherever its maker chose: it is followed only where the user made
// it, or the system did, so that nobody else can point the press at another of the user's files.
void CheckLinkOwner(const std::wstring& full) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(full.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    // Only a name surrogate leads elsewhere; other reparse points (a cloud file's placeholder, a
    // deduplicated file) are the file itself.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        !IsReparseTagNameSurrogate(found.dwReserved0)) {
        return;
    }
    Handle link(CreateFileW(full.c_str(), READ_CONTROL,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.IsOpen()) FailIn(full, GetLastError());
    FileOwner owner = FileOwner::Other;
    const DWORD error = OwnerOfFile(link.Get(), owner);
    if (error != ERROR_SUCCESS) Fail(error);
    if (owner == FileOwner::Other) throw SystemFailure(kOtherUsersLink);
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
    CheckLinkOwner(full);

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
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) Fail(FolderInTheWayError());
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

// Removes a side name's file if it is surely a leftover: a plain file of the user's own that
// nobody holds open. Every run holds its side files open while they exist, so opening one with no
// sharing at all fails for a live run's, whatever process number its name carries and whichever
// machine writes to a shared folder.
void RemoveLeftover(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) return;
    const DWORD attributes = AttributesHeld(file);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return;
    }
    FileOwner owner = FileOwner::Other;
    if (OwnerOfFile(file.Get(), owner) != ERROR_SUCCESS || owner != FileOwner::User) return;
    RemoveHeld(file, path);
}

// Clears the side names of the target's that a run killed midway left: only names of this
// program's own pattern, and only where the process that made them is gone or the number is this
// process's own (Wine hands the first process the same number every time). A live process of that
// number may be a run between naming the previous file aside and taking hold of it.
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
        if (owner == 0 || (owner != GetCurrentProcessId() && !ProcessGone(owner))) continue;
        RemoveLeftover(folder + found.cFileName);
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
            // One handle for the writes, the read-back and the rename, held from the moment the
            // name is made: no writer beside it, and nobody may remove or rename it meanwhile.
            file_.Reset(CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                    nullptr));
            if (file_.IsOpen()) return;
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
        if (state_ == State::Staging) {
            RemoveHeld(file_, temporary_);
        } else if (state_ == State::Replaced && target_.exists) {
            RemoveHeld(backupFile_, backup_);
        }
    }

    void Write(std::string_view bytes) override {
        // WriteFile takes a 32-bit count; pieces of a mebibyte keep each call short.
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        while (!bytes.empty()) {
            const auto piece = static_cast<DWORD>(bytes.size() < kPiece ? bytes.size() : kPiece);
            DWORD written = 0;
            if (!WriteFile(file_.Get(), bytes.data(), piece, &written, nullptr)) {
                Abandon(GetLastError());
            }
            if (written == 0) Abandon(ERROR_WRITE_FAULT);
            bytes.remove_prefix(written);
        }
    }

    // The handle stays open for the read-back and the rename; the flush is where a full disk
    // or a lost network share shows.
    void Close() override {
        if (!FlushFileBuffers(file_.Get())) Abandon(GetLastError());
    }

    std::size_t ReadBack(char* buffer, std::size_t size) override {
        if (!readingBack_) {
            LARGE_INTEGER start{};
            if (!SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN)) {
                Abandon(GetLastError());
            }
            readingBack_ = true;
        }
        std::size_t got = 0;
        while (got < size) {
            const std::size_t left = size - got;
            const auto piece = static_cast<DWORD>(left < (DWORD{1} << 30) ? left : DWORD{1} << 30);
            DWORD read = 0;
            if (!ReadFile(file_.Get(), buffer + got, piece, &read, nullptr)) {
                Abandon(GetLastError());
            }
            if (read == 0) break;
            got += read;
        }
        return got;
    }

    void Replace() override {
        // The final name is never hidden, whatever becomes of the run later.
        const DWORD attributes = AttributesHeld(file_);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0 &&
            !SetAttributesHeld(file_, temporary_, attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN})) {
            Abandon(GetLastError());
        }
        if (target_.exists) {
            backup_ = SideName(target_.path, L"bak");
            // The previous file keeps a second name for Restore and the new one goes over the
            // first in one rename, so the name never stands empty and putting it back needs no
            // space. Where the volume has no hard links, or where the file is held open so that
            // its name cannot go, the system's own replace keeps it aside instead and says why
            // it could not.
            if (MayGo(target_.path) &&
                CreateHardLinkW(backup_.c_str(), target_.path.c_str(), nullptr)) {
                if (!RenameHeld(file_, temporary_, target_.path)) {
                    const DWORD error = GetLastError();
                    DeleteFileW(backup_.c_str());
                    Abandon(error);
                }
            } else {
                // The system's replace opens the new file by its name, and only if nobody holds
                // it.
                file_.Reset();
                if (!ReplaceFileW(target_.path.c_str(), temporary_.c_str(), backup_.c_str(),
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                    const DWORD error = GetLastError();
                    // These two leave the previous file under the backup name; it goes back.
                    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                        error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                        MoveFileExW(backup_.c_str(), target_.path.c_str(),
                                    MOVEFILE_REPLACE_EXISTING);
                    }
                    Abandon(error);
                }
            }
            KeepBackup();
        } else if (!RenameHeld(file_, temporary_, target_.path)) {
            Abandon(GetLastError());
        }
        // The new file under its final name is the user's now, free for anyone to open.
        file_.Reset();
        state_ = State::Replaced;
    }

    void Restore() override {
        bool restored = false;
        if (target_.exists) {
            // Back as it was, unhidden even where the rename below fails and it stays aside.
            if (previousAttributes_ != INVALID_FILE_ATTRIBUTES) {
                SetAttributesHeld(backupFile_, backup_, previousAttributes_);
            }
            restored = RenameHeld(backupFile_, backup_, target_.path);
        } else {
            restored = DeleteFileW(target_.path.c_str()) != 0;
        }
        const DWORD error = restored ? ERROR_SUCCESS : GetLastError();
        backupFile_.Reset();
        state_ = State::Done;
        // The previous file stays under its backup name rather than be lost.
        if (!restored) Fail(error);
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

    // Takes hold of the previous file under its side name and hides it. Only now: while it
    // still had its final name, a handle on it would have kept the new file from going over it.
    // Should the hold fail, the name serves alone.
    void KeepBackup() {
        backupFile_.Reset(CreateFileW(backup_.c_str(),
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        previousAttributes_ = backupFile_.IsOpen() ? AttributesHeld(backupFile_)
                                                   : GetFileAttributesW(backup_.c_str());
        // A file system without the attribute still keeps the file; hiding is only for the eye.
        if (previousAttributes_ != INVALID_FILE_ATTRIBUTES) {
            SetAttributesHeld(backupFile_, backup_, previousAttributes_ | FILE_ATTRIBUTE_HIDDEN);
        }
    }

    // A temporary that failed goes at once, so that a full disk gets its room back before the
    // error is shown.
    [[noreturn]] void Abandon(DWORD error) {
        RemoveHeld(file_, temporary_);
        state_ = State::Done;
        FailIn(target_.path, error);
    }

    Target target_;
    std::wstring temporary_;
    std::wstring backup_;
    Handle file_;
    Handle backupFile_;
    DWORD previousAttributes_ = INVALID_FILE_ATTRIBUTES;
    bool readingBack_ = false;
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
