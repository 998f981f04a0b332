#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/random_stream.h"
#include "generation/task_kinds.h"

namespace morvex {

inline constexpr std::string_view kPaperFileName = "kont.html";
inline constexpr std::string_view kStagingFileName = "otv.html";

// A file of the run could not be created, written or read back. what() names the file and the
// system's reason, for example "Не удалось записать файл kont.html: No space left on device".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the platform gives a run. Handed in so that tests can script the draws, pick the folder
// and see the request to open the paper.
struct RunEnvironment {
    RandomSource& random;
    // The clock read once per run for the new seed (its low 32 bits).
    std::function<std::uint32_t()> readSeedClock;
    // The folder both files go in: the current working directory in the program.
    std::filesystem::path folder;
    // The user's decimal symbol as one Windows-1251 byte, read once at start-up.
    char decimalSeparator = '.';
    // Asked to open the finished paper; what it does with the request is not examined.
    std::function<void(const std::filesystem::path& paper)> openPaper;
};

// One run: reseeds the stream, converts the count text, writes kont.html with every variant and
// the answer table read back from otv.html, then asks for the paper to be opened.
// Throws CountTextError before either file is touched, and FileError when a file fails; in
// neither case is the paper handed on.
void GenerationRun(const KindSelection& selection, std::string_view countText,
                   const RunEnvironment& environment);

}  // namespace morvex
