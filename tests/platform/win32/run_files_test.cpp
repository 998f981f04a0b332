// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_faults.h"
#include "platform/refusal_texts.h"
#include "platform/system_run_files.h"
#include "tests/platform/run_folder.h"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::FinalPathOf;
using testing::FolderInTheWayText;
using testing::NoSmallDiskReason;
using testing::SmallDisk;
using testing::SymbolicLink;
using testing::SystemText;

// Runs the step and returns the failure's text, failing the test where nothing was thrown.
std::string FailureOf(const std::function<void()>& step) {
    // Only SystemFailure is caught here. An exception of another type passes through to
    // GoogleTest, which fails the test with it.
    try {
        step();
    } catch (const SystemFailure& failure) {
        return failure.what();
    }
    // Reached only when the step returned normally. ADD_FAILURE does not leave the function, so
    // the caller goes on with an empty string and its own comparison then reports a mismatch as
    // well.
    ADD_FAILURE() << "no SystemFailure";
    return {};
}

// The reason must be the system's text for one of the codes that fit the fault (Windows
// versions differ in which one a step reports).
void ExpectReasonOf(const std::string& reason, const std::vector<DWORD>& codes) {
    std::vector<std::string> texts;
    for (DWORD code : codes) {
        // A code for which this system has no text is dropped, so an empty reason cannot pass by
        // matching an empty text. If no text is left, or the list was empty, the check below
        // fails.
        if (!SystemText(code).empty()) texts.push_back(SystemText(code));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), reason), texts.end())
        << "reason: " << reason
        << "\nexpected the text of one of: " << ::testing::PrintToString(texts);
}

// Gives each test an empty folder of its own and the system's RunFiles to work on. The helpers go
// through plain streams, so what the tests write and see on disk does not depend on the code under
// test.
class RunFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / (std::string("morvex-files-") + info->name());
        // An earlier run that was cut short may have left its folder behind. This overload throws
        // when something cannot be removed, so a test does not start on old contents.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // A read-only mark can stop the removal below, so write permission is added first. A
        // missing kont.html only sets the ignored error code. Only this one name is covered: a
        // test that marks another file read-only has to clear the mark itself.
        fs::permissions(folder / "kont.html", fs::perms::owner_write, fs::perm_options::add,
                        ignored);
        fs::remove_all(folder, ignored);
    }

    static void Put(const fs::path& path, const std::string& bytes) {
        // Binary mode keeps "\r\n" as two bytes, where text mode would turn it into "\r\r\n". An
        // existing file is truncated and written in place, so its other hard links would see the
        // new bytes.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        // A failed ASSERT leaves only this helper. The calling test is marked failed but runs on.
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string Get(const fs::path& path) {
        // A path that cannot be opened, such as a missing file or a folder, gives an empty string
        // and no error, so a check that depends on the file being there has to look for it
        // separately.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string ReadBackAll(StagedFile& staged, std::size_t piece) {
        std::string all;
        std::string buffer(piece, '\0');
        for (;;) {
            // A piece shorter than asked for marks the end. For 3145743 bytes read in pieces of
            // 65536, 48 full pieces are followed by one of 15. Content that is an exact multiple
            // of the piece ends with one more call that returns 0.
            const std::size_t got = staged.ReadBack(buffer.data(), piece);
            all.append(buffer, 0, got);
            if (got < piece) return all;
        }
    }

    fs::path folder;
    RunFiles& files = SystemRunFiles();
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Multiplying by 7 alone would repeat every 256 bytes; adding i / 251 breaks that. Byte 0 is
    // 0, while byte 256 is (1792 + 1) & 0xFF = 1, so a piece written twice, skipped or put in the
    // wrong place shows up in a comparison. The bytes also include zeros and line ends, which a
    // text-mode write would alter.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Walks the whole life of a staged file in the order used throughout these tests: CreateBeside,
// Write, Close, ReadBack, Replace, then destruction.
TEST_F(RunFilesTest, PutsAFileInPlaceThatWasNotThere) {
    auto staged = files.CreateBeside(folder, "kont.html");
    // The temporary is the only thing beside, and the final name is not taken before the end.
    ASSERT_EQ(Entries(folder).size(), 1u);
    EXPECT_FALSE(fs::exists(folder / "kont.html"));

    // More than one piece of WriteFile, and a read back that ends inside its last buffer.
    const std::string content = "<html>\r\n" + Pattern((3u << 20) + 7);
    staged->Write(content.substr(0, 8));
    // The second call has to continue where the first one stopped, at byte 8.
    staged->Write(content.substr(8));
    staged->Close();
    // Read after Close and before Replace, so the bytes are checked while a bad file could still
    // be given up without touching the final name.
    EXPECT_EQ(ReadBackAll(*staged, 65536), content);
    staged->Replace();
    EXPECT_EQ(Get(folder / "kont.html"), content);
    staged.reset();
    EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});
}

