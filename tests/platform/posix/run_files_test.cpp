// SPDX-License-Identifier: GPL-3.0-or-later
// The run over the real POSIX files when a name is not a plain file, the disk is full or the
// folder is not where it was: the previous pair stays as it was, byte for byte, and nothing of
// the run is left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/system_text.h"
#include "platform/run_file_rules.h"
#include "tests/platform/posix/in_child.h"
#include "tests/platform/posix/runtime_folder.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::Entries;
using testing::FileStep;
using testing::InChild;
using testing::RuntimeFolder;
using testing::WriteBytes;

const std::string kLastPaper = "last paper\r\n";
const std::string kLastAnswers = "last answers\r\n";
const std::string kNotRegular = "это не обычный файл";
const std::string kDangling = "ссылка ведёт к файлу, которого нет";
const std::string kReadOnly = "файл только для чтения";
const std::string kOtherUsersLink = "это ссылка другого пользователя";
const std::string kOtherUsersFile = "это файл другого пользователя";
const std::string kOtherRun = "в этой папке сейчас пишет файлы другой запуск программы";
const std::string kPairChanged = "файл пары подменил кто-то другой во время записи";
const std::string kFolderGone = "рабочая папка больше не существует";
// Serves as the other user's number and, in places, as his group's. Giving files to him takes
// root, so the cases that need him are skipped, left out or changed without it.
constexpr uid_t kNobody = 65534;

// Every test runs as in a desktop session, with a runtime folder of its own for the run's lock,
// unless it sets another.
class SessionRuntime : public ::testing::Environment {
public:
    void SetUp() override { folder_.emplace(RuntimeFolder::Private()); }
    void TearDown() override { folder_.reset(); }

private:
    std::optional<RuntimeFolder> folder_;
};
[[maybe_unused]] const auto* const kSession =
    ::testing::AddGlobalTestEnvironment(new SessionRuntime);

KindSelection AllKinds() {
    KindSelection all;
    all.fill(true);
    return all;
}

// The working directory of the test, put back when the test ends.
class CurrentFolder {
public:
    // A descriptor, not a path, remembers the folder: fchdir gets back even from a place that has
    // been removed or lies deeper than a path can say.
    CurrentFolder() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentFolder() {
        // gtest's ASSERT macros return from the function and cannot be used in a destructor, so
        // the failure is only added.
        if (fchdir(fd_) != 0) ADD_FAILURE() << "cannot return to the test's folder";
        close(fd_);
    }
    // A copy would close the same descriptor a second time.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    int fd_;
};

// The permission bits the user's new files go without.
mode_t UserMask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A process number nobody has: a child's, once it has ended and been waited for.
pid_t GonePid() {
    // The waiting is what frees the number: a child that has ended but was not waited for still
    // counts as an existing process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Every name under dir, the folders' contents included, links not followed.
std::set<std::string> Tree(const fs::path& dir) {
    std::set<std::string> names;
    // By default the iterator does not enter linked folders. The tests make a link "up" that leads
    // to the folder holding it all, and following that one would go round in circles.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // The name is worked out from the text of the path alone, so a link is listed where it
        // stands and not where it leads.
        names.insert(entry.path().lexically_relative(dir).string());
    }
    return names;
}

// A link made by another user (or the user), as lchown gives it.
void Link(const fs::path& to, const fs::path& at, uid_t owner) {
    fs::create_symlink(to, at);
    // lchown changes the link itself, where chown would hand over the file it leads to; -1 leaves
    // the group as it is. A failure here ends only this helper, not the test that called it.
    ASSERT_EQ(lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0) << at;
}

// A small tmpfs mounted for the test's life, for a real full disk.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        // Mounting takes privileges the test may lack. The refusal is kept rather than reported,
        // so that the test can skip and say why; errno is read at once, before another call
        // changes it.
        mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=1m") == 0;
        refusal_ = mounted_ ? "" : std::strerror(errno);
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree at once, even while something on it is still
        // open.
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Refusal() const { return refusal_; }

    // Fills the disk with one file until not a page is left, then frees pages of it.
    void Fill(int pagesLeft = 0) const {
        {
            // The inner block closes the stream before the size is asked for, so buffered bytes
            // are already written out or refused.
            std::ofstream filler(at_ / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // The first write that finds no room puts the stream in a failed state, and that ends
            // the loop.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
        }
        // The file is cut at its end: Fill(4) takes off 4 * 4096 = 16384 bytes, while Fill()
        // leaves the size as it is and the disk full.
        fs::resize_file(at_ / "filler", fs::file_size(at_ / "filler") - pagesLeft * 4096);
    }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string refusal_;
};

