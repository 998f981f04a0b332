// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs over the real Windows files when a name is not a plain file, the disk is full or a
// file cannot be replaced: the previous pair stays as it was, byte for byte, nothing of the run
// is left behind, and the message ends with the system's own reason.
//
// Named pipes are not among the names: under Wine a link to a pipe reaches the Unix pipe, which
// Windows itself never shows as a file name, so the case belongs to the POSIX layer's tests.

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_faults.h"
#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/refusal_texts.h"
#include "tests/platform/run_folder.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::FinalPathOf;
using testing::FolderInTheWayText;
using testing::SymbolicLink;
using testing::SystemText;
using testing::WriteBytes;

// The two texts differ, so a check by content also notices a paper and answers that changed
// places.
const std::string kLastPaper = "last paper\r\n";
const std::string kLastAnswers = "last answers\r\n";

// Shared steps of the fault tests: plant a previous pair, arrange one fault, call Run, then
// compare its message and the folder's contents with what was there before.
class WindowsRunFaultsTest : public testing::RunFolder {
protected:
    // Runs 20 variants of kinds 1 and 9 (or what is given) and returns the error's message, ""
    // for none.
    std::string Run(const fs::path& at, std::string_view count = "20",
                    KindSelection kinds = Ticked({1, 9})) {
        RandomStream random;
        RunEnvironment environment = Environment(random);
        environment.folder = at;
        // Only FileError becomes a message. Another exception leaves Run and fails the test, so an
        // empty result means that the run finished.
        try {
            GenerationRun(kinds, count, environment);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    std::string Read(const fs::path& path) const {
        // Binary mode keeps the \r\n pairs as they are on disk; text mode would turn them into \n
        // and the comparison with the planted bytes would fail.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The listing is compared whole, so a file that vanished fails the check just as an extra one
    // does. A test that puts a file of its own beside the pair passes the full set of names.
    void ExpectPreviousPair(const fs::path& at,
                            std::set<std::string> names = {"kont.html", "otv.html"}) {
        EXPECT_EQ(Read(at / kPaperFileName), kLastPaper);
        EXPECT_EQ(Read(at / kStagingFileName), kLastAnswers);
        EXPECT_EQ(Entries(at), names) << "a temporary was left behind";
        EXPECT_TRUE(opened.empty());
    }
};

TEST_F(WindowsRunFaultsTest, ANameThatIsNoPlainFileIsRefusedAndNothingChanges) {
    using Links = std::vector<std::unique_ptr<SymbolicLink>>;
    // arrange puts the fault at the given path. A link it makes is handed to the caller's list,
    // because the link object has to outlive the call and last through the run.
    struct Fault {
        const char* description;
        std::function<void(const fs::path&, Links&)> arrange;
        std::string reason;
    };
    // Builds an arrange step for one target. The inner lambda keeps just the pointer, which is
    // enough for the string literals passed below.
    const auto link = [](const char* target) {
        return [target](const fs::path& p, Links& links) {
            links.push_back(std::make_unique<SymbolicLink>(p, target));
        };
    };
    const std::string notSupported = SystemText(ERROR_NOT_SUPPORTED);
    // A link is judged by what it leads to: one to a folder gives the same reason as a folder
    // itself, and the two device links give the system's text for an unsupported request.
    const Fault faults[] = {
        {"a folder", [](const fs::path& p, Links&) { fs::create_directory(p); },
         FolderInTheWayText()},
        {"a link to a folder", link("/"), FolderInTheWayText()},
        {"a link to the null device", link("/dev/null"), notSupported},
        {"a link to the zero device", link("/dev/zero"), notSupported},
    };
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        // One name gets the fault and the other an ordinary previous file. With the fault on
        // kont.html, otv.html holds the last answers and has to keep them.
        const std::string_view other = name == kPaperFileName ? kStagingFileName : kPaperFileName;
        const std::string& otherBytes = other == kPaperFileName ? kLastPaper : kLastAnswers;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(name) + ": " + fault.description);
            // The fault before may have left a folder or a link under the name, so the round
            // starts from an empty folder.
            fs::remove_all(folder);
            fs::create_directories(folder);
            WriteBytes(folder / other, otherBytes);
            Links links;
            fault.arrange(folder / name, links);
            // The plain folder case puts nothing in the list and goes on. GTEST_SKIP returns from
            // the whole test, so where links cannot be made the remaining faults are not tried for
            // either name.
            if (!links.empty() && !links.back()->Exists()) {
                GTEST_SKIP() << "no symbolic link can be made here";
            }
            // Taken after the fault is arranged, so the folder or link in the way counts as
            // something that must still be there afterwards.
            const std::set<std::string> before = Entries(folder);

            EXPECT_EQ(Run(folder),
                      "Не удалось создать файл " + std::string(name) + ": " + fault.reason);
            EXPECT_EQ(Read(folder / other), otherBytes);
            EXPECT_EQ(Entries(folder), before) << "a temporary was left behind";
            EXPECT_TRUE(opened.empty());
        }
    }
}

