// SPDX-License-Identifier: GPL-3.0-or-later
// The run over system calls that fail or race where the fault lives: this suite's own renameat,
// renameat2 and faccessat stand in front of the C library's for the whole program.
//
// Renames that fail as FUSE's and NFS's do: the file at the target name, which the run holds
// open as the previous file it keeps, is first moved aside to a hidden name (libfuse's
// ".fuse_hidden..."), and then the rename fails. Each final name holds its previous file again
// afterwards; where even putting it back fails, the previous file stays under a name no later
// run removes, and the message names it.
//
// A name exchanged while it is checked, as another user who may write the folder can race it:
// what the run says is true of the file it uses.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "generation/generation_run.h"
#include "platform/posix/system_text.h"
#include "tests/platform/posix/in_child.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace {

// Renames onto a name that fail: the first pass of them go through, the next fail fail.
struct Fault {
    std::string onto;
    int pass = 0;
    int fail = 0;
    bool movesAside = true;  // as FUSE does with a target held open
};
std::vector<Fault> faults;
int movedAside = 0;

int Rename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    const std::string_view path(to);
    const std::string_view name = path.substr(path.rfind('/') + 1);
    for (Fault& fault : faults) {
        if (fault.onto != name) continue;
        if (fault.pass > 0) {
            --fault.pass;
            break;
        }
        if (fault.fail == 0) break;
        --fault.fail;
        if (fault.movesAside) {
            const std::string aside = ".fuse_hidden" + std::to_string(++movedAside);
            syscall(SYS_renameat2, toFolder, to, toFolder, aside.c_str(), 0);
        }
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    return Rename(fromFolder, from, toFolder, to, 0);
}
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
    return Rename(fromFolder, from, toFolder, to, flags);
}

namespace {

// A name that another user exchanges with another file for as long as one access check of it
// lasts, the next times times.
struct Exchange {
    std::string name;
    std::string with;
    int times = 0;
};
Exchange exchange;

}  // namespace

extern "C" int faccessat(int folder, const char* path, int mode, int flags) noexcept {
    const std::string_view named(path);
    const bool exchanged =
        exchange.times > 0 && named.substr(named.rfind('/') + 1) == exchange.name &&
        syscall(SYS_renameat2, folder, path, folder, exchange.with.c_str(), RENAME_EXCHANGE) == 0;
    if (exchanged) --exchange.times;
    const int result = static_cast<int>(syscall(SYS_faccessat2, folder, path, mode, flags));
    const int error = errno;
    if (exchanged)
        syscall(SYS_renameat2, folder, path, folder, exchange.with.c_str(), RENAME_EXCHANGE);
    errno = error;
    return result;
}

namespace morvex {
namespace {

using testing::kLastAnswers;
using testing::kLastPaper;

class CallFaultsTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        testing::WriteBytes(folder / kPaperFileName, kLastPaper);
        testing::WriteBytes(folder / kStagingFileName, kLastAnswers);
    }
    void TearDown() override {
        faults.clear();
        exchange = {};
        RunFolder::TearDown();
    }

    // The folder's names, less what the file system itself moved aside.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const std::string& name : testing::Entries(folder)) {
            if (!name.starts_with(".fuse_hidden")) names.insert(name);
        }
        return names;
    }

    const std::string eio = platform::SystemReason(EIO);
};

TEST_F(CallFaultsTest, ARenameThatFailsOntoEitherNameLeavesBothPreviousFiles) {
    for (const std::string_view name : {kStagingFileName, kPaperFileName}) {
        for (const bool movesAside : {true, false}) {
            SCOPED_TRACE(std::string(name) + (movesAside ? ", moved aside" : ""));
            faults = {{std::string(name), 0, 1, movesAside}};
            EXPECT_EQ(Run(), "Не удалось записать файл " + std::string(name) + ": " + eio);
            EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
            EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
            EXPECT_EQ(Names(), (std::set<std::string>{"kont.html", "otv.html"}));
            EXPECT_TRUE(opened.empty());
        }
    }
}

