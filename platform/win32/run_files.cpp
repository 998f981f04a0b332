// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on the Windows API, wide-character calls only: each file is written under a
// hidden side name beside the file it replaces, read back from it, and renamed over the final
// name. The previous file gets a second side name (a hard link, else a copy) as soon as its
// file is asked for, so that both previous files are kept before either name changes, and goes
// back by a rename for Restore(). The temporary is held open without sharing its deletion while
// it exists, and the kept file from the rename on, so that nobody takes them mid-run and a later
// run's sweep can tell a live run's file from a killed run's leftover. Every failure carries the
// system's own text for GetLastError(), never the C runtime's errno.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generation/generation_run.h"
#include "platform/refusal_texts.h"
#include "platform/run_file_rules.h"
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
    Handle(Handle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&&) = delete;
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

// The folder of a path as the user knows it: without the system's long-path prefix and the
// closing backslash (but for a drive's root).
std::string ShownFolder(const std::wstring& path) {
    std::wstring folder = FolderOf(path);
    if (folder.starts_with(LR"(\\?\UNC\)")) {
        folder = LR"(\\)" + folder.substr(8);
    } else if (folder.starts_with(LR"(\\?\)")) {
        folder = folder.substr(4);
    }
    if (folder.size() > 3 && folder.ends_with(L'\\')) folder.pop_back();
    return WideToUtf8(folder);
}

