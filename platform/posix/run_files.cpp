// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on POSIX. Each file is written as a temporary without a name where the file
// system allows it, named beside its final name only once it is whole and renamed straight over
// that name, so that the final name always holds a whole file and a killed run leaves at most
// one hidden name, which the next run clears. The previous file is held by a descriptor for
// Restore(), never by a second name.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/system_text.h"
#include "platform/refusal_texts.h"
#include "platform/system_run_files.h"

namespace morvex::platform {

namespace {

// Shown when the name belongs to a pipe, a device or a socket: opening one could block or read
// forever, so it is never opened, and no errno says just this.
constexpr const char* kNotRegularFile = "это не обычный файл";
// A link in a folder where anybody may make files, planted by somebody else: following it would
// let them choose which of the user's files the run overwrites. The kernel refuses such links
// where it is set to; this says the same on any setting.
constexpr const char* kOtherUsersLink = "это ссылка другого пользователя в общей папке";
// A link that names nothing: following it would make a file wherever its text points.
constexpr const char* kDanglingLink = "ссылка ведёт к файлу, которого нет";
constexpr const char* kLinkedFolderGone = "папка, куда ведёт ссылка, больше не существует";
// The name led somewhere else when the kernel followed it than when it was looked at.
constexpr const char* kSwapped = "файл подменили во время проверки";

// Links followed before giving up, as the kernel does for a path.
constexpr int kMostLinks = 40;
// Tries up to this many fresh names when one is taken.
constexpr int kNameAttempts = 100;

[[noreturn]] void Fail(int error) { throw SystemFailure(SystemReason(error)); }
[[noreturn]] void Refuse(const char* reason) { throw SystemFailure(reason); }

// A write past the file-size limit or into a pipe nobody reads is to fail with its reason, as
// any refused write does, rather than end the program without a word.
void IgnoreFileSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// Reads up to size bytes at the descriptor's position, as many as one call gives; 0 at the end.
std::size_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) Fail(errno);
    }
}

std::string ReadLink(const std::string& path) {
    // No link's text is longer than a path can be.
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) == sizeof buffer) Fail(ENAMETOOLONG);
    return {buffer, static_cast<std::size_t>(length)};
}

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as the system calls take it: "." for the working folder.
std::string Usable(const std::string& folder) { return folder.empty() ? "." : folder; }

