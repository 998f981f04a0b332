// SPDX-License-Identifier: GPL-3.0-or-later
// A whole run of the largest paper against the least any run of that paper must cost: each
// file written whole under a temporary name beside it with one write, the staging temporary read
// back with one read and compared with what was written, and both temporaries renamed over
// their final names. Both live in one binary so that their ratio comes from one run on one
// machine.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "platform/system_run_files.h"

namespace {

using morvex::kPaperFileName;
using morvex::kStagingFileName;

// A scratch folder of this process, removed when the benchmark ends.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("morvex-bench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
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

const ScratchFolder& Folder() {
    static const ScratchFolder folder;
    return folder;
}

morvex::KindSelection AllKinds() {
    morvex::KindSelection selection;
    selection.fill(true);
    return selection;
}

constexpr std::string_view kLargestCount = "1000";

void RunLargestPaper(morvex::RandomStream& random, std::uint32_t& seed) {
    const morvex::RunEnvironment environment{random,
                                             [&seed] { return seed++; },
                                             Folder().Path(),
                                             morvex::platform::SystemRunFiles(),
                                             ',',
                                             [](const std::filesystem::path&) {}};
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

void BM_FullRun(benchmark::State& state) {
    morvex::RandomStream random;
    std::uint32_t seed = 1;
    for (auto _ : state) RunLargestPaper(random, seed);
    const auto paperBytes = std::filesystem::file_size(Folder().Path() / kPaperFileName);
    state.counters["paper_bytes"] = static_cast<double>(paperBytes);
}
BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond);

void BM_WriteLimit(benchmark::State& state) {
    // The bytes of one real run of the same paper, so both benchmarks move the same amount.
    morvex::RandomStream random;
    std::uint32_t seed = 1;
    RunLargestPaper(random, seed);
    const std::filesystem::path paperPath = Folder().Path() / kPaperFileName;
    const std::filesystem::path stagingPath = Folder().Path() / kStagingFileName;
    const std::string paper = ReadWhole(paperPath);
    const std::string staging = ReadWhole(stagingPath);

    const std::filesystem::path paperTemp = Folder().Path() / "kont.html.floor";
    const std::filesystem::path stagingTemp = Folder().Path() / "otv.html.floor";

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
    state.counters["paper_bytes"] = static_cast<double>(paper.size());
}
BENCHMARK(BM_WriteLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