TEST_F(RunFilesTest, KeepsThePreviousFileAsideUntilItGoes) {
    Put(folder / "kont.html", "old paper\r\n");
    auto staged = files.CreateBeside(folder, "kont.html");
    staged->Write("new paper\r\n");
    staged->Close();
    // Write and Close have touched only the temporary; the final name changes at Replace.
    EXPECT_EQ(Get(folder / "kont.html"), "old paper\r\n");
    staged->Replace();
    EXPECT_EQ(Get(folder / "kont.html"), "new paper\r\n");
    staged->Restore();
    EXPECT_EQ(Get(folder / "kont.html"), "old paper\r\n");
    // After Restore, destroying the object must leave neither the new paper nor a second name of
    // the old one.
    staged.reset();
    EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});

    staged = files.CreateBeside(folder, "kont.html");
    staged->Write("newer paper\r\n");
    staged->Close();
    staged->Replace();
    // Destroyed without Restore, the object lets the replacement stand and drops the previous file
    // it kept aside.
    staged.reset();
    EXPECT_EQ(Get(folder / "kont.html"), "newer paper\r\n");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});
}

// With no previous file, putting things back means that the final name disappears again, so the
// folder ends as empty as it began.
TEST_F(RunFilesTest, RestoringWhereThereWasNoFileRemovesTheNewOne) {
    auto staged = files.CreateBeside(folder, "otv.html");
    staged->Write("-5\r\n");
    staged->Close();
    staged->Replace();
    staged->Restore();
    staged.reset();
    EXPECT_TRUE(Entries(folder).empty());
}

TEST_F(RunFilesTest, AFileGivenUpBeforeReplacingLeavesNothingBehind) {
    Put(folder / "kont.html", "old paper\r\n");
    // The object is destroyed once with the temporary still being written and once after Close.
    // Both ways have to remove the side files and leave the old paper as it was.
    for (bool closed : {false, true}) {
        auto staged = files.CreateBeside(folder, "kont.html");
        staged->Write("half a pa");
        if (closed) staged->Close();
        staged.reset();
        EXPECT_EQ(Get(folder / "kont.html"), "old paper\r\n") << "closed " << closed;
        EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"}) << "closed " << closed;
    }
}

TEST_F(RunFilesTest, ReplacesTheTargetOfALinkAndKeepsTheLink) {
    // The link and its target live in separate folders, so the entries of each show where the side
    // files were made.
    fs::create_directories(folder / "real");
    fs::create_directories(folder / "run");
    Put(folder / "real" / "kont.html", "old paper\r\n");
    // The relative target is resolved from the folder that holds the link, so it leads from run to
    // real.
    const SymbolicLink link(folder / "run" / "kont.html", "../real/kont.html");
    // Windows may refuse to create symbolic links to an account without the right to do so, which
    // says nothing about the code under test.
    if (!link.Exists()) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }

    auto staged = files.CreateBeside(folder / "run", "kont.html");
    // Beside the file it will replace, so that the rename stays on one volume: the temporary
    // and the previous file's second name.
    EXPECT_EQ(Entries(folder / "real").size(), 3u);
    staged->Write("new paper\r\n");
    staged->Close();
    staged->Replace();
    EXPECT_EQ(Get(folder / "real" / "kont.html"), "new paper\r\n");
    // Had the rename replaced the link instead of its target, the resolved path would end in
    // \run\kont.html.
    EXPECT_TRUE(FinalPathOf(folder / "run" / "kont.html").ends_with(L"\\real\\kont.html"));
    staged->Restore();
    staged.reset();
    EXPECT_EQ(Get(folder / "real" / "kont.html"), "old paper\r\n");
    EXPECT_TRUE(FinalPathOf(folder / "run" / "kont.html").ends_with(L"\\real\\kont.html"));
    EXPECT_EQ(Entries(folder / "real"), std::set<std::string>{"kont.html"});
    EXPECT_EQ(Entries(folder / "run"), std::set<std::string>{"kont.html"});
}

