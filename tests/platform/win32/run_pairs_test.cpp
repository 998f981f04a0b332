// SPDX-License-Identifier: GPL-3.0-or-later
// The pair a folder holds is always one run's: a run ended from outside at any step between its
// renames, two runs of the folder at once, and another program changing the answers meanwhile.
// The other run is a process of its own (platform_win32_run_child), paused at a step.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "file_faults.h"
#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/refusal_texts.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::FileStep;
using testing::kLastAnswers;
using testing::kLastPaper;

// A run of kind 1 in a process of its own that stops before a step until let go.
class ChildRun {
public:
    // wait: the milliseconds it waits at the step at most, or "forever".
    ChildRun(const fs::path& folder, const char* count, const char* step, const char* wait) {
        static int made = 0;
        const std::wstring events = L"morvex-pair-test-" + std::to_wstring(GetCurrentProcessId()) +
                                    L"-" + std::to_wstring(++made);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"-ready").c_str());
        go_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"-go").c_str());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path child = fs::path(self).parent_path() / "platform_win32_run_child.exe";
        std::wstring line = L"\"" + child.wstring() + L"\" \"" + folder.wstring() + L"\" " +
                            fs::path(count).wstring() + L" " + fs::path(step).wstring() + L" " +
                            events + L" " + fs::path(wait).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(child.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            process_ = process.hProcess;
        }
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() {
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
            CloseHandle(process_);
        }
        CloseHandle(ready_);
        CloseHandle(go_);
    }

    // Whether the child has come to its step.
    bool Paused() const {
        if (process_ == nullptr) return false;
        const HANDLE either[] = {ready_, process_};
        return WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    }
    void Go() const { SetEvent(go_); }
    void Kill() const {
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 30000);
    }
    // 0 for a run that succeeded.
    DWORD ExitCode() const {
        DWORD code = 99;
        if (WaitForSingleObject(process_, 30000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_, &code);
        }
        return code;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE go_ = nullptr;
};

class WindowsRunPairsTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        PutPreviousPair();
    }

    RunFiles& Files() override { return stepped; }

    void PutPreviousPair() {
        testing::WriteBytes(folder / kPaperFileName, kLastPaper);
        testing::WriteBytes(folder / kStagingFileName, kLastAnswers);
    }

    // The paper is whole and its table is the answers file beside it, line for line, and
    // nothing else is in the folder.
    void ExpectOneRunsPair(std::size_t variants) {
        ExpectWholeAndConsistent(variants);
        std::vector<std::string> cells;
        const std::regex cell(R"(<td>(-\d+)</td>)");
        std::smatch m;
        for (const std::string& line : ReadLines(kPaperFileName)) {
            if (std::regex_match(line, m, cell)) cells.push_back(m[1]);
        }
        EXPECT_EQ(cells, ReadLines(kStagingFileName));
        ExpectNothingBeside();
    }
    void ExpectPreviousPair() {
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        ExpectNothingBeside();
    }
    void ExpectNothingBeside() {
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }

    testing::SteppedFiles stepped{files};
};

TEST_F(WindowsRunPairsTest, ARunEndedBetweenItsRenamesLeavesTheNextRunOnePair) {
    struct Kill {
        const char* step;
        bool childsPair;  // else the previous pair
    };
    const Kill kills[] = {
        {"replace:otv.html", false},   // nothing in place yet
        {"replace:kont.html", false},  // its answers in place beside the previous paper
        {"open", true},                // both in place, the previous pair kept aside
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.step);
        fs::remove_all(folder);
        fs::create_directories(folder);
        PutPreviousPair();
        {
            const ChildRun child(folder, "3", kill.step, "forever");
            ASSERT_TRUE(child.Paused());
            child.Kill();
        }
        // The next run fails once both its files are made: what is left is what the killed run
        // left, put right.
        stepped.before = [](FileStep step, std::string_view name) {
            if (step == FileStep::Write && name == kStagingFileName) {
                throw SystemFailure("injected");
            }
        };
        EXPECT_EQ(Run(), "Не удалось записать файл otv.html: injected");
        stepped.before = [](FileStep, std::string_view) {};
        if (kill.childsPair) {
            ExpectOneRunsPair(3);
        } else {
            ExpectPreviousPair();
        }
        // The lock the killed run may have held went with its process.
        EXPECT_EQ(Run(), "");
        ExpectOneRunsPair(5);
    }
}

TEST_F(WindowsRunPairsTest, TwoOverlappingRunsPutTheirPairsInPlaceOneAfterTheOther) {
    // The other run stops for half a second between its renames: this one waits for it, then
    // puts its own pair in place.
    const ChildRun child(folder, "3", "replace:kont.html", "500");
    ASSERT_TRUE(child.Paused());
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(child.ExitCode(), 0u);
    ExpectOneRunsPair(5);
}

