// SPDX-License-Identifier: GPL-3.0-or-later
// The run's file sequence one step at a time, over files held in memory: a failure at any step
// leaves the previous pair as it was, a paper that cannot be put in place takes the new staging
// file back out (and says so where even that fails), and a second run made in the middle of a
// first one leaves a whole paper whose table belongs to it.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

using testing::FileStep;
using testing::kLastAnswers;
using testing::kLastPaper;
using testing::MemoryRunFiles;

const std::set<std::string> kPair = {"kont.html", "otv.html"};

class RunStepsTest : public testing::MemoryRun {
protected:
    RunStepsTest() {
        PutBytes(kPaperFileName, kLastPaper);
        PutBytes(kStagingFileName, kLastAnswers);
    }

    RunFiles& Files() override { return stepped; }

    // Runs five variants of kind 1 (or count) and returns the error's message, "" for none.
    void ExpectPreviousPair() {
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        EXPECT_EQ(Entries(), kPair) << "a temporary was left behind";
        EXPECT_TRUE(opened.empty());
    }

    testing::SteppedFiles stepped{files};
};

TEST_F(RunStepsTest, AFailureAtAnyStepLeavesThePreviousPair) {
    for (const testing::StepFault& fault : testing::kStepFaults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " " + std::string(fault.name));
        stepped.before = [&](FileStep step, std::string_view name) {
            if (step == fault.step && name == fault.name) throw SystemFailure("injected");
        };
        EXPECT_EQ(Run(), "Не удалось " + std::string(fault.doing) + " файл " +
                             std::string(fault.name) + ": injected");
        ExpectPreviousPair();
    }
}

// Memory running out at any step leaves the previous pair and says so; where the previous
// otv.html cannot be put back after it, the error says that instead.
TEST_F(RunStepsTest, MemoryRunningOutAtAnyStepSaysWhatBecameOfThePreviousPair) {
    const auto outOfMemory = [this] {
        RandomStream random;
        try {
            GenerationRun(Ticked({1}), "5", Environment(random));
        } catch (const RunOutOfMemory& e) {
            return std::optional<bool>(e.PairKept());
        }
        return std::optional<bool>();
    };
    for (const testing::StepFault& fault : testing::kStepFaults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " " + std::string(fault.name));
        stepped.before = [&](FileStep step, std::string_view name) {
            if (step == fault.step && name == fault.name) throw std::bad_alloc();
        };
        EXPECT_EQ(outOfMemory(), std::optional<bool>(true));
        ExpectPreviousPair();
    }
    stepped.before = [](FileStep step, std::string_view name) {
        if (step == FileStep::Replace && name == kPaperFileName) throw std::bad_alloc();
    };
    files.refuseRestore = {std::string(kStagingFileName)};
    EXPECT_EQ(outOfMemory(), std::optional<bool>(false));
    EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
    EXPECT_NE(ReadBytes(kStagingFileName), kLastAnswers);
}

TEST_F(RunStepsTest, AFullDiskOrARefusedRenameLeavesThePreviousPair) {
    const std::string noSpace(MemoryRunFiles::kNoSpace);
    const std::string refused(MemoryRunFiles::kRenameRefused);
    struct Fault {
        const char* description;
        std::size_t room;  // bytes free beside the previous pair, the kept-aside copies included
        std::string_view refused;
        std::string message;
    };
    const Fault faults[] = {
        {"room for the answers only", 200, "", "Не удалось записать файл kont.html: " + noSpace},
        {"not even for the answers", 10, "", "Не удалось записать файл otv.html: " + noSpace},
        {"the staging file's rename", SIZE_MAX, kStagingFileName,
         "Не удалось записать файл otv.html: " + refused},
        {"the paper's rename", SIZE_MAX, kPaperFileName,
         "Не удалось записать файл kont.html: " + refused},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.description);
        const std::size_t used = kLastPaper.size() + kLastAnswers.size();
        files.diskSize = fault.room == SIZE_MAX ? SIZE_MAX : used + fault.room;
        files.refuseReplace = {std::string(fault.refused)};
        EXPECT_EQ(Run(), fault.message);
        ExpectPreviousPair();
    }
}

TEST_F(RunStepsTest, APutBackThatFailsTooIsToldAndNamesBothFiles) {
    files.refuseReplace = {"kont.html"};
    files.refuseRestore = {"otv.html"};
    EXPECT_EQ(Run(), "Не удалось записать файл kont.html: " +
                         std::string(MemoryRunFiles::kRenameRefused) +
                         "; прежний файл otv.html вернуть тоже не удалось: " +
                         std::string(MemoryRunFiles::kNoSpace) +
                         "; в otv.html остались ответы неудавшегося запуска");
    EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
    EXPECT_EQ(ReadLines(kStagingFileName).size(), 5u) << "the failed run's answers";
    EXPECT_EQ(Entries(), kPair) << "a temporary was left behind";
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunStepsTest, AReadBackThatIsNotWhatWasWrittenIsAnError) {
    for (const testing::ReadBackChange& change : testing::kReadBackChanges) {
        SCOPED_TRACE(change.description);
        stepped.alterReadBack = change.alter;
        EXPECT_EQ(Run(), "Не удалось прочитать файл otv.html: прочитано не то, что было записано");
        ExpectPreviousPair();
    }
}

TEST_F(RunStepsTest, ASecondRunInTheMiddleOfAFirstLeavesAWholeConsistentPaper) {
    // Count the first run's steps, then make the second run before each of them in turn.
    int steps = 0;
    stepped.before = [&](FileStep, std::string_view) { ++steps; };
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(steps, 10);

    for (int at = 0; at < steps; ++at) {
        SCOPED_TRACE("second run before step " + std::to_string(at));
        int step = 0;
        bool inSecond = false;
        stepped.before = [&](FileStep, std::string_view) {
            if (inSecond || step++ != at) return;
            inSecond = true;
            EXPECT_EQ(Run("7"), "");
            inSecond = false;
        };
        EXPECT_EQ(Run(), "");
        // The first run puts its paper in place last, so its paper is the one left, and
        // whole; the staging file is whichever run's was put in place last, also whole.
        ExpectWholeAndConsistent(5);
        const std::size_t staged = ReadLines(kStagingFileName).size();
        EXPECT_TRUE(staged == 5 || staged == 7) << staged;
        EXPECT_EQ(Entries(), kPair);
    }
}

}  // namespace
}  // namespace morvex