// Whether the file's own permissions let this user write it. The kernel judges for an ordinary
// user, groups and access lists included; root, whom it never stops, is held to the bits: any
// write bit at all.
bool MayWrite(const std::string& path, const struct stat& status) {
    if (geteuid() == 0) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// The kernel's rule for links in shared folders: in a folder with the sticky bit that everybody
// may write, a link is followed only if it belongs to the user or to the folder's owner.
void CheckLinkOwner(const std::string& folder, const struct stat& link) {
    struct stat status {};
    if (stat(Usable(folder).c_str(), &status) != 0) Fail(errno);
    if ((status.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return;
    if (link.st_uid == geteuid() || link.st_uid == status.st_uid) return;
    Refuse(kOtherUsersLink);
}

struct Target {
    std::string folder;  // where the file to replace lies, with its slash
    std::string name;    // its name there: the name itself or the end of its links
    bool throughLink = false;
    bool exists = false;
    mode_t mode = 0;

    std::string Path() const { return folder + name; }
};

bool FolderGone(const std::string& folder) {
    struct stat status {};
    if (stat(Usable(folder).c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    // A removed folder the program still stands in has no name left.
    return status.st_nlink == 0;
}

// The system's reason, unless the folder itself has gone: the system then says that a file is
// missing, or even that the operation is not permitted, which would send the user looking for
// the wrong thing.
[[noreturn]] void FailIn(const Target& target, int error) {
    if (FolderGone(target.folder)) {
        Refuse(target.throughLink ? kLinkedFolderGone : kFolderGone);
    }
    Fail(error);
}

// The kernel follows the name itself, applying its own rule for links, and must arrive at the
// file that was looked at. A path descriptor opens nothing: no permission is asked for and no
// pipe can block.
void CheckKernelWalk(const std::string& named, const struct stat& found) {
    const int fd = open(named.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    struct stat status {};
    const int statError = fstat(fd, &status) == 0 ? 0 : errno;
    close(fd);
    if (statError != 0) Fail(statError);
    if (status.st_dev != found.st_dev || status.st_ino != found.st_ino) Refuse(kSwapped);
}

// Follows the name's links to the file they end in, looking at each step without opening it.
Target FinalTarget(const std::string& named) {
    std::string path = named;
    bool followed = false;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) Fail(errno);
            if (followed) Refuse(kDanglingLink);
            return {FolderOf(path), NameOf(path), false, false, 0};
        }
        if (S_ISLNK(status.st_mode)) {
            CheckLinkOwner(FolderOf(path), status);
            std::string link = ReadLink(path);
            if (!link.starts_with('/')) link = FolderOf(path) + link;
            path = std::move(link);
            followed = true;
            continue;
        }
        if (S_ISDIR(status.st_mode)) Fail(EISDIR);
        if (!S_ISREG(status.st_mode)) Refuse(kNotRegularFile);
        if (!MayWrite(path, status)) Refuse(kReadOnly);
        if (followed) CheckKernelWalk(named, status);
        return {FolderOf(path), NameOf(path), FolderOf(path) != FolderOf(named), true,
                status.st_mode};
    }
    Fail(ELOOP);
}

// A name beside target that nobody has yet: ".kont.html.<pid>-<n>.<purpose>". Hidden, and unique
// across processes by the pid and within one by the counter; a name that is taken all the same
// is only tried again.
std::string SideName(const Target& target, const char* purpose) {
    static unsigned long counter = 0;
    return target.folder + "." + target.name + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "." + purpose;
}

// The process whose run made a side name of target's: ".<name>.<pid>-<n>.tmp", or ".old" as
// earlier runs named the previous file they kept. 0 for any other name.
pid_t SideNameOwner(std::string_view entry, const std::string& name) {
    if (!entry.starts_with('.')) return 0;
    entry.remove_prefix(1);
    if (!entry.starts_with(name) || entry.size() <= name.size() || entry[name.size()] != '.') {
        return 0;
    }
    entry.remove_prefix(name.size() + 1);
    long pid = 0;
    const auto [pidEnd, pidError] =
        std::from_chars(entry.data(), entry.data() + entry.size(), pid);
    if (pidError != std::errc() || pidEnd == entry.data() || pid <= 0 || pid > INT_MAX) return 0;
    entry.remove_prefix(static_cast<std::size_t>(pidEnd - entry.data()));
    if (!entry.starts_with('-')) return 0;
    entry.remove_prefix(1);
    unsigned long n = 0;
    const auto [nEnd, nError] = std::from_chars(entry.data(), entry.data() + entry.size(), n);
    if (nError != std::errc() || nEnd == entry.data()) return 0;
    entry.remove_prefix(static_cast<std::size_t>(nEnd - entry.data()));
    if (entry != ".tmp" && entry != ".old") return 0;
    return static_cast<pid_t>(pid);
}

// Removes the side names of target's that a run killed midway left: only names of this program's
// own pattern, only plain files, and only where the process that made them is gone, so that a
// live run in another window keeps its own.
void ClearLeftovers(const Target& target) {
    DIR* folder = opendir(Usable(target.folder).c_str());
    if (folder == nullptr) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(folder)) {
        const pid_t owner = SideNameOwner(entry->d_name, target.name);
        if (owner == 0 || owner == self) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat status {};
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// One file beside the target: without a name while it is written, where the file system
// allows it, else under a side name from the start.
class SideFile {
public:
    explicit SideFile(const Target& target) : target_(target) {
        fd_ = open(Usable(target_.folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        // Without it the call reports one of these, depending on the kernel and file system.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailIn(target_, errno);
        fd_ = CreateNamed();
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
    }

    int Descriptor() const { return fd_; }
    // Keeps the file open by another descriptor and closes the first, which reports what
    // writing it left unsaid; Linux closes it even then, so the close is never retried.
    void CloseFirstDescriptor() {
        const int kept = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        const int keptError = errno;
        const int fd = std::exchange(fd_, kept);
        if (close(fd) != 0 && errno != EINTR) Fail(errno);
        if (kept < 0) Fail(keptError);
    }

    // Gives the file its side name, if it has none yet, and renames it over the target's name.
    void PutInPlace() {
        if (name_.empty()) Name();
        const std::string final = target_.Path();
        if (rename(name_.c_str(), final.c_str()) != 0) {
            const int error = errno;
            unlink(name_.c_str());
            name_.clear();
            FailIn(target_, error);
        }
        name_.clear();
    }

    // Writes all of another file's bytes, from its start, after this file's own.
    void CopyFrom(int from) {
        char chunk[65536];
        if (lseek(from, 0, SEEK_SET) != 0) Fail(errno);
        while (const std::size_t got = ReadSome(from, chunk, sizeof chunk)) {
            WriteAll(std::string_view(chunk, got));
        }
    }

    void WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                Fail(errno);
            }
            if (written == 0) Fail(ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    int CreateNamed() {
        for (int attempt = 0;; ++attempt) {
            std::string name = SideName(target_, "tmp");
            const int fd =
                open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                name_ = std::move(name);
                return fd;
            }
            if (errno != EEXIST || attempt + 1 == kNameAttempts) FailIn(target_, errno);
        }
    }

    void Name() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = SideName(target_, "tmp");
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
                name_ = std::move(name);
                return;
            }
            if (errno == EEXIST) continue;
            if (FolderGone(target_.folder)) FailIn(target_, errno);
            break;
        }
        // No /proc and no right to link by descriptor: the bytes go into a named copy.
        const int from = fd_;
        fd_ = CreateNamed();
        CopyFrom(from);
        close(from);
    }

private:
    const Target& target_;
    int fd_ = -1;
    std::string name_;  // its side name while it has one
};

class PosixStagedFile final : public StagedFile {
public:
    explicit PosixStagedFile(Target target) : target_(std::move(target)) {
        ClearLeftovers(target_);
        file_.emplace(target_);
        // A file that replaces another keeps its read and write permissions, as an edited file
        // would (never a set-user or set-group bit).
        if (target_.exists) fchmod(file_->Descriptor(), target_.mode & 0777);
    }
    PosixStagedFile(const PosixStagedFile&) = delete;
    PosixStagedFile& operator=(const PosixStagedFile&) = delete;

    ~PosixStagedFile() override {
        if (previous_ >= 0) close(previous_);
    }

    void Write(std::string_view bytes) override { file_->WriteAll(bytes); }

    void Close() override { file_->CloseFirstDescriptor(); }

    std::size_t ReadBack(char* buffer, std::size_t size) override {
        // Read through a chunk of known size, so that the hardened build checks every read.
        char chunk[65536];
        const int fd = file_->Descriptor();
        if (lseek(fd, 0, SEEK_SET) != 0) Fail(errno);
        std::size_t total = 0;
        while (total < size) {
            const std::size_t got = ReadSome(fd, chunk, std::min(sizeof chunk, size - total));
            if (got == 0) break;
            std::memcpy(buffer + total, chunk, got);
            total += got;
        }
        return total;
    }

    void Replace() override {
        // The previous file stays open here, nameless once replaced, for Restore to copy back;
        // the new one goes over its name in one rename, so the name never stands empty.
        const std::string final = target_.Path();
        previous_ = open(final.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        previousError_ = previous_ >= 0 ? 0 : errno;
        struct stat status {};
        if (previous_ >= 0 && (fstat(previous_, &status) != 0 || !S_ISREG(status.st_mode))) {
            close(previous_);
            previous_ = -1;
            previousError_ = EINVAL;
        }
        previousMode_ = status.st_mode;
        file_->PutInPlace();
        file_.reset();
    }

    void Restore() override {
        if (previous_ < 0) {
            if (previousError_ != ENOENT) Fail(previousError_);
            // There was none: the new file goes.
            if (unlink(target_.Path().c_str()) != 0 && errno != ENOENT) FailIn(target_, errno);
            return;
        }
        SideFile copy(target_);
        copy.CopyFrom(previous_);
        fchmod(copy.Descriptor(), previousMode_ & 0777);
        copy.PutInPlace();
        close(previous_);
        previous_ = -1;
        previousError_ = EBADF;
    }

private:
    Target target_;
    std::optional<SideFile> file_;
    int previous_ = -1;  // the file Replace() put the new one over
    int previousError_ = ENOENT;
    mode_t previousMode_ = 0;
};

class PosixRunFiles final : public RunFiles {
public:
    PosixRunFiles() { IgnoreFileSignals(); }

    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override {
        std::string path =
            folder.empty() ? std::string(name) : (folder / std::filesystem::path(name)).string();
        return std::make_unique<PosixStagedFile>(FinalTarget(path));
    }
};

}  // namespace

RunFiles& SystemRunFiles() {
    static PosixRunFiles files;
    return files;
}

}  // namespace morvex::platform