TEST_F(RunFilesTest, RefusesANameThatIsNotAFileBeforeWritingAnything) {
    // One obstacle and the refusal it must give. The test calls prepare on the fresh folder, then
    // asks for name inside folder / subfolder. When own is set the reason must equal it exactly;
    // otherwise it must be the system's text for one of the codes in reasons.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        fs::path subfolder;
        const char* name;
        std::vector<DWORD> reasons;
        const char* own = nullptr;  // the program's own words where no code says it
    };
    const std::vector<Case> cases = {
        {"a folder in place of the paper",
         [](const fs::path& at) { fs::create_directory(at / "kont.html"); },
         "",
         "kont.html",
         {FolderInTheWayError()}},
        {"a folder in place of the staging file",
         [](const fs::path& at) { fs::create_directories(at / "otv.html" / "inside"); },
         "",
         "otv.html",
         {FolderInTheWayError()}},
        {"a device name", [](const fs::path&) {}, "", "NUL", {ERROR_NOT_SUPPORTED}},
        {"a device name with an extension",
         [](const fs::path&) {},
         "",
         "nul.html",
         {ERROR_NOT_SUPPORTED}},
        {"a folder that is not there",
         [](const fs::path&) {},
         "missing",
         "kont.html",
         {},
         "рабочая папка больше не существует"},
        {"a read-only paper",
         [](const fs::path& at) {
             // The bytes are written before the mark is set, because a read-only file cannot be
             // opened for writing.
             Put(at / "kont.html", "old paper\r\n");
             SetFileAttributesW((at / "kont.html").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "",
         "kont.html",
         {},
         "файл только для чтения"},
        {"a read-only staging file",
         [](const fs::path& at) {
             Put(at / "otv.html", "-1\r\n");
             SetFileAttributesW((at / "otv.html").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "",
         "otv.html",
         {},
         "файл только для чтения"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so one case's obstacle cannot cause the next
        // one's refusal.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.prepare(folder);
        // The state is recorded after prepare and compared after the refusal, so a side file left
        // behind or a change to the obstacle itself is noticed.
        const std::set<std::string> before = Entries(folder);
        const bool wasFolder = fs::is_directory(folder / c.name);
        const std::string bytes = Get(folder / c.name);
        const std::string reason =
            FailureOf([&] { files.CreateBeside(folder / c.subfolder, c.name); });
        if (c.own != nullptr) {
            EXPECT_EQ(reason, c.own);
        } else {
            ExpectReasonOf(reason, c.reasons);
        }
        EXPECT_EQ(Entries(folder), before);
        EXPECT_EQ(fs::is_directory(folder / c.name), wasFolder);
        EXPECT_EQ(Get(folder / c.name), bytes);
        // Clears the read-only mark so that remove_all can delete the file in the next round, and
        // in TearDown for otv.html, which TearDown does not unmark. Where the case made no such
        // file the call fails and its result is not used.
        SetFileAttributesW((folder / c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(RunFilesTest, AFileHeldOpenWithoutSharingStaysAsItWas) {
    const fs::path paper = folder / "kont.html";
    const auto holdPaper = [&] {
        // A share mode of 0 refuses every other open of the file while this handle lives, as a
        // program that locks its document would.
        const HANDLE holder =
            CreateFileW(paper.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(holder, INVALID_HANDLE_VALUE);
        return holder;
    };
    Put(paper, "old paper\r\n");

    // Held from before the run: waited for, then refused before anything is written.
    HANDLE holder = holdPaper();
    EXPECT_EQ(FailureOf([&] { files.CreateBeside(folder, "kont.html"); }), platform::kHeldOpen);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});
    // Let go here, or the CreateBeside below would be refused too and the test would not get as
    // far as Replace.
    CloseHandle(holder);

    // Held since the run began: the rename is refused and the temporary goes at once; the
    // previous file's second name goes once the holder lets go.
    auto staged = files.CreateBeside(folder, "kont.html");
    staged->Write("new paper\r\n");
    staged->Close();
    // Taken only after Close, so that creating and writing succeed and Replace is the first step
    // to meet the holder.
    holder = holdPaper();
    EXPECT_EQ(FailureOf([&] { staged->Replace(); }), platform::kHeldOpen);
    for (const std::string& name : Entries(folder)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    CloseHandle(holder);
    staged.reset();
    EXPECT_EQ(Get(paper), "old paper\r\n");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});
}

TEST_F(RunFilesTest, ClearsWhatKilledRunsLeftAndNothingElse) {
    // No process has a number this high. This process's own number on a name nobody holds open
    // is an earlier process's of the same number: Wine gives the first process the same one
    // every time.
    const std::string gone = "fffffff0";
    // The number is written in lower-case hex without leading zeros. A 32-bit process number takes
    // at most 8 digits, so 16 characters leave room for the terminator.
    char own[16];
    std::snprintf(own, sizeof own, "%lx", static_cast<unsigned long>(GetCurrentProcessId()));
    // The shape that is swept: a tilde, the final name, a dot, the process number in hex, a dash,
    // a hex counter, and .tmp or .bak.
    const std::set<std::string> cleared = {
        "~kont.html." + gone + "-1.tmp",
        "~kont.html." + gone + "-2.bak",
        "~otv.html." + gone + "-a.tmp",
        "~kont.html." + std::string(own) + "-1.tmp",
        "~otv.html." + std::string(own) + "-2.bak",
    };
    // Each name misses that shape in one respect: something after the ending, no counter, a
    // different ending, a different final name, no leading tilde, and nine digits where a process
    // number has at most eight.
    const std::set<std::string> kept = {
        "~kont.html." + gone + "-1.tmp.x", "~kont.html." + gone + ".tmp",
        "~kont.html." + gone + "-1.old",   "~kont.htmlx." + gone + "-1.tmp",
        "kont.html." + gone + "-1.tmp",
        "~kont.html.1" + gone + "-1.tmp",  // more digits than a process number has
    };
    // Held open by somebody, even with deletion shared: a live run elsewhere whatever its
    // number says, or a program that has the file open.
    const std::set<std::string> held = {
        "~kont.html." + gone + "-5.tmp",
        "~otv.html." + std::string(own) + "-6.bak",
    };
    for (const std::string& name : cleared) Put(folder / name, "left\r\n");
    for (const std::string& name : kept) Put(folder / name, "kept\r\n");
    std::vector<HANDLE> holders;
    for (const std::string& name : held) {
        Put(folder / name, "held\r\n");
        // With reading, writing and deletion all shared, a plain delete would not be refused.
        // These files stay only if the sweep finds out by itself that somebody has them open.
        holders.push_back(CreateFileW((folder / name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE);
    }
    // A folder may bear a leftover's name as well. The sweep has to leave it, so it is among the
    // expected entries below.
    fs::create_directory(folder / ("~otv.html." + gone + "-b.tmp"));

    // Both final names go through a run, so leftovers of either have had their sweep before the
    // folder is compared. Each staged object dies at the end of its round and takes its own side
    // files with it.
    for (const char* name : {"kont.html", "otv.html"}) {
        auto staged = files.CreateBeside(folder, name);
        staged->Write("new\r\n");
        staged->Close();
        staged->Replace();
    }
    // Closed before the folder is listed. A file deleted while such a handle is open can stay
    // listed until the last handle closes, so this makes a wrong deletion visible.
    for (HANDLE holder : holders) CloseHandle(holder);
    std::set<std::string> expected = kept;
    expected.insert(held.begin(), held.end());
    expected.insert({"kont.html", "otv.html", "~otv.html." + gone + "-b.tmp"});
    EXPECT_EQ(Entries(folder), expected);
}

// Under Wine a Unix link shows as the file it names, and is followed even where the link itself
// is asked for: a sweep that took it for a leftover would remove what it leads to.
TEST_F(RunFilesTest, TheSweepLeavesALinkNamedLikeALeftoverAndWhatItLeadsTo) {
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directory(elsewhere);
    Put(elsewhere / "victim.txt", "grades\r\n");
    const std::wstring victim = testing::UnixNameUnderWine(elsewhere / "victim.txt");
    const std::string leftover = "~kont.html.fffffff0-1.tmp";
    // An empty victim selects the relative target, resolved from the folder that holds the link;
    // otherwise the link is made to the Unix name.
    const SymbolicLink link(folder / leftover,
                            victim.empty() ? "elsewhere/victim.txt" : fs::path(victim).string());
    if (!link.Exists()) GTEST_SKIP() << "no symbolic link can be made here";

    auto staged = files.CreateBeside(folder, "kont.html");
    staged->Write("paper\r\n");
    staged->Close();
    staged->Replace();
    staged.reset();
    EXPECT_EQ(Get(elsewhere / "victim.txt"), "grades\r\n");
    // Both ends have to survive: the link under its leftover-like name and the file it leads to.
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"elsewhere", "kont.html", leftover}));
}

// The hidden mark belongs to the file, not to one of its names.
TEST_F(RunFilesTest, ASecondHardLinkOfThePreviousFileIsNeverLeftHidden) {
    const auto hidden = [](const fs::path& path) {
        // For a path that cannot be read the call returns INVALID_FILE_ATTRIBUTES, in which every
        // bit is set. A missing file therefore counts as hidden and fails the EXPECT_FALSE checks
        // below.
        return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    };
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restored" : "replaced");
        // CreateHardLinkW refuses a name that exists, so the previous round's copy has to go. In
        // the first round there is nothing to remove, which is no error.
        fs::remove(folder / "my_copy.html");
        Put(folder / "kont.html", "old paper\r\n");
        ASSERT_TRUE(CreateHardLinkW((folder / "my_copy.html").c_str(),
                                    (folder / "kont.html").c_str(), nullptr));
        auto staged = files.CreateBeside(folder, "kont.html");
        staged->Write("new paper\r\n");
        staged->Close();
        EXPECT_FALSE(hidden(folder / "my_copy.html"));
        staged->Replace();
        EXPECT_FALSE(hidden(folder / "my_copy.html"));
        if (restore) staged->Restore();
        staged.reset();
        EXPECT_FALSE(hidden(folder / "my_copy.html"));
        EXPECT_FALSE(hidden(folder / "kont.html"));
        // The copy keeps the old bytes in both rounds, because Replace gives the final name to
        // another file. Writing the new paper into the old file would have changed the copy too.
        EXPECT_EQ(Get(folder / "my_copy.html"), "old paper\r\n");
        EXPECT_EQ(Get(folder / "kont.html"), restore ? "old paper\r\n" : "new paper\r\n");
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "my_copy.html"}));
    }
}

TEST_F(RunFilesTest, NobodyTakesARunsSideFilesWhileItLives) {
    Put(folder / "otv.html", "-1\r\n");
    auto staged = files.CreateBeside(folder, "otv.html");
    staged->Write("-2\r\n");
    staged->Close();
    const auto sideName = [&](const char* kind) {
        for (const std::string& name : Entries(folder)) {
            // Returns the first entry with the given ending. Both side names exist at this stage,
            // one with each ending, so the ending is enough to tell them apart.
            if (name.ends_with(kind)) return folder / name;
        }
        ADD_FAILURE() << "no side name ending in " << kind;
        return fs::path();
    };
    const auto expectNeverSwept = [&](const fs::path& side) {
        // A second window's run in this very process sweeps with this process's number.
        files.CreateBeside(folder, "otv.html").reset();
        EXPECT_TRUE(fs::exists(side));
    };
    const auto expectUntouchable = [&](const fs::path& side) {
        // Windows asks for delete access both to remove and to rename a file, so an open handle
        // that does not share deletion stops the two alike. Each is tried, and then a sweep by
        // another staged file of the same name.
        EXPECT_FALSE(DeleteFileW(side.c_str()));
        EXPECT_FALSE(MoveFileExW(side.c_str(), (folder / "moved").c_str(), 0));
        expectNeverSwept(side);
    };

    // Looked up before Replace, since the temporary takes the final name there and no .tmp entry
    // remains.
    const fs::path temporary = sideName(".tmp");
    expectUntouchable(temporary);
    // The previous file's second name is not held before the rename, which a handle on the
    // file would refuse; no sweep takes it all the same.
    const fs::path kept = sideName(".bak");
    expectNeverSwept(kept);
    char buffer[16];
    // The attempts above must not have harmed the run's own access. The buffer holds 16 bytes and
    // the content has 4, so one call reads it all and returns 4.
    EXPECT_EQ(std::string(buffer, staged->ReadBack(buffer, sizeof buffer)), "-2\r\n");

    staged->Replace();
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"otv.html", kept.filename().string()}));
    // After the rename the second name is the only one the previous file has here, and from now on
    // deleting or moving it must be refused as well.
    expectUntouchable(kept);
    // The hold that keeps others off must not stand in the way of the run's own rename back.
    staged->Restore();
    staged.reset();
    EXPECT_EQ(Get(folder / "otv.html"), "-1\r\n");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"otv.html"});
}

