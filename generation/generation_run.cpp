// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/generation_run.h"

#include <cstring>
#include <memory>
#include <string>

#include "generation/count_text.h"
#include "generation/kind_selection.h"
#include "generation/run_texts.h"

namespace morvex {

namespace {

// What the run was doing with a file when the system refused, as the error box says it.
constexpr std::string_view kCreating = "Не удалось создать файл ";
constexpr std::string_view kWriting = "Не удалось записать файл ";
constexpr std::string_view kReading = "Не удалось прочитать файл ";

[[noreturn]] void Fail(std::string_view doing, std::string_view name, std::string_view reason) {
    std::string message(doing);
    message += name;
    message += ": ";
    message += reason;
    throw FileError(message);
}

// Runs one file step, naming the file and the step when the system refuses it.
template <typename Step>
auto OnFile(std::string_view doing, std::string_view name, Step&& step) {
    try {
        return step();
    } catch (const SystemFailure& failure) {
        Fail(doing, name, failure.what());
    }
}

}  // namespace

void GenerationRun(const KindSelection& selection, std::string_view countText,
                   const RunEnvironment& environment) {
    environment.random.Reseed(environment.readSeedClock());

    // The count is read before either file is looked at, so a mistyped count leaves the last
    // paper as it was.
    const std::int32_t count = VariantCount(countText);

    // Both names are checked before anything is written: a name that is no plain file ends the
    // run here.
    RunFiles& files = environment.files;
    const std::unique_ptr<StagedFile> staging = OnFile(kCreating, kStagingFileName, [&] {
        return files.CreateBeside(environment.folder, kStagingFileName);
    });
    const std::unique_ptr<StagedFile> paperFile = OnFile(kCreating, kPaperFileName, [&] {
        return files.CreateBeside(environment.folder, kPaperFileName);
    });

    const VariantTexts variants =
        BuildVariants(selection, count, environment.random, environment.decimalSeparator);

    const std::string_view answers = variants.answers.View();
    OnFile(kWriting, kStagingFileName, [&] {
        staging->Write(answers);
        staging->Close();
    });

    // The table is filled from what the staging file holds, read back from the run's own
    // temporary. One byte more than was written is asked for, so that a file grown meanwhile
    // shows as well as one cut short.
    const std::size_t room = answers.size() + 1;
    const auto staged = std::make_unique_for_overwrite<char[]>(room);
    const std::size_t got =
        OnFile(kReading, kStagingFileName, [&] { return staging->ReadBack(staged.get(), room); });
    if (got != answers.size() ||
        (got > 0 && std::memcmp(staged.get(), answers.data(), got) != 0)) {
        Fail(kReading, kStagingFileName, "прочитано не то, что было записано");
    }

    const TextBlock table =
        BuildAnswerTable(count, TaskCellsPerRow(count, TickedKindCount(selection)),
                         std::string_view(staged.get(), got));

    OnFile(kWriting, kPaperFileName, [&] {
        paperFile->Write(variants.paper.View());
        paperFile->Write(table.View());
        paperFile->Close();
    });

    // Only now does either final name change: the staging file first, then the paper; a paper
    // that cannot be put in place takes the new staging file back out.
    OnFile(kWriting, kStagingFileName, [&] { staging->Replace(); });
    try {
        paperFile->Replace();
    } catch (const SystemFailure& failure) {
        try {
            staging->Restore();
        } catch (const SystemFailure&) {
            // The paper's failure is the one to report; the staging file is only ever read by
            // the run that wrote it.
        }
        Fail(kWriting, kPaperFileName, failure.what());
    }

    if (environment.openPaper) environment.openPaper(environment.folder / kPaperFileName);
}

}  // namespace morvex