// Whether the side names beside a final path can be made: a path given the old way, without
// the long-path prefix, takes MAX_PATH characters at most, and the side names are longer than
// the final name. Checked before anything is made, so that a deep folder fails whole, with the
// system's own reason.
void CheckSideNamesFit(const std::wstring& path) {
    if (path.starts_with(LR"(\\?\)")) return;
    std::size_t longest = 0;
    for (const SideRole role : {SideRole::Temporary, SideRole::Kept}) {
        longest = std::max(
            longest, Utf8ToWide(platform::SideName(kWindowsSideNames, WideToUtf8(NameOf(path)),
                                                   0xffffffff, 0xffffffff, role))
                         .size());
    }
    if (FolderOf(path).size() + longest >= MAX_PATH) Fail(ERROR_FILENAME_EXCED_RANGE);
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

// Whether nobody holds the file open in a way that keeps its name in place: ERROR_SUCCESS,
// else the system's reason.
DWORD NameMayGo(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

// Whether a refusal at path comes from somebody else's handle on the file rather than from the
// user's rights or the disk: a sharing or lock violation, or a refusal of access although the
// user may remove the file (the system refuses to replace a file that anybody holds open, even
// with every sharing allowed, and says so as a refusal of access). A read-only folder or a CD
// refuses the removal too, and is told as what it is.
bool HeldByAnother(const std::wstring& path, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    const DWORD removal = NameMayGo(path);
    return removal == ERROR_SUCCESS || removal == ERROR_SHARING_VIOLATION;
}

// A scanner, an indexer or the preview pane opens a new file for a moment and lets go within a
// second: a step that such a handle refuses is tried again, a little later each time, for about
// two seconds in all of a run's steps, as git for Windows and PostgreSQL retry their renames.
// The run is synchronous, and the window waits as it does for the folder's lock.
constexpr DWORD kHeldDelays[] = {1, 10, 20, 40, 80, 160, 320, 640, 720};
constexpr DWORD kHeldWaitAtMost = 2000;

// Runs step (which returns ERROR_SUCCESS or the system's reason) until it succeeds, fails for
// another reason than somebody's handle on path, or the run's wait (waited, in milliseconds,
// shared by its steps) is over; returns its last result.
template <typename Step>
DWORD WhileHeld(const std::wstring& path, DWORD& waited, Step&& step) {
    DWORD error = step();
    for (const DWORD delay : kHeldDelays) {
        if (error == ERROR_SUCCESS || !HeldByAnother(path, error) ||
            waited + delay > kHeldWaitAtMost) {
            break;
        }
        Sleep(delay);
        waited += delay;
        error = step();
    }
    return error;
}

// What a failure at path says: that another program holds the file, where it does.
[[noreturn]] void FailHeldOrIn(const std::wstring& path, DWORD error) {
    if (HeldByAnother(path, error)) throw SystemFailure(kHeldOpen);
    FailIn(path, error);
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
    if (owner != FileOwner::User && owner != FileOwner::System) {
        throw SystemFailure(kOtherUsersLink);
    }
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

// Bits nobody can guess for a side name's part, from the system's random source that every
// Windows since 2000 has; where it cannot be had, a count of this process's names keeps them
// apart. Thirty-two bits: the names stay short beside a long folder, and planting them all is
// out of anyone's reach.
std::uint32_t UnguessablePart() {
    static std::uint32_t made = 0;
    static HCRYPTPROV provider = 0;
    if (provider == 0 && !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                                               CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        provider = 0;
    }
    std::uint32_t part = 0;
    if (provider != 0 && CryptGenRandom(provider, sizeof part, reinterpret_cast<BYTE*>(&part))) {
        return part;
    }
    return ++made;
}

// A name beside the target that no other run of any process is using, of the shared grammar:
// "~<name>.<pid>-<part>.tmp" or ".bak", both numbers in hexadecimal.
std::wstring SideName(const std::wstring& target, SideRole role) {
    return FolderOf(target) +
           Utf8ToWide(platform::SideName(kWindowsSideNames, WideToUtf8(NameOf(target)),
                                         GetCurrentProcessId(), UnguessablePart(), role));
}

// How the process a side name carries is seen from here. One that may not be looked at is
// somebody's, and alive.
RunProcess SeenProcess(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER ? RunProcess::Gone : RunProcess::Running;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended ? RunProcess::Gone : RunProcess::Running;
}

// The side names this process's own runs hold: a second run in this very process (a window's
// run made while another's waits) sweeps with the same process number, and must not take a
// side file that the first has let go of for a moment.
std::set<std::wstring>& LiveSideNames() {
    static std::set<std::wstring> names;
    return names;
}

// Whether the process that made a side name may have left it (Wine hands the first process the
// same number every time). A live process of that number may be a run between naming a file
// and taking hold of it.
bool MayBeLeftoverAt(const std::wstring& path, DWORD owner) {
    return owner != 0 && MayBeLeftover(owner, GetCurrentProcessId(), SeenProcess(owner),
                                       LiveSideNames().contains(path));
}

// What identifies a file and its content, to tell whether a name still holds the file a run
// left or kept there.
struct FileStamp {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME written{};
    DWORD links = 0;

    bool SameFile(const FileStamp& other) const {
        return volume == other.volume && indexHigh == other.indexHigh &&
               indexLow == other.indexLow;
    }
    bool SameContent(const FileStamp& other) const {
        return SameFile(other) && sizeHigh == other.sizeHigh && sizeLow == other.sizeLow &&
               CompareFileTime(&written, &other.written) == 0;
    }
};

bool StampHeld(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) return false;
    stamp = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
             info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime,
             info.nNumberOfLinks};
    return true;
}

// Through a handle with no access at all, which nobody's sharing can refuse.
bool StampAt(const std::wstring& path, FileStamp& stamp) {
    const Handle file(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return StampHeld(file.Get(), stamp);
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towupper(static_cast<std::wint_t>(x)) ==
               std::towupper(static_cast<std::wint_t>(y));
    });
}

// Whether the file held open is the one the path names itself, not one that a link under that
// name leads to. Wine shows a Unix link as the file it names, and follows it even where the
// open asks for the link itself; only the file's final path tells.
bool IsItself(HANDLE file, const std::wstring& path) {
    const FinalPathFunction finalPath = FinalPathByHandle();
    // Without the call the system has no links to files either.
    if (finalPath == nullptr) return true;
    const std::wstring folderPath = FolderOf(path);
    const Handle folder(CreateFileW(folderPath.empty() ? L"." : folderPath.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.IsOpen()) return false;
    std::wstring expected = FinalPath(folder.Get(), finalPath);
    const std::wstring actual = FinalPath(file, finalPath);
    if (expected.empty() || actual.empty()) return false;
    if (!expected.ends_with(L'\\')) expected += L'\\';
    expected += NameOf(path);
    return SameName(expected, actual);
}

// Opens a side name's file only if it is surely a leftover of this program's: a plain file of
// the user's own under that very name, that nobody holds open. Every run holds its side files
// open while they exist, so opening one with no sharing at all fails for a live run's, whatever
// process number its name carries and whichever machine writes to a shared folder. A stick of
// FAT or exFAT keeps no owners (every file is the world's, and anybody's to change): there the
// name and the lock alone say that it is a dead run's.
Handle OpenLeftover(const std::wstring& path, DWORD access) {
    Handle file(CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) return file;
    const DWORD attributes = AttributesHeld(file);
    FileOwner owner = FileOwner::Other;
    const bool owned = OwnerOfFile(file.Get(), owner) == ERROR_SUCCESS &&
                       (owner == FileOwner::User ||
                        (owner == FileOwner::Nobody || VolumeKeepsNoOwners(path.c_str())));
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 || !owned ||
        !IsItself(file.Get(), path)) {
        file.Reset();
    }
    return file;
}