TEST_F(RunFilesTest, SideNamesAreHiddenAndTheFinalNameNeverIs) {
    const auto hidden = [](const fs::path& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A failed call returns a value with every bit set, which would pass for hidden where
        // hidden is expected. It is therefore reported as a failure of its own.
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
        return (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    };
    const auto sideNames = [&] {
        std::set<std::string> beside = Entries(folder);
        beside.erase("kont.html");
        return beside;
    };
    const fs::path paper = folder / "kont.html";
    // The first run, where there is no paper yet; then later ones over the one before, the last
    // putting the previous paper back.
    for (const bool restore : {false, false, true}) {
        SCOPED_TRACE(restore ? "restored" : "replaced");
        // False only in the first round; it decides below whether a second name of a previous
        // paper is expected.
        const bool previous = fs::exists(paper);
        const std::string before = previous ? Get(paper) : "";
        auto staged = files.CreateBeside(folder, "kont.html");
        staged->Write("paper\r\n");
        staged->Close();
        // The previous file's second name is the final name's own file until the rename: not
        // hidden, or the final name would be too.
        for (const std::string& side : sideNames()) {
            EXPECT_EQ(hidden(folder / side), side.ends_with(".tmp")) << side;
        }
        if (previous) {
            EXPECT_FALSE(hidden(paper));
        }
        staged->Replace();
        EXPECT_FALSE(hidden(paper));
        // The temporary is gone by now, having become the paper. What is left is the previous
        // paper's second name, if there was one, and it must now be hidden.
        EXPECT_EQ(sideNames().size(), previous ? 1u : 0u);
        for (const std::string& side : sideNames()) EXPECT_TRUE(hidden(folder / side)) << side;
        if (restore) {
            staged->Restore();
            EXPECT_EQ(Get(paper), before);
        }
        staged.reset();
        EXPECT_FALSE(hidden(paper));
        EXPECT_EQ(Entries(folder), std::set<std::string>{"kont.html"});
    }
}

TEST_F(RunFilesTest, ARestoreThatFailsKeepsThePreviousFileAside) {
    Put(folder / "kont.html", "old paper\r\n");
    auto staged = files.CreateBeside(folder, "kont.html");
    staged->Write("new paper\r\n");
    staged->Close();
    staged->Replace();
    // Opened after Replace and without sharing, so the new paper is in place and Restore is the
    // step that gets refused.
    HANDLE holder = CreateFileW((folder / "kont.html").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FailureOf([&] { staged->Restore(); }), platform::kHeldOpen);
    // Destroyed while the holder still has the paper open. Destruction normally drops the file
    // kept aside, but after a failed Restore it must not, since that is the only copy of the old
    // paper.
    staged.reset();
    CloseHandle(holder);

    // The previous paper is not lost: it stays under the name it was kept aside by.
    std::set<std::string> beside = Entries(folder);
    beside.erase("kont.html");
    // ASSERT rather than EXPECT, because the set's first element is dereferenced next.
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(Get(folder / *beside.begin()), "old paper\r\n");
    EXPECT_EQ(Get(folder / "kont.html"), "new paper\r\n");
}

TEST(SmallDiskTest, AFullDiskGivesTheSystemsOwnReasonAndKeepsThePreviousFile) {
    const fs::path disk = SmallDisk();
    if (disk.empty()) GTEST_SKIP() << NoSmallDiskReason();
    // More than a few bytes, so that a previous paper cut short or partly overwritten would differ
    // from it.
    const std::string previous = "old paper\r\n" + Pattern(4096);
    {
        std::ofstream out(disk / "kont.html", std::ios::binary);
        out << previous;
    }
    auto staged = SystemRunFiles().CreateBeside(disk, "kont.html");
    // Write and Close form one step because either may be the call that reports the full disk. The
    // 2 MiB written must be more than the small disk has free.
    const std::string reason = FailureOf([&] {
        staged->Write(Pattern(2u << 20));
        staged->Close();
    });
    EXPECT_EQ(reason, SystemText(ERROR_DISK_FULL));
    EXPECT_NE(reason, "Invalid argument");
    // The failed temporary is gone before the object is, and the previous paper is whole.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"kont.html"});
    staged.reset();
    std::ifstream in(disk / "kont.html", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), previous);
    // The stream is closed before the removal, since Windows does not delete a file that is held
    // open without sharing deletion. This disk is not the fixture's folder, so the test has to
    // clean up after itself.
    in.close();
    fs::remove(disk / "kont.html");
}

