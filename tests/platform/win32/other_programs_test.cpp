// SPDX-License-Identifier: GPL-3.0-or-later
// What other programs and the folder itself do to a press: a file held open for a moment (a
// scanner, the preview pane) or for long, a lock made first by somebody else, a folder the user
// may not write in and one so deep that the side names would pass MAX_PATH. The holder is a
// process of its own (platform_win32_holder), which lets go while the run waits.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_faults.h"
#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/refusal_texts.h"
#include "platform/run_file_rules.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::kLastAnswers;
using testing::kLastPaper;

// platform_win32_holder with these arguments after its mode, holding until let go.
class Holder {
public:
    // arguments: what follows "<mode>" with "%events%" and "%wait%" in their places.
    Holder(const std::wstring& mode, const std::vector<std::wstring>& arguments) {
        static int made = 0;
        const std::wstring events = L"morvex-holder-test-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++made);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"-ready").c_str());
        go_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"-go").c_str());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path holder = fs::path(self).parent_path() / "platform_win32_holder.exe";
        std::wstring line = L"\"" + holder.wstring() + L"\" " + mode;
        for (const std::wstring& argument : arguments) {
            line += L" \"" + (argument == L"%events%" ? events : argument) + L"\"";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(holder.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            process_ = process.hProcess;
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        LetGo();
        CloseHandle(ready_);
        CloseHandle(go_);
    }

    // Whether it holds what it was told to.
    bool Holding() const {
        if (process_ == nullptr) return false;
        const HANDLE either[] = {ready_, process_};
        return WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    }
    // Lets go and waits until it has.
    void LetGo() {
        if (process_ == nullptr) return;
        SetEvent(go_);
        WaitForSingleObject(process_, 30000);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE go_ = nullptr;
};

class OtherProgramsTest : public testing::RunFolder {
protected:
    void PutPreviousPair(const fs::path& where) {
        testing::WriteBytes(where / kPaperFileName, kLastPaper);
        testing::WriteBytes(where / kStagingFileName, kLastAnswers);
    }
    void ExpectPreviousPairAlone(const fs::path& where) {
        EXPECT_EQ(ReadBytes(where, kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(where, kStagingFileName), kLastAnswers);
        EXPECT_EQ(testing::Entries(where), (std::set<std::string>{"kont.html", "otv.html"}));
    }
    std::string ReadBytes(const fs::path& where, std::string_view name) const {
        std::ifstream in(where / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    using RunFolder::ReadBytes;

    // A run of the first kind into another folder than the test's own.
    std::string RunIn(const fs::path& at) {
        RandomStream random;
        RunEnvironment environment = Environment(random);
        environment.folder = at;
        try {
            GenerationRun(Ticked({1}), "5", environment);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }
};

struct HeldCase {
    const char* description;
    std::string_view name;
    const wchar_t* sharing;
    // What the press says while it stays held; the message names the step it met it at.
    const char* doing;
};

TEST_F(OtherProgramsTest, AFileHeldForAMomentDoesNotFailThePress) {
    // As a scanner or the preview pane opens a new file: every sharing allowed, let go of
    // within a second.
    for (const std::string_view name : {kPaperFileName, kStagingFileName}) {
        SCOPED_TRACE(std::string(name));
        PutPreviousPair(folder);
        Holder holder(L"file", {(folder / name).wstring(), L"rwd", L"%events%", L"300"});
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(Run(), "");
        ExpectWholeAndConsistent(5);
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

TEST_F(OtherProgramsTest, AFileHeldForLongIsNamedAndThePairKept) {
    const HeldCase cases[] = {
        // The name may go, but the system refuses to put a file over one that is open.
        {"the paper, every sharing allowed", kPaperFileName, L"rwd", "записать"},
        {"the answers, every sharing allowed", kStagingFileName, L"rwd", "записать"},
        // Its name cannot go: refused before anything is written.
        {"the paper, without delete sharing", kPaperFileName, L"rw", "создать"},
    };
    for (const HeldCase& held : cases) {
        SCOPED_TRACE(held.description);
        PutPreviousPair(folder);
        Holder holder(L"file",
                      {(folder / held.name).wstring(), held.sharing, L"%events%", L"forever"});
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(Run(), "Не удалось " + std::string(held.doing) + " файл " +
                             std::string(held.name) + ": " + platform::kHeldOpen);
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        // The previous file's second name is removed, but a name of a file somebody holds open
        // goes only when they let go of it.
        holder.LetGo();
        ExpectPreviousPairAlone(folder);
        // Let go of, the next press succeeds.
        EXPECT_EQ(Run(), "");
        ExpectWholeAndConsistent(5);
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

// The user's SID as its text, as anybody who knows the account can write it.
std::wstring UserSidText() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD buffer[128] = {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text != nullptr ? text : L"";
    LocalFree(text);
    return sid;
}

TEST_F(OtherProgramsTest, ALockMadeFirstBySomebodyElseNeverStopsThePress) {
    // Everything anybody who can open the folder can compute of the lock's name: the folder's
    // identity, the user's SID, both namespaces, the names of before and of now, each made
    // first with no DACL at all and held.
    const HANDLE folderHandle =
        CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(folderHandle, &info));
    CloseHandle(folderHandle);
    const std::string key =
        platform::LockName({info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow});
    const std::wstring wideKey(key.begin(), key.end());
    std::vector<std::wstring> arguments = {L"%events%", L"forever"};
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        arguments.push_back(space + wideKey);
        arguments.push_back(space + (L"morvex-" + UserSidText() + L"-" + wideKey));
    }
    PutPreviousPair(folder);
    Holder squatter(L"mutexes", arguments);
    ASSERT_TRUE(squatter.Holding());
    EXPECT_EQ(Run(), "");
    ExpectWholeAndConsistent(5);
    EXPECT_EQ(Run(), "");
    ExpectWholeAndConsistent(5);
}

// A folder on a disk mounted read-only on the Linux side, as a CD or a read-only share is.
class ReadOnlyDisk {
public:
    explicit ReadOnlyDisk(const fs::path& where) : path_(where) {
        fs::create_directories(path_);
        unixName_ = testing::UnixNameUnderWine(path_);
        mounted_ = !unixName_.empty() &&
                   testing::RunUnixCommand(L"mount -t tmpfs -o size=64k morvex-read-only '" +
                                           unixName_ + L"'");
    }
    ReadOnlyDisk(const ReadOnlyDisk&) = delete;
    ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;
    ~ReadOnlyDisk() {
        if (mounted_) testing::RunUnixCommand(L"umount '" + unixName_ + L"'");
    }

    bool Mounted() const { return mounted_; }
    bool MakeReadOnly() const {
        return testing::RunUnixCommand(L"mount -o remount,ro '" + unixName_ + L"'");
    }

private:
    fs::path path_;
    std::wstring unixName_;
    bool mounted_ = false;
};

TEST_F(OtherProgramsTest, AFolderTheUserMayNotWriteInIsNamedAtOnce) {
    const fs::path readOnly = folder / "read-only";
    const ReadOnlyDisk disk(readOnly);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs was refused (not root?)";
    PutPreviousPair(readOnly);
    ASSERT_TRUE(disk.MakeReadOnly());
    // Not taken for a file another program holds: no wait, and the folder said.
    EXPECT_EQ(RunIn(readOnly), "Не удалось создать файл otv.html: " +
                                   platform::FolderNotWritable(readOnly.string()));
    ExpectPreviousPairAlone(readOnly);
}

TEST_F(OtherProgramsTest, AFolderSoDeepThatTheSideNamesPassMaxPathFailsBeforeAnything) {
    // 240 characters: kont.html fits within MAX_PATH beside it, its side names do not.
    fs::path deep = folder;
    while (deep.wstring().size() < 240) {
        deep /= std::wstring(std::min<std::size_t>(50, 240 - deep.wstring().size() - 1), L'd');
    }
    ASSERT_EQ(deep.wstring().size(), 240u);
    ASSERT_TRUE(fs::create_directories(deep));
    EXPECT_EQ(RunIn(deep), "Не удалось создать файл otv.html: " +
                               testing::SystemText(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(testing::Entries(deep).empty());
}

}  // namespace
}  // namespace morvex
