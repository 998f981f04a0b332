// SPDX-License-Identifier: GPL-3.0-or-later
// The run over the real POSIX files when a name is not a plain file, the disk is full or the
// folder is not where it was: the previous pair stays as it was, byte for byte, and nothing of
// the run is left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/posix/system_reason.h"
#include "run_fixture.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::WriteBytes;

// The two contents differ, so a paper that ended up under the answers' name, or the reverse, would
// fail the byte comparison.
const std::string kLastPaper = "last paper\r\n";
const std::string kLastAnswers = "last answers\r\n";
// Expected for pipes and devices. Folders and looping links are expected to give the system's own
// error text instead.
const std::string kNotRegular = "это не обычный файл";

// With a count of 1000 this gives the big paper that the full disk test needs.
KindSelection AllKinds() {
    KindSelection all;
    all.fill(true);
    return all;
}

class PosixRunFilesTest : public testing::RunFolder {
protected:
    // Runs 20 variants of kinds 1 and 9 and returns the error's message ("" for none).
    std::string FailedRun(std::string_view count = "20", KindSelection kinds = {}) {
        // An empty selection stands for the default pair, so a run with nothing ticked cannot be
        // asked for through this helper.
        if (kinds == KindSelection{}) kinds = Ticked({1, 9});
        RandomStream random;
        try {
            GenerationRun(kinds, count, Environment(random));
        } catch (const FileError& e) {
            // Only a FileError becomes a message; another exception leaves the helper and fails
            // the test that called it.
            return e.what();
        }
        // An empty string means the run succeeded, which is how LinksAreFollowedAndStayLinks
        // asserts success.
        return "";
    }

    // The previous file under the one name the fault leaves alone, and nothing but the
    // expected names in the folder.
    void ExpectUntouched(const fs::path& dir, std::string_view keptName, std::string_view kept,
                         const std::set<std::string>& names) {
        // A missing file reads as an empty string, which differs from the kept bytes, so a lost
        // file fails here as well as a changed one.
        std::ifstream in(dir / keptName, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << keptName;
        EXPECT_EQ(Entries(dir), names) << "a temporary was left behind";
        // A failed run must not ask for the paper to be opened.
        EXPECT_TRUE(opened.empty());
    }
};

// Eight faults are put under each of the two file names in turn, sixteen runs in all. Opening a
// pipe for writing waits for a reader, so a run that opened one would hang here instead of
// returning a message.
TEST_F(PosixRunFilesTest, ANameThatIsNoPlainFileIsNeverOpenedAndNothingChanges) {
    struct Fault {
        const char* description;
        std::function<void(const fs::path&)> arrange;
        std::string reason;
    };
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
             // The pipe and the middle link stand in the same folder as the name under test, and
             // relative link targets are resolved from the folder that holds the link. The chain
             // is name, hop, pipe.
             ASSERT_EQ(mkfifo((p.parent_path() / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", p.parent_path() / "hop");
             fs::create_symlink("hop", p);
         },
         kNotRegular},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
    };
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        // The name without the fault holds the previous bytes: when kont.html is the faulty one,
        // otv.html holds kLastAnswers and must still hold them after the run.
        const std::string_view other = name == kPaperFileName ? kStagingFileName : kPaperFileName;
        const std::string_view otherBytes = other == kPaperFileName ? kLastPaper : kLastAnswers;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(name) + ": " + fault.description);
            // Each case starts from an empty folder. remove_all removes a link itself and not what
            // it points to, which matters for the links to "/" and into /dev.
            fs::remove_all(folder);
            fs::create_directories(folder);
            WriteBytes(folder / other, otherBytes);
            fault.arrange(folder / name);
            // Taken after the fault is arranged, so the extra "pipe" and "hop" entries count as
            // expected and only what the run adds or removes shows up.
            const std::set<std::string> before = Entries(folder);

            EXPECT_EQ(FailedRun(),
                      "Не удалось создать файл " + std::string(name) + ": " + fault.reason);
            ExpectUntouched(folder, other, otherBytes, before);
        }
    }
}