// Calls each(full path, process number, role) for every side name of target's in its folder.
template <typename Each>
void ForEachSideName(const std::wstring& target, const std::wstring& pattern, Each&& each) {
    const std::wstring folder = FolderOf(target);
    const std::wstring name = NameOf(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"~" + name + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
            continue;
        }
        const SideNameOf side =
            ParseSideName(kWindowsSideNames, WideToUtf8(found.cFileName), WideToUtf8(name));
        if (side.pid != 0 && !each(folder + found.cFileName, side.pid, side.role)) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Clears the side names of the target's that a run killed midway left.
void ClearLeftovers(const std::wstring& target) {
    ForEachSideName(target, L".*", [](const std::wstring& path, DWORD owner, SideRole) {
        if (MayBeLeftoverAt(path, owner)) {
            Handle file = OpenLeftover(path, DELETE);
            if (file.IsOpen()) RemoveHeld(file, path);
        }
        return true;
    });
}

// The dead runs' leftovers that say whether a run was killed between its two renames: the kept
// answers beside the staging name, and the temporaries beside both, each a leftover only where
// nobody holds it.
void FindLeftovers(const std::wstring& target, std::string_view of, bool withKept,
                   std::vector<Leftover>& leftovers, std::vector<std::wstring>& paths) {
    ForEachSideName(target, L".*", [&](const std::wstring& path, DWORD owner, SideRole role) {
        if (!MayBeLeftoverAt(path, owner)) return true;
        if (role == SideRole::Kept ? !withKept : !OpenLeftover(path, DELETE).IsOpen()) return true;
        leftovers.push_back({std::string(of), {owner, role}});
        paths.push_back(path);
        return true;
    });
}

// A run killed between its two renames left its own answers at the staging name beside the
// previous paper, and the previous answers under their backup name, which a sweep would remove.
// Such a backup goes back to the staging name first, so that the pair is one run's again.
void PutBackAnswersOfAKilledRun(const std::wstring& staging, const std::wstring& paper) {
    std::vector<Leftover> leftovers;
    std::vector<std::wstring> paths;
    FindLeftovers(staging, kStagingFileName, true, leftovers, paths);
    FindLeftovers(paper, kPaperFileName, false, leftovers, paths);
    FolderSweep sweep(std::move(leftovers));
    for (const std::size_t at : sweep.HalfPairs()) {
        const std::wstring& path = paths[at];
        Handle backup = OpenLeftover(path, DELETE | FILE_WRITE_ATTRIBUTES);
        if (!backup.IsOpen()) {
            sweep.PutBack(at, false);
            continue;
        }
        // The final name is never hidden.
        const DWORD attributes = AttributesHeld(backup);
        if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
            SetAttributesHeld(backup, path, attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
        }
        const bool done = RenameHeld(backup, path, staging);
        sweep.PutBack(at, done);
        if (done) return;
    }
}

class WindowsStagedFile;

// A security descriptor that lets the running user alone in.
class UsersOnly {
public:
    explicit UsersOnly(PSID user) {
        const DWORD size =
            sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
        acl_.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        valid_ = InitializeAcl(acl, size, ACL_REVISION) &&
                 AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    UsersOnly(const UsersOnly&) = delete;
    UsersOnly& operator=(const UsersOnly&) = delete;

    // Null where the descriptor could not be made: the object then gets the default one.
    SECURITY_ATTRIBUTES* Attributes() { return valid_ ? &attributes_ : nullptr; }

private:
    std::vector<DWORD> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool valid_ = false;
};

// The place where the user's runs find the folder locks, and only the user's own processes can
// make or open one: a private namespace bounded by the user's SID (Windows Vista and later), so
// that nobody else can put an object where a run looks for its lock. The namespace is made by
// the first run of the user and opened by the others; its handle stays open for the process's
// life, which keeps the namespace as long as any run of the user needs it. Null where the system
// has no such namespaces (Windows XP, Wine) or refuses one.
HANDLE PrivateSpace() {
    static const HANDLE space = [] {
        using Boundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
        using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
        using Create = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
        using Open = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
        using Forget = VOID(WINAPI*)(HANDLE);
        const auto boundaryOf = FromKernel32<Boundary>("CreateBoundaryDescriptorW");
        const auto addSid = FromKernel32<AddSid>("AddSIDToBoundaryDescriptor");
        const auto create = FromKernel32<Create>("CreatePrivateNamespaceW");
        const auto open = FromKernel32<Open>("OpenPrivateNamespaceW");
        const auto forget = FromKernel32<Forget>("DeleteBoundaryDescriptor");
        std::vector<DWORD> user;
        const PSID sid = TokenUserSid(user);
        if (boundaryOf == nullptr || addSid == nullptr || create == nullptr || open == nullptr ||
            forget == nullptr || sid == nullptr) {
            return HANDLE{nullptr};
        }
        HANDLE boundary = boundaryOf(L"morvex-run-folders", 0);
        if (boundary == nullptr) return HANDLE{nullptr};
        HANDLE made = nullptr;
        if (addSid(&boundary, sid)) {
            UsersOnly only(sid);
            // Another run of the user may make it, or let go of it, between the two calls.
            for (int attempt = 0; attempt < 3 && made == nullptr; ++attempt) {
                made = create(only.Attributes(), boundary, L"morvex");
                if (made == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
                    made = open(boundary, L"morvex");
                }
            }
        }
        forget(boundary);
        return made;
    }();
    return space;
}

// Whether a mutex found at a run's name is one that a run of the user made: the user owns it and
// it lets nobody but the user in, as every run makes it. Anybody may make an object at a name
// anybody can compute, with no DACL at all or one that lets the user in; nobody else can make
// its owner the user.
bool IsUsersOwnMutex(HANDLE mutex, PSID user) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The owner a token gives its new objects: the user, or for an elevated administrator the
    // Administrators group.
    bool own = OwnerKind(owner) == FileOwner::User && dacl != nullptr && dacl->AceCount > 0;
    for (WORD at = 0; own && at < dacl->AceCount; ++at) {
        void* ace = nullptr;
        own = GetAce(dacl, at, &ace) &&
              static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
              EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user);
    }
    LocalFree(descriptor);
    return own;
}

