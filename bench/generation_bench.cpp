// SPDX-License-Identifier: GPL-3.0-or-later
// A whole run of the largest paper against the least any run of that paper must cost: each
// file written whole under a temporary name beside it with one write, the staging temporary read
// back with one read and compared with what was written, and both temporaries renamed over
// their final names. Both live in one binary so that their ratio comes from one run on one
// machine.
//
// Each comes twice: in a scratch folder on a disk, where a teacher's folder is, and in one in
// memory, where the file system costs least and the run's own work shows most. The folders are
// taken from MORVEX_BENCH_DISK (default /var/tmp) and MORVEX_BENCH_MEMORY (default /dev/shm);
// each benchmark's label names the file system it found there. Pick one with
// --benchmark_filter=/disk or --benchmark_filter=/memory.
//
// BM_FullRun/crowded is the run on disk in a folder that holds 10,000 other files, as a teacher's
// downloads folder may: the run reads the folder for a killed run's leftovers.
//
// BM_PaperTexts is the run's own work without a file, to tell it from the file system's share.
//
// Besides the wall time, cpu_ms is the processor time of the whole process per run, every
// thread counted, up to a pause after the last run: whatever a run leaves to be done after it
// returns is paid for in it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generation/count_text.h"
#include "generation/generation_run.h"
#include "generation/paper_body.h"
#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "platform/system_run_files.h"

namespace {

using morvex::kPaperFileName;
using morvex::kStagingFileName;

// A scratch folder of this process under a given one, removed when the benchmark ends.
class ScratchFolder {
public:
    // others: how many empty files of other names it holds from the start.
    explicit ScratchFolder(const std::filesystem::path& under, int others = 0)
        : path_(under /
                ("morvex-bench-" + std::to_string(::getpid()) + (others > 0 ? "-crowded" : ""))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        for (int i = 0; i < others; ++i) {
            std::ofstream(path_ / ("file-" + std::to_string(i) + ".txt"));
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::filesystem::path FolderFrom(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

const ScratchFolder& DiskFolder() {
    static const ScratchFolder folder(FolderFrom("MORVEX_BENCH_DISK", "/var/tmp"));
    return folder;
}

// A scratch folder on disk beside the plain one, holding this many files of other names.
constexpr int kCrowd = 10000;

const ScratchFolder& CrowdedFolder() {
    static const ScratchFolder folder(FolderFrom("MORVEX_BENCH_DISK", "/var/tmp"), kCrowd);
    return folder;
}

const ScratchFolder& MemoryFolder() {
    static const ScratchFolder folder(FolderFrom("MORVEX_BENCH_MEMORY", "/dev/shm"));
    return folder;
}

// The file system a folder lies on, so that a disk folder that is in memory after all shows.
std::string FileSystemOf(const std::filesystem::path& folder) {
    struct statfs info{};
    if (::statfs(folder.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x01021994UL:
            return "tmpfs";
        case 0xEF53UL:
            return "ext4";
        case 0x58465342UL:
            return "xfs";
        case 0x9123683EUL:
            return "btrfs";
        case 0x794C7630UL:
            return "overlayfs";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
            return hex;
        }
    }
}

morvex::KindSelection AllKinds() {
    morvex::KindSelection selection;
    selection.fill(true);
    return selection;
}

constexpr std::string_view kLargestCount = "1000";

void RunLargestPaper(const std::filesystem::path& folder, morvex::RandomStream& random,
                     std::uint32_t& seed) {
    const morvex::RunEnvironment environment{random, [&seed] { return seed++; },
                                             folder, morvex::platform::SystemRunFiles(),
                                             ',',    [](const std::filesystem::path&) {}};
    morvex::GenerationRun(AllKinds(), kLargestCount, environment);
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The floor's steps, each one plain system call; any failure ends the benchmark.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path) {
    throw std::runtime_error(std::string(what) + " " + path.string() + ": " +
                             std::strerror(errno));
}

void WriteNew(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) Fail("cannot create", path);
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0 || !written) Fail("cannot write", path);
}

void ReadInto(const std::filesystem::path& path, char* buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) Fail("cannot open", path);
    const bool read = ::read(fd, buffer, size) == static_cast<ssize_t>(size);
    if (::close(fd) != 0 || !read) Fail("cannot read", path);
}

void Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot rename", from);
}

double ProcessSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Measures the processor time of a benchmark's loop, with a pause after it for anything left
// running on another thread to finish inside the span.
class ProcessorTime {
public:
    ProcessorTime() : start_(ProcessSeconds()) {}