TEST_F(PosixRunFilesTest, LinksAreFollowedAndStayLinks) {
    fs::create_directory(folder / "papers");
    WriteBytes(folder / "papers" / "real.html", kLastPaper);
    // Both targets are relative, so they are found from the folder that holds the links and not
    // from the test's working directory.
    fs::create_symlink("papers/real.html", folder / kPaperFileName);  // a good link
    fs::create_symlink("made.html", folder / kStagingFileName);       // a dangling one

    ASSERT_EQ(FailedRun(), "");
    EXPECT_TRUE(fs::is_symlink(folder / kPaperFileName));
    EXPECT_TRUE(fs::is_symlink(folder / kStagingFileName));
    EXPECT_EQ(ReadLines("papers/real.html").back(), "</body></html>");
    // One line of answers per variant and kind: 20 variants of 2 kinds give 40 lines. The file was
    // created through the dangling link.
    EXPECT_EQ(ReadLines("made.html").size(), 40u);
    EXPECT_EQ(ReadBytes(kPaperFileName), ReadBytes("papers/real.html"));
    // The target's folder is checked as well as the link's, since a temporary could have been left
    // in either.
    EXPECT_EQ(Entries(folder / "papers"), std::set<std::string>{"real.html"});
    EXPECT_EQ(Entries(folder),
              (std::set<std::string>{"papers", "made.html", "kont.html", "otv.html"}));
}

TEST_F(PosixRunFilesTest, AFullDiskKeepsThePreviousPair) {
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    // The largest paper takes some 2 MB and its answers some 100 kB: one megabyte holds the
    // answers but not the paper, a few pages not even the answers.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    // Being a local, this unmounts before the fixture's TearDown runs. MNT_DETACH takes the mount
    // out of the tree even if something on it is still in use.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    WriteBytes(disk / kPaperFileName, kLastPaper);
    WriteBytes(disk / kStagingFileName, kLastAnswers);
    const std::set<std::string> pair = {"kont.html", "otv.html"};
    // FailedRun works in the fixture's folder, so this run has its own copy of the environment,
    // pointed at the small disk.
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

    EXPECT_EQ(run(), "Не удалось записать файл kont.html: No space left on device");
    EXPECT_EQ(ReadBytes("disk/kont.html"), kLastPaper);
    ExpectUntouched(disk, kStagingFileName, kLastAnswers, pair);

    // Now with only a few pages free: the answers fail first.
    {
        // The inner block closes the stream before the file is measured, so its buffer has been
        // flushed and file_size is final.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks until the stream fails, which happens once the disk has no room left.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Cutting off 4 * 4096 = 16384 bytes frees four blocks, far less than the 100 kB or so of
    // answers. The filler stays on the disk, so it is among the expected names below.
    fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 4 * 4096);
    EXPECT_EQ(run(), "Не удалось записать файл otv.html: No space left on device");
    EXPECT_EQ(ReadBytes("disk/kont.html"), kLastPaper);
    ExpectUntouched(disk, kStagingFileName, kLastAnswers, {"kont.html", "otv.html", "filler"});
}

TEST_F(PosixRunFilesTest, AUserWhoMayNotReplaceTheFilesChangesNothing) {
    // The pair belongs to root in a shared folder with the sticky bit: another user may make
    // files there but may not replace root's.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the run to another user";
    WriteBytes(folder / kPaperFileName, kLastPaper);
    WriteBytes(folder / kStagingFileName, kLastAnswers);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);

    // The child is a separate process, so the message it gets has to travel back through a pipe
    // for the parent to check.
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(result[0]);
        std::string message = "cannot become nobody";
        // The group is changed first: once the user is no longer root, setgid would be refused.
        if (setgid(65534) == 0 && setuid(65534) == 0) message = FailedRun();
        const ssize_t written = write(result[1], message.data(), message.size());
        // Leaves the child at once, without returning into the test runner or running the exit
        // handlers copied from the parent.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    // The parent must close its own writing end, or the read loop below would never see the end of
    // the pipe.
    close(result[1]);
    std::string message;
    char chunk[256];
    for (ssize_t got; (got = read(result[0], chunk, sizeof chunk)) > 0;)
        message.append(chunk, got);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);

    // Making files is allowed in this folder and replacing root's is not, so the expected wording
    // is the one for writing, not for creating.
    EXPECT_EQ(message, "Не удалось записать файл otv.html: Operation not permitted");
    EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
    ExpectUntouched(folder, kStagingFileName, kLastAnswers, {"kont.html", "otv.html"});
}

