#include "generation/generation_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "generation/count_text.h"
#include "generation/decimal_text.h"
#include "generation/paper_text.h"

namespace morvex {

namespace {

std::string Reason(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("неизвестная ошибка");
}

std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// One of the run's two files. Every failure, including one that shows only when the last
// buffer is flushed at closing, becomes a FileError naming the file.
class RunFile {
public:
    RunFile(const std::filesystem::path& folder, std::string_view name, bool write) : name_(name) {
        errno = 0;
        file_ = OpenFile(folder / std::filesystem::path(name), write);
        if (file_ == nullptr) {
            Fail(write ? "Не удалось создать файл " : "Не удалось открыть файл ", errno);
        }
    }
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;
    ~RunFile() {
        if (file_ != nullptr) std::fclose(file_);
    }

    void Write(std::string_view bytes) {
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            Fail("Не удалось записать файл ", errno);
        }
    }

    // Closes a file that was written, so that a failed flush is reported.
    void CloseWritten() {
        errno = 0;
        const bool flushed = std::fflush(file_) == 0;
        const int flushError = errno;
        std::FILE* file = file_;
        file_ = nullptr;
        const bool closed = std::fclose(file) == 0;
        if (!flushed || !closed) Fail("Не удалось записать файл ", flushed ? errno : flushError);
    }

    std::string ReadAll() {
        std::string content;
        char chunk[65536];
        errno = 0;
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) content.append(chunk, got);
        if (std::ferror(file_)) Fail("Не удалось прочитать файл ", errno);
        return content;
    }

private:
    [[noreturn]] void Fail(std::string_view what, int error) const {
        throw FileError(std::string(what) + name_ + ": " + Reason(error));
    }

    std::string name_;
    std::FILE* file_ = nullptr;
};

// The staging file's lines in order; a read past the last line gives an empty text.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::string_view Next() {
        if (rest_.empty()) return {};
        const std::size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
};

// Text put together in one block sized from above before the first byte, so that copying in
// a piece is a plain copy: a string's append checks and grows on every call, and a paper takes
// some 200,000 of them.
class TextBlock {
public:
    explicit TextBlock(std::size_t capacity)
        : data_(std::make_unique_for_overwrite<char[]>(capacity)), end_(data_.get()) {}

    void Put(std::string_view text) {
        std::memcpy(end_, text.data(), text.size());
        end_ += text.size();
    }
    void PutWhole(std::int64_t n) { end_ = WriteWhole(end_, n); }
    // For writers that take a cursor: where the next byte goes, and the new end after them.
    char* End() const { return end_; }
    void MoveEnd(char* end) { end_ = end; }
    std::string_view View() const {
        return {data_.get(), static_cast<std::size_t>(end_ - data_.get())};
    }

private:
    std::unique_ptr<char[]> data_;
    char* end_;
};

}  // namespace

void GenerationRun(const KindSelection& selection, std::string_view countText,
                   const RunEnvironment& environment) {
    environment.random.Reseed(environment.readSeedClock());

    // The count is read before either file is created, so a mistyped count leaves the last
    // paper as it was.
    const std::int32_t count = VariantCount(countText);

    int ticked = 0;
    for (bool tick : selection) ticked += tick ? 1 : 0;
    const std::size_t variants = count > 0 ? static_cast<std::size_t>(count) : 0;
    const auto tasks = static_cast<std::size_t>(ticked);

    RunFile staging(environment.folder, kStagingFileName, true);
    RunFile paperFile(environment.folder, kPaperFileName, true);

    // Room for the longest form of every line; the table's cells hold no more than the
    // staging file that is read back into them.
    using paper::kLineEnd;
    TextBlock variantsText(paper::kOpeningBlock.size +
                           variants * (paper::kVariantHeadingStart.size + kLongestWhole +
                                       paper::kVariantHeadingEnd.size +
                                       tasks * (kLongestStatement + kLineEnd.size)) +
                           paper::kVariantsEnd.size);
    TextBlock answers(variants * tasks * (kLongestAnswer + kLineEnd.size));

    variantsText.Put(paper::kOpeningBlock);

    std::int32_t taskCounter = 0;
    // With the program's own stream the draws are inlined into the task writers; any other
    // source (a test's script) is called through its interface.
    auto writeVariants = [&](auto& random) {
        for (std::int32_t v = 1; v <= count; ++v) {
            taskCounter = 0;
            variantsText.Put(paper::kVariantHeadingStart);
            variantsText.PutWhole(v);
            variantsText.Put(paper::kVariantHeadingEnd);
            for (int n = 1; n <= kKindCount; ++n) {
                if (!selection[static_cast<std::size_t>(n - 1)]) continue;
                ++taskCounter;
                const TaskTextEnds ends =
                    WriteTask(static_cast<TaskKind>(n), taskCounter, random,
                              environment.decimalSeparator, variantsText.End(), answers.End());
                variantsText.MoveEnd(ends.statement);
                variantsText.Put(kLineEnd);
                answers.MoveEnd(ends.answer);
                answers.Put(kLineEnd);
            }
        }
    };
    if (auto* stream = dynamic_cast<RandomStream*>(&environment.random)) {
        writeVariants(*stream);
    } else {
        writeVariants(environment.random);
    }
    variantsText.Put(paper::kVariantsEnd);

    staging.Write(answers.View());
    staging.CloseWritten();
    const std::string staged = RunFile(environment.folder, kStagingFileName, false).ReadAll();
    LineReader reader(staged);

    const std::size_t rows = count >= 0 ? static_cast<std::size_t>(count) + 1 : 0;
    const auto cells = static_cast<std::size_t>(taskCounter);
    TextBlock tableText(
        paper::kTableStart.size +
        rows * (paper::kRowStart.size + paper::kRowEnd.size + paper::kHeadingLeadCell.size +
                paper::kAnswerLeadCellStart.size + kLongestWhole + paper::kAnswerLeadCellEnd.size +
                cells * (paper::kHeadingCellStart.size + kLongestWhole + paper::kCellEnd.size)) +
        staged.size() + paper::kTableEnd.size + paper::kPageEnd.size);

    tableText.Put(paper::kTableStart);
    for (std::int32_t r = 0; r <= count; ++r) {
        tableText.Put(paper::kRowStart);
        if (r == 0) {
            tableText.Put(paper::kHeadingLeadCell);
            for (std::int32_t i = 1; i <= taskCounter; ++i) {
                tableText.Put(paper::kHeadingCellStart);
                tableText.PutWhole(i);
                tableText.Put(paper::kCellEnd);
            }
        } else {
            tableText.Put(paper::kAnswerLeadCellStart);
            tableText.PutWhole(r);
            tableText.Put(paper::kAnswerLeadCellEnd);
            for (std::int32_t i = 1; i <= taskCounter; ++i) {
                tableText.Put(paper::kCellStart);
                tableText.Put(reader.Next());
                tableText.Put(paper::kCellEnd);
            }
        }
        tableText.Put(paper::kRowEnd);
    }
    tableText.Put(paper::kTableEnd);
    tableText.Put(paper::kPageEnd);

    paperFile.Write(variantsText.View());
    paperFile.Write(tableText.View());
    paperFile.CloseWritten();

    if (environment.openPaper) environment.openPaper(environment.folder / kPaperFileName);
}

}  // namespace morvex