// A child process that takes locks and holds them until the object goes. Held() is false where
// it could not take them all.
class LockingChild {
public:
    explicit LockingChild(const std::function<bool()>& takeLocks) {
        int ready[2];
        if (pipe(ready) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            const char held = takeLocks() ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char held = 'n';
        held_ = child_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~LockingChild() {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    bool Held() const { return held_; }

private:
    pid_t child_ = -1;
    bool held_ = false;
};

// Another process that holds the run's lock on a file until the test ends, as a live run does
// in another process namespace or on another machine, where the number in the file's name
// means no process here.
class LockHolder : public LockingChild {
public:
    explicit LockHolder(const fs::path& file)
        : LockingChild([&file] {
              const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
              struct flock whole{};
              whole.l_type = F_WRLCK;
              whole.l_whence = SEEK_SET;
              return fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
          }) {}
};

// Another user, who may only read the folder and its files, holding locks of one kind on the
// folder itself and on each file in it (flock, and fcntl's read locks where the file is one)
// until the test ends. False from Held() where it could not take one.
class OtherUsersLocks : public LockingChild {
public:
    OtherUsersLocks(const std::vector<fs::path>& paths, int flockKind, uid_t user = kNobody)
        : LockingChild([&paths, flockKind, user] {
              bool held = user == geteuid() || (setgid(user) == 0 && setuid(user) == 0);
              for (const fs::path& path : paths) {
                  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                  struct stat status{};
                  struct flock whole{};
                  whole.l_type = F_RDLCK;
                  whole.l_whence = SEEK_SET;
                  if (fd < 0 || fstat(fd, &status) != 0 || flock(fd, flockKind | LOCK_NB) != 0 ||
                      (S_ISREG(status.st_mode) && fcntl(fd, F_OFD_SETLK, &whole) != 0)) {
                      held = false;
                  }
              }
              return held;
          }) {}
};

// Makes every lock this process asks for fail as a file system without locks fails it (NFS
// without its lock service answers ENOLCK): flock, and fcntl's record locks of either kind.
// False, with the reason, where the kernel refuses the filter.
bool RefuseLocks(std::string& refusal) {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    refusal = "no lock filter written for this processor";
    return false;
#endif
    constexpr __u32 kRefused = SECCOMP_RET_ERRNO | ENOLCK;
    // The command is an int: the low half of the argument on these little-endian processors.
    constexpr __u32 kCommand = offsetof(seccomp_data, args) + sizeof(__u64);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 8, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCommand),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLKW, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, kRefused),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        refusal = std::string("the kernel refuses a seccomp filter: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Whether every user may pass through each folder down to dir.
bool ReachableByAll(const fs::path& dir) {
    for (fs::path at = fs::absolute(dir);; at = at.parent_path()) {
        struct stat status{};
        if (stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
        if (at == at.parent_path()) return true;
    }
}

class PosixRunFilesTest : public testing::RunFolder {
protected:
    void TearDown() override {
        RunFolder::TearDown();
        if (!own_.empty()) fs::remove_all(own_);
    }

    // Moves the test's folder where the other user a run is handed to can reach it: the
    // temporary folder may lie inside a folder of the user's own that nobody else may enter.
    // False, with the reason, where no such folder is to be had.
    bool MoveWhereEveryoneReaches() {
        if (ReachableByAll(folder)) return true;
        for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"}) {
            if (!ReachableByAll(base)) continue;
            own_ = folder;
            folder = fs::path(base) / folder.filename();
            fs::create_directories(folder);
            return true;
        }
        ADD_FAILURE() << "no folder another user can reach: neither " << folder
                      << " nor /tmp, /var/tmp or /dev/shm lets every user through";
        return false;
    }

    // Runs 20 variants of kinds 1 and 9 and returns the error's message ("" for none).
    std::string FailedRun(std::string_view count = "20", KindSelection kinds = {}) {
        return RunIn(folder, count, kinds);
    }
    std::string RunIn(const fs::path& dir, std::string_view count = "20",
                      KindSelection kinds = {}) {
        // An empty selection stands for the default here, so a run with no kind ticked cannot be
        // asked for through these helpers.
        if (kinds == KindSelection{}) kinds = Ticked({1, 9});
        RandomStream random;
        RunEnvironment environment = Environment(random);
        environment.folder = dir;
        try {
            // Only FileError becomes a message. Another exception goes on to the test and fails
            // it, or, in a child, comes back as "unexpected error: ...".
            GenerationRun(kinds, count, environment);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    // The previous file under the one name the fault leaves alone, and nothing but the
    // expected names in the folder.
    void ExpectUntouched(const fs::path& dir, std::string_view keptName, std::string_view kept,
                         const std::set<std::string>& names) {
        std::ifstream in(dir / keptName, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << keptName;
        EXPECT_EQ(Entries(dir), names) << "a temporary was left behind";
        // A run that succeeds adds its paper's path to opened, so after a failed run the list must
        // be empty. A test that mixes both kinds of run has to clear it in between.
        EXPECT_TRUE(opened.empty());
    }

private:
    fs::path own_;  // the test's first folder, where it moved from
};

// Puts every fault at each of the two names in turn, with a good previous file at the other.
// Whichever name is bad, the run must fail while creating its files, name the bad one and leave
// the good one alone.
TEST_F(PosixRunFilesTest, ANameThatIsNoPlainFileIsNeverOpenedAndNothingChanges) {
    struct Fault {
        const char* description;
        std::function<void(const fs::path&)> arrange;
        std::string reason;
    };
    // The English reasons are the system's own texts in the "C" locale; the others are the
    // program's. Each arrange function gets the path of the faulty name and may put helper files
    // beside it.
    const Fault faults[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         kNotRegular},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         kNotRegular},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         kNotRegular},
        {"a link to /dev/full", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
         kNotRegular},
        {"a link to a folder", [](const fs::path& p) { fs::create_symlink("/", p); },
         "Is a directory"},
        {"a link to a link to a pipe",
         [](const fs::path& p) {
             // The name leads to hop and hop to pipe, so looking only one link ahead would miss
             // the pipe. Opening a pipe waits for the other end, so a run that tried could hang.
             ASSERT_EQ(mkfifo((p.parent_path() / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", p.parent_path() / "hop");
             fs::create_symlink("hop", p);
         },
         kNotRegular},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
        {"a link that names nothing",
         [](const fs::path& p) { fs::create_symlink("made.html", p); }, kDangling},
        {"a link into a folder that is not there",
         [](const fs::path& p) { fs::create_symlink("gone/made.html", p); }, kDangling},
        {"a read-only file",
         [](const fs::path& p) {
             WriteBytes(p, "kept\r\n");
             // These bits hinder neither root nor a rename over the file, which needs leave to
             // write in the folder, not in the file. The refusal therefore has to come from a
             // check of the file itself.
             ASSERT_EQ(chmod(p.c_str(), 0444), 0);
         },
         kReadOnly},
        {"a link to a read-only file",
         [](const fs::path& p) {
             WriteBytes(p.parent_path() / "real.html", "kept\r\n");
             ASSERT_EQ(chmod((p.parent_path() / "real.html").c_str(), 0444), 0);
             fs::create_symlink("real.html", p);
         },
         kReadOnly},
    };
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        const std::string_view other = name == kPaperFileName ? kStagingFileName : kPaperFileName;
        const std::string_view otherBytes = other == kPaperFileName ? kLastPaper : kLastAnswers;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(name) + ": " + fault.description);
            // remove_all deletes a link and not what it leads to. This matters here: one of the
            // faults is a link to the root folder.
            fs::remove_all(folder);
            fs::create_directories(folder);
            WriteBytes(folder / other, otherBytes);
            fault.arrange(folder / name);
            // Taken after the fault is arranged, so its helpers, such as pipe, hop and real.html,
            // count among the names that must remain.
            const std::set<std::string> before = Entries(folder);
            std::error_code notPlain;
            // The check follows links, and the error_code form answers false for the link to
            // itself where the other form would throw. Only the two read-only faults pass it:
            // reading the pipe could wait for ever, and /dev/zero has no end.
            const bool plain = fs::is_regular_file(folder / name, notPlain);
            const std::string faultBytes = plain ? ReadBytes(name) : "";

            EXPECT_EQ(FailedRun(),
                      "Не удалось создать файл " + std::string(name) + ": " + fault.reason);
            ExpectUntouched(folder, other, otherBytes, before);
            if (plain) {
                EXPECT_EQ(ReadBytes(name), faultBytes);
            }
        }
    }
}

// A rename onto the link's own name would put a plain file in its place, so the new bytes must go
// to the file at the link's end. One link is relative and the other absolute, to cover both ways
// of finding it.
TEST_F(PosixRunFilesTest, LinksAreFollowedAndStayLinks) {
    fs::create_directory(folder / "papers");
    WriteBytes(folder / "papers" / "real.html", kLastPaper);
    WriteBytes(folder / "answers.txt", kLastAnswers);
    fs::create_symlink("papers/real.html", folder / kPaperFileName);
    fs::create_symlink(folder / "answers.txt", folder / kStagingFileName);

    ASSERT_EQ(FailedRun(), "");
    EXPECT_TRUE(fs::is_symlink(folder / kPaperFileName));
    EXPECT_TRUE(fs::is_symlink(folder / kStagingFileName));
    EXPECT_EQ(ReadLines("papers/real.html").back(), "</body></html>");
    // One line for each task: 20 variants of 2 kinds make 40.
    EXPECT_EQ(ReadLines("answers.txt").size(), 40u);
    EXPECT_EQ(ReadBytes(kPaperFileName), ReadBytes("papers/real.html"));
    // The folder where the real paper lives must be free of temporaries too, not just the one
    // holding the link.
    EXPECT_EQ(Entries(folder / "papers"), std::set<std::string>{"real.html"});
    EXPECT_EQ(Entries(folder),
              (std::set<std::string>{"papers", "answers.txt", "kont.html", "otv.html"}));
}

TEST_F(PosixRunFilesTest, AFullDiskKeepsThePreviousPair) {
    const fs::path disk = folder / "disk";
    // The largest paper takes some 1.2 MB and its answers some 100 kB: one megabyte holds the
    // answers but not the paper, a few pages not even the answers.
    const SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Refusal();

    WriteBytes(disk / kPaperFileName, kLastPaper);
    WriteBytes(disk / kStagingFileName, kLastAnswers);
    const std::set<std::string> pair = {"kont.html", "otv.html"};
    // Every kind with 1000 variants gives the largest paper, which the sizes above rely on.
    const auto run = [&] {
        RandomStream random;
        RunEnvironment environment = Environment(random);
        environment.folder = disk;
        try {
            GenerationRun(AllKinds(), "1000", environment);
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string();
    };

    // The answers fit and the paper does not, so the message names the paper. The answers were
    // complete by then, yet the previous ones must still be in place.
    EXPECT_EQ(run(), "Не удалось записать файл kont.html: No space left on device");
    EXPECT_EQ(ReadBytes("disk/kont.html"), kLastPaper);
    ExpectUntouched(disk, kStagingFileName, kLastAnswers, pair);

    // Now with only a few pages free: the answers fail first.
    small.Fill(4);
    // The four free pages are 16 KiB, far less than the answers need, so this time the staging
    // file is the one that runs out.
    EXPECT_EQ(run(), "Не удалось записать файл otv.html: No space left on device");
    EXPECT_EQ(ReadBytes("disk/kont.html"), kLastPaper);
    ExpectUntouched(disk, kStagingFileName, kLastAnswers, {"kont.html", "otv.html", "filler"});
}

TEST_F(PosixRunFilesTest, PuttingThePreviousAnswersBackNeedsNoSpace) {
    // The staging file is in place, then the disk fills and the paper cannot go over a folder
    // put at its name: the previous answers must come back without a byte of new space.
    const fs::path disk = folder / "disk";
    const SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Refusal();
    WriteBytes(disk / kPaperFileName, kLastPaper);
    WriteBytes(disk / kStagingFileName, kLastAnswers);
    {
        // The files are driven by hand rather than by a run, because the disk has to fill between
        // the two replacements.
        const auto staging = files.CreateBeside(disk, kStagingFileName);
        const auto paper = files.CreateBeside(disk, kPaperFileName);
        staging->Write("new answers\r\n");
        staging->Close();
        paper->Write("new paper\r\n");
        paper->Close();
        // From here on the new answers stand under the real name, and only Restore can bring the
        // previous ones back.
        staging->Replace();
        fs::remove(disk / kPaperFileName);
        // A file cannot be renamed over a folder, so the paper's Replace is sure to fail.
        fs::create_directory(disk / kPaperFileName);
        small.Fill();
        EXPECT_THROW(paper->Replace(), SystemFailure);
        // With no page left a copy of the old answers could not be written. They have to come back
        // by a rename of the file that was kept.
        EXPECT_NO_THROW(staging->Restore());
    }
    // Both staged files are gone at the brace above, so the listing also shows that they took
    // their temporaries with them.
    EXPECT_EQ(ReadBytes("disk/otv.html"), kLastAnswers);
    EXPECT_EQ(Entries(disk), (std::set<std::string>{"kont.html", "otv.html", "filler"}));
}

TEST_F(PosixRunFilesTest, AUserWhoMayNotReplaceTheFilesChangesNothing) {
    // The pair belongs to root in a shared folder with the sticky bit: another user may make
    // files there but may not replace root's, even where root's permissions let them write, and
    // is told whose they are before anything is written.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the run to another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    struct Case {
        const char* description;
        mode_t mode;
        std::string message;
    };
    const Case cases[] = {
        {"files anybody may write", 0666, "Не удалось создать файл otv.html: " + kOtherUsersFile},
        {"files only root may write", 0644,
         "Не удалось создать файл otv.html: " + kOtherUsersFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteBytes(folder / kPaperFileName, kLastPaper);
        WriteBytes(folder / kStagingFileName, kLastAnswers);
        ASSERT_EQ(chmod((folder / kPaperFileName).c_str(), c.mode), 0);
        ASSERT_EQ(chmod((folder / kStagingFileName).c_str(), c.mode), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);

        const ChildEnd end = InChild([&] {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("no nobody");
            return FailedRun();
        });
        EXPECT_TRUE(end.returned) << end.message;
        EXPECT_EQ(end.message, c.message);
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        ExpectUntouched(folder, kStagingFileName, kLastAnswers, {"kont.html", "otv.html"});
    }
}

TEST_F(PosixRunFilesTest, NoLockOfAUserWhoMayOnlyReadTheFolderHoldsARunUp) {
    // Another user who may read the folder and the pair takes every lock open to them there, on
    // the folder itself and on each file, shared and then exclusive; the teacher's press
    // succeeds at once all the same, in a session and as CI runs, without a runtime folder.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take locks as another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    for (const bool session : {true, false}) {
        std::optional<RuntimeFolder> none;
        if (!session) none.emplace(RuntimeFolder::None());
        for (const mode_t mode : {0755, 01777}) {
            for (const int kind : {LOCK_SH, LOCK_EX}) {
                SCOPED_TRACE(std::string(session ? "session, " : "no runtime folder, ") +
                             std::to_string(mode) + (kind == LOCK_SH ? " shared" : " exclusive"));
                fs::remove_all(folder);
                fs::create_directories(folder);
                WriteBytes(folder / kPaperFileName, kLastPaper);
                WriteBytes(folder / kStagingFileName, kLastAnswers);
                ASSERT_EQ(chmod(folder.c_str(), mode), 0);
                const OtherUsersLocks locks(
                    {folder, folder / kPaperFileName, folder / kStagingFileName}, kind);
                ASSERT_TRUE(locks.Held());
                EXPECT_EQ(FailedRun("20", Ticked({1})), "");
                ExpectWholeAndConsistent(20);
                EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
            }
        }
    }
}

TEST_F(PosixRunFilesTest, TheLockLivesOnlyWhereNobodyElseCanMakeIt) {
    // A runtime folder anybody may write is no place for the lock: another user who made the
    // lock's name there first and holds it holds no run up, and the run goes unlocked.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take a lock as another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, kLastAnswers);
    const fs::path shared = folder / "run";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    struct stat status{};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    const fs::path planted =
        shared / (platform::LockName({status.st_dev, status.st_ino}) + ".lock");
    WriteBytes(planted, "");
    ASSERT_EQ(chown(planted.c_str(), kNobody, kNobody), 0);
    const RuntimeFolder runtime = RuntimeFolder::At(shared.string());
    const OtherUsersLocks locks({planted}, LOCK_EX);
    ASSERT_TRUE(locks.Held());
    EXPECT_EQ(FailedRun("20", Ticked({1})), "");
    ExpectWholeAndConsistent(20);
}

// Whether a link is followed depends on who owns it, not on the folder's owner or mode, and that
// holds for each link on the way. Five cases with a foreign link somewhere are refused; three with
// only the user's own are followed, even in another user's folder.
TEST_F(PosixRunFilesTest, OnlyTheUsersOwnLinksAreFollowed) {
    // Another user points the name at one of the teacher's files, thesis.odt: in a shared
    // folder of any kind, or at a later hop of the teacher's own link.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders to another user";
    const uid_t me = geteuid();
    struct Case {
        const char* description;
        uid_t sharedOwner;
        mode_t sharedMode;
        // Leads the name at link, in shared, to thesis.
        std::function<void(const fs::path& link, const fs::path& thesis)> lead;
        bool followed;
    };
    // Makes the simple cases: a single link from the name straight to thesis.odt, owned by the
    // given user.
    const auto by = [](uid_t owner) {
        return
            [owner](const fs::path& link, const fs::path& thesis) { Link(thesis, link, owner); };
    };
    const Case cases[] = {
        {"another user's link in a group share", me, 02775, by(kNobody), false},
        {"another user's link in his folder anybody may write", kNobody, 0777, by(kNobody), false},
        {"another user's link in a sticky folder anybody may write", me, 01777, by(kNobody),
         false},
        {"the user's own link to another user's link in his folder", me, 0755,
         [](const fs::path& link, const fs::path& thesis) {
             // The first link is the user's own and leads to a second one of the same name in the
             // other user's folder. A check of the first hop alone would let it through.
             const fs::path his = thesis.parent_path() / "his";
             fs::create_directory(his);
             ASSERT_EQ(chown(his.c_str(), kNobody, kNobody), 0);
             Link(thesis, his / link.filename(), kNobody);
             Link(his / link.filename(), link, geteuid());
         },
         false},
        {"the user's own link through another user's link to a folder", me, 0755,
         [](const fs::path& link, const fs::path& thesis) {
             // Here the foreign link is a folder in the middle of the path: the name leads to
             // up/thesis.odt, and up is the other user's. Looking at the last part of the path is
             // not enough.
             Link(thesis.parent_path(), link.parent_path() / "up", kNobody);
             Link("up/thesis.odt", link, geteuid());
         },
         false},
        {"the user's own link in another user's folder anybody may write", kNobody, 0777, by(me),
         true},
        {"the user's own link in a sticky folder", kNobody, 01777, by(me), true},
        {"the user's own link through the user's own link to a folder", me, 0755,
         [](const fs::path& link, const fs::path& thesis) {
             // The same path as in the refused case, but up is the user's own, which shows that a
             // link in the middle is no reason to refuse by itself.
             Link(thesis.parent_path(), link.parent_path() / "up", geteuid());
             Link("up/thesis.odt", link, geteuid());
         },
         true},
    };
    const std::string thesis = "thesis\r\n";
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        const std::string_view other = name == kPaperFileName ? kStagingFileName : kPaperFileName;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.description);
            fs::remove_all(folder);
            const fs::path shared = folder / "shared";
            fs::create_directories(shared);
            WriteBytes(folder / "thesis.odt", thesis);
            WriteBytes(shared / other, kLastAnswers);
            c.lead(shared / name, folder / "thesis.odt");
            ASSERT_EQ(chown(shared.c_str(), c.sharedOwner, kNobody), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.sharedMode), 0);
            // The whole tree is compared, not only the shared folder, since a temporary might be
            // left beside thesis.odt, at the far end of the link.
            const std::set<std::string> before = Tree(folder);
            // A followed case adds its paper to opened, and ExpectUntouched in a later refused
            // case would trip over it.
            opened.clear();

            const std::string message = RunIn(shared);
            EXPECT_EQ(Tree(folder), before);
            if (c.followed) {
                EXPECT_EQ(message, "");
                // Changed contents prove that the run wrote through the link, while the equal
                // trees show that no name came or went.
                EXPECT_NE(ReadBytes("thesis.odt"), thesis);
            } else {
                EXPECT_EQ(message,
                          "Не удалось создать файл " + std::string(name) + ": " + kOtherUsersLink);
                EXPECT_EQ(ReadBytes("thesis.odt"), thesis);
                ExpectUntouched(shared, other, kLastAnswers, Entries(shared));
            }
        }
    }
}