// The mutex of a folder's lock where only the user's runs can reach it: in the user's private
// namespace where the system has one; else by a name that carries the user's SID, in the global
// namespace so that a run of the user's other session is seen, else in this session's, each
// taken only where the mutex there is the user's own. Anybody can compute such a name, and a
// mutex of somebody else's there is passed over, never waited for. Null where every place is
// taken by somebody else's: the run then goes on without the lock, ordered against this
// process's own runs alone, rather than let another program stop it.
HANDLE UsersMutex(const std::wstring& key) {
    std::vector<DWORD> buffer;
    const PSID user = TokenUserSid(buffer);
    if (user == nullptr) return nullptr;
    UsersOnly only(user);
    if (const HANDLE space = PrivateSpace(); space != nullptr) {
        const HANDLE mutex = CreateMutexW(only.Attributes(), FALSE, (L"morvex\\" + key).c_str());
        if (mutex != nullptr) return mutex;
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user, &text)) return nullptr;
    const std::wstring name = L"morvex-" + std::wstring(text) + L"-" + key;
    LocalFree(text);
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        const HANDLE mutex = CreateMutexW(only.Attributes(), FALSE, (space + name).c_str());
        if (mutex == nullptr) continue;
        if (GetLastError() != ERROR_ALREADY_EXISTS || IsUsersOwnMutex(mutex, user)) return mutex;
        CloseHandle(mutex);
    }
    return nullptr;
}

class WindowsStagedFile;