TEST_F(WindowsRunFaultsTest, AFolderThatIsGoneIsSaidToBeGone) {
    // The folder is made and removed again, so its parent exists and the last part of the path
    // alone is missing.
    const fs::path gone = folder / "gone";
    fs::create_directory(gone);
    fs::remove(gone);
    // Neither file could be made here. The message names otv.html because that is the one the run
    // comes to first.
    EXPECT_EQ(Run(gone), "Не удалось создать файл otv.html: рабочая папка больше не существует");
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowsRunFaultsTest, ALinkIsFollowedAndStaysALink) {
    fs::create_directory(folder / "papers");
    WriteBytes(folder / "papers" / "real.html", kLastPaper);
    // A relative target is resolved from the folder that holds the link, so this one leads to the
    // file written just above.
    const SymbolicLink paper(folder / kPaperFileName, "papers/real.html");
    if (!paper.Exists()) GTEST_SKIP() << "no symbolic link can be made here";

    ASSERT_EQ(Run(folder), "");
    // The closing line of the page at the target shows that the new paper was written through the
    // link to its end.
    EXPECT_EQ(ReadLines("papers/real.html").back(), "</body></html>");
    // The path is resolved through the link. Had the run put a plain file where the link was, it
    // would end in \kont.html instead.
    EXPECT_TRUE(FinalPathOf(folder / kPaperFileName).ends_with(L"\\papers\\real.html"));
    // Both folders are listed, since a temporary could be left beside the link or beside the file
    // it names.
    EXPECT_EQ(Entries(folder / "papers"), std::set<std::string>{"real.html"});
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"papers", "kont.html", "otv.html"}));
}

// Windows asks the owner of a link only where it shows the link as a reparse point, which Wine
// does not (its files all belong to the running user besides); there the test skips.
TEST_F(WindowsRunFaultsTest, AnotherUsersLinkIsRefusedAndWhatItNamesKept) {
    fs::create_directory(folder / "papers");
    WriteBytes(folder / "papers" / "grades.ods", "grades\r\n");
    WriteBytes(folder / kStagingFileName, kLastAnswers);
    const SymbolicLink paper(folder / kPaperFileName, "papers/grades.ods");
    if (!paper.Exists()) GTEST_SKIP() << "no symbolic link can be made here";
    // GetFileAttributesW reports on the link itself and does not follow it, so the reparse point
    // flag can be seen here.
    const DWORD attributes = GetFileAttributesW((folder / kPaperFileName).c_str());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "the system shows the link as the file it names, not as a reparse point";
    }
    // Giving a file another owner takes the restore privilege, which an administrator has.
    HANDLE token = nullptr;
    // Nothing in this block is checked. If the privilege cannot be enabled, giving the link away
    // fails further down and the test skips there.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        // One privilege to enable; the zero identifier is a placeholder that the lookup on the
        // next line fills in, as its value is specific to the running system.
        TOKEN_PRIVILEGES privileges{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
        LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &privileges.Privileges[0].Luid);
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    PSID other = nullptr;
    // The call allocates the identifier, and LocalFree has to release it once the owner has been
    // set.
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-21-1-2-3-1001", &other));
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link and not grades.ods behind it; without the flag
    // the target would change owner and the link would stay the user's own. WRITE_OWNER is the
    // right that changing an owner needs.
    const HANDLE link =
        CreateFileW((folder / kPaperFileName).c_str(), WRITE_OWNER, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The handle is tested first, so SetSecurityInfo is not called with an invalid one. It returns
    // an error code and not a BOOL, hence the comparison with ERROR_SUCCESS.
    const bool given = link != INVALID_HANDLE_VALUE &&
                       SetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, other,
                                       nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (link != INVALID_HANDLE_VALUE) CloseHandle(link);
    LocalFree(other);
    if (!given) GTEST_SKIP() << "the link cannot be given to another user here";
    const std::set<std::string> before = Entries(folder);

    EXPECT_EQ(Run(folder), "Не удалось создать файл kont.html: это ссылка другого пользователя");
    // Following the link would have overwritten a file the user never meant as a paper, so its
    // bytes are checked apart from the message.
    EXPECT_EQ(Read(folder / "papers" / "grades.ods"), "grades\r\n");
    EXPECT_EQ(Read(folder / kStagingFileName), kLastAnswers);
    EXPECT_EQ(Entries(folder), before);
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowsRunFaultsTest, NeitherFileIsHiddenAfterAFirstOrALaterRun) {
    // The first round creates both files where there were none; the second has to replace those of
    // the first. The attribute is looked at after both.
    for (const char* run : {"first", "later"}) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Run(folder), "");
        for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
            const DWORD attributes = GetFileAttributesW((folder / name).c_str());
            // INVALID_FILE_ATTRIBUTES has all its bits set, so a missing file would otherwise be
            // reported as a hidden one.
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
            EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
        }
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