// By default either signal ends the process. Getting the system's files must change that, so the
// raise after it has to return. A child that dies all the same comes back from InChild as "ended
// by ..." and does not take the tests with it.
TEST_F(PosixRunFilesTest, NoSignalEndsTheProgram) {
    for (const int signal : {SIGXFSZ, SIGPIPE}) {
        const ChildEnd end = InChild([&] {
            platform::SystemRunFiles();
            raise(signal);
            return std::string("went on");
        });
        EXPECT_TRUE(end.returned) << strsignal(signal) << ": " << end.message;
    }
}

TEST_F(PosixRunFilesTest, AFileSizeLimitFailsTheWriteAndKeepsThePreviousPair) {
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, kLastAnswers);
    const ChildEnd end = InChild([&] {
        // What `ulimit -f 100` sets: a hundred kibibytes, less than the largest paper.
        const rlimit limit{100 * 1024, 100 * 1024};
        // Both the soft and the hard limit are set, and an ordinary process cannot raise a hard
        // limit again, so this is done in a child. A write past 102400 bytes then fails with "File
        // too large", provided that SIGXFSZ does not end the process first.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        return FailedRun("1000", AllKinds());
    });
    ASSERT_TRUE(end.returned) << end.message;
    // The largest answers take about as much as the limit allows, so either file may be the one to
    // hit it.
    EXPECT_TRUE(end.message == "Не удалось записать файл otv.html: File too large" ||
                end.message == "Не удалось записать файл kont.html: File too large")
        << end.message;
    EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
    ExpectUntouched(folder, kStagingFileName, kLastAnswers, {"kont.html", "otv.html"});
}

