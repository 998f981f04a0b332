// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/stepped_run_files.h"

#include <cstring>
#include <utility>

namespace morvex::testing {

// Wraps another set of run files so that a test's hook runs ahead of each file step. CreateBeside
// calls the hook, then hands back the inner staged file inside a SteppedFile, which calls the same
// hook before it forwards its own steps. A read back may also be altered after the true read, and
// the table at the end holds ready-made alterations.
const char* StepName(FileStep step) {
    switch (step) {
        case FileStep::Create:
            return "create";
        case FileStep::Write:
            return "write";
        case FileStep::Close:
            return "close";
        case FileStep::ReadBack:
            return "read back";
        case FileStep::Replace:
            return "replace";
        case FileStep::Restore:
            return "restore";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new step is left out.
    return "";
}

namespace {

// Holds the hooks by reference, so that a test may change them in the middle of a run.
class SteppedFile final : public StagedFile {
public:
    SteppedFile(std::unique_ptr<StagedFile> inner, std::string name, const SteppedFiles& files)
        : inner_(std::move(inner)), name_(std::move(name)), files_(files) {}

    void Write(std::string_view bytes) override {
        // The hook runs first, so a throw from it leaves the inner file without this step.
        files_.before(FileStep::Write, name_);
        inner_->Write(bytes);
    }
    void Close() override {
        files_.before(FileStep::Close, name_);
        inner_->Close();
    }
    std::size_t ReadBack(char* buffer, std::size_t size) override {
        files_.before(FileStep::ReadBack, name_);
        const std::size_t got = inner_->ReadBack(buffer, size);
        // An empty std::function throws when called, so without an alteration the true count is
        // returned.
        return files_.alterReadBack ? files_.alterReadBack(buffer, got, size) : got;
    }
    void Replace() override {
        files_.before(FileStep::Replace, name_);
        inner_->Replace();
    }
    void Restore() override {
        files_.before(FileStep::Restore, name_);
        inner_->Restore();
    }

private:
    std::unique_ptr<StagedFile> inner_;
    std::string name_;
    // The SteppedFiles must outlive every file it hands out.
    const SteppedFiles& files_;
};

}  // namespace

std::unique_ptr<StagedFile> SteppedFiles::CreateBeside(const std::filesystem::path& folder,
                                                       std::string_view name) {
    before(FileStep::Create, name);
    return std::make_unique<SteppedFile>(inner_.CreateBeside(folder, name), std::string(name),
                                         *this);
}

const ReadBackChange kReadBackChanges[4] = {
    {"nothing read", [](char*, std::size_t, std::size_t) -> std::size_t { return 0; }},
    {"cut short", [](char*, std::size_t got, std::size_t) { return got - 1; }},
    {"grown",
     [](char* buffer, std::size_t got, std::size_t size) {
         // With 10 bytes read and 16 asked for, zeroes the last 6 and reports 16; a read that
         // already filled the buffer comes back unchanged.
         std::memset(buffer + got, 0, size - got);
         return size;
     }},
    {"a byte changed",
     [](char* buffer, std::size_t got, std::size_t) {
         // The count stays true, so only the contents differ, provided the first byte was not
         // already '+'.
         buffer[0] = '+';
         return got;
     }},
};

}  // namespace morvex::testing