TEST_F(WindowsRunPairsTest, ASecondWindowPressedAtAnyStepOfAFirstWaitsThenSucceeds) {
    // The other window's run stops before each of its steps in turn for half a second; this
    // one presses there. Whatever it does waits for the other's pair or cannot touch it.
    const char* const steps[] = {
        "create:otv.html",   "create:kont.html",
        "write:otv.html",    "close:otv.html",
        "readback:otv.html", "write:kont.html",
        "close:kont.html",   "replace:otv.html",
        "replace:kont.html", "open",
    };
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        fs::remove_all(folder);
        fs::create_directories(folder);
        PutPreviousPair();
        const ChildRun child(folder, "3", step, "500");
        ASSERT_TRUE(child.Paused());
        EXPECT_EQ(Run(), "");
        EXPECT_EQ(child.ExitCode(), 0u);
        const std::size_t variants = ReadLines(kStagingFileName).size();
        EXPECT_TRUE(variants == 3 || variants == 5) << variants;
        ExpectOneRunsPair(variants);
    }
}

TEST_F(WindowsRunPairsTest, ASecondWindowNeedNotWaitWhileTheShellOpensTheFirstsPaper) {
    // The shell may take seconds to start a browser; the first run's pair is in place by then.
    const ChildRun child(folder, "3", "open", "forever");
    ASSERT_TRUE(child.Paused());
    EXPECT_EQ(Run(), "");
    ExpectWholeAndConsistent(5);
    child.Go();
    EXPECT_EQ(child.ExitCode(), 0u);
    ExpectOneRunsPair(5);
}

TEST_F(WindowsRunPairsTest, TwoWindowsPressingTogetherNeverFailEachOther) {
    // A hundred rounds of two processes pressing at once or a random moment apart: neither
    // press fails, and the pair left is one run's.
    std::mt19937 gaps(20270105);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ChildRun first(folder, "3", "none", "0");
        Sleep(std::uniform_int_distribution<DWORD>(0, 300)(gaps));
        const ChildRun second(folder, "7", "none", "0");
        EXPECT_EQ(first.ExitCode(), 0u);
        EXPECT_EQ(second.ExitCode(), 0u);
        const std::size_t variants = ReadLines(kStagingFileName).size();
        EXPECT_TRUE(variants == 3 || variants == 7) << variants;
        ExpectOneRunsPair(variants);
        if (HasFailure()) break;
    }
}

TEST_F(WindowsRunPairsTest, ARunThatFindsAnotherStillUnderWayLeavesBothFilesAlone) {
    const ChildRun child(folder, "3", "replace:kont.html", "forever");
    ASSERT_TRUE(child.Paused());
    const std::string paper = ReadBytes(kPaperFileName);
    const std::string answers = ReadBytes(kStagingFileName);
    // It waits before it looks at either name, so that nothing it does meets the other's renames.
    EXPECT_EQ(Run(), "Не удалось создать файл otv.html: " + std::string(platform::kOtherRun));
    EXPECT_EQ(ReadBytes(kPaperFileName), paper);
    EXPECT_EQ(ReadBytes(kStagingFileName), answers);
    child.Go();
    EXPECT_EQ(child.ExitCode(), 0u);
    ExpectOneRunsPair(3);
}

TEST_F(WindowsRunPairsTest, ARunThatFailsAfterAnotherFinishedPutsBackThatRunsPair) {
    // The second run comes and goes after the first made its files and before it puts them in
    // place; the first then fails at its paper, and what it puts back is the second run's.
    bool inSecond = false;
    bool secondDone = false;
    stepped.before = [&](FileStep step, std::string_view name) {
        if (inSecond || step != FileStep::Replace) return;
        if (!secondDone) {
            inSecond = true;
            EXPECT_EQ(Run("7"), "");
            inSecond = false;
            secondDone = true;
        } else if (name == kPaperFileName) {
            throw SystemFailure("injected");
        }
    };
    EXPECT_EQ(Run(), "Не удалось записать файл kont.html: injected");
    ExpectOneRunsPair(7);
}

TEST_F(WindowsRunPairsTest, ASecondRunOfThisProcessBetweenTheRenamesIsRefused) {
    bool second = false;
    stepped.before = [&](FileStep step, std::string_view name) {
        if (second || step != FileStep::Replace || name != kPaperFileName) return;
        second = true;
        EXPECT_EQ(Run("7"),
                  "Не удалось записать файл otv.html: " + std::string(platform::kOtherRun));
    };
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(second);
    ExpectOneRunsPair(5);
}

TEST_F(WindowsRunPairsTest, AnswersChangedBetweenTheRenamesAreToldAndKept) {
    stepped.before = [&](FileStep step, std::string_view name) {
        if (step == FileStep::Replace && name == kPaperFileName) {
            testing::WriteBytes(folder / kStagingFileName, "another program's\r\n");
        }
    };
    EXPECT_EQ(Run(), "Не удалось записать файл kont.html: " + std::string(platform::kPairChanged));
    EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
    EXPECT_EQ(ReadBytes(kStagingFileName), "another program's\r\n");
    ExpectNothingBeside();
}

}  // namespace
}  // namespace morvex