// The lock by which two runs in one folder make their pairs one after the other: a named mutex
// keyed by the folder's volume and file number, which leaves no file behind and is let go of by
// the system when its run's process ends however it ends. A run enters it before it looks at any
// name of the folder, so that nothing a second window does (its probes, its sweep, its keeping
// of the previous files) can meet the first run's renames; the staged files of one run share it,
// and the last to go lets it go.
class FolderLock {
public:
    // name: a path in the folder, for what a failure says.
    FolderLock(std::wstring key, std::wstring name)
        : key_(std::move(key)), name_(std::move(name)) {}
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        LetGo();
        if (mutex_ != nullptr) CloseHandle(mutex_);
    }

    // Whether the run has begun to put its files in place.
    bool Held() const { return renaming_ || done_; }
    // How long the run has waited so far for files other programs hold.
    DWORD& HeldWaited() { return heldWaited_; }
    bool Has(std::string_view name) const;
    void Join(WindowsStagedFile& file) { members_.push_back(&file); }
    void Leave(WindowsStagedFile& file) { std::erase(members_, &file); }

    // Enters the folder, waiting a moment at most for another process's run of it.
    void Enter();
    // Before the run's first rename: refuses where another run of this very process is between
    // its renames, and keeps again whatever previous file changed since it was kept.
    void Take();
    // Fails where a file of this run already put in place has been changed under it since.
    void CheckOthers(const WindowsStagedFile& file) const;
    // Once every file of the run is in place, lets the folder go: what the run does after
    // (asking the shell to open the paper, which may take seconds, and dropping the kept files)
    // touches no name another run looks at.
    void PutInPlace();

private:
    void LetGo() {
        if (renaming_) RenamingHere().erase(key_);
        renaming_ = false;
        if (entered_ && mutex_ != nullptr) ReleaseMutex(mutex_);
        entered_ = false;
    }

    // Long enough for another run's whole pair on a slow share, short enough to wait out.
    static constexpr DWORD kWait = 3000;

    // A mutex is its owning thread's again for the asking, so a second run in this very process
    // passes it: the process keeps its own account of which folders a run of it is renaming in.
    static std::set<std::wstring>& RenamingHere() {
        static std::set<std::wstring> renaming;
        return renaming;
    }

    std::wstring key_;
    std::wstring name_;
    HANDLE mutex_ = nullptr;
    bool entered_ = false;
    bool renaming_ = false;
    bool done_ = false;
    DWORD heldWaited_ = 0;
    std::vector<WindowsStagedFile*> members_;
};

class WindowsStagedFile : public StagedFile {
public:
    WindowsStagedFile(Target target, std::string name, std::shared_ptr<FolderLock> lock)
        : target_(std::move(target)), name_(std::move(name)), lock_(std::move(lock)) {
        ClearLeftovers(target_.path);
        MakeTemporary();
        try {
            // Both previous files are kept before either name changes: a run that ends between
            // its two renames leaves the previous answers for the next run to put back.
            if (target_.exists) KeepPrevious();
        } catch (const SystemFailure&) {
            Drop();
            throw;
        }
        lock_->Join(*this);
    }
    WindowsStagedFile(const WindowsStagedFile&) = delete;
    WindowsStagedFile& operator=(const WindowsStagedFile&) = delete;

    ~WindowsStagedFile() override {
        Drop();
        lock_->Leave(*this);
    }

    const std::string& Name() const { return name_; }
    bool PutInPlace() const { return state_ == State::Replaced; }

    // Whether the final name still holds the file this run put there.
    bool StillInPlace() const {
        FileStamp now;
        return !stamped_ || (StampAt(target_.path, now) && now.SameContent(placed_));
    }