TEST_F(PosixRunFilesTest, AFolderThatIsGoneIsSaidToBeGone) {
    // Declared first and so destroyed last: the test's folder is the working one again however the
    // test ends.
    const CurrentFolder back;
    for (const bool standingIn : {true, false}) {
        SCOPED_TRACE(standingIn ? "the working folder, removed while the program stands in it"
                                : "the folder the run was given, removed");
        const fs::path gone = folder / "gone";
        fs::create_directory(gone);
        if (standingIn) {
            // The second pass does not come back from here: it makes and removes its folder while
            // the process still stands in the one removed before. This works only because folder
            // is an absolute path.
            ASSERT_EQ(chdir(gone.c_str()), 0);
        }
        // An empty folder can be removed while a process stands in it. It stays the working
        // folder, but no new file can be made there.
        fs::remove(gone);
        // An empty path means the working folder. The message names otv.html because the staging
        // file is the first to be created.
        EXPECT_EQ(RunIn(standingIn ? fs::path() : gone),
                  "Не удалось создать файл otv.html: " + kFolderGone);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(PosixRunFilesTest, ARunClearsWhatKilledRunsLeftAndNothingElse) {
    const std::string gone = std::to_string(GonePid());
    const std::string live = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    const auto plain = [](const fs::path& at) { WriteBytes(at, "left\r\n"); };
    struct Entry {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    const Entry cleared[] = {
        {".kont.html." + gone + "-0.tmp", plain},
        {".otv.html." + gone + "-17.tmp", plain},
        // A killed run's second name of the previous answers.
        {".otv.html." + gone + "-18.prev",
         [&](const fs::path& at) { fs::create_hard_link(folder / "notes.txt", at); }},
        // Of this process's own number, which a container's first process has again after a
        // restart, and free of any lock.
        {".kont.html." + self + "-7.tmp", plain},
    };
    std::vector<Entry> kept = {
        {".kont.html." + live + "-0.tmp", plain},  // a run of a live process
        // Names of other patterns, the ".old" of no build included.
        {".kont.html." + gone + "-0.tmp.x", plain},
        {"kont.html." + gone + "-0.tmp", plain},
        {".kont.html." + gone + ".tmp", plain},
        {".kont.html." + gone + "-0.bak", plain},
        {".kont.html.x" + gone + "-0.tmp", plain},
        {".notes.html." + gone + "-0.tmp", plain},
        {".kont.html." + gone + "-3.old", plain},
        {".otv.html." + gone + "-4.old", plain},
        {".otv.html.99999999999999-1.tmp", plain},  // no process number at all
        {".otv.html." + gone + "-1.tmp", [](const fs::path& at) { fs::create_directory(at); }},
        {".otv.html." + gone + "-2.tmp",
         [&](const fs::path& at) { fs::create_symlink(folder / "notes.txt", at); }},
        // Locked by a live run that the number does not name: it is held below.
        {".otv.html." + gone + "-5.tmp", plain},
        // Of this process's own number and locked: a live run's of another process namespace.
        {".otv.html." + self + "-6.tmp", plain},
    };
    const bool root = geteuid() == 0;
    if (root) {
        // Another user's, whose process is no business of this user's.
        kept.push_back({".kont.html." + gone + "-4.tmp", [&](const fs::path& at) {
                            plain(at);
                            ASSERT_EQ(chown(at.c_str(), kNobody, kNobody), 0);
                        }});
    }
    WriteBytes(folder / "notes.txt", "notes\r\n");
    for (const Entry& entry : cleared) entry.make(folder / entry.name);
    for (const Entry& entry : kept) entry.make(folder / entry.name);
    const LockHolder held(folder / (".otv.html." + gone + "-5.tmp"));
    const LockHolder heldOfSelf(folder / (".otv.html." + self + "-6.tmp"));
    ASSERT_TRUE(held.Held());
    ASSERT_TRUE(heldOfSelf.Held());

    ASSERT_EQ(FailedRun(), "");
    std::set<std::string> expected = {"kont.html", "otv.html", "notes.txt"};
    for (const Entry& entry : kept) expected.insert(entry.name);
    EXPECT_EQ(Entries(folder), expected);
    EXPECT_EQ(ReadBytes("notes.txt"), "notes\r\n");
    if (!root) GTEST_SKIP() << "not root: no file of another user's was made";
}

TEST_F(PosixRunFilesTest, OnlyAHalfRenamedPairOfADeadRunIsPutBack) {
    // What a run leaves when it is killed: its kept previous answers, and its paper's and
    // answers' temporaries while they wait. The previous answers go back only where the new
    // ones were put in place and the paper was not.
    struct Case {
        const char* description;
        bool live;
        bool paperWaits;
        bool answersWait;
        bool putBack;
    };
    const Case cases[] = {
        {"killed between the renames", false, true, false, true},
        {"killed before either rename", false, true, true, false},
        {"killed after both renames", false, false, false, false},
        {"a live run between its renames", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string pid = std::to_string(c.live ? getppid() : GonePid());
        WriteBytes(folder / kPaperFileName, kLastPaper);
        WriteBytes(folder / kStagingFileName, "new answers\r\n");
        WriteBytes(folder / (".otv.html." + pid + "-0.prev"), kLastAnswers);
        if (c.paperWaits) WriteBytes(folder / (".kont.html." + pid + "-1.tmp"), "new paper\r\n");
        if (c.answersWait) WriteBytes(folder / (".otv.html." + pid + "-2.tmp"), "answers\r\n");

        files.CreateBeside(folder, kStagingFileName);
        EXPECT_EQ(ReadBytes(kStagingFileName), c.putBack ? kLastAnswers : "new answers\r\n");
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        if (!c.live) {
            EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
        }
    }
}

TEST_F(PosixRunFilesTest, AHalfPairWhosePutBackIsRefusedWaitsWholeForALaterRun) {
    // A reader holds a read lock on a dead run's kept answers, so they cannot be put back now:
    // the paper that says how far that run got stays with them, and a later run, once the
    // reader has let go, puts them back.
    const std::string gone = std::to_string(GonePid());
    const std::string kept = ".otv.html." + gone + "-0.prev";
    const std::string paper = ".kont.html." + gone + "-1.tmp";
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, "dead run's answers\r\n");
    WriteBytes(folder / kept, kLastAnswers);
    WriteBytes(folder / paper, "dead run's paper\r\n");
    {
        const OtherUsersLocks reader({folder / kept}, LOCK_SH, geteuid());
        ASSERT_TRUE(reader.Held());
        files.CreateBeside(folder, kStagingFileName);
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html", kept, paper}));
    }
    files.CreateBeside(folder, kStagingFileName);
    EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
}

TEST_F(PosixRunFilesTest, ANumberNowOfAnotherUsersProcessIsNoRunOfTheUsers) {
    // A dead run's half pair whose number another user's process has now: the teacher may not
    // signal that process (EPERM), so it is no run of the teacher's, and the pair is made whole.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a teacher and another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    constexpr uid_t kTeacher = 61234;
    const pid_t other = fork();
    if (other == 0) {
        if (setgid(kNobody) == 0 && setuid(kNobody) == 0) {
            for (;;) pause();
        }
        _exit(1);
    }
    ASSERT_GT(other, 0);
    const std::string kept = ".otv.html." + std::to_string(other) + "-0.prev";
    const std::string paper = ".kont.html." + std::to_string(other) + "-1.tmp";
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, "dead run's answers\r\n");
    WriteBytes(folder / kept, kLastAnswers);
    WriteBytes(folder / paper, "dead run's paper\r\n");
    for (const std::string& name : {std::string(), std::string(kPaperFileName),
                                    std::string(kStagingFileName), kept, paper}) {
        ASSERT_EQ(chown((folder / name).c_str(), kTeacher, kTeacher), 0) << name;
    }
    const ChildEnd end = InChild([&] {
        if (setgid(kTeacher) != 0 || setuid(kTeacher) != 0) return std::string("no user");
        if (kill(other, 0) == 0 || errno != EPERM) return std::string("the process is not his");
        files.CreateBeside(folder, kStagingFileName);
        return std::string();
    });
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    ASSERT_TRUE(end.returned) << end.message;
    EXPECT_EQ(end.message, "");
    EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
}

TEST_F(PosixRunFilesTest, SideNamesPlantedFromTheProcessNumberCostNothing) {
    // Another user who reads the window's number from ps plants the side names its runs would
    // give with a count, 0 to 400, for both files and both kinds: theirs, so no sweep takes
    // them, and the run names its own files all the same.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
    std::set<std::string> planted;
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        for (const char* kind : {".tmp", ".prev"}) {
            for (int n = 0; n <= 400; ++n) {
                const std::string side = "." + std::string(name) + "." + std::to_string(getpid()) +
                                         "-" + std::to_string(n) + kind;
                WriteBytes(folder / side, "");
                ASSERT_EQ(chown((folder / side).c_str(), kNobody, kNobody), 0);
                planted.insert(side);
            }
        }
    }
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, kLastAnswers);
    EXPECT_EQ(FailedRun("20", Ticked({1})), "");
    ExpectWholeAndConsistent(20);
    planted.insert({"kont.html", "otv.html"});
    EXPECT_EQ(Entries(folder), planted);
}

