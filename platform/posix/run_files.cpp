// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/posix/system_reason.h"

namespace morvex::platform {

namespace {

// Shown when the name belongs to a pipe, a device or a socket: opening one could block or read
// forever, so it is never opened, and no errno says just this.
constexpr const char* kNotRegularFile = "это не обычный файл";

// Links followed before giving up, as the kernel does for a path.
constexpr int kMostLinks = 40;

[[noreturn]] void Fail(int error) { throw SystemFailure(SystemReason(error)); }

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

struct Target {
    std::string path;  // the file to replace: the name itself or the end of its links
    bool exists = false;
    mode_t mode = 0;
};

// Follows the name's links to the file they end in, looking at each step without opening it.
Target FinalTarget(std::string path) {
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) return {path, false, 0};
            Fail(errno);
        }
        if (S_ISLNK(status.st_mode)) {
            std::string link = ReadLink(path);
            if (!link.starts_with('/')) link = FolderOf(path) + link;
            path = std::move(link);
            continue;
        }
        if (S_ISDIR(status.st_mode)) Fail(EISDIR);
        if (!S_ISREG(status.st_mode)) throw SystemFailure(kNotRegularFile);
        return {path, true, status.st_mode};
    }
    Fail(ELOOP);
}

// A name beside target that nobody has yet: ".kont.html.<pid>-<n>.<purpose>". Hidden, and unique
// across processes by the pid and within one by the counter. The pid is asked for once: the
// program never forks, and a name that is taken all the same is only tried again.
std::string SideName(const std::string& target, const char* purpose) {
    static const std::string pid = std::to_string(getpid());
    static std::atomic<unsigned long> counter{0};
    return FolderOf(target) + "." + NameOf(target) + "." + pid + "-" +
           std::to_string(counter.fetch_add(1)) + "." + purpose;
}

// Tries up to this many fresh names when one is taken.
constexpr int kNameAttempts = 100;

class PosixStagedFile final : public StagedFile {
public:
    explicit PosixStagedFile(Target target) : target_(std::move(target)) {
        for (int attempt = 0;; ++attempt) {
            temporary_ = SideName(target_.path, "tmp");
            fd_ =
                open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) break;
            if (errno != EEXIST || attempt + 1 == kNameAttempts) Fail(errno);
        }
        // A file that replaces another keeps its read and write permissions, as an edited file
        // would (never a set-user or set-group bit).
        if (target_.exists) fchmod(fd_, target_.mode & 0777);
    }
    PosixStagedFile(const PosixStagedFile&) = delete;
    PosixStagedFile& operator=(const PosixStagedFile&) = delete;

    ~PosixStagedFile() override {
        if (reader_ >= 0) close(reader_);
        if (!replaced_) {
            Discard();
        } else if (!kept_.empty()) {
            unlink(kept_.c_str());
        }
    }

    void Write(std::string_view bytes) override {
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

    void Close() override {
        // A second descriptor of the same open file is kept for ReadBack: it reads the very
        // bytes written, whatever is done to the names meanwhile, without looking the file up
        // again. Closing the writing descriptor still flushes and reports as before.
        reader_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        const int readerError = errno;
        const int fd = fd_;
        fd_ = -1;
        // Linux closes the descriptor even when close reports an error, so it is never retried.
        if (close(fd) != 0 && errno != EINTR) Fail(errno);
        if (reader_ < 0) Fail(readerError);
    }

    std::size_t ReadBack(char* buffer, std::size_t size) override {
        // Read through a chunk of known size, so that the hardened build checks every read.
        char chunk[65536];
        // The descriptor shares its offset with the one that wrote, which stands at the end.
        if (lseek(reader_, 0, SEEK_SET) != 0) Fail(errno);
        std::size_t total = 0;
        while (total < size) {
            const ssize_t got = read(reader_, chunk, std::min(sizeof chunk, size - total));
            if (got < 0) {
                if (errno == EINTR) continue;
                Fail(errno);
            }
            if (got == 0) break;
            std::memcpy(buffer + total, chunk, static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
        }
        close(reader_);
        reader_ = -1;
        return total;
    }

    void Replace() override {
        // The previous file gets a second name first, so that Restore can put it back; where
        // the file system has no hard links it is moved aside instead, for a moment leaving
        // the final name empty.
        bool moved = false;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string kept = SideName(target_.path, "old");
            if (link(target_.path.c_str(), kept.c_str()) == 0) {
                kept_ = std::move(kept);
                break;
            }
            if (errno == EEXIST) continue;
            if (errno == ENOENT) break;  // no previous file
            if (rename(target_.path.c_str(), kept.c_str()) != 0) {
                if (errno == EEXIST) continue;
                if (errno == ENOENT) break;
                Fail(errno);
            }
            kept_ = std::move(kept);
            moved = true;
            break;
        }
        if (rename(temporary_.c_str(), target_.path.c_str()) != 0) {
            const int error = errno;
            if (!kept_.empty()) {
                if (moved) {
                    rename(kept_.c_str(), target_.path.c_str());
                } else {
                    unlink(kept_.c_str());
                }
                kept_.clear();
            }
            Fail(error);
        }
        replaced_ = true;
    }

    void Restore() override {
        if (kept_.empty()) {
            if (unlink(target_.path.c_str()) != 0 && errno != ENOENT) Fail(errno);
            return;
        }
        if (rename(kept_.c_str(), target_.path.c_str()) != 0) Fail(errno);
        kept_.clear();
    }

private:
    void Discard() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
    }

    Target target_;
    std::string temporary_;
    std::string kept_;  // the previous file's second name, while Restore may need it
    int fd_ = -1;
    int reader_ = -1;  // from Close() to ReadBack()
    bool replaced_ = false;
};

class PosixRunFiles final : public RunFiles {
public:
    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override {
        std::string path =
            folder.empty() ? std::string(name) : (folder / std::filesystem::path(name)).string();
        return std::make_unique<PosixStagedFile>(FinalTarget(std::move(path)));
    }
};

}  // namespace

RunFiles& SystemRunFiles() {
    static PosixRunFiles files;
    return files;
}

}  // namespace morvex::platform