    // Keeps the previous file again if it changed since it was kept (another run put its own in
    // place meanwhile) or its second name went, or keeps it now where it came only since.
    void KeepPreviousAgain() {
        if (state_ != State::Staging) return;
        FileStamp now;
        const bool exists = StampAt(target_.path, now);
        FileStamp kept;
        if (!exists && !target_.exists) return;
        if (exists && backupExists_ && StampAt(backup_, kept) &&
            (copied_ ? now.SameContent(previous_) : kept.SameFile(now))) {
            return;
        }
        DropBackup();
        ForgetBackup();
        target_.exists = exists;
        if (exists) KeepPrevious();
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
        try {
            lock_->Take();
            lock_->CheckOthers(*this);
        } catch (const SystemFailure&) {
            Drop();
            state_ = State::Done;
            throw;
        }
        // The final name is never hidden, whatever becomes of the run later.
        const DWORD attributes = AttributesHeld(file_);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0 &&
            !SetAttributesHeld(file_, temporary_, attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN})) {
            Abandon(GetLastError());
        }
        // One rename: the final name never stands empty, and the previous file stays under its
        // backup name, so that putting it back needs no space. Somebody's handle on the previous
        // file refuses it (without delete sharing already the check before), and is waited for.
        const DWORD refused = WhileHeld(target_.path, lock_->HeldWaited(), [this] {
            if (target_.exists) {
                const DWORD removal = NameMayGo(target_.path);
                if (removal != ERROR_SUCCESS && removal != ERROR_FILE_NOT_FOUND) return removal;
            }
            return RenameHeld(file_, temporary_, target_.path) ? DWORD{ERROR_SUCCESS}
                                                               : GetLastError();
        });
        if (refused != ERROR_SUCCESS) {
            Drop();
            state_ = State::Done;
            FailHeldOrIn(target_.path, refused);
        }
        ForgetTemporary();
        if (backupExists_) HoldBackup();
        // The new file under its final name is the user's now, free for anyone to open.
        file_.Reset();
        stamped_ = StampAt(target_.path, placed_);
        state_ = State::Replaced;
        lock_->PutInPlace();
    }

    void Restore() override {
        state_ = State::Done;
        // Where something else has been put at the name since, that is newer than what this
        // run would put back, and stays.
        if (!StillInPlace()) return;
        // Back as it was, unhidden even where the rename below fails and it stays aside.
        if (target_.exists && hidden_) {
            SetAttributesHeld(backupFile_, backup_, previousAttributes_);
        }
        // A scanner may have opened the new file the moment it came: waited for.
        const DWORD error = WhileHeld(target_.path, lock_->HeldWaited(), [this] {
            const bool done = target_.exists ? RenameHeld(backupFile_, backup_, target_.path)
                                             : DeleteFileW(target_.path.c_str()) != 0;
            return done ? DWORD{ERROR_SUCCESS} : GetLastError();
        });
        backupFile_.Reset();
        // The previous file stays under its backup name rather than be lost.
        ForgetBackup();
        if (error != ERROR_SUCCESS) FailHeldOrIn(target_.path, error);
    }