TEST_F(PosixRunFilesTest, ARunReadsTheFolderForLeftoversOnce) {
    // The run's first file clears both files' leftovers; its second reads the folder no more,
    // so what a run killed meanwhile leaves waits for the next run.
    const std::string gone = std::to_string(GonePid());
    const auto leftover = [&](std::string_view name, int n) {
        // With process 4711, the paper's name and 0 this gives .kont.html.4711-0.tmp.
        return folder / ("." + std::string(name) + "." + gone + "-" + std::to_string(n) + ".tmp");
    };
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        WriteBytes(leftover(name, 0), "left\r\n");
    }
    {
        // Creating the answers' file clears the paper's leftovers as well as its own.
        const auto staging = files.CreateBeside(folder, kStagingFileName);
        EXPECT_FALSE(fs::exists(leftover(kPaperFileName, 0)));
        EXPECT_FALSE(fs::exists(leftover(kStagingFileName, 0)));
        // Left after the folder was read, as by a run killed meanwhile; creating the paper must
        // not look again.
        WriteBytes(leftover(kPaperFileName, 1), "left\r\n");
        const auto paper = files.CreateBeside(folder, kPaperFileName);
        EXPECT_TRUE(fs::exists(leftover(kPaperFileName, 1)));
    }
    // The files of the first run are gone at the brace above, so this one begins a new run and
    // reads the folder afresh.
    const auto next = files.CreateBeside(folder, kStagingFileName);
    EXPECT_FALSE(fs::exists(leftover(kPaperFileName, 1)));
}

TEST_F(PosixRunFilesTest, RunsKilledAtAnyStepLeaveAWholePaperAndNothingTheNextRunKeeps) {
    // The test's own folder, and a ramfs, which makes no file without a name: there every
    // temporary is named from the start.
    const fs::path ramfs = folder / "ramfs";
    fs::create_directory(ramfs);
    const bool mounted = mount("ramfs", ramfs.c_str(), "ramfs", 0, nullptr) == 0;
    const std::string refusal = mounted ? "" : std::strerror(errno);
    // Its destructor unmounts on every way out, a failed ASSERT included. The mounted flag keeps
    // it from unmounting what was never mounted.
    struct Unmount {
        fs::path at;
        bool mounted;
        ~Unmount() {
            if (mounted) umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{ramfs, mounted};
    for (const fs::path& dir : {folder / "plain", ramfs}) {
        if (dir == ramfs && !mounted) continue;
        SCOPED_TRACE(dir.filename().string());
        fs::create_directories(dir);
        // Puts a whole paper in place first, so the check after a kill holds even if the child
        // never finished a run.
        ASSERT_EQ(RunIn(dir, "200", AllKinds()), "");
        // The counter hides the function of the same name inside the loop, which is why the signal
        // is sent with ::kill.
        for (int kill = 0; kill < 40; ++kill) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child never leaves this loop, so it cannot go on into the rest of the test;
                // the kill always finds it somewhere within a run or between two.
                for (;;) RunIn(dir, "200", AllKinds());
            }
            // The wait grows from 0 to 39 * 300 = 11700 microseconds, so the kills land at
            // different steps of a run.
            usleep(static_cast<useconds_t>(kill * 300));
            ::kill(child, SIGKILL);
            // Until it is waited for, the child would still count as a process, and the next run
            // would take its leftovers for those of a live one.
            waitpid(child, nullptr, 0);
            // One rename puts each new paper over the last: there is always a whole one.
            ASSERT_EQ(ReadLines((dir.lexically_relative(folder) / kPaperFileName).string()).back(),
                      "</body></html>")
                << "after kill " << kill;
        }
        // One undisturbed run has to clear what the last kill left; after it only the pair may
        // remain.
        ASSERT_EQ(RunIn(dir, "200", AllKinds()), "");
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"kont.html", "otv.html"}));
    }
    if (!mounted)
        GTEST_SKIP() << "cannot mount a ramfs here, the folder's own file system done: "
                     << refusal;
}

TEST_F(PosixRunFilesTest, RestorePutsThePreviousFileBackWithItsPermissions) {
    // The user's own previous file comes back by its second name, the very file; another
    // user's, which gets no side name of the user's, comes back as the user's copy.
    struct Case {
        const char* description;
        bool hadOne;
        uid_t owner;
        bool sameFile;
    };
    const uid_t me = geteuid();
    const Case cases[] = {
        {"the user's own previous file", true, me, true},
        {"another user's previous file", true, me == 0 ? kNobody : me, me != 0},
        {"none", false, me, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string_view name = c.hadOne ? kStagingFileName : kPaperFileName;
        struct stat before{};
        if (c.hadOne) {
            WriteBytes(folder / name, kLastAnswers);
            ASSERT_EQ(chmod((folder / name).c_str(), 0640), 0);
            ASSERT_EQ(chown((folder / name).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(stat((folder / name).c_str(), &before), 0);
        }
        {
            const auto staged = files.CreateBeside(folder, name);
            staged->Write("new\r\n");
            staged->Close();
            staged->Replace();
            EXPECT_EQ(ReadBytes(name), "new\r\n");
            staged->Restore();
        }
        if (c.hadOne) {
            EXPECT_EQ(ReadBytes(name), kLastAnswers);
            // The copy of another user's file is the user's own, with the user's default.
            EXPECT_EQ(fs::status(folder / name).permissions(),
                      c.owner == me
                          ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                          : fs::perms(0666 & ~UserMask()));
            struct stat after{};
            ASSERT_EQ(stat((folder / name).c_str(), &after), 0);
            EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
            EXPECT_EQ(Entries(folder), std::set<std::string>{"otv.html"});
        } else {
            EXPECT_TRUE(Entries(folder).empty());
        }
    }
}

TEST_F(PosixRunFilesTest, TheSystemsReasonReadsRightInEveryLocale) {
    struct Restore {
        // The locale belongs to the whole process, and other tests expect the system's reasons in
        // English, so it is put back on every way out.
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    std::vector<std::string> missing;
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.CP1251", "ru_RU.KOI8-R"}) {
        SCOPED_TRACE(name);
        // A null answer means the locale is not installed and leaves the current one in force; the
        // name is noted and the others are still tried.
        if (std::setlocale(LC_ALL, name) == nullptr) {
            missing.push_back(name);
            continue;
        }
        fs::remove_all(folder);
        // One call makes the test's folder and, inside it, a folder at the paper's name, which is
        // the fault to be reported.
        fs::create_directories(folder / kPaperFileName);
        // CP1251 and KOI8-R write these letters in other bytes than UTF-8. The same text in all
        // three locales means that the system's reason was converted before it joined the message.
        EXPECT_EQ(FailedRun(), "Не удалось создать файл kont.html: Это каталог");
        EXPECT_EQ(platform::SystemReason(ENOSPC), "На устройстве не осталось свободного места");
    }
    if (!missing.empty()) GTEST_SKIP() << "locales not generated here: " << missing.front();
}

TEST_F(PosixRunFilesTest, BareNamesWorkWhereAbsolutePathsCannot) {
    const CurrentFolder back;
    RandomStream random;
    RunEnvironment environment = Environment(random);
    environment.folder.clear();

    // The folder renamed while the program lives in it.
    fs::create_directory(folder / "before");
    ASSERT_EQ(chdir((folder / "before").c_str()), 0);
    fs::rename(folder / "before", folder / "after");
    GenerationRun(Ticked({2}), "3", environment);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fs::path("kont.html"));
    EXPECT_EQ(ReadLines("after/otv.html").size(), 3u);
    EXPECT_EQ(ReadLines("after/kont.html").back(), "</body></html>");

    // A folder deeper than the longest path the system takes, reached one step at a time.
    const std::string step(200, 'd');
    std::size_t depth = 0;
    for (std::size_t length = folder.string().size(); length <= PATH_MAX; length += 201) {
        ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
        ASSERT_EQ(chdir(step.c_str()), 0);
        ++depth;
    }
    opened.clear();
    GenerationRun(Ticked({2}), "3", environment);
    EXPECT_EQ(opened.size(), 1u);
    std::ifstream staged("otv.html", std::ios::binary);
    const std::string answers(std::istreambuf_iterator<char>(staged), {});
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 3);
    struct stat paper{};
    EXPECT_EQ(lstat("kont.html", &paper), 0);
    EXPECT_TRUE(S_ISREG(paper.st_mode));

    // Climbing out, the long path is taken apart the same way.
    for (const char* name : {"kont.html", "otv.html"}) unlink(name);
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(step.c_str()), 0);
    }
}

