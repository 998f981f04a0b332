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
// After windows.h, which it needs.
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
// process number its name carries and whichever machine writes to a shared folder.
Handle OpenLeftover(const std::wstring& path, DWORD access) {
    Handle file(CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) return file;
    const DWORD attributes = AttributesHeld(file);
    FileOwner owner = FileOwner::Other;
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        OwnerOfFile(file.Get(), owner) != ERROR_SUCCESS || owner != FileOwner::User ||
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

// The lock by which two runs in one folder put their pairs in place one after the other: a
// named mutex keyed by the folder's volume and file number, which leaves no file behind and is
// let go of by the system when its run's process ends however it ends. The staged files of one
// run share it; the first to be put in place takes it, and the last to go lets it go.
class FolderLock {
public:
    // name: a path in the folder, for what a failure says.
    FolderLock(std::wstring key, std::wstring name)
        : key_(std::move(key)), name_(std::move(name)) {}
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (held_) {
            ReleaseMutex(mutex_);
            HeldHere().erase(key_);
        }
        if (mutex_ != nullptr) CloseHandle(mutex_);
    }

    bool Held() const { return held_; }
    bool Has(std::string_view name) const;
    void Join(WindowsStagedFile& file) { members_.push_back(&file); }
    void Leave(WindowsStagedFile& file) { std::erase(members_, &file); }

    // Takes the lock, waiting a moment at most for another run of the folder, and then keeps
    // again whatever previous file changed while the lock was not held.
    void Take();
    // Fails where a file of this run already put in place has been changed under it since.
    void CheckOthers(const WindowsStagedFile& file) const;

private:
    // Long enough for another run's two renames on a slow share, short enough to wait out.
    static constexpr DWORD kWait = 3000;

    // A mutex is its owning thread's again for the asking, so a second run in this very process
    // would pass it unseen: the process keeps its own account of which it holds.
    static std::set<std::wstring>& HeldHere() {
        static std::set<std::wstring> held;
        return held;
    }

    std::wstring key_;
    std::wstring name_;
    HANDLE mutex_ = nullptr;
    bool held_ = false;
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
        if (target_.exists) {
            // Somebody's handle that does not share the previous file's deletion, taken since the
            // file was kept, would keep the new one from going over it: told as the system says.
            const DWORD refused = NameMayGo(target_.path);
            if (refused != ERROR_SUCCESS) Abandon(refused);
        }
        // One rename: the final name never stands empty, and the previous file stays under its
        // backup name, so that putting it back needs no space.
        if (!RenameHeld(file_, temporary_, target_.path)) Abandon(GetLastError());
        ForgetTemporary();
        if (backupExists_) HoldBackup();
        // The new file under its final name is the user's now, free for anyone to open.
        file_.Reset();
        stamped_ = StampAt(target_.path, placed_);
        state_ = State::Replaced;
    }

    void Restore() override {
        state_ = State::Done;
        // Where something else has been put at the name since, that is newer than what this
        // run would put back, and stays.
        if (!StillInPlace()) return;
        bool restored = false;
        if (target_.exists) {
            // Back as it was, unhidden even where the rename below fails and it stays aside.
            if (hidden_) SetAttributesHeld(backupFile_, backup_, previousAttributes_);
            restored = RenameHeld(backupFile_, backup_, target_.path);
        } else {
            restored = DeleteFileW(target_.path.c_str()) != 0;
        }
        const DWORD error = restored ? ERROR_SUCCESS : GetLastError();
        backupFile_.Reset();
        // The previous file stays under its backup name rather than be lost.
        ForgetBackup();
        if (!restored) Fail(error);
    }

private:
    enum class State { Staging, Replaced, Done };

    // Whether nobody holds the file open in a way that keeps its name in place: ERROR_SUCCESS,
    // else the system's reason.
    static DWORD NameMayGo(const std::wstring& path) {
        const HANDLE file = CreateFileW(
            path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(file);
        return ERROR_SUCCESS;
    }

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
        const DWORD refused = NameMayGo(target_.path);
        if (refused != ERROR_SUCCESS) FailIn(target_.path, refused);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring name = SideName(target_.path, SideRole::Kept);
            copied_ = false;
            if (!CreateHardLinkW(name.c_str(), target_.path.c_str(), nullptr)) {
                DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                if (!CopyFileExW(target_.path.c_str(), name.c_str(), nullptr, nullptr, nullptr,
                                 COPY_FILE_FAIL_IF_EXISTS)) {
                    error = GetLastError();
                    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                    // What a failed copy left of itself goes at once, for the room it takes.
                    DeleteFileW(name.c_str());
                    FailIn(target_.path, error);
                }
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

void FolderLock::Take() {
    if (held_) return;
    if (HeldHere().contains(key_)) throw SystemFailure(kOtherRun);
    if (mutex_ == nullptr) {
        // Global, so that a run of another user's session is seen too; where that is refused
        // (another user's mutex of the name that does not let this one in), this session's.
        for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
            mutex_ = CreateMutexW(nullptr, FALSE, (space + key_).c_str());
            if (mutex_ != nullptr) break;
        }
        if (mutex_ == nullptr) FailIn(name_, GetLastError());
    }
    // An abandoned mutex is one whose run ended between its renames: the lock is free, and what
    // that run left was put right when this run's files were created.
    const DWORD waited = WaitForSingleObject(mutex_, kWait);
    if (waited == WAIT_TIMEOUT) throw SystemFailure(kOtherRun);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) FailIn(name_, GetLastError());
    held_ = true;
    HeldHere().insert(key_);
    for (WindowsStagedFile* member : members_) member->KeepPreviousAgain();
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
        Target target = ResolveTarget(finalPath);
        if (name == kStagingFileName) {
            std::wstring paper;
            try {
                paper = ResolveTarget(PathOf(folder, kPaperFileName)).path;
            } catch (const SystemFailure&) {
                // The paper's own run says what is wrong with it; nothing of a killed run's is
                // put back meanwhile.
            }
            if (!paper.empty()) {
                PutBackAnswersOfAKilledRun(target.path, paper);
                target = ResolveTarget(finalPath);
            }
        }
        const std::wstring key = FolderKey(folder.wstring(), finalPath);
        return std::make_unique<WindowsStagedFile>(std::move(target), std::string(name),
                                                   LockFor(key, finalPath, name));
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