private:
    enum class State { Staging, Replaced, Done };

    void MakeTemporary() {
        // A clash means a name left by a process that had this number before; try the next.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = SideName(target_.path, SideRole::Temporary);
            // One handle for the writes, the read-back and the rename, held from the moment the
            // name is made: no writer beside it, and nobody may remove or rename it meanwhile.
            file_.Reset(CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                    nullptr));
            if (file_.IsOpen()) {
                temporaryExists_ = true;
                LiveSideNames().insert(temporary_);
                return;
            }
            const DWORD error = GetLastError();
            // Nobody's handle is on a name just made up: a refusal here is the folder's own, a
            // read-only share, a CD or a folder of the system's, and is told as what it is.
            if ((error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) &&
                !FolderGone(FolderOf(target_.path))) {
                throw SystemFailure(FolderNotWritable(ShownFolder(target_.path)));
            }
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                FailIn(target_.path, error);
            }
        }
        Fail(ERROR_FILE_EXISTS);
    }

    // Gives the previous file a second name, a hard link; where the volume has no hard links
    // (FAT, some shares), a copy, made now, while both previous files are still in place, so
    // that a full disk fails the run before either is replaced. Not held open yet: a handle on
    // the file, under whichever name, would keep another run's new file from going over it.
    void KeepPrevious() {
        // A file held open so that its name cannot go would fail the rename at the end, and its
        // second name could not be removed again: refused now, before anything is written.
        const DWORD refused = WhileHeld(target_.path, lock_->HeldWaited(),
                                        [this] { return NameMayGo(target_.path); });
        if (refused != ERROR_SUCCESS) FailHeldOrIn(target_.path, refused);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring name = SideName(target_.path, SideRole::Kept);
            copied_ = false;
            if (!CreateHardLinkW(name.c_str(), target_.path.c_str(), nullptr)) {
                DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                // The copy reads the file, which a holder that shares no reading refuses.
                error = WhileHeld(target_.path, lock_->HeldWaited(), [&] {
                    if (CopyFileExW(target_.path.c_str(), name.c_str(), nullptr, nullptr, nullptr,
                                    COPY_FILE_FAIL_IF_EXISTS)) {
                        return DWORD{ERROR_SUCCESS};
                    }
                    const DWORD failed = GetLastError();
                    // What a failed copy left of itself goes at once, for the room it takes.
                    if (failed != ERROR_FILE_EXISTS && failed != ERROR_ALREADY_EXISTS) {
                        DeleteFileW(name.c_str());
                    }
                    return failed;
                });
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                if (error != ERROR_SUCCESS) FailHeldOrIn(target_.path, error);
                copied_ = true;
            }
            backup_ = name;
            backupExists_ = true;
            LiveSideNames().insert(backup_);
            previousAttributes_ = GetFileAttributesW(backup_.c_str());
            if (copied_ ? !StampAt(target_.path, previous_) : !StampAt(backup_, previous_)) {
                previous_ = {};
            }
            HideIfAlone();
            return;
        }
        Fail(ERROR_FILE_EXISTS);
    }

    // Takes hold of the kept file under its side name, so that nobody takes it while the run
    // lives. Should the hold fail (somebody holds the file without sharing), the name serves
    // alone.
    void HoldBackup() {
        backupFile_.Reset(CreateFileW(backup_.c_str(),
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        HideIfAlone();
    }

    // Hides the kept file, but only where its side name is its one name: the mark belongs to
    // the file, and a hard link is the file under another name (the final name itself while
    // the run has not yet replaced it, or a copy the user linked), which must not be left hidden.
    // A file system without the attribute still keeps the file; hiding is only for the eye.
    void HideIfAlone() {
        if (hidden_ || previousAttributes_ == INVALID_FILE_ATTRIBUTES ||
            (previousAttributes_ & FILE_ATTRIBUTE_HIDDEN) != 0) {
            return;
        }
        FileStamp stamp;
        const bool known =
            backupFile_.IsOpen() ? StampHeld(backupFile_.Get(), stamp) : StampAt(backup_, stamp);
        if (!known || stamp.links != 1) return;
        hidden_ =
            SetAttributesHeld(backupFile_, backup_, previousAttributes_ | FILE_ATTRIBUTE_HIDDEN);
    }

    void ForgetTemporary() {
        temporaryExists_ = false;
        LiveSideNames().erase(temporary_);
    }
    void ForgetBackup() {
        backupExists_ = false;
        hidden_ = false;
        LiveSideNames().erase(backup_);
    }

    // Where somebody holds the file without sharing its deletion, the name stays for a later
    // try, the last when this object goes.
    void DropBackup() {
        if (backupExists_ && RemoveHeld(backupFile_, backup_)) ForgetBackup();
    }

    // Removes what the run still has beside the final name: the temporary not put in place, and
    // the previous file kept aside but not put back.
    void Drop() {
        if (temporaryExists_) {
            RemoveHeld(file_, temporary_);
            ForgetTemporary();
        }
        DropBackup();
    }

    // A temporary that failed goes at once, so that a full disk gets its room back before the
    // error is shown.
    [[noreturn]] void Abandon(DWORD error) {
        Drop();
        state_ = State::Done;
        FailIn(target_.path, error);
    }

    Target target_;
    std::string name_;
    std::shared_ptr<FolderLock> lock_;
    std::wstring temporary_;
    std::wstring backup_;
    Handle file_;
    Handle backupFile_;
    bool temporaryExists_ = false;
    bool backupExists_ = false;
    bool copied_ = false;
    bool hidden_ = false;
    DWORD previousAttributes_ = INVALID_FILE_ATTRIBUTES;
    FileStamp previous_;
    FileStamp placed_;
    bool stamped_ = false;
    bool readingBack_ = false;
    State state_ = State::Staging;
};

bool FolderLock::Has(std::string_view name) const {
    return std::any_of(members_.begin(), members_.end(),
                       [name](const WindowsStagedFile* file) { return file->Name() == name; });
}

void FolderLock::Enter() {
    if (entered_) return;
    if (mutex_ == nullptr) mutex_ = UsersMutex(key_);
    if (mutex_ != nullptr) {
        // An abandoned mutex is one whose run ended midway: the lock is free, and what that run
        // left is put right by this run's sweep.
        const DWORD waited = WaitForSingleObject(mutex_, kWait);
        if (waited == WAIT_TIMEOUT) throw SystemFailure(kOtherRun);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) FailIn(name_, GetLastError());
    }
    entered_ = true;
}