TEST_F(PosixRunFilesTest, AnotherUsersFileIsNeverTheModelForTheUsersOwn) {
    // The teacher runs in a folder anybody may write, where another user left a file at one of
    // the names; the teacher's own file passes its permissions on.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a teacher and another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    constexpr uid_t kTeacher = 61234;
    struct Case {
        const char* description;
        uid_t owner;
        mode_t mode;
        std::string reason;  // "" where the run is to succeed
        mode_t made;         // the new file's permissions, with the teacher's umask 022
    };
    const Case cases[] = {
        {"another user's file anybody may write", kNobody, 0666, "", 0644},
        {"another user's file nobody else may read", kNobody, 0600, kOtherUsersFile, 0},
        {"another user's file others may only read", kNobody, 0644, kOtherUsersFile, 0},
        {"the teacher's own file anybody may write", kTeacher, 0666, "", 0666},
        {"the teacher's own private file", kTeacher, 0600, "", 0600},
    };
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        const std::string_view other = name == kPaperFileName ? kStagingFileName : kPaperFileName;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.description);
            fs::remove_all(folder);
            fs::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            WriteBytes(folder / name, "theirs\r\n");
            ASSERT_EQ(chown((folder / name).c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(chmod((folder / name).c_str(), c.mode), 0);

            const ChildEnd end = InChild([&] {
                if (setgid(kTeacher) != 0 || setuid(kTeacher) != 0) return std::string("no user");
                umask(022);
                return FailedRun();
            });
            ASSERT_TRUE(end.returned) << end.message;
            struct stat made{};
            ASSERT_EQ(stat((folder / name).c_str(), &made), 0);
            if (c.reason.empty()) {
                EXPECT_EQ(end.message, "");
                EXPECT_EQ(made.st_uid, kTeacher);
                EXPECT_EQ(made.st_mode & 07777, c.made);
                EXPECT_EQ(ReadLines(std::string(other)).empty(), false);
            } else {
                EXPECT_EQ(end.message,
                          "Не удалось создать файл " + std::string(name) + ": " + c.reason);
                EXPECT_EQ(made.st_uid, c.owner);
                EXPECT_EQ(ReadBytes(name), "theirs\r\n");
                EXPECT_EQ(Entries(folder), std::set<std::string>{std::string(name)});
            }
        }
    }
}

// An access list as the kernel keeps it in system.posix_acl_access: a version, then entries of
// a tag, permissions and, for a named user, the user's number.
std::string AccessList(
    std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, uint32_t>> entries) {
    std::string bytes;
    const auto put = [&bytes](auto value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(std::uint32_t{2});
    for (const auto& [tag, permissions, id] : entries) {
        put(tag);
        put(permissions);
        put(id);
    }
    return bytes;
}

TEST_F(PosixRunFilesTest, TheUsersOwnAccessListIsKeptAndNobodyElsesIsTaken) {
    // The teacher's answers and paper, 0644 with another user denied by the access list
    // (u:nobody:---): the new files deny that user too. Another user's file at a name, which
    // the teacher may write, passes on no list of its own.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a teacher and another user";
    ASSERT_TRUE(MoveWhereEveryoneReaches());
    constexpr uid_t kTeacher = 61234;
    constexpr std::uint32_t kAnyone = 0xffffffff;
    const std::string denied = AccessList({{0x01, 6, kAnyone},
                                           {0x02, 0, kNobody},
                                           {0x04, 4, kAnyone},
                                           {0x10, 4, kAnyone},
                                           {0x20, 4, kAnyone}});
    const std::string theirs = AccessList({{0x01, 6, kAnyone},
                                           {0x02, 0, kTeacher + 1},
                                           {0x04, 6, kAnyone},
                                           {0x10, 6, kAnyone},
                                           {0x20, 6, kAnyone}});
    struct Case {
        const char* description;
        uid_t owner;
        mode_t mode;
        const std::string& list;
        bool kept;
    };
    const Case cases[] = {
        {"the teacher's own files", kTeacher, 0644, denied, true},
        {"another user's files anybody may write", kNobody, 0666, theirs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
            const fs::path path = folder / name;
            WriteBytes(path, "previous\r\n");
            ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
            if (setxattr(path.c_str(), "system.posix_acl_access", c.list.data(), c.list.size(),
                         0) != 0) {
                GTEST_SKIP() << "the test's folder keeps no access lists: "
                             << std::strerror(errno);
            }
        }
        const ChildEnd end = InChild([&] {
            if (setgid(kTeacher) != 0 || setuid(kTeacher) != 0) return std::string("no user");
            umask(022);
            return FailedRun();
        });
        ASSERT_TRUE(end.returned) << end.message;
        EXPECT_EQ(end.message, "");
        for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
            SCOPED_TRACE(name);
            const fs::path path = folder / name;
            std::string list(256, '\0');
            const ssize_t got =
                getxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size());
            if (c.kept) {
                ASSERT_GT(got, 0) << std::strerror(errno);
                list.resize(static_cast<std::size_t>(got));
                EXPECT_EQ(list, c.list);
                const ChildEnd reader = InChild([&] {
                    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("no");
                    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd >= 0) close(fd);
                    return std::string(fd >= 0 ? "read" : std::strerror(errno));
                });
                EXPECT_EQ(reader.message, std::strerror(EACCES));
            } else {
                EXPECT_EQ(got, -1);
                struct stat made{};
                ASSERT_EQ(stat(path.c_str(), &made), 0);
                EXPECT_EQ(made.st_mode & 07777, 0644u);
            }
        }
    }
}

TEST_F(PosixRunFilesTest, ACopyPathOnAFullDiskKeepsBothPreviousFiles) {
    // Another user's previous pair is kept by copies, which must both be made before otv.html
    // is replaced: the disk has room for the new pair and one copy, not for two.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk and own files as another";
    const SmallDisk disk(folder / "small");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Refusal();
    const fs::path dir = folder / "small";
    const std::string paper(300 * 1024, 'p');
    const std::string answers(300 * 1024, 'a');
    WriteBytes(dir / kPaperFileName, paper);
    WriteBytes(dir / kStagingFileName, answers);
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        ASSERT_EQ(chown((dir / name).c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
    }
    // The new pair takes a page each; one copy takes 75.
    disk.Fill(2 + 75 + 20);

    // The answers' copy is made first and fits; the paper's does not, and is named.
    EXPECT_EQ(RunIn(dir, "1", Ticked({1})),
              "Не удалось записать файл kont.html: " + platform::SystemReason(ENOSPC));
    EXPECT_EQ(ReadBytes("small/kont.html"), paper);
    EXPECT_EQ(ReadBytes("small/otv.html"), answers);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"filler", "kont.html", "otv.html"}));
}

// Runs over the real files with a hook before each of the run's file steps, for the tests that
// act between two steps: exchange a folder, pause or kill a run, slow it down.
class PosixRunStepsTest : public PosixRunFilesTest {
protected:
    RunFiles& Files() override { return stepped; }