TEST_F(WindowsRunFaultsTest, AFileThatCannotBeReplacedKeepsThePreviousPair) {
    struct Fault {
        const char* description;
        std::string_view name;
        bool readOnly;
    };
    const Fault faults[] = {
        {"a read-only paper", kPaperFileName, true},
        {"a read-only staging file", kStagingFileName, true},
        {"a paper held open without sharing", kPaperFileName, false},
        {"a staging file held open without sharing", kStagingFileName, false},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.description);
        const fs::path faulty = folder / fault.name;
        WriteBytes(folder / kPaperFileName, kLastPaper);
        WriteBytes(folder / kStagingFileName, kLastAnswers);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (fault.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(faulty.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            holder =
                CreateFileW(faulty.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }

        const std::string message = Run(folder);
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        SetFileAttributesW(faulty.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A read-only file is the user's mark that it is to be kept: refused before writing.
        // One held open so that its name cannot go is waited for, then refused before writing
        // too, as what it is.
        EXPECT_EQ(message, "Не удалось создать файл " + std::string(fault.name) + ": " +
                               (fault.readOnly ? platform::kReadOnly : platform::kHeldOpen));
        ExpectPreviousPair(folder);
    }
}

TEST_F(WindowsRunFaultsTest, AFullDiskKeepsThePreviousPair) {
    const fs::path disk = testing::SmallDisk();
    if (disk.empty()) GTEST_SKIP() << testing::NoSmallDiskReason();
    // Removes the test's files from the disk however the test ends, as the disk is not the
    // fixture's own folder. fs::remove returns false for a file that is not there, so leaving
    // before filler exists does no harm.
    struct Clear {
        fs::path at;
        ~Clear() {
            for (const char* name : {"kont.html", "otv.html", "filler"}) fs::remove(at / name);
        }
    } clear{disk};
    WriteBytes(disk / kPaperFileName, kLastPaper);
    WriteBytes(disk / kStagingFileName, kLastAnswers);
    // All kinds with 1000 variants make the output as large as the sizes below call for.
    KindSelection all;
    all.fill(true);
    const std::string diskFull = SystemText(ERROR_DISK_FULL);

    // The largest paper takes some 1.2 MB and its answers some 100 kB: the disk of one megabyte
    // holds the answers but not the paper.
    EXPECT_EQ(Run(disk, "1000", all), "Не удалось записать файл kont.html: " + diskFull);
    // The answers fitted on the disk and the paper did not, yet the old answers have to be there
    // too: one file's failure leaves both as they were.
    ExpectPreviousPair(disk);

    // With only a few pages free the answers fail first.
    {
        // The inner scope closes the stream, so the file has its final size before it is measured
        // and cut.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // A write that finds no space puts the stream in a failed state, and that ends the loop.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Cutting off 4 * 4096 = 16384 bytes leaves far less room than the answers need, so this time
    // the message names otv.html.
    fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 4 * 4096);
    EXPECT_EQ(Run(disk, "1000", all), "Не удалось записать файл otv.html: " + diskFull);
    ExpectPreviousPair(disk, {"kont.html", "otv.html", "filler"});
}

}  // namespace
}  // namespace morvex
