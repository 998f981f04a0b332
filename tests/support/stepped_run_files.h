// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run's file sequence one step at a time, over any files: a layer around them that calls a
// test before each step and may change what a read back returns, and the faults the step
// suites put at those steps. The memory suite and the real-file suite share them, so that both
// fail the very same steps.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "generation/generation_run.h"
#include "generation/run_files.h"

namespace morvex::testing {

enum class FileStep { Create, Write, Close, ReadBack, Replace, Restore };

const char* StepName(FileStep step);

// Changes what a read back returns, after the true read: (buffer, bytes read, size asked).
using AlterReadBack = std::function<std::size_t(char*, std::size_t, std::size_t)>;

class SteppedFiles final : public RunFiles {
public:
    explicit SteppedFiles(RunFiles& inner) : inner_(inner) {}

    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override;

    // Called before every step with the file's name: it may throw SystemFailure to fail that
    // step, or do anything else in the middle of a run (a second run, say).
    std::function<void(FileStep, std::string_view name)> before = [](FileStep, std::string_view) {
    };
    AlterReadBack alterReadBack;

private:
    RunFiles& inner_;
};

// The pair a step suite's folder holds before each run, which no failed run may lose.
inline const std::string kLastPaper = "last paper\r\n";
inline const std::string kLastAnswers = "last answers\r\n";

// Every step of a run that can fail, and what the run then says it was doing.
struct StepFault {
    FileStep step;
    std::string_view name;
    const char* doing;
};
// clang-format off
inline constexpr StepFault kStepFaults[] = {
    {FileStep::Create,   kStagingFileName, "создать"},
    {FileStep::Create,   kPaperFileName,   "создать"},
    {FileStep::Write,    kStagingFileName, "записать"},
    {FileStep::Close,    kStagingFileName, "записать"},
    {FileStep::ReadBack, kStagingFileName, "прочитать"},
    {FileStep::Write,    kPaperFileName,   "записать"},
    {FileStep::Close,    kPaperFileName,   "записать"},
    {FileStep::Replace,  kStagingFileName, "записать"},
    {FileStep::Replace,  kPaperFileName,   "записать"},
};
// clang-format on

// Read backs that differ from what was written, each in its own way.
struct ReadBackChange {
    const char* description;
    std::size_t (*alter)(char* buffer, std::size_t got, std::size_t size);
};
extern const ReadBackChange kReadBackChanges[4];

}  // namespace morvex::testing
