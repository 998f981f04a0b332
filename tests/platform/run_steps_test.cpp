// SPDX-License-Identifier: GPL-3.0-or-later
// The run's file sequence one step at a time over the system's own files, through a layer that
// wraps them: a failure at any step leaves the previous pair as it was and no temporary behind,
// and a second run made in the middle of a first one leaves a whole paper whose table belongs
// to it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "generation/run_files.h"
#include "platform/refusal_texts.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

using testing::FileStep;
using testing::kLastAnswers;
using testing::kLastPaper;

class SystemRunStepsTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        testing::WriteBytes(folder / kPaperFileName, kLastPaper);
        testing::WriteBytes(folder / kStagingFileName, kLastAnswers);
    }

    RunFiles& Files() override { return stepped; }

    void ExpectPreviousPair() {
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
        EXPECT_TRUE(opened.empty());
    }

    testing::SteppedFiles stepped{files};
};

TEST_F(SystemRunStepsTest, AFailureAtAnyStepLeavesThePreviousPair) {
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

TEST_F(SystemRunStepsTest, AReadBackThatIsNotWhatWasWrittenIsAnError) {
    for (const testing::ReadBackChange& change : testing::kReadBackChanges) {
        SCOPED_TRACE(change.description);
        stepped.alterReadBack = change.alter;
        EXPECT_EQ(Run(), "Не удалось прочитать файл otv.html: прочитано не то, что было записано");
        ExpectPreviousPair();
    }
}

TEST_F(SystemRunStepsTest, ASecondRunInTheMiddleOfAFirstLeavesAWholeConsistentPaper) {
    // Count the first run's steps, then make the second run before each of them in turn.
    int steps = 0;
    stepped.before = [&](FileStep, std::string_view) { ++steps; };
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(steps, 10);

    for (int at = 0; at < steps; ++at) {
        SCOPED_TRACE("second run before step " + std::to_string(at));
        int step = 0;
        bool inSecond = false;
        std::string second;
        stepped.before = [&](FileStep, std::string_view) {
            if (inSecond || step++ != at) return;
            inSecond = true;
            second = Run("7");
            inSecond = false;
        };
        EXPECT_EQ(Run(), "");
        // The first run puts its paper in place last, so its paper is the one left, and
        // whole; the staging file is whichever run's was put in place last, also whole. Runs
        // of one folder put their pairs in place one after the other: between the first run's
        // two renames the second is refused, and the pair is the first's.
        ExpectWholeAndConsistent(5);
        const std::size_t staged = ReadLines(kStagingFileName).size();
        if (at != steps - 1) {
            EXPECT_EQ(second, "");
            EXPECT_TRUE(staged == 5 || staged == 7) << staged;
        } else {
            // Between the first run's renames the second waits a moment at most, then leaves
            // both files alone and says so, on either system at the step it takes the folder.
            EXPECT_TRUE(second.starts_with("Не удалось ") &&
                        second.ends_with(std::string(": ") + platform::kOtherRun))
                << second;
            EXPECT_EQ(staged, 5u);
        }
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

}  // namespace
}  // namespace morvex
