// SPDX-License-Identifier: GPL-3.0-or-later
// The run's file sequence one step at a time over the system's own files, through a layer that
// wraps them: a failure at any step leaves the previous pair as it was and no temporary behind,
// and a second run made in the middle of a first one leaves a whole paper whose table belongs
// to it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "generation/run_files.h"
#include "tests/platform/run_folder.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

using Step = testing::FileStep;
using testing::StepName;

// Called before every step with the file's name; it may throw SystemFailure to fail the step.
using BeforeStep = std::function<void(Step, std::string_view name)>;
// Changes what a read back returns, after the real read.
using AlterReadBack = std::function<std::size_t(char* buffer, std::size_t got, std::size_t size)>;

class SteppedFile final : public StagedFile {
public:
    SteppedFile(std::unique_ptr<StagedFile> inner, std::string name, const BeforeStep& before,
                const AlterReadBack& alter)
        : inner_(std::move(inner)), name_(std::move(name)), before_(before), alter_(alter) {}

    void Write(std::string_view bytes) override {
        before_(Step::Write, name_);
        inner_->Write(bytes);
    }
    void Close() override {
        before_(Step::Close, name_);
        inner_->Close();
    }
    std::size_t ReadBack(char* buffer, std::size_t size) override {
        before_(Step::ReadBack, name_);
        const std::size_t got = inner_->ReadBack(buffer, size);
        return alter_ ? alter_(buffer, got, size) : got;
    }
    void Replace() override {
        before_(Step::Replace, name_);
        inner_->Replace();
    }
    void Restore() override {
        before_(Step::Restore, name_);
        inner_->Restore();
    }

private:
    std::unique_ptr<StagedFile> inner_;
    std::string name_;
    const BeforeStep& before_;
    const AlterReadBack& alter_;
};

class SteppedFiles final : public RunFiles {
public:
    explicit SteppedFiles(RunFiles& inner) : inner_(inner) {}

    std::unique_ptr<StagedFile> CreateBeside(const fs::path& folder,
                                             std::string_view name) override {
        before(Step::Create, name);
        return std::make_unique<SteppedFile>(inner_.CreateBeside(folder, name), std::string(name),
                                             before, alterReadBack);
    }

    BeforeStep before = [](Step, std::string_view) {};
    AlterReadBack alterReadBack;

private:
    RunFiles& inner_;
};

const std::string kLastPaper = "last paper\r\n";
const std::string kLastAnswers = "last answers\r\n";

class SystemRunStepsTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        std::ofstream(folder / kPaperFileName, std::ios::binary) << kLastPaper;
        std::ofstream(folder / kStagingFileName, std::ios::binary) << kLastAnswers;
    }

    std::string Run(RunFiles& through, std::string_view count = "5") {
        RandomStream random;
        RunEnvironment environment = Environment(random);
        RunEnvironment stepped{environment.random,           environment.readSeedClock,
                               environment.folder,           through,
                               environment.decimalSeparator, environment.openPaper};
        try {
            GenerationRun(Ticked({1}), count, stepped);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    void ExpectPreviousPair() {
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
        EXPECT_TRUE(opened.empty());
    }
};

TEST_F(SystemRunStepsTest, AFailureAtAnyStepLeavesThePreviousPair) {
    struct Fault {
        Step step;
        std::string_view name;
        const char* doing;
    };
    // clang-format off
    const Fault faults[] = {
        {Step::Create,   kStagingFileName, "создать"},
        {Step::Create,   kPaperFileName,   "создать"},
        {Step::Write,    kStagingFileName, "записать"},
        {Step::Close,    kStagingFileName, "записать"},
        {Step::ReadBack, kStagingFileName, "прочитать"},
        {Step::Write,    kPaperFileName,   "записать"},
        {Step::Close,    kPaperFileName,   "записать"},
        {Step::Replace,  kStagingFileName, "записать"},
        {Step::Replace,  kPaperFileName,   "записать"},
    };
    // clang-format on
    SteppedFiles stepped(files);
    for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " " + std::string(fault.name));
        stepped.before = [&](Step step, std::string_view name) {
            if (step == fault.step && name == fault.name) throw SystemFailure("injected");
        };
        EXPECT_EQ(Run(stepped), "Не удалось " + std::string(fault.doing) + " файл " +
                                    std::string(fault.name) + ": injected");
        ExpectPreviousPair();
    }
}

TEST_F(SystemRunStepsTest, AReadBackThatIsNotWhatWasWrittenIsAnError) {
    struct Change {
        const char* description;
        AlterReadBack alter;
    };
    const Change changes[] = {
        {"nothing read", [](char*, std::size_t, std::size_t) -> std::size_t { return 0; }},
        {"cut short", [](char*, std::size_t got, std::size_t) { return got - 1; }},
        {"grown",
         [](char* buffer, std::size_t got, std::size_t size) {
             std::memset(buffer + got, 0, size - got);
             return size;
         }},
        {"a byte changed",
         [](char* buffer, std::size_t got, std::size_t) {
             buffer[0] = '+';
             return got;
         }},
    };
    SteppedFiles stepped(files);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.description);
        stepped.alterReadBack = change.alter;
        EXPECT_EQ(Run(stepped),
                  "Не удалось прочитать файл otv.html: прочитано не то, что было записано");
        ExpectPreviousPair();
    }
}

TEST_F(SystemRunStepsTest, ASecondRunInTheMiddleOfAFirstLeavesAWholeConsistentPaper) {
    // Count the first run's steps, then make the second run before each of them in turn.
    SteppedFiles counting(files);
    int steps = 0;
    counting.before = [&](Step, std::string_view) { ++steps; };
    ASSERT_EQ(Run(counting), "");
    ASSERT_EQ(steps, 10);

    for (int at = 0; at < steps; ++at) {
        SCOPED_TRACE("second run before step " + std::to_string(at));
        SteppedFiles first(files);
        int step = 0;
        first.before = [&](Step, std::string_view) {
            if (step++ == at) {
                EXPECT_EQ(Run(files, "7"), "");
            }
        };
        EXPECT_EQ(Run(first), "");
        // The first run puts its paper in place last, so its paper is the one left, and
        // whole; the staging file is whichever run's was put in place last, also whole.
        ExpectWholeAndConsistent(5);
        const std::size_t staged = ReadLines(kStagingFileName).size();
        EXPECT_TRUE(staged == 5 || staged == 7) << staged;
        EXPECT_EQ(testing::Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
}

}  // namespace
}  // namespace morvex
