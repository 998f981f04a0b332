// A whole run of the largest paper against the least any run of that paper must cost: writing
// both files' bytes with one write each and reading the staging file back. Both live in one
// binary so that their ratio comes from one run on one machine.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "platform/run_files.h"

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

void WriteOnce(const std::filesystem::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadOnce(const std::filesystem::path& path, std::size_t size) {
    std::string bytes(size, '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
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

    for (auto _ : state) {
        WriteOnce(stagingPath, staging);
        WriteOnce(paperPath, paper);
        const std::string readBack = ReadOnce(stagingPath, staging.size());
        benchmark::DoNotOptimize(readBack.data());
    }
    state.counters["paper_bytes"] = static_cast<double>(paper.size());
}
BENCHMARK(BM_WriteLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
