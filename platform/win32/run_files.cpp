// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on the Windows API, wide-character calls only: each file is written under a
// temporary name beside the file it replaces, read back from that temporary, and put in place by
// ReplaceFileW, which keeps the previous file under a backup name for Restore(). Every failure
// carries the system's own text for GetLastError(), never the C runtime's errno.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/system_run_files.h"

namespace morvex::platform {
namespace {

// Not in every mingw-w64 winerror.h; Windows 8 and later have a text for it.
constexpr DWORD kDirectoryNotSupported = 336;

std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int wideLength = static_cast<int>(length);
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int byteLength = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), byteLength, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), byteLength, out.data(), size);
    return out;
}

// The system's text for an error code in the user's language, without the line end it comes
// with; the error box decides about the full stop. Empty where the system has no text.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return {};
    std::size_t end = length;
    while (end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n')) --end;
    std::string reason = Utf8(text, end);
    LocalFree(text);
    return reason;
}

[[noreturn]] void Fail(DWORD code) {
    std::string reason = SystemText(code);
    if (reason.empty()) reason = "системная ошибка " + std::to_string(code);
    throw SystemFailure(reason);
}

// A folder where a file should be: the system's own words for it where it has them, else what
// it says when a folder is opened for writing.
[[noreturn]] void FailFolder() {
    Fail(SystemText(kDirectoryNotSupported).empty() ? ERROR_ACCESS_DENIED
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
        if (error != ERROR_FILE_NOT_FOUND) Fail(error);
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

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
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

class WindowsStagedFile : public StagedFile {
public:
    explicit WindowsStagedFile(Target target) : target_(std::move(target)) {
        // A clash means a name left by a process that had this number before; try the next.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = SideName(target_.path, L"tmp");
            writer_.Reset(CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (writer_.IsOpen()) return;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Fail(error);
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
            if (!ReplaceFileW(target_.path.c_str(), temporary_.c_str(), backup_.c_str(),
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

    // A temporary that failed goes at once, so that a full disk gets its room back before the
    // error is shown.
    [[noreturn]] void Abandon(DWORD error) {
        writer_.Reset();
        reader_.Reset();
        DeleteFileW(temporary_.c_str());
        state_ = State::Done;
        Fail(error);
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
        const std::wstring wideName = Wide(name);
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
