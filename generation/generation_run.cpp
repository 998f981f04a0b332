#include "generation/generation_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    RunFile(const std::filesystem::path& folder, std::string_view name, bool write)
        : name_(name) {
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

constexpr std::size_t kLongestStatement = 200;
constexpr std::size_t kLongestAnswer = 24;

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

    std::string paper;
    paper.reserve(paper::kOpeningBlock.size + variants * (40 + tasks * (kLongestStatement + 40)));
    std::string answers;
    answers.reserve(variants * tasks * kLongestAnswer);

    paper += paper::kOpeningBlock.View();

    const TaskContext context{environment.random, environment.decimalSeparator};
    GeneratedTask task;
    std::int32_t taskCounter = 0;
    for (std::int32_t v = 1; v <= count; ++v) {
        taskCounter = 0;
        paper += paper::kVariantHeadingStart.View();
        AppendWhole(paper, v);
        paper += paper::kVariantHeadingEnd.View();
        for (int n = 1; n <= kKindCount; ++n) {
            if (!selection[static_cast<std::size_t>(n - 1)]) continue;
            ++taskCounter;
            MakeTask(static_cast<TaskKind>(n), taskCounter, context, task);
            paper += task.statement;
            paper += paper::kLineEnd.View();
            answers += task.answer;
            answers += paper::kLineEnd.View();
        }
    }
    paper += paper::kVariantsEnd.View();

    staging.Write(answers);
    staging.CloseWritten();
    const std::string staged = RunFile(environment.folder, kStagingFileName, false).ReadAll();
    LineReader reader(staged);

    paper += paper::kTableStart.View();
    for (std::int32_t r = 0; r <= count; ++r) {
        paper += paper::kRowStart.View();
        if (r == 0) {
            paper += paper::kHeadingLeadCell.View();
            for (std::int32_t i = 1; i <= taskCounter; ++i) {
                paper += paper::kHeadingCellStart.View();
                AppendWhole(paper, i);
                paper += paper::kCellEnd.View();
            }
        } else {
            paper += paper::kAnswerLeadCellStart.View();
            AppendWhole(paper, r);
            paper += paper::kAnswerLeadCellEnd.View();
            for (std::int32_t i = 1; i <= taskCounter; ++i) {
                paper += paper::kCellStart.View();
                paper += reader.Next();
                paper += paper::kCellEnd.View();
            }
        }
        paper += paper::kRowEnd.View();
    }
    paper += paper::kTableEnd.View();
    paper += paper::kPageEnd.View();

    paperFile.Write(paper);
    paperFile.CloseWritten();

    if (environment.openPaper) environment.openPaper(environment.folder / kPaperFileName);
}

}  // namespace morvex