TEST(SmallDiskTest, ThePreviousFileGoesBackWithNoSpaceLeft) {
    const fs::path disk = SmallDisk();
    if (disk.empty()) GTEST_SKIP() << NoSmallDiskReason();
    const std::string previous = "-1\r\n" + Pattern(64 * 1024);
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restored" : "replaced");
        testing::WriteBytes(disk / "otv.html", previous);
        auto staged = SystemRunFiles().CreateBeside(disk, "otv.html");
        staged->Write("-2\r\n");
        staged->Close();
        // The new answers are in place before the disk is filled; what remains to be done must
        // then need no further space for the file's contents.
        staged->Replace();
        // Not a byte left: a copy of the previous file would fail, a rename does not.
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Blocks of 4096 bytes fill the disk quickly until one fails, which may still leave
            // less than a block free.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
            // A failed stream refuses further writes until its state is cleared. The single bytes
            // after it use up what the last block could not.
            filler.clear();
            while (filler.write("x", 1)) {
            }
        }
        if (restore) staged->Restore();
        // Without Restore, the destruction itself runs on the full disk and still has to remove
        // the previous file's second name.
        staged.reset();
        std::ifstream in(disk / "otv.html", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  restore ? previous : "-2\r\n");
        in.close();
        EXPECT_EQ(Entries(disk), (std::set<std::string>{"otv.html", "filler"}));
        // Gives the space back for the next round and for other tests that use the same disk.
        fs::remove(disk / "filler");
        fs::remove(disk / "otv.html");
    }
}

}  // namespace
}  // namespace morvex::platform