    // Runs count variants of kind 1 in a forked child, which calls at() before every step; the
    // child's run's message comes back through end. after() runs in the child once the run is
    // over, as the window's thread goes back to its events.
    pid_t RunInChild(
        std::string_view count, std::function<void(FileStep, std::string_view)> at, int& result,
        const std::function<void()>& after = [] {}) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            stepped.before = std::move(at);
            const std::string message = FailedRun(count, Ticked({1}));
            after();
            const bool sent = write(pipeEnds[1], message.data(), message.size()) ==
                              static_cast<ssize_t>(message.size());
            _exit(sent ? 0 : 1);
        }
        close(pipeEnds[1]);
        result = pipeEnds[0];
        return child;
    }

    // What the child said, once it has ended, and how it ended.
    static std::string EndOf(pid_t child, int result, int& status) {
        std::string message;
        char chunk[256];
        for (ssize_t got; (got = read(result, chunk, sizeof chunk)) > 0;) {
            message.append(chunk, static_cast<std::size_t>(got));
        }
        close(result);
        waitpid(child, &status, 0);
        return message;
    }

    // The folder holds one run's pair: the previous one, or a paper whose table is what
    // otv.html holds.
    void ExpectOneRunsPair(std::size_t variants) {
        if (ReadBytes(kPaperFileName) == testing::kLastPaper) {
            EXPECT_EQ(ReadBytes(kStagingFileName), testing::kLastAnswers);
            return;
        }
        ExpectWholeAndConsistent(variants);
        const std::regex cell(R"(<td>(-\d+)</td>)");
        std::vector<std::string> cells;
        std::smatch m;
        for (const std::string& line : ReadLines(kPaperFileName)) {
            if (std::regex_match(line, m, cell)) cells.push_back(m[1]);
        }
        EXPECT_EQ(ReadLines(kStagingFileName), cells);
    }

    void WriteLastPair(const fs::path& dir) {
        WriteBytes(dir / kPaperFileName, testing::kLastPaper);
        WriteBytes(dir / kStagingFileName, testing::kLastAnswers);
    }

    testing::SteppedFiles stepped{files};
};

TEST_F(PosixRunStepsTest, AFolderExchangedAtAnyStepChangesNothingOutsideTheCheckedOne) {
    // The teacher's own links lead into share/sub, a folder of another user's in a share
    // anybody may write; that user exchanges sub for a link of theirs to the teacher's docs.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder and a link to another user";
    const fs::path docs = folder / "docs";
    const fs::path share = folder / "share";
    const fs::path work = folder / "work";
    int steps = 0;
    for (int at = -1; at == -1 || at < steps; ++at) {
        SCOPED_TRACE("exchanged before step " + std::to_string(at));
        for (const fs::path& dir : {docs, share, work}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        WriteLastPair(docs);
        fs::create_directory(share / "sub");
        WriteLastPair(share / "sub");
        ASSERT_EQ(chown((share / "sub").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod((share / "sub").c_str(), 0777), 0);
        ASSERT_EQ(chmod(share.c_str(), 0777), 0);
        Link(docs, share / "theirs", kNobody);
        for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
            Link(fs::path("../share/sub") / name, work / name, geteuid());
        }
        const std::set<std::string> docsBefore = Tree(docs);

        int step = 0;
        bool exchanged = false;
        stepped.before = [&](FileStep, std::string_view) {
            if (step++ != at || exchanged) return;
            exchanged = renameat2(AT_FDCWD, (share / "sub").c_str(), AT_FDCWD,
                                  (share / "theirs").c_str(), RENAME_EXCHANGE) == 0;
        };
        const std::string message = RunIn(work, "5", Ticked({1}));
        if (at == -1) {
            // The first pass only counts the steps.
            steps = step;
            ASSERT_EQ(message, "");
            continue;
        }
        ASSERT_TRUE(exchanged);
        EXPECT_EQ(Tree(docs), docsBefore);
        EXPECT_EQ(ReadBytes("docs/kont.html"), testing::kLastPaper);
        EXPECT_EQ(ReadBytes("docs/otv.html"), testing::kLastAnswers);
        // The folder that was checked now lies at the other user's name.
        EXPECT_EQ(Entries(share / "theirs"), (std::set<std::string>{"kont.html", "otv.html"}));
        if (at <= 1) {
            // A name walked after the exchange meets the other user's link.
            const std::string_view refused = at == 0 ? kStagingFileName : kPaperFileName;
            EXPECT_EQ(message,
                      "Не удалось создать файл " + std::string(refused) + ": " + kOtherUsersLink);
            EXPECT_EQ(ReadBytes("share/theirs/kont.html"), testing::kLastPaper);
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(ReadLines("share/theirs/kont.html").back(), "</body></html>");
        }
    }
}

TEST_F(PosixRunStepsTest, ARunEndedBetweenItsRenamesLeavesOneRunsPair) {
    // The child stops between its two renames (before the paper's, or before putting the
    // answers back after a paper that could not be put in place) and is sent a signal there.
    // TERM is held off until the pair is whole; KILL cannot be, and the next run puts the
    // previous otv.html back before it clears anything.
    struct Pause {
        const char* description;
        FileStep step;
        std::string_view name;
        bool paperFails;
    };
    const Pause pauses[] = {
        {"before the paper's rename", FileStep::Replace, kPaperFileName, false},
        {"before the answers are put back", FileStep::Restore, kStagingFileName, true},
    };
    for (const Pause& pause : pauses) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(pause.description) + ", " + strsignal(signal));
            fs::remove_all(folder);
            fs::create_directories(folder);
            WriteLastPair(folder);
            int paused[2];
            int go[2];
            ASSERT_EQ(pipe(paused), 0);
            ASSERT_EQ(pipe(go), 0);
            int result = -1;
            const pid_t child = RunInChild(
                "5",
                [&](FileStep step, std::string_view name) {
                    if (pause.paperFails && step == FileStep::Replace && name == kPaperFileName) {
                        throw SystemFailure("injected");
                    }
                    if (step != pause.step || name != pause.name) return;
                    char byte = 'p';
                    if (write(paused[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
                },
                result);
            ASSERT_GT(child, 0);
            char byte = 0;
            ASSERT_EQ(read(paused[0], &byte, 1), 1);
            kill(child, signal);
            // The child goes on only once the signal is on its way.
            usleep(20000);
            ASSERT_EQ(write(go[1], &byte, 1), 1);
            for (const int fd : {paused[0], paused[1], go[0], go[1]}) close(fd);
            int status = 0;
            EndOf(child, result, status);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), signal);
            if (signal != SIGKILL) {
                // Acted on once the pair was whole: the new one, or the previous one back.
                EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
                if (pause.paperFails) {
                    EXPECT_EQ(ReadBytes(kPaperFileName), testing::kLastPaper);
                }
                ExpectOneRunsPair(5);
                continue;
            }
            EXPECT_EQ(ReadBytes(kPaperFileName), testing::kLastPaper);
            // The next run's first look at the folder makes the pair whole again.
            files.CreateBeside(folder, kStagingFileName);
            EXPECT_EQ(ReadBytes(kStagingFileName), testing::kLastAnswers);
            EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
        }
    }
}