    void Report(benchmark::State& state) const {
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
        const double spent = ProcessSeconds() - start_;
        state.counters["cpu_ms"] =
            spent * 1e3 / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    }

private:
    double start_;
};

void FullRun(benchmark::State& state, const ScratchFolder& folder) {
    state.SetLabel(FileSystemOf(folder.Path()));
    morvex::RandomStream random;
    std::uint32_t seed = 1;
    const ProcessorTime time;
    for (auto _ : state) RunLargestPaper(folder.Path(), random, seed);
    time.Report(state);
    const auto paperBytes = std::filesystem::file_size(folder.Path() / kPaperFileName);
    state.counters["paper_bytes"] = static_cast<double>(paperBytes);
}

void WriteLimit(benchmark::State& state, const ScratchFolder& folder) {
    state.SetLabel(FileSystemOf(folder.Path()));
    // The bytes of one real run of the same paper, so both benchmarks move the same amount.
    morvex::RandomStream random;
    std::uint32_t seed = 1;
    RunLargestPaper(folder.Path(), random, seed);
    const std::filesystem::path paperPath = folder.Path() / kPaperFileName;
    const std::filesystem::path stagingPath = folder.Path() / kStagingFileName;
    const std::string paper = ReadWhole(paperPath);
    const std::string staging = ReadWhole(stagingPath);

    const std::filesystem::path paperTemp = folder.Path() / "kont.html.floor";
    const std::filesystem::path stagingTemp = folder.Path() / "otv.html.floor";

    const ProcessorTime time;
    for (auto _ : state) {
        // In the run's order: the answers are staged and read back before the paper, whose
        // table they fill, is written.
        WriteNew(stagingTemp, staging);
        const auto readBack = std::make_unique_for_overwrite<char[]>(staging.size());
        ReadInto(stagingTemp, readBack.get(), staging.size());
        if (std::memcmp(readBack.get(), staging.data(), staging.size()) != 0) {
            throw std::runtime_error("the staging file read back differs");
        }
        WriteNew(paperTemp, paper);
        Rename(stagingTemp, stagingPath);
        Rename(paperTemp, paperPath);
        benchmark::DoNotOptimize(readBack.get());
    }
    time.Report(state);
    state.counters["paper_bytes"] = static_cast<double>(paper.size());
}

// The run's own work alone, with no file: both texts made in memory, the table from the answers
// as they were made.
void BM_PaperTexts(benchmark::State& state) {
    morvex::RandomStream random(1);
    const morvex::PaperShape shape(AllKinds(), morvex::VariantCount(kLargestCount));
    state.SetLabel("no file");
    std::size_t paperBytes = 0;
    const ProcessorTime time;
    for (auto _ : state) {
        const morvex::VariantTexts texts = morvex::BuildVariants(shape, random, ',');
        const morvex::TextBlock table = morvex::BuildAnswerTable(shape, texts.answers.View());
        benchmark::DoNotOptimize(table.View().data());
        paperBytes = texts.paper.View().size() + table.View().size();
    }
    time.Report(state);
    // The same counters as the other benchmarks, which the CSV report needs.
    state.counters["paper_bytes"] = static_cast<double>(paperBytes);
}

void BM_FullRun_Disk(benchmark::State& state) { FullRun(state, DiskFolder()); }
void BM_WriteLimit_Disk(benchmark::State& state) { WriteLimit(state, DiskFolder()); }
void BM_FullRun_Crowded(benchmark::State& state) { FullRun(state, CrowdedFolder()); }
void BM_FullRun_Memory(benchmark::State& state) { FullRun(state, MemoryFolder()); }
void BM_WriteLimit_Memory(benchmark::State& state) { WriteLimit(state, MemoryFolder()); }

// With --benchmark_repetitions, the least of the repetitions too: on a machine shared with other
// work it is the figure least disturbed by it.
void Shape(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        });
}

BENCHMARK(BM_PaperTexts)->Apply(Shape);
BENCHMARK(BM_FullRun_Disk)->Name("BM_FullRun/disk")->Apply(Shape);
BENCHMARK(BM_WriteLimit_Disk)->Name("BM_WriteLimit/disk")->Apply(Shape);
BENCHMARK(BM_FullRun_Crowded)->Name("BM_FullRun/crowded")->Apply(Shape);
BENCHMARK(BM_FullRun_Memory)->Name("BM_FullRun/memory")->Apply(Shape);
BENCHMARK(BM_WriteLimit_Memory)->Name("BM_WriteLimit/memory")->Apply(Shape);

}  // namespace

BENCHMARK_MAIN();
