// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/generation_run.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "generation/count_text.h"
#include "generation/kind_selection.h"
#include "generation/paper_writer.h"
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

// Only now does either final name change: the staging file first, then the paper; a paper
// that cannot be put in place takes the new staging file back out.
void PutInPlace(StagedFile& staging, StagedFile& paper) {
    OnFile(kWriting, kStagingFileName, [&] { staging.Replace(); });
    try {
        paper.Replace();
    } catch (const SystemFailure& failure) {
        try {
            staging.Restore();
        } catch (const SystemFailure&) {
            // The paper's failure is the one to report; the staging file is only ever read by
            // the run that wrote it.
        }
        Fail(kWriting, kPaperFileName, failure.what());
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
    std::unique_ptr<StagedFile> staging = OnFile(kCreating, kStagingFileName, [&] {
        return files.CreateBeside(environment.folder, kStagingFileName);
    });
    std::unique_ptr<StagedFile> paperFile = OnFile(kCreating, kPaperFileName, [&] {
        return files.CreateBeside(environment.folder, kPaperFileName);
    });

    // The paper goes into its temporary while it is made (PaperWriter): the variants first,
    // then the table once the staged answers are read back. Both texts outlive the writer,
    // which reads them until it is done.
    VariantTexts variants = VariantTextsFor(selection, count);
    TextBlock table(0);  // sized once the staged answers are known
    PaperWriter paperWriter(*paperFile);
    OnFile(kWriting, kPaperFileName, [&] {
        WriteVariants(variants, selection, count, environment.random, environment.decimalSeparator,
                      &paperWriter);
    });
    paperWriter.NextPart();

    const std::string_view answers = variants.answers.View();
    // The table is filled from what the staging file holds, read back from the run's own
    // temporary. One byte more than was written is asked for, so that a file grown meanwhile
    // shows as well as one cut short.
    const std::size_t room = answers.size() + 1;
    const auto staged = std::make_unique_for_overwrite<char[]>(room);
    std::size_t got = 0;
    try {
        OnFile(kWriting, kStagingFileName, [&] {
            staging->Write(answers);
            staging->Close();
        });
        got = OnFile(kReading, kStagingFileName,
                     [&] { return staging->ReadBack(staged.get(), room); });
        if (got != answers.size() ||
            (got > 0 && std::memcmp(staged.get(), answers.data(), got) != 0)) {
            Fail(kReading, kStagingFileName, "прочитано не то, что было записано");
        }
    } catch (const FileError&) {
        // Where both files fail (a full disk), the paper, whose writing began first, is the one
        // named, whichever of the two the system happened to refuse first.
        if (const std::exception_ptr paperFailure = paperWriter.Settle()) {
            OnFile(kWriting, kPaperFileName, [&] { std::rethrow_exception(paperFailure); });
        }
        throw;
    }

    const int taskCells = TaskCellsPerRow(count, TickedKindCount(selection));
    const std::string_view stagedBytes(staged.get(), got);
    table = AnswerTableFor(count, taskCells, stagedBytes.size());
    OnFile(kWriting, kPaperFileName, [&] {
        WriteAnswerTable(table, count, taskCells, stagedBytes, &paperWriter);
        // The rest runs on the thread that wrote the paper: the previous paper's pages are
        // handed back to the system there, where the next run's are taken again, which costs
        // the system far less than giving them back on another processor. Its name goes at
        // once; its pages, where the system lets a file outlive its name, once the run is over.
        paperWriter.Finish([&] {
            OnFile(kWriting, kPaperFileName, [&] { paperFile->Close(); });
            PutInPlace(*staging, *paperFile);
            std::unique_ptr<FileRemains> previous = paperFile->ForgetPrevious();
            paperFile.reset();
            return previous;
        });
    });
    // The staging file's pages were taken on this thread; the previous one's go back here.
    staging.reset();

    if (environment.openPaper) environment.openPaper(environment.folder / kPaperFileName);
}

}  // namespace morvex
