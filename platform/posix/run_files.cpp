// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on POSIX. Each file is written as a temporary without a name where the file
// system allows it, named beside its final name only once it is whole and renamed straight over
// that name, so that the final name always holds a whole file. The previous file is kept by a
// second name until the run is over, so that putting it back is one rename and needs no space.
//
// Every name the run gives beside a final one is hidden, of one pattern, the user's own and
// locked for as long as it exists; what a killed run leaves, the next run clears, and it clears
// nothing that is not surely such a leftover.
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
#include <set>
#include <string>
#include <utility>

#include "generation/generation_run.h"
#include "platform/posix/system_text.h"
#include "platform/refusal_texts.h"
#include "platform/system_run_files.h"

namespace morvex::platform {

namespace {

// Shown when the name belongs to a pipe, a device or a socket: opening one could block or read
// forever, so it is never opened, and no errno says just this.
constexpr const char* kNotRegularFile = "это не обычный файл";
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

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A write lock on the whole file for as long as this open file is open. It belongs to the open
// file, not to the process: a duplicate descriptor shares it, closing one of them keeps it, and
// the program's own second open of the same file is refused it like anybody else's.
bool Lock(int fd) {
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// A side file of the run is locked before it has a name, or the moment it gets one, so that no
// run's sweep takes it while it is in use. Where the file system keeps no locks the sweep can
// take none either and leaves the name alone; only a lock somebody else holds is a failure.
bool LockSideFile(int fd) {
    return Lock(fd) || errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;
}

// Gives an open file one more name, through the kernel's own record of the descriptor, so that
// the name is surely this file's; 0 or the reason it is refused.
int LinkDescriptor(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, linking by the descriptor itself takes a privilege.
    if (errno == ENOENT && linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// A write past the file-size limit or into a pipe nobody reads is to fail with its reason, as
// any refused write does, rather than end the program without a word.
void IgnoreFileSignals() {
    struct sigaction ignore{};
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

// The text of the link at path, which must be the user's own or the system's. Its owner and its
// text are read from the one link held open, so that a link put in its place meanwhile cannot
// pass off its text under the other's owner.
std::string TrustedLinkText(const std::string& path) {
    const Descriptor link(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (link.Get() < 0) Fail(errno);
    struct stat status{};
    if (fstat(link.Get(), &status) != 0) Fail(errno);
    if (!S_ISLNK(status.st_mode)) Refuse(kSwapped);
    if (status.st_uid != geteuid() && status.st_uid != 0) Refuse(kOtherUsersLink);
    // No link's text is longer than a path can be.
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(link.Get(), "", buffer, sizeof buffer);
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

struct Target {
    std::string folder;  // where the file to replace lies, with its slash
    std::string name;    // its name there: the name itself or the end of its links
    bool throughLink = false;
    bool exists = false;
    mode_t mode = 0;

    std::string Path() const { return folder + name; }
};

bool FolderGone(const std::string& folder) {
    struct stat status{};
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
    const Descriptor walked(open(named.c_str(), O_PATH | O_CLOEXEC));
    if (walked.Get() < 0) Fail(errno);
    struct stat status{};
    if (fstat(walked.Get(), &status) != 0) Fail(errno);
    if (!SameFile(status, found)) Refuse(kSwapped);
}

// Walks the name one part at a time to the file it leads to, following every link on the way,
// a folder's as well as the file's, only where it is the user's own or the system's; looks at
// each step without opening it.
Target FinalTarget(const std::string& named) {
    std::string walked = named.starts_with('/') ? "/" : "";  // links followed; ends in '/'
    std::string ahead = named;                               // what is left, from a '/'
    bool followed = false;
    int links = 0;
    for (;;) {
        const std::size_t start = ahead.find_first_not_of('/');
        if (start == std::string::npos) Fail(EISDIR);
        const std::size_t end = ahead.find('/', start);
        const std::string part = ahead.substr(start, end - start);
        ahead.erase(0, end == std::string::npos ? ahead.size() : end);
        const bool last = ahead.find_first_not_of('/') == std::string::npos;
        if (part == "." && !last) continue;
        const std::string path = walked + part;
        struct stat status{};
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) Fail(errno);
            if (followed) Refuse(kDanglingLink);
            // The given folder is missing: making the temporary there says so.
            return {FolderOf(named), NameOf(named), false, false, 0};
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMostLinks) Fail(ELOOP);
            const std::string text = TrustedLinkText(path);
            if (text.starts_with('/')) walked = "/";
            ahead.insert(0, text);
            followed = true;
            continue;
        }
        if (!last) {
            if (!S_ISDIR(status.st_mode)) Fail(ENOTDIR);
            walked = path + "/";
            continue;
        }
        if (S_ISDIR(status.st_mode)) Fail(EISDIR);
        if (!S_ISREG(status.st_mode)) Refuse(kNotRegularFile);
        if (!MayWrite(path, status)) Refuse(kReadOnly);
        if (followed) CheckKernelWalk(named, status);
        return {walked, part, walked != FolderOf(named), true, status.st_mode};
    }
}

// A name beside target that nobody has yet: ".kont.html.<pid>-<n>.tmp". Hidden, and unique
// across processes by the pid and within one by the counter; a name that is taken all the same
// is only tried again.
std::string SideName(const Target& target) {
    static unsigned long counter = 0;
    return target.folder + "." + target.name + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + ".tmp";
}

// Gives an open file a side name beside target that nobody has yet; 0 and the name, or the
// reason it is refused (EEXIST where every name tried was taken).
int LinkAside(int fd, const Target& target, std::string& name) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string tried = SideName(target);
        error = LinkDescriptor(fd, tried);
        if (error == 0) name = std::move(tried);
    }
    return error;
}

// The process whose run made a side name of the file name's: ".<name>.<pid>-<n>.tmp". 0 for any
// other name.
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
    if (entry != ".tmp") return 0;
    return static_cast<pid_t>(pid);
}

// Removes a side name only where it is surely what a killed run of the user's left: the user's
// own plain file, the one listed, no live process of its number here, and no lock on it. A live
// run holds its lock for as long as the name exists, so a run of another process namespace, or
// of another machine where the file system takes locks to its server, keeps its files although
// its number means nothing here. The entry is looked at before it is opened, so that no device
// is ever opened, and the open file compared with it.
void RemoveIfLeftover(int folder, const char* entry, pid_t owner) {
    if (kill(owner, 0) == 0 || errno != ESRCH) return;
    struct stat listed{};
    if (fstatat(folder, entry, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode) ||
        listed.st_uid != geteuid()) {
        return;
    }
    const Descriptor file(openat(folder, entry, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (file.Get() < 0 || fstat(file.Get(), &opened) != 0 || !SameFile(listed, opened) ||
        !Lock(file.Get())) {
        return;
    }
    unlinkat(folder, entry, 0);
}

// Clears, with one read of the folder, the side names that killed runs left beside any of the
// given names.
void ClearLeftovers(const std::string& where, const std::set<std::string>& names) {
    DIR* folder = opendir(Usable(where).c_str());
    if (folder == nullptr) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(folder)) {
        for (const std::string& name : names) {
            const pid_t owner = SideNameOwner(entry->d_name, name);
            if (owner == 0) continue;
            if (owner != self) RemoveIfLeftover(dirfd(folder), entry->d_name, owner);
            break;
        }
    }
    closedir(folder);
}

// One file beside the target: without a name while it is written, where the file system
// allows it, else under a side name from the start.
class SideFile {
public:
    explicit SideFile(const Target& target) : target_(target) {
        fd_ = open(Usable(target_.folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            if (LockSideFile(fd_)) return;
            // A constructor that throws runs no destructor: the descriptor is closed here.
            const int error = errno;
            close(fd_);
            Fail(error);
        }
        // Without it the call reports one of these, depending on the kernel and file system.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailIn(target_, errno);
        fd_ = CreateNamed();
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() {
        // The name goes while the lock still holds it.
        if (!name_.empty()) unlink(name_.c_str());
        if (fd_ >= 0) close(fd_);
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
            std::string name = SideName(target_);
            const int fd =
                open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                if (!LockSideFile(fd)) {
                    const int error = errno;
                    unlink(name.c_str());
                    close(fd);
                    Fail(error);
                }
                name_ = std::move(name);
                return fd;
            }
            if (errno != EEXIST || attempt + 1 == kNameAttempts) FailIn(target_, errno);
        }
    }

    void Name() {
        const int error = LinkAside(fd_, target_, name_);
        if (error == 0) return;
        if (error != EEXIST && FolderGone(target_.folder)) FailIn(target_, error);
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
        file_.emplace(target_);
        // A file that replaces another keeps its read and write permissions, as an edited file
        // would (never a set-user or set-group bit).
        if (target_.exists) fchmod(file_->Descriptor(), target_.mode & 0777);
    }
    PosixStagedFile(const PosixStagedFile&) = delete;
    PosixStagedFile& operator=(const PosixStagedFile&) = delete;

    ~PosixStagedFile() override {
        if (!previousName_.empty()) unlink(previousName_.c_str());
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
        // The new file goes over the previous one's name in one rename, so the name never
        // stands empty.
        KeepPrevious();
        file_->PutInPlace();
        file_.reset();
    }

    void Restore() override {
        if (!previousName_.empty()) {
            if (rename(previousName_.c_str(), target_.Path().c_str()) != 0) {
                FailIn(target_, errno);
            }
            previousName_.clear();
        } else if (previous_ < 0) {
            if (previousError_ != ENOENT) Fail(previousError_);
            // There was none: the new file goes.
            if (unlink(target_.Path().c_str()) != 0 && errno != ENOENT) FailIn(target_, errno);
            return;
        } else {
            CopyBack();
        }
        close(previous_);
        previous_ = -1;
        previousError_ = EBADF;
    }

private:
    // Holds the file the new one is to go over, for Restore(): by a second name of the previous
    // file where the file system allows it, else by its descriptor alone, to be copied back. The
    // lock is taken before the second name exists and kept until it is gone, so the name is
    // never unlocked. Only the user's own file gets one: a side name of somebody else's would
    // be nobody's to sweep after a kill.
    void KeepPrevious() {
        const std::string final = target_.Path();
        struct stat listed{};
        if (lstat(final.c_str(), &listed) != 0) {
            if (errno == ENOENT) return;
            FailIn(target_, errno);
        }
        if (!S_ISREG(listed.st_mode)) Refuse(kSwapped);
        previous_ = open(final.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (previous_ < 0) FailIn(target_, errno);
        struct stat status{};
        if (fstat(previous_, &status) != 0) Fail(errno);
        if (!SameFile(listed, status)) Refuse(kSwapped);
        previousMode_ = status.st_mode;
        if (status.st_uid != geteuid() || !Lock(previous_)) return;
        const int error = LinkAside(previous_, target_, previousName_);
        // Where the file system has no hard links, or refuses this one, or no name was free,
        // the copy it is.
        if (error == 0 || error == EEXIST || error == EPERM || error == EXDEV || error == EMLINK ||
            error == EOPNOTSUPP || error == ENOENT) {
            return;
        }
        // Anything else, a full folder above all, ends the run before a name has changed.
        FailIn(target_, error);
    }

    void CopyBack() {
        SideFile copy(target_);
        copy.CopyFrom(previous_);
        fchmod(copy.Descriptor(), previousMode_ & 0777);
        copy.PutInPlace();
    }

    Target target_;
    std::optional<SideFile> file_;
    int previous_ = -1;         // the file Replace() put the new one over
    std::string previousName_;  // its second name, where it has one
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
        Target target = FinalTarget(path);
        SweepOncePerRun(target);
        return std::make_unique<PosixStagedFile>(std::move(target));
    }

private:
    // One read of a folder per run clears the leftovers of both of the run's files. A run asks
    // for each of its files once, so a name asked for again in the folder last swept, or a file
    // in another folder, is the next run's and sweeps again; a run whose files lie in one folder
    // sweeps exactly once.
    void SweepOncePerRun(const Target& target) {
        if (target.folder != sweptFolder_ || asked_.contains(target.name)) {
            ClearLeftovers(target.folder, {std::string(kStagingFileName),
                                           std::string(kPaperFileName), target.name});
            sweptFolder_ = target.folder;
            asked_.clear();
        }
        asked_.insert(target.name);
    }

    std::optional<std::string> sweptFolder_;
    std::set<std::string> asked_;  // the names asked for there since
};

}  // namespace

RunFiles& SystemRunFiles() {
    static PosixRunFiles files;
    return files;
}

}  // namespace morvex::platform