TEST_F(CallFaultsTest, APreviousFileThatCannotGoBackIsKeptWhereTheMessageSays) {
    struct Case {
        const char* description;
        std::vector<Fault> faults;
        std::string message;  // a pattern: the kept file's name has a random part
        std::string_view kept;
        std::string keptBytes;
        std::string_view other;  // the name that holds its previous file again
    };
    const std::string hex = "[0-9a-f]{8}";
    const Case cases[] = {
        {"the paper, moved aside",
         {{"kont.html", 0, 100}},
         "Не удалось записать файл kont.html: " + eio +
             "; прежний файл kont\\.html сохранён как (kont\\.prev-" + hex +
             "\\.html); файла kont\\.html сейчас нет",
         kPaperFileName,
         kLastPaper,
         kStagingFileName},
        {"the answers after the paper failed, moved aside",
         {{"kont.html", 0, 1}, {"otv.html", 1, 100}},
         "Не удалось записать файл kont.html: " + eio +
             "; прежний файл otv\\.html вернуть тоже не удалось: " + eio +
             "; прежний файл otv\\.html сохранён как (otv\\.prev-" + hex +
             "\\.html); файла otv\\.html сейчас нет",
         kStagingFileName,
         kLastAnswers,
         kPaperFileName},
        {"the answers after the paper failed, left in place",
         {{"kont.html", 0, 1}, {"otv.html", 1, 100, false}},
         "Не удалось записать файл kont.html: " + eio +
             "; прежний файл otv\\.html вернуть тоже не удалось: " + eio +
             "; прежний файл otv\\.html сохранён как (otv\\.prev-" + hex +
             "\\.html); в otv\\.html остались ответы неудавшегося запуска",
         kStagingFileName,
         kLastAnswers,
         kPaperFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        testing::WriteBytes(folder / kPaperFileName, kLastPaper);
        testing::WriteBytes(folder / kStagingFileName, kLastAnswers);
        faults = c.faults;
        const std::string message = Run();
        std::smatch named;
        ASSERT_TRUE(std::regex_match(message, named, std::regex(c.message))) << message;
        const std::string kept = named[1];
        EXPECT_EQ(ReadBytes(kept), c.keptBytes);
        EXPECT_EQ(ReadBytes(c.other), c.other == kPaperFileName ? kLastPaper : kLastAnswers);

        // The next press in the folder succeeds, and the kept file stays.
        faults.clear();
        EXPECT_EQ(Run(), "");
        EXPECT_EQ(ReadBytes(kept), c.keptBytes);
        EXPECT_EQ(Names(), (std::set<std::string>{"kont.html", "otv.html", kept}));
    }
}

TEST_F(CallFaultsTest, ANameExchangedWhileItIsCheckedIsToldAsWhatTheRunUses) {
    // The teacher's answers may be written; another user who may write the folder exchanges
    // them with a read-only file of the teacher's while their permission is looked at, and back.
    // The run replaces the file it checked and says nothing of the other.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a teacher";
    constexpr uid_t kTeacher = 61234;
    testing::WriteBytes(folder / "kept.html", "kept\r\n");
    for (const std::string name : {"", "kont.html", "otv.html", "kept.html"}) {
        ASSERT_EQ(chown((folder / name).c_str(), kTeacher, kTeacher), 0) << name;
    }
    ASSERT_EQ(chmod((folder / "kept.html").c_str(), 0444), 0);
    exchange = {"otv.html", "kept.html", 1};
    const testing::ChildEnd end = testing::InChild([&] {
        if (setgid(kTeacher) != 0 || setuid(kTeacher) != 0) return std::string("no user");
        return Run();
    });
    ASSERT_TRUE(end.returned) << end.message;
    EXPECT_EQ(end.message, "");
    EXPECT_EQ(ReadBytes("kept.html"), "kept\r\n");
    EXPECT_EQ(ReadLines(kStagingFileName).size(), 5u);
}

}  // namespace
}  // namespace morvex