TEST_F(PosixRunStepsTest, ASignalToAProcessOfManyThreadsWaitsForTheRenames) {
    // As the program starts: the ending signals held before any thread is made, then threads
    // that know nothing of a run, as the toolkit's do. The signal goes to the process while its
    // run stands between the renames, and takes effect once the run is over and the run's
    // thread takes it: by that signal, with one run's pair. A signal the process was started
    // ignoring (INT for a job a shell starts in the background) stays ignored.
    struct Case {
        const char* description;
        FileStep step;
        std::string_view name;
        bool paperFails;
        int signal;
        bool ignoredAtStart;
    };
    // clang-format off
    const Case cases[] = {
        {"before the paper's rename",       FileStep::Replace, kPaperFileName,   false, SIGTERM, false},
        {"before the paper's rename",       FileStep::Replace, kPaperFileName,   false, SIGINT,  false},
        {"before the paper's rename",       FileStep::Replace, kPaperFileName,   false, SIGHUP,  false},
        {"before the answers are put back", FileStep::Restore, kStagingFileName, true,  SIGTERM, false},
        {"before the paper's rename",       FileStep::Replace, kPaperFileName,   false, SIGINT,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + ", " + strsignal(c.signal) +
                     (c.ignoredAtStart ? ", ignored at start" : ""));
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteLastPair(folder);
        int paused[2];
        int go[2];
        ASSERT_EQ(pipe(paused), 0);
        ASSERT_EQ(pipe(go), 0);
        int result = -1;
        int ending = -1;
        const pid_t child = RunInChild(
            "5",
            [&](FileStep step, std::string_view name) {
                if (ending < 0) {
                    if (c.ignoredAtStart) signal(c.signal, SIG_IGN);
                    ending = platform::HoldEndingSignals();
                    if (ending < 0) _exit(3);
                    for (int i = 0; i < 4; ++i) {
                        std::thread([] {
                            for (;;) pause();
                        }).detach();
                    }
                }
                if (c.paperFails && step == FileStep::Replace && name == kPaperFileName) {
                    throw SystemFailure("injected");
                }
                if (step != c.step || name != c.name) return;
                char byte = 'p';
                if (write(paused[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
            },
            result,
            [&] {
                // The signal was sent before the run went on: it is waiting already, if held.
                pollfd readable{ending, POLLIN, 0};
                if (poll(&readable, 1, 200) == 1) platform::EndByHeldSignal(ending);
            });
        ASSERT_GT(child, 0);
        char byte = 0;
        ASSERT_EQ(read(paused[0], &byte, 1), 1);
        kill(child, c.signal);
        // The child goes on only once the signal is on its way.
        usleep(20000);
        ASSERT_EQ(write(go[1], &byte, 1), 1);
        for (const int fd : {paused[0], paused[1], go[0], go[1]}) close(fd);
        int status = 0;
        const std::string message = EndOf(child, result, status);
        if (c.ignoredAtStart) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(message, "");
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
        if (c.paperFails) {
            EXPECT_EQ(ReadBytes(kPaperFileName), testing::kLastPaper);
        }
        ExpectOneRunsPair(5);
    }
}

TEST_F(PosixRunStepsTest, TwoRunsInOneFolderNameTheirPairsOneAfterTheOther) {
    // Two windows press in one folder on a slow disk: the first is slowed between its renames,
    // the second starts meanwhile. A short delay is waited out and both succeed; a long one
    // leaves the second run's files alone, and it says so. Without a runtime folder, as CI runs
    // as root, there is no private place for the lock: nothing holds the second run off, and
    // the first finds its pair changed and says so.
    struct Case {
        const char* description;
        bool runtimeFolder;
        useconds_t delay;
        std::string first;
        std::string second;
        std::size_t variants;  // the run whose pair is left
    };
    const Case cases[] = {
        {"a moment's delay", true, 300000, "", "", 7},
        {"a delay longer than a run waits", true, 3000000, "",
         "Не удалось создать файл otv.html: " + kOtherRun, 5},
        {"no runtime folder", false, 3000000,
         "Не удалось записать файл kont.html: " + kPairChanged, "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::optional<RuntimeFolder> none;
        if (!c.runtimeFolder) none.emplace(RuntimeFolder::None());
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteLastPair(folder);
        int slowed[2];
        ASSERT_EQ(pipe(slowed), 0);
        int firstResult = -1;
        const pid_t first = RunInChild(
            "5",
            [&](FileStep step, std::string_view name) {
                if (step != FileStep::Replace || name != kPaperFileName) return;
                char byte = 's';
                if (write(slowed[1], &byte, 1) != 1) _exit(2);
                usleep(c.delay);
            },
            firstResult);
        ASSERT_GT(first, 0);
        char byte = 0;
        ASSERT_EQ(read(slowed[0], &byte, 1), 1);
        int secondResult = -1;
        const pid_t second = RunInChild("7", [](FileStep, std::string_view) {}, secondResult);
        ASSERT_GT(second, 0);
        int status = 0;
        EXPECT_EQ(EndOf(second, secondResult, status), c.second);
        EXPECT_EQ(EndOf(first, firstResult, status), c.first);
        for (const int fd : slowed) close(fd);
        ExpectOneRunsPair(c.variants);
        EXPECT_EQ(ReadLines(kStagingFileName).size(), c.variants);
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

TEST_F(PosixRunStepsTest, ANameChangedByAnotherProgramBetweenTheRenamesIsSaid) {
    // A program that takes no lock puts its own file at one of the names while the run is
    // between its renames: the run does not put its paper beside answers that are not its
    // own, nor over a file it did not keep, and says so.
    for (const std::string_view changed : {kStagingFileName, kPaperFileName}) {
        SCOPED_TRACE(std::string(changed) + " changed");
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteLastPair(folder);
        stepped.before = [&](FileStep step, std::string_view name) {
            if (step != FileStep::Replace || name != kPaperFileName) return;
            WriteBytes(folder / "theirs", "theirs\r\n");
            fs::rename(folder / "theirs", folder / changed);
        };
        EXPECT_EQ(FailedRun("5", Ticked({1})),
                  "Не удалось записать файл kont.html: " + kPairChanged);
        EXPECT_EQ(ReadBytes(changed), "theirs\r\n");
        if (changed == kPaperFileName) {
            EXPECT_EQ(ReadBytes(kStagingFileName), testing::kLastAnswers);
        } else {
            EXPECT_EQ(ReadBytes(kPaperFileName), testing::kLastPaper);
        }
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

TEST_F(PosixRunStepsTest, WithoutLocksNoRunsSideFileIsTakenAndEveryRunSucceedsOrSaysWhy) {
    // A file system that keeps no locks: the kernel refuses this child every lock. A number
    // that names no process here may then be a live run's of another machine or process
    // namespace, and a number that is the run's own may be a live run's of this process, so no
    // side file is removed and no kept answers are put back, a dead run's included. Between a
    // live run's renames, a sweep keeps all of its files and the run ends well; a whole second
    // run, which no folder lock holds off now, leaves its own pair, and the first says so.
    struct Case {
        const char* description;
        bool secondRun;
        std::string second;
        std::string first;
        std::size_t variants;  // the run whose pair is left
    };
    const Case cases[] = {
        {"a sweep between a live run's renames", false, "", "", 5},
        {"a second run between a live run's renames", true, "",
         "Не удалось записать файл kont.html: " + kPairChanged, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteLastPair(folder);
        // What a run killed between its renames leaves, which with locks the next run puts back.
        const std::string gone = std::to_string(GonePid());
        const std::string deadKept = ".otv.html." + gone + "-0.prev";
        const std::string deadPaper = ".kont.html." + gone + "-1.tmp";
        WriteBytes(folder / deadKept, "dead run's previous answers\r\n");
        WriteBytes(folder / deadPaper, "dead run's paper\r\n");

        const ChildEnd end = InChild([&] {
            std::string refusal;
            if (!RefuseLocks(refusal)) return "skip: " + refusal;
            const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct flock whole{};
            whole.l_type = F_RDLCK;
            const bool refused = flock(dir, LOCK_EX | LOCK_NB) != 0 && errno == ENOLCK &&
                                 fcntl(dir, F_OFD_SETLK, &whole) != 0 && errno == ENOLCK;
            close(dir);
            if (!refused) return std::string("the filter lets a lock through");
            const std::regex ofThisProcess("\\." + std::to_string(getpid()) + "-[0-9a-f]+\\.");
            std::set<std::string> liveNames;  // in the order of their patterns, not their parts
            std::string taken;
            std::string second = "not run";
            bool done = false;
            stepped.before = [&](FileStep step, std::string_view name) {
                if (done || step != FileStep::Replace || name != kPaperFileName) return;
                done = true;
                const std::set<std::string> before = Entries(folder);
                for (const std::string& entry : before) {
                    if (std::regex_search(entry, ofThisProcess)) {
                        liveNames.insert(
                            std::regex_replace(entry, ofThisProcess, ".<pid>-<part>."));
                    }
                }
                if (c.secondRun) {
                    second = RunIn(folder, "7", Ticked({1}));
                } else {
                    files.CreateBeside(folder, kStagingFileName);
                    second = "";
                }
                const std::set<std::string> after = Entries(folder);
                for (const std::string& entry : before) {
                    if (!after.contains(entry)) taken += entry + " ";
                }
            };
            const std::string first = RunIn(folder, "5", Ticked({1}));
            std::string live;
            for (const std::string& name : liveNames) live += name + " ";
            return "live run's side files: " + live + "\ntaken: " + taken + "\nsecond: " + second +
                   "\nfirst: " + first;
        });
        if (end.message.starts_with("skip: ")) GTEST_SKIP() << end.message.substr(6);
        ASSERT_TRUE(end.returned) << end.message;
        EXPECT_EQ(
            end.message,
            "live run's side files: .kont.html.<pid>-<part>.prev .kont.html.<pid>-<part>.tmp "
            ".otv.html.<pid>-<part>.prev \ntaken: \nsecond: " +
                c.second + "\nfirst: " + c.first);
        ExpectOneRunsPair(c.variants);
        EXPECT_EQ(ReadLines(kStagingFileName).size(), c.variants);
        EXPECT_EQ(Entries(folder),
                  (std::set<std::string>{"kont.html", "otv.html", deadKept, deadPaper}));
        EXPECT_EQ(ReadBytes(deadKept), "dead run's previous answers\r\n");
    }
}

}  // namespace
}  // namespace morvex
