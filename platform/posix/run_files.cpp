// SPDX-License-Identifier: GPL-3.0-or-later
// The run's files on POSIX. Each file is written as a temporary without a name where the file
// system allows it, named beside its final name only once it is whole and renamed straight over
// that name, so that the final name always holds a whole file. The previous file is kept by a
// second name until the run is over, so that putting it back is one rename and needs no space.
//
// The names are walked once, one hop at a time, to a descriptor of the folder each file lies
// in; every later step is taken relative to that descriptor, so a folder exchanged on the way
// afterwards changes nothing of what the run touches.
//
// Every name the run gives beside a final one is hidden, of one pattern, the user's own and
// locked for as long as it exists; what a killed run leaves, the next run clears, and it clears
// nothing that is not surely such a leftover.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generation/generation_run.h"
#include "platform/posix/system_text.h"
#include "platform/refusal_texts.h"
#include "platform/run_file_rules.h"
#include "platform/system_run_files.h"

namespace morvex::platform {

namespace {

// Shown when the name belongs to a pipe, a device or a socket: opening one could block or read
// forever, so it is never opened, and no errno says just this.
constexpr const char* kNotRegularFile = "это не обычный файл";
// A link that names nothing: following it would make a file wherever its text points.
constexpr const char* kDanglingLink = "ссылка ведёт к файлу, которого нет";
constexpr const char* kLinkedFolderGone = "папка, куда ведёт ссылка, больше не существует";
// The name led somewhere else when it was used than when it was looked at.
constexpr const char* kSwapped = "файл подменили во время проверки";

// Links followed before giving up, as the kernel does for a path.
constexpr int kMostLinks = 40;
// Tries up to this many fresh names when one is taken.
constexpr int kNameAttempts = 100;
// How long a run waits for another run of the same folder to finish naming its pair: far
// longer than any run takes to rename two files, short enough that the window answers.
constexpr int kLockWaitMilliseconds = 2000;
constexpr int kLockRetryMilliseconds = 20;

[[noreturn]] void Fail(int error) { throw SystemFailure(SystemReason(error)); }
[[noreturn]] void Refuse(const char* reason) { throw SystemFailure(reason); }

// A descriptor closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { Reset(); }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset() {
        if (fd_ >= 0) close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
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

// Whether a refused lock means only that the file system keeps no locks.
bool NoLocksHere(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// A side file of the run is locked before it has a name, or the moment it gets one, so that no
// run's sweep takes it while it is in use. Where the file system keeps no locks the sweep can
// take none either and leaves the name alone; only a lock somebody else holds is a failure.
bool LockSideFile(int fd) { return Lock(fd) || NoLocksHere(errno); }

// Gives an open file one more name in folder, through the kernel's own record of the
// descriptor, so that the name is surely this file's; 0 or the reason it is refused.
int LinkDescriptor(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, linking by the descriptor itself takes a privilege.
    if (errno == ENOENT && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// Renames from to to in folder only where to does not exist, so that nothing somebody else put
// there is replaced; where the file system cannot rename so, by a second name and the removal of
// the first, which replaces nothing either. False, with errno, where neither can be done.
bool MoveWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    unlinkat(folder, from.c_str(), 0);
    return true;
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

void Pause(int milliseconds) {
    const timespec pause{0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
}

// Reads up to size bytes at the descriptor's position, as many as one call gives; 0 at the end.
std::size_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) Fail(errno);
    }
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (written == 0) Fail(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes all of another file's bytes, from its start, at the end of to.
void CopyAll(int from, int to) {
    char chunk[65536];
    if (lseek(from, 0, SEEK_SET) != 0) Fail(errno);
    while (const std::size_t got = ReadSome(from, chunk, sizeof chunk)) {
        WriteAll(to, std::string_view(chunk, got));
    }
}

// The access list (a POSIX ACL) as the kernel keeps it, beside the permission bits: read and
// given back whole, as the attribute's bytes, which is all a copy of it needs and needs no
// library. Empty where the file has none or its file system keeps none.
constexpr const char* kAccessList = "system.posix_acl_access";

std::string AccessListOf(int fd) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, kAccessList, nullptr, 0);
        if (size <= 0) return {};
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fgetxattr(fd, kAccessList, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return list;
        }
        // Grown between the two calls: asked again.
        if (errno != ERANGE) return {};
    }
}

// Gives the file the access list, after its permission bits, whose group bits the list's mask
// then sets. A file system that keeps no lists has none to lose; any other refusal fails the
// run, since the new file would let in whoever the teacher kept out.
void SetAccessList(int fd, const std::string& list) {
    if (list.empty() || fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0) return;
    if (errno != ENOTSUP && errno != EOPNOTSUPP) Fail(errno);
}

// The user the run acts for and its process, read once at the start of each run.
uid_t theUser = 0;
std::uint32_t theProcess = 0;

// Whether the user is the file's owner, whose permissions the run may pass on to its own file.
bool Own(const struct stat& status) { return status.st_uid == theUser; }

// Whether the file's own permissions let this user have it the way the run needs. The kernel
// judges for an ordinary user, groups and access lists included; root, whom it never stops, is
// held to the write bits: any write bit at all.
// The file is asked about through its descriptor (any kind, a path descriptor too), so that a
// name exchanged meanwhile cannot answer for it; by its name only where there is no /proc.
bool MayAccess(int folder, int file, const std::string& name, const struct stat& status, int how) {
    if (theUser == 0) return how == R_OK || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (faccessat(AT_FDCWD, self.c_str(), how, AT_EACCESS) == 0) return true;
    if (errno != ENOENT) return errno != EACCES;
    return faccessat(folder, name.c_str(), how, AT_EACCESS) == 0 || errno != EACCES;
}

// What may stand at a final name: a plain file the user may write; another user's besides only
// if the user may read it, since it is kept by a copy of the user's own.
// In a folder with the sticky bit, another user's file may be replaced only by the folder's
// owner (or root), whatever its own permissions say: it is theirs.
void CheckFinal(int folder, const struct stat& folderStatus, int file, const std::string& name,
                const struct stat& status) {
    if (S_ISDIR(status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(status.st_mode)) Refuse(kNotRegularFile);
    if (!MayAccess(folder, file, name, status, W_OK)) {
        Refuse(Own(status) ? kReadOnly : kOtherUsersFile);
    }
    if (Own(status)) return;
    if (!MayAccess(folder, file, name, status, R_OK)) Refuse(kOtherUsersFile);
    if ((folderStatus.st_mode & S_ISVTX) != 0 && folderStatus.st_uid != theUser && theUser != 0) {
        Refuse(kOtherUsersFile);
    }
}

struct Target {
    // The folder the file to replace lies in, as the walk reached it: the run's start folder
    // itself for a bare name, which both files then share.
    std::shared_ptr<const Descriptor> folder;
    std::string name;  // its name there: the name itself or the end of its links
    bool throughLink = false;
    bool exists = false;
    struct stat status{};        // the file that was checked, where there was one
    struct stat folderStatus{};  // the folder's, as the walk left it
};

bool FolderGone(int folder) {
    struct stat status{};
    // A removed folder the program still stands in has no name left.
    return fstat(folder, &status) != 0 || status.st_nlink == 0;
}

// The system's reason, unless the folder itself has gone: the system then says that a file is
// missing, or even that the operation is not permitted, which would send the user looking for
// the wrong thing.
[[noreturn]] void FailIn(const Target& target, int error) {
    if (FolderGone(target.folder->Get())) {
        Refuse(target.throughLink ? kLinkedFolderGone : kFolderGone);
    }
    Fail(error);
}

// The text of the link held open, which must be the user's own or the system's. Its owner and
// its text are read from the one descriptor, so that a link put in its place meanwhile cannot
// pass off its text under the other's owner.
std::string TrustedLinkText(int link, const struct stat& status) {
    if (status.st_uid != theUser && status.st_uid != 0) Refuse(kOtherUsersLink);
    // No link's text is longer than a path can be.
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(link, "", buffer, sizeof buffer);
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) == sizeof buffer) Fail(ENAMETOOLONG);
    return {buffer, static_cast<std::size_t>(length)};
}

// The user's own runtime folder ($XDG_RUNTIME_DIR), where nobody else can make or open a file:
// a folder of the user's that nobody else may enter. An invalid descriptor where there is none;
// no other place will do, since a name anybody else may make first is a lock anybody may hold.
Descriptor PrivateFolder() {
    const char* path = getenv("XDG_RUNTIME_DIR");
    if (path == nullptr || path[0] != '/') return {};
    Descriptor folder(open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status{};
    if (folder.Get() < 0 || fstat(folder.Get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != theUser || (status.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

// A folder the walks of a run start from, the working folder or the root, opened once per run
// with its status, which every name that starts there shares.
struct Start {
    std::shared_ptr<const Descriptor> folder;
    struct stat status{};
};

class RunStart {
public:
    const Start& Here() { return Open(here_, "."); }
    const Start& Root() { return Open(root_, "/"); }
    // The user's runtime folder, looked for once per run: -1 where there is none.
    int Private() {
        if (!private_) private_ = PrivateFolder();
        return private_->Get();
    }

private:
    static const Start& Open(Start& start, const char* path) {
        if (start.folder) return start;
        Descriptor folder(open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0 || fstat(folder.Get(), &start.status) != 0) Fail(errno);
        start.folder = std::make_shared<const Descriptor>(std::move(folder));
        return start;
    }

    Start here_;
    Start root_;
    std::optional<Descriptor> private_;
};

// Walks the name one part at a time to the file it leads to, following every link on the way,
// a folder's as well as the file's, only where it is the user's own or the system's. Each hop
// is opened as a path descriptor, which opens nothing: no permission is asked for and no pipe
// can block; the next hop is looked up in the one before, never by a path again.
Target FinalTarget(const std::string& named, RunStart& run) {
    Target target;
    const auto enter = [&target](const Start& start) {
        target.folder = start.folder;
        target.folderStatus = start.status;
    };
    enter(named.starts_with('/') ? run.Root() : run.Here());
    std::string ahead = named;  // what is left, from a '/'
    bool followed = false;
    int links = 0;
    for (;;) {
        const std::size_t start = ahead.find_first_not_of('/');
        if (start == std::string::npos) Fail(EISDIR);
        const std::size_t end = ahead.find('/', start);
        std::string part = ahead.substr(start, end - start);
        ahead.erase(0, end == std::string::npos ? ahead.size() : end);
        const bool last = ahead.find_first_not_of('/') == std::string::npos;
        if (part == "." && !last) continue;
        Descriptor hop(
            openat(target.folder->Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (hop.Get() < 0) {
            if (errno != ENOENT) FailIn(target, errno);
            if (followed) Refuse(kDanglingLink);
            // The given folder is missing.
            if (!last || target.folderStatus.st_nlink == 0) Refuse(kFolderGone);
            target.name = std::move(part);
            return target;
        }
        struct stat status{};
        if (fstat(hop.Get(), &status) != 0) Fail(errno);
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMostLinks) Fail(ELOOP);
            const std::string text = TrustedLinkText(hop.Get(), status);
            if (text.starts_with('/')) {
                enter(run.Root());
                target.throughLink = true;
            }
            ahead.insert(0, text);
            followed = true;
            continue;
        }
        if (!last) {
            if (!S_ISDIR(status.st_mode)) Fail(ENOTDIR);
            target.folder = std::make_shared<const Descriptor>(std::move(hop));
            target.folderStatus = status;
            target.throughLink = target.throughLink || followed;
            continue;
        }
        if (target.folderStatus.st_nlink == 0) FailIn(target, ENOENT);
        CheckFinal(target.folder->Get(), target.folderStatus, hop.Get(), part, status);
        target.name = std::move(part);
        target.exists = true;
        target.status = status;
        return target;
    }
}

using Role = SideRole;

// Bits nobody can guess, for the part of a side name that another user who reads the window's
// pid could otherwise compute and plant beforehand. Where the kernel has no getrandom, a count
// of this process's names keeps them apart, as before.
std::uint64_t UnguessablePart() {
    static std::uint64_t counter = 0;
    std::uint64_t part = 0;
    if (getrandom(&part, sizeof part, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof part)) {
        return part;
    }
    return counter++;
}

// A name beside target that nobody has yet, of the shared grammar: ".kont.html.<pid>-<part>.tmp"
// for a file the run makes, ".kont.html.<pid>-<part>.prev" for the previous file it keeps. A name
// that is taken all the same is only tried again.
std::string SideName(const Target& target, Role role) {
    return platform::SideName(kPosixSideNames, target.name, theProcess, UnguessablePart(), role);
}

// Gives an open file a side name beside target that nobody has yet; 0 and the name, or the
// reason it is refused (EEXIST where every name tried was taken).
int LinkAside(int fd, const Target& target, Role role, std::string& name) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string tried = SideName(target, role);
        error = LinkDescriptor(fd, target.folder->Get(), tried);
        if (error == 0) name = std::move(tried);
    }
    return error;
}

// How the process a side name carries is seen from here. A process that the user may not signal
// (EPERM) is another user's, and so no run whose side files are this user's.
RunProcess SeenProcess(std::uint32_t pid) {
    if (kill(static_cast<pid_t>(pid), 0) == 0) return RunProcess::Running;
    return errno == EPERM ? RunProcess::AnotherUsers : RunProcess::Gone;
}

bool DeadRunsName(const SideNameOf& side) {
    return MayBeLeftover(side.pid, theProcess, SeenProcess(side.pid), false);
}

// The user's own plain file at entry, a leftover of a run that is surely over (DeadRunsName),
// open and locked; an invalid descriptor for anything else. The lock is free only where the run
// is over: a live run holds its lock for as long as the name exists, so a run of another process
// namespace, or of another machine where the file system takes locks to its server, keeps its
// files although its number means nothing here, and a file system that keeps no locks keeps
// every name. The entry is looked at before it is opened, so that no device is ever opened, and
// the open file compared with it.
Descriptor OpenLeftover(int folder, const std::string& entry) {
    struct stat listed{};
    if (fstatat(folder, entry.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(listed.st_mode) || !Own(listed)) {
        return {};
    }
    Descriptor file(openat(folder, entry.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (file.Get() < 0 || fstat(file.Get(), &opened) != 0 || !SameFile(listed, opened) ||
        !Lock(file.Get())) {
        return {};
    }
    return file;
}

FolderId IdOf(const struct stat& folder) {
    return {static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino)};
}

// The lock that orders the user's runs of one folder while one of them looks at or renames its
// pair, waiting a moment at most: a file of the folder's identity in the user's runtime folder,
// which only the user can open, so that nobody who may merely read the folder (or anything in
// it) can hold a run up. It belongs to the open file and goes with the process, however it ends.
// Where the user has no runtime folder, or its file system keeps no locks, the run goes
// unlocked rather than be refused: the pair's checks before each rename still hold.
class FolderLock {
public:
    // place: the user's runtime folder, or -1.
    FolderLock(FolderId folder, int place) {
        if (place < 0) return;
        const std::string name = LockName(folder) + ".lock";
        fd_ = Descriptor(openat(place, name.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        struct stat status{};
        if (fd_.Get() < 0 || fstat(fd_.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != theUser) {
            fd_.Reset();
            return;
        }
        for (int waited = 0;;) {
            if (flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                fd_.Reset();
                return;
            }
            if (waited >= kLockWaitMilliseconds) Refuse(kOtherRun);
            Pause(kLockRetryMilliseconds);
            waited += kLockRetryMilliseconds;
        }
    }

    // Whether the lock is held, for the tests of where a run goes unlocked.
    bool Held() const { return fd_.Get() >= 0; }

private:
    Descriptor fd_;
};

struct Entry {
    std::string name;
    Leftover leftover;
};

// The side names of the given final names in the folder that may be dead runs' leftovers, with
// one read of it.
std::vector<Entry> LeftoverEntries(int folder, const std::set<std::string>& names) {
    std::vector<Entry> found;
    // Read through a descriptor of its own, open for reading: the walk's is a path descriptor.
    const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return found;
    DIR* listing = fdopendir(readable);
    if (listing == nullptr) {
        close(readable);
        return found;
    }
    while (const dirent* entry = readdir(listing)) {
        for (const std::string& name : names) {
            const SideNameOf side = ParseSideName(kPosixSideNames, entry->d_name, name);
            if (side.pid == 0) continue;
            if (DeadRunsName(side)) found.push_back({entry->d_name, {name, side}});
            break;
        }
    }
    closedir(listing);
    return found;
}

// Clears what killed runs left beside any of the given names, under the folder's lock, once a
// half-renamed pair has been made whole again; a half pair that cannot be put back now keeps
// every file of its run for a later try.
void ClearLeftovers(int folder, FolderId id, int place, const std::set<std::string>& names) {
    const FolderLock lock(id, place);
    const std::vector<Entry> entries = LeftoverEntries(folder, names);
    std::vector<Leftover> leftovers;
    for (const Entry& entry : entries) leftovers.push_back(entry.leftover);
    FolderSweep sweep(std::move(leftovers));
    for (const std::size_t at : sweep.HalfPairs()) {
        const std::string& kept = entries[at].name;
        const Descriptor held = OpenLeftover(folder, kept);
        sweep.PutBack(at, held.Get() >= 0 && renameat(folder, kept.c_str(), folder,
                                                      std::string(kStagingFileName).c_str()) == 0);
    }
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (!sweep.MayRemove(at)) continue;
        if (OpenLeftover(folder, entries[at].name).Get() >= 0) {
            unlinkat(folder, entries[at].name.c_str(), 0);
        }
    }
}

// TERM, INT and HUP (a logout sends TERM and HUP) held off while they are held, and acted on
// once they are let go: a run ended between its two renames would leave a paper beside answers
// that are not its own.
class HeldSignals {
public:
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    HeldSignals() = default;
    ~HeldSignals() { Release(); }

    void Hold() {
        if (held_) return;
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal);
        held_ = sigprocmask(SIG_BLOCK, &ending, &before_) == 0;
    }
    void Release() {
        if (held_) sigprocmask(SIG_SETMASK, &before_, nullptr);
        held_ = false;
    }

private:
    sigset_t before_{};
    bool held_ = false;
};

// One file beside the target: without a name while it is written, where the file system
// allows it, else under a side name from the start.
class SideFile {
public:
    SideFile(const Target& target, Role role) : target_(target), role_(role) {
        fd_ = openat(target_.folder->Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
        if (!name_.empty()) unlinkat(target_.folder->Get(), name_.c_str(), 0);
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

    // Gives the file its side name, if it has none yet.
    void Name() {
        if (!name_.empty()) return;
        const int error = LinkAside(fd_, target_, role_, name_);
        if (error == 0) return;
        if (error != EEXIST && FolderGone(target_.folder->Get())) FailIn(target_, error);
        // No /proc and no right to link by descriptor: the bytes go into a named copy.
        const int from = fd_;
        fd_ = CreateNamed();
        const mode_t mode = ModeOf(from);
        CopyAll(from, fd_);
        close(from);
        fchmod(fd_, mode);
    }

    // Renames the file, named already, over the target's name.
    void PutInPlace() {
        if (renameat(target_.folder->Get(), name_.c_str(), target_.folder->Get(),
                     target_.name.c_str()) != 0) {
            const int error = errno;
            unlinkat(target_.folder->Get(), name_.c_str(), 0);
            name_.clear();
            FailIn(target_, error);
        }
        name_.clear();
    }

    // Hands the named file, its descriptor and its name, to whoever keeps it from now on.
    std::pair<int, std::string> Release() {
        return {std::exchange(fd_, -1), std::exchange(name_, {})};
    }

private:
    static mode_t ModeOf(int fd) {
        struct stat status{};
        return fstat(fd, &status) == 0 ? status.st_mode & 0777 : 0600;
    }

    int CreateNamed() {
        for (int attempt = 0;; ++attempt) {
            std::string name = SideName(target_, role_);
            const int fd = openat(target_.folder->Get(), name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                if (!LockSideFile(fd)) {
                    const int error = errno;
                    unlinkat(target_.folder->Get(), name.c_str(), 0);
                    close(fd);
                    Fail(error);
                }
                name_ = std::move(name);
                return fd;
            }
            if (errno != EEXIST || attempt + 1 == kNameAttempts) FailIn(target_, errno);
        }
    }

    const Target& target_;
    Role role_;
    int fd_ = -1;
    std::string name_;  // its side name while it has one
};

// The previous file at a final name, kept by a side name of the user's own until the run is
// over: a second name of the very file where it is the user's own and the file system links
// it, else a copy, made before any name changes, so that a full disk keeps both previous
// files. Only the user's own file gets a second name: a side name of somebody else's would be
// nobody's to sweep after a kill. The lock is taken before the side name exists and kept until
// it is gone, so the name is never unlocked.
class KeptFile {
public:
    explicit KeptFile(const Target& target) : target_(target) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    // Whatever happened, the previous file is dropped only where its name holds what it should.
    ~KeptFile() {
        try {
            Settle(false, nullptr);
        } catch (...) {
            // Out of memory for a name: the kept file stays where it is.
        }
    }

    // Keeps what the name holds now, unless it is what was kept already.
    void Keep() {
        const int folder = target_.folder->Get();
        const Descriptor hop(
            openat(folder, target_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat listed{};
        if (hop.Get() < 0) {
            if (errno != ENOENT) FailIn(target_, errno);
            Drop();
            return;
        }
        if (fstat(hop.Get(), &listed) != 0) Fail(errno);
        if (had_ && SameFile(listed, identity_)) return;
        if (S_ISLNK(listed.st_mode)) Refuse(kSwapped);
        CheckFinal(folder, target_.folderStatus, hop.Get(), target_.name, listed);
        const bool own = Own(listed);
        Descriptor previous(
            openat(folder, target_.name.c_str(),
                   (own ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (previous.Get() < 0) FailIn(target_, errno);
        struct stat status{};
        if (fstat(previous.Get(), &status) != 0) Fail(errno);
        if (!SameFile(listed, status)) Refuse(kSwapped);
        Drop();
        if (own) accessList_ = AccessListOf(previous.Get());
        if (own && LockSideFile(previous.Get())) {
            const int error = LinkAside(previous.Get(), target_, Role::Kept, name_);
            if (error == 0) {
                Hold(previous.Release(), status);
                return;
            }
            // Where the file system has no hard links, or refuses this one, or no name was
            // free, the copy it is; anything else, a full folder above all, ends the run.
            if (error != EEXIST && error != EPERM && error != EXDEV && error != EMLINK &&
                error != EOPNOTSUPP && error != ENOENT) {
                FailIn(target_, error);
            }
        }
        SideFile copy(target_, Role::Kept);
        CopyAll(previous.Get(), copy.Descriptor());
        // A copy of somebody else's file is the user's own and takes the user's default.
        if (own) {
            fchmod(copy.Descriptor(), status.st_mode & 0777);
            SetAccessList(copy.Descriptor(), accessList_);
        }
        copy.CloseFirstDescriptor();
        copy.Name();
        auto [fd, name] = copy.Release();
        name_ = std::move(name);
        Hold(fd, status);
    }

    // Whether the name holds what was kept (or still nothing, where nothing was).
    bool StillAtName() const {
        struct stat listed{};
        if (fstatat(target_.folder->Get(), target_.name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) !=
            0) {
            return errno == ENOENT && !had_;
        }
        return had_ && SameFile(listed, identity_);
    }

    // The previous file's permissions where the user may pass them on: the user's own file's.
    std::optional<mode_t> OwnMode() const {
        if (!had_ || !Own(identity_)) return std::nullopt;
        return identity_.st_mode & 0777;
    }

    // The previous file's access list where the user may pass it on (empty for none).
    const std::string& OwnAccessList() const { return accessList_; }

    bool Had() const { return had_; }

    // Removes the run's own file at the name, where there was no previous file to put back.
    void RemoveRunsFile() {
        if (unlinkat(target_.folder->Get(), target_.name.c_str(), 0) != 0 && errno != ENOENT) {
            FailIn(target_, errno);
        }
    }

    // What the name holds now, against the previous file and the file this run put there.
    AtFinalName At(const struct stat* runs) const {
        struct stat listed{};
        if (fstatat(target_.folder->Get(), target_.name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) !=
            0) {
            return errno == ENOENT ? AtFinalName::Nothing : AtFinalName::Unknown;
        }
        if (had_ && SameFile(listed, identity_)) return AtFinalName::KeptFile;
        if (runs != nullptr && SameFile(listed, *runs)) return AtFinalName::RunsFile;
        return AtFinalName::OtherFile;
    }

    // What became of a kept file that could not simply go: why it could not go back (0 where
    // it was not tried), and the message's text of where it is kept now (empty: nowhere, it is
    // back or dropped).
    struct Outcome {
        int error = 0;
        std::string keptAs;
    };

    // Does with the kept file what its name now calls for, once the run is done with the name
    // (runs: the file the run put there, if any): drops it, puts it back, or, where it cannot go
    // back, keeps it under a lasting name.
    Outcome Settle(bool runKeepsItsFile, const struct stat* runs) {
        if (!had_ || name_.empty()) {
            Drop();
            return {};
        }
        // A pair put in place keeps its files, whatever the name holds since.
        const AtFinalName at = runKeepsItsFile ? AtFinalName::RunsFile : At(runs);
        switch (KeptFileAfterRun(at, runKeepsItsFile)) {
            case KeptFileStep::Drop:
                Drop();
                return {};
            case KeptFileStep::PutBack: {
                const int error = PutBackOnto(at);
                if (error == 0) return {};
                // A file system that moved the name's file aside before it failed leaves the name
                // empty: one more try, which replaces nothing.
                if (At(runs) == AtFinalName::Nothing && PutBackOnto(AtFinalName::Nothing) == 0) {
                    return {};
                }
                return {error, KeepLasting(runs)};
            }
            case KeptFileStep::KeepLasting:
                break;
        }
        return {0, KeepLasting(runs)};
    }

private:
    void Hold(int fd, const struct stat& identity) {
        fd_ = Descriptor(fd);
        identity_ = identity;
        had_ = true;
    }
    void Drop() {
        if (!name_.empty()) unlinkat(target_.folder->Get(), name_.c_str(), 0);
        name_.clear();
        fd_.Reset();
        accessList_.clear();
        had_ = false;
    }

    // Renames the kept file back to its name: over the run's own file there, or, where the name
    // stands empty, without replacing whatever somebody else may put there meanwhile. 0, or the
    // system's reason.
    int PutBackOnto(AtFinalName at) {
        const int folder = target_.folder->Get();
        const bool done = at == AtFinalName::RunsFile
                              ? renameat(folder, name_.c_str(), folder, target_.name.c_str()) == 0
                              : MoveWithoutReplacing(folder, name_, target_.name);
        if (!done) return errno;
        name_.clear();
        Drop();
        return 0;
    }

    // Gives the kept file a visible name of its own beside its final name, which no sweep
    // reads, and says so; where even that fails, it stays at its side name, held by its lock
    // for as long as the program runs, so that no sweep of this program takes it meanwhile.
    std::string KeepLasting(const struct stat* runs) {
        const int folder = target_.folder->Get();
        const bool nameEmpty = At(runs) == AtFinalName::Nothing;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string lasting =
                LastingName(target_.name, static_cast<std::uint32_t>(UnguessablePart()));
            if (MoveWithoutReplacing(folder, name_, lasting)) {
                name_.clear();
                Drop();
                return KeptAsText(target_.name, lasting, nameEmpty);
            }
            if (errno != EEXIST) break;
        }
        std::string text = KeptAsText(target_.name, name_, nameEmpty);
        static std::vector<Descriptor> heldForTheProgramsLife;
        heldForTheProgramsLife.push_back(std::move(fd_));
        name_.clear();
        Drop();
        return text;
    }

    const Target& target_;
    Descriptor fd_;
    std::string name_;  // its side name
    struct stat identity_{};
    std::string accessList_;  // the previous file's, where it is the user's own
    bool had_ = false;
};

class PosixStagedFile;

// The files of one run. Runs of one folder name their pairs one after the other: both previous
// files are kept under the lock of every folder the pair lies in, before the first rename, and
// the ending signals are held off from then until the run's files are gone.
class Pair {
public:
    Pair() = default;
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    // The ending signals are let go only here, once every file of the pair has gone, so that
    // a signal held off ends the program with nothing of the run left beside the pair.
    ~Pair() {
        locks_.clear();
        signals_.Release();
    }

    // Whether a file of this name was asked for already: asked again, it is the next run's.
    bool Asks(std::string_view name) const { return names_.contains(std::string(name)); }
    void Join(PosixStagedFile* file, std::string_view name) {
        files_.push_back(file);
        names_.insert(std::string(name));
    }
    void Leave(PosixStagedFile* file) { std::erase(files_, file); }

    // One read of a folder per run clears the leftovers of both of the run's files: the
    // folder's identity where this is the run's first file in it, for its one sweep.
    std::optional<FolderId> FirstIn(const Target& target) {
        const FolderId id = IdOf(target.folderStatus);
        if (!swept_.insert(id).second) return std::nullopt;
        return id;
    }

    // Where the run's walks start, shared by both of its names.
    RunStart& Start() { return start_; }

    void BeginRenames();
    // After a file of the pair has been put in place: the pair may end here.
    void Placed();
    // Whether every file already put in place still stands at its name.
    bool PlacedStillStand() const;

private:
    void End() {
        locks_.clear();
        renaming_ = false;
    }

    std::vector<PosixStagedFile*> files_;
    std::set<std::string> names_;
    std::set<FolderId> swept_;
    RunStart start_;
    std::vector<std::unique_ptr<FolderLock>> locks_;
    HeldSignals signals_;
    bool renaming_ = false;
};

class PosixStagedFile final : public StagedFile {
public:
    PosixStagedFile(Target target, std::shared_ptr<Pair> pair, std::string_view name)
        : pair_(std::move(pair)), name_(name), target_(std::move(target)), kept_(target_) {
        file_.emplace(target_, Role::Temporary);
        struct stat fresh{};
        if (fstat(file_->Descriptor(), &fresh) == 0) defaultMode_ = fresh.st_mode & 0777;
        // Only the user's own file passes its permissions on, as an edited file would (never a
        // set-user or set-group bit); another user's cannot widen who may change the user's.
        if (target_.exists && Own(target_.status)) {
            fchmod(file_->Descriptor(), target_.status.st_mode & 0777);
        }
        pair_->Join(this, name);
    }
    PosixStagedFile(const PosixStagedFile&) = delete;
    PosixStagedFile& operator=(const PosixStagedFile&) = delete;

    ~PosixStagedFile() override {
        try {
            kept_.Settle(Placed() && !restored_, &placed_);
        } catch (...) {
            // Out of memory for a name: the kept file stays where it is.
        }
        pair_->Leave(this);
    }

    void Write(std::string_view bytes) override { WriteAll(file_->Descriptor(), bytes); }

    void Close() override {
        file_->CloseFirstDescriptor();
        closed_ = true;
    }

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
        pair_->BeginRenames();
        // The new file goes over the previous one's name in one rename, so the name never
        // stands empty; never over a file other than the one kept, nor beside a partner that
        // is no longer there.
        if (!kept_.StillAtName() || !pair_->PlacedStillStand()) Refuse(kPairChanged);
        file_->Name();
        if (fstat(file_->Descriptor(), &placed_) != 0) Fail(errno);
        try {
            file_->PutInPlace();
        } catch (const SystemFailure& failure) {
            // The name holds its previous file again, or the message says where it is kept.
            const KeptFile::Outcome kept = kept_.Settle(false, &placed_);
            if (kept.keptAs.empty()) throw;
            throw SystemFailure(std::string(failure.what()) + "; " + kept.keptAs);
        }
        file_.reset();
        pair_->Placed();
    }

    void Restore() override {
        restored_ = true;
        if (!kept_.Had()) {
            // Somebody else's file at the name since is theirs to keep.
            if (StillStands()) kept_.RemoveRunsFile();
            return;
        }
        // Back over the run's own file, or onto an empty name; somebody else's file there since
        // is newer than the previous one and stays.
        const KeptFile::Outcome kept = kept_.Settle(false, &placed_);
        if (kept.keptAs.empty()) return;
        std::string reason = kept.error != 0 ? SystemReason(kept.error) + "; " : std::string();
        throw PutBackFailure(reason + kept.keptAs, StillStands());
    }

    const Target& Where() const { return target_; }
    const std::string& Name() const { return name_; }
    bool Placed() const { return !file_.has_value(); }
    // Whether the name holds the file this one put there.
    bool StillStands() const {
        struct stat listed{};
        return Placed() &&
               fstatat(target_.folder->Get(), target_.name.c_str(), &listed,
                       AT_SYMLINK_NOFOLLOW) == 0 &&
               SameFile(listed, placed_);
    }

    // Under the pair's lock, before either name changes: keeps the previous file, takes its
    // permissions where they are the user's own, and names a whole temporary, so that a run
    // killed between the renames shows by its names how far it got.
    void Prepare() {
        if (Placed()) return;
        kept_.Keep();
        fchmod(file_->Descriptor(), kept_.OwnMode().value_or(defaultMode_));
        SetAccessList(file_->Descriptor(), kept_.OwnAccessList());
        if (closed_) file_->Name();
    }

private:
    std::shared_ptr<Pair> pair_;
    std::string name_;  // the bare name the run asked for
    Target target_;
    KeptFile kept_;
    std::optional<SideFile> file_;
    mode_t defaultMode_ = 0644;
    bool closed_ = false;
    bool restored_ = false;
    struct stat placed_{};
};

void Pair::BeginRenames() {
    if (renaming_) return;
    std::vector<FolderId> folders;
    for (const PosixStagedFile* file : files_) folders.push_back(IdOf(file->Where().folderStatus));
    try {
        for (const FolderId& id : LockOrder(folders)) {
            locks_.push_back(std::make_unique<FolderLock>(id, start_.Private()));
        }
        // Each file's failure names that file, whichever of the pair's renames comes first.
        for (PosixStagedFile* file : files_) {
            try {
                file->Prepare();
            } catch (const OtherFileFailure&) {
                throw;
            } catch (const SystemFailure& failure) {
                throw OtherFileFailure(file->Name(), failure.what());
            }
        }
    } catch (...) {
        End();
        throw;
    }
    signals_.Hold();
    renaming_ = true;
}

void Pair::Placed() {
    if (std::all_of(files_.begin(), files_.end(),
                    [](const PosixStagedFile* file) { return file->Placed(); })) {
        End();
    }
}

bool Pair::PlacedStillStand() const {
    return std::all_of(files_.begin(), files_.end(), [](const PosixStagedFile* file) {
        return !file->Placed() || file->StillStands();
    });
}

class PosixRunFiles final : public RunFiles {
public:
    PosixRunFiles() { IgnoreFileSignals(); }

    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override {
        std::string path =
            folder.empty() ? std::string(name) : (folder / std::filesystem::path(name)).string();
        // A run asks for each of its files once, so a name asked for again is the next run's.
        std::shared_ptr<Pair> pair = run_.lock();
        if (!pair || pair->Asks(name)) {
            theUser = geteuid();
            theProcess = static_cast<std::uint32_t>(getpid());
            pair = std::make_shared<Pair>();
            run_ = pair;
        }
        Target target = FinalTarget(path, pair->Start());
        if (const std::optional<FolderId> id = pair->FirstIn(target)) {
            ClearLeftovers(
                target.folder->Get(), *id, pair->Start().Private(),
                {std::string(kStagingFileName), std::string(kPaperFileName), target.name});
        }
        return std::make_unique<PosixStagedFile>(std::move(target), std::move(pair), name);
    }

private:
    std::weak_ptr<Pair> run_;  // the run whose files were last asked for
};

}  // namespace

RunFiles& SystemRunFiles() {
    static PosixRunFiles files;
    return files;
}

}  // namespace morvex::platform