void FolderLock::Take() {
    if (renaming_) return;
    if (RenamingHere().contains(key_)) throw SystemFailure(kOtherRun);
    Enter();
    renaming_ = true;
    RenamingHere().insert(key_);
    for (WindowsStagedFile* member : members_) member->KeepPreviousAgain();
}

void FolderLock::PutInPlace() {
    if (std::all_of(members_.begin(), members_.end(),
                    [](const WindowsStagedFile* member) { return member->PutInPlace(); })) {
        done_ = true;
        LetGo();
    }
}

void FolderLock::CheckOthers(const WindowsStagedFile& file) const {
    for (const WindowsStagedFile* member : members_) {
        if (member != &file && member->PutInPlace() && !member->StillInPlace()) {
            throw SystemFailure(kPairChanged);
        }
    }
}

// The key of a folder's lock: its volume and file number, the same however the folder is named
// (a link, a short name, another drive letter for the same share).
std::wstring FolderKey(const std::wstring& folder, const std::wstring& finalPath) {
    const Handle opened(CreateFileW(folder.empty() ? L"." : folder.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FileStamp stamp;
    if (!StampHeld(opened.Get(), stamp)) FailIn(finalPath, GetLastError());
    return Utf8ToWide(
        LockName({stamp.volume, (std::uint64_t{stamp.indexHigh} << 32) | stamp.indexLow}));
}

class WindowsRunFiles : public RunFiles {
public:
    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override {
        const std::wstring finalPath = PathOf(folder, name);
        std::shared_ptr<FolderLock> lock =
            LockFor(FolderKey(folder.wstring(), finalPath), finalPath, name);
        lock->Enter();
        Target target = ResolveTarget(finalPath);
        CheckSideNamesFit(target.path);
        if (name == kStagingFileName) {
            std::wstring paper;
            try {
                paper = ResolveTarget(PathOf(folder, kPaperFileName)).path;
            } catch (const SystemFailure&) {
                // The paper's own run says what is wrong with it; nothing of a killed run's is
                // put back meanwhile.
            }
            // The paper's side names too, before the answers' are made.
            if (!paper.empty()) CheckSideNamesFit(paper);
            if (!paper.empty()) {
                PutBackAnswersOfAKilledRun(target.path, paper);
                target = ResolveTarget(finalPath);
            }
        }
        return std::make_unique<WindowsStagedFile>(std::move(target), std::string(name),
                                                   std::move(lock));
    }

private:
    static std::wstring PathOf(const std::filesystem::path& folder, std::string_view name) {
        const std::wstring wideName = Utf8ToWide(name);
        return folder.empty() ? wideName : (folder / std::filesystem::path(wideName)).wstring();
    }

    // The lock of the run a new file belongs to: the latest one of the folder that lives, has not
    // yet begun to put its files in place and has no file of this name yet; else a new run's.
    std::shared_ptr<FolderLock> LockFor(const std::wstring& key, const std::wstring& finalPath,
                                        std::string_view name) {
        std::vector<std::weak_ptr<FolderLock>>& runs = runs_[key];
        std::erase_if(runs, [](const std::weak_ptr<FolderLock>& run) { return run.expired(); });
        std::shared_ptr<FolderLock> lock = runs.empty() ? nullptr : runs.back().lock();
        if (lock == nullptr || lock->Held() || lock->Has(name)) {
            lock = std::make_shared<FolderLock>(key, finalPath);
            runs.push_back(lock);
        }
        return lock;
    }

    std::map<std::wstring, std::vector<std::weak_ptr<FolderLock>>> runs_;
};

}  // namespace

RunFiles& SystemRunFiles() {
    static WindowsRunFiles files;
    return files;
}

}  // namespace morvex::platform