TEST_F(PosixRunFilesTest, TheSystemsReasonReadsRightInEveryLocale) {
    struct Restore {
        // The locale belongs to the whole process, so it is put back on every way out of the test,
        // the skip included.
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    std::vector<std::string> missing;
    // The three locales use different encodings of Russian, yet the same UTF-8 text is expected
    // under each, so the system's message has to be converted.
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.CP1251", "ru_RU.KOI8-R"}) {
        SCOPED_TRACE(name);
        if (std::setlocale(LC_ALL, name) == nullptr) {
            // A locale that is not installed is passed over and the others are still checked; the
            // skip is reported only after the loop.
            missing.push_back(name);
            continue;
        }
        fs::remove_all(folder);
        fs::create_directories(folder / kPaperFileName);
        EXPECT_EQ(FailedRun(), "Не удалось создать файл kont.html: Это каталог");
        EXPECT_EQ(platform::SystemReason(ENOSPC), "На устройстве не осталось свободного места");
    }
    if (!missing.empty()) GTEST_SKIP() << "locales not generated here: " << missing.front();
}

// The working directory of the test, put back when the test ends.
class CurrentFolder {
public:
    // Holds the folder by descriptor and not by path, so the way back does not depend on where the
    // test has moved to.
    CurrentFolder() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentFolder() {
        // A destructor cannot return early from the test, so the failure is only recorded.
        if (fchdir(fd_) != 0) ADD_FAILURE() << "cannot return to the test's folder";
        close(fd_);
    }
    // A copy would close the same descriptor twice.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    int fd_;
};

TEST_F(PosixRunFilesTest, BareNamesWorkWhereAbsolutePathsCannot) {
    const CurrentFolder back;
    RandomStream random;
    RunEnvironment environment = Environment(random);
    // With an empty folder the run uses bare file names, which the system resolves from the
    // working directory.
    environment.folder.clear();

    // The folder renamed while the program lives in it.
    fs::create_directory(folder / "before");
    ASSERT_EQ(chdir((folder / "before").c_str()), 0);
    // The process stays in the same folder under its new name, while the path it was entered by no
    // longer exists.
    fs::rename(folder / "before", folder / "after");
    GenerationRun(Ticked({2}), "3", environment);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fs::path("kont.html"));
    EXPECT_EQ(ReadLines("after/otv.html").size(), 3u);
    EXPECT_EQ(ReadLines("after/kont.html").back(), "</body></html>");

    // A folder deeper than the longest path the system takes, reached one step at a time.
    const std::string step(200, 'd');
    std::size_t depth = 0;
    // Each step adds a slash and 200 letters. With a PATH_MAX of 4096 and a starting path of 30
    // characters, 21 steps bring the length to 30 + 21 * 201 = 4251. mkdir and chdir get one short
    // relative name at a time, as the full path would be refused.
    for (std::size_t length = folder.string().size(); length <= PATH_MAX; length += 201) {
        ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
        ASSERT_EQ(chdir(step.c_str()), 0);
        ++depth;
    }
    opened.clear();
    GenerationRun(Ticked({2}), "3", environment);
    EXPECT_EQ(opened.size(), 1u);
    // Read by its bare name, because the absolute path to this folder is now too long to open.
    std::ifstream staged("otv.html", std::ios::binary);
    const std::string answers(std::istreambuf_iterator<char>(staged), {});
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 3);
    struct stat paper {};
    EXPECT_EQ(lstat("kont.html", &paper), 0);
    EXPECT_TRUE(S_ISREG(paper.st_mode));

    // Climbing out, the long path is taken apart the same way.
    for (const char* name : {"kont.html", "otv.html"}) unlink(name);
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(step.c_str()), 0);
    }
}

}  // namespace
}  // namespace morvex
