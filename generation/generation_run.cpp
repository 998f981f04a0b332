// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/generation_run.h"

#include <memory>
#include <new>
#include <string>

#include "generation/count_text.h"
#include "generation/paper_body.h"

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
    } catch (const OtherFileFailure& failure) {
        Fail(doing, failure.File(), failure.what());
    } catch (const SystemFailure& failure) {
        Fail(doing, name, failure.what());
    }
}

std::unique_ptr<StagedFile> CreateBeside(const RunEnvironment& environment,
                                         std::string_view name) {
    return OnFile(kCreating, name,
                  [&] { return environment.files.CreateBeside(environment.folder, name); });
}

void WriteStaging(StagedFile& staging, std::string_view answers) {
    OnFile(kWriting, kStagingFileName, [&] {
        staging.Write(answers);
        staging.Close();
    });
}

// The staged answers as the staging file holds them, read back from the run's own temporary,
// which must hold exactly what was written. One byte more than was written is asked for, so
// that a file grown meanwhile shows as well as one cut short.
std::string ReadBackStaging(StagedFile& staging, std::string_view written) {
    std::string staged(written.size() + 1, '\0');
    staged.resize(OnFile(kReading, kStagingFileName,
                         [&] { return staging.ReadBack(staged.data(), staged.size()); }));
    if (staged != written) Fail(kReading, kStagingFileName, "прочитано не то, что было записано");
    return staged;
}

void WritePaper(StagedFile& paperFile, std::string_view variants, std::string_view table) {
    OnFile(kWriting, kPaperFileName, [&] {
        paperFile.Write(variants);
        paperFile.Write(table);
        paperFile.Close();
    });
}

// Thrown where memory ran out after otv.html was replaced: the previous one is put back if it
// can be, and the error says whether it was.
[[noreturn]] void OutOfMemoryAfterStaging(StagedFile& staging) {
    bool restored = false;
    try {
        staging.Restore();
        restored = true;
    } catch (const SystemFailure&) {
    } catch (const std::bad_alloc&) {
    }
    throw RunOutOfMemory(restored);
}

// Only now does either final name change: the staging file first, then the paper; a paper that
// cannot be put in place takes the new staging file back out. Where even that fails, the
// teacher is told that otv.html no longer goes with the paper beside it.
void PutInPlace(StagedFile& staging, StagedFile& paperFile) {
    OnFile(kWriting, kStagingFileName, [&] { staging.Replace(); });
    try {
        paperFile.Replace();
    } catch (const std::bad_alloc&) {
        OutOfMemoryAfterStaging(staging);
    } catch (const SystemFailure& failure) {
        std::string reason = failure.what();
        try {
            staging.Restore();
        } catch (const SystemFailure& putBack) {
            reason += "; прежний файл ";
            reason += kStagingFileName;
            reason += " вернуть тоже не удалось: ";
            reason += putBack.what();
            const auto* kept = dynamic_cast<const PutBackFailure*>(&putBack);
            if (kept == nullptr || kept->RunsFileStays()) {
                reason += "; в ";
                reason += kStagingFileName;
                reason += " остались ответы неудавшегося запуска";
            }
        }
        Fail(kWriting, kPaperFileName, reason);
    }
}

}  // namespace

const char* RunOutOfMemory::what() const noexcept {
    return pairKept_ ? "Запуск не удался: не хватило памяти; прежние файлы kont.html и otv.html "
                       "сохранены"
                     : "Запуск не удался: не хватило памяти; прежний файл kont.html сохранён, "
                       "а otv.html заменён ответами неудавшегося запуска";
}

namespace {

void MakeRun(const KindSelection& selection, std::string_view countText,
             const RunEnvironment& environment) {
    environment.random.Reseed(environment.readSeedClock());

    // The count is read before either file is looked at, so a mistyped count leaves the last
    // paper as it was.
    const PaperShape shape(selection, VariantCount(countText));

    // Both names are checked before anything is written: a name that is no plain file ends the
    // run here.
    const std::unique_ptr<StagedFile> staging = CreateBeside(environment, kStagingFileName);
    const std::unique_ptr<StagedFile> paperFile = CreateBeside(environment, kPaperFileName);

    const VariantTexts variants =
        BuildVariants(shape, environment.random, environment.decimalSeparator);
    WriteStaging(*staging, variants.answers.View());
    // The table is filled from what the staging file holds, not from what the run meant to put
    // there.
    const std::string staged = ReadBackStaging(*staging, variants.answers.View());
    const TextBlock table = BuildAnswerTable(shape, staged);
    WritePaper(*paperFile, variants.paper.View(), table.View());

    PutInPlace(*staging, *paperFile);
    if (environment.openPaper) environment.openPaper(environment.folder / kPaperFileName);
}

}  // namespace

void GenerationRun(const KindSelection& selection, std::string_view countText,
                   const RunEnvironment& environment) {
    try {
        MakeRun(selection, countText, environment);
    } catch (const std::bad_alloc&) {
        // Before otv.html is replaced (PutInPlace says for itself after that), nothing of the
        // previous pair has changed, and the run's temporaries went with its unwinding.
        throw RunOutOfMemory(true);
    }
}

}  // namespace morvex
