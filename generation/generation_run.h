// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generation/random_stream.h"
#include "generation/run_files.h"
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

// Memory ran out during a run. what() says so in Russian and whether the previous kont.html and
// otv.html were kept; it needs no memory of its own, since there may be none left.
class RunOutOfMemory : public std::exception {
public:
    explicit RunOutOfMemory(bool pairKept) : pairKept_(pairKept) {}
    const char* what() const noexcept override;
    bool PairKept() const { return pairKept_; }

private:
    bool pairKept_;
};

// What the platform gives a run. Handed in so that tests can script the draws, pick the folder
// and see the request to open the paper.
struct RunEnvironment {
    RandomSource& random;
    // The clock read once per run for the new seed (its low 32 bits).
    std::function<std::uint32_t()> readSeedClock;
    // The folder both files go in. Empty in the program: the files go by bare name into the
    // current working directory of the moment of the press, which is what still works when
    // the folder was renamed meanwhile or lies deeper than the longest path the system takes.
    std::filesystem::path folder;
    // The file system behind both files.
    RunFiles& files;
    // The user's decimal symbol as one Windows-1251 byte, read once at start-up.
    char decimalSeparator = '.';
    // Asked to open the finished paper, given as folder / "kont.html" (the bare name in the
    // program), once both files are in place. It neither throws nor waits: the run's work is done
    // by then, and a paper that does not open is the window's to tell once the press is over.
    std::function<void(const std::filesystem::path& paper)> openPaper;
};

// One run: reseeds the stream, converts the count text, makes every variant and stages its
// answers in otv.html, builds the answer table from the staged bytes as read back, and puts
// both files in place whole, then asks for the paper to be opened.
// Throws CountTextError before either file is touched, FileError when a file fails, and
// RunOutOfMemory when memory runs out. Each way kont.html and otv.html stay byte for byte as they
// were, no temporary is left behind, and the paper is not handed on; the one exception, a paper
// that could not be put in place and a previous file that could not be put back either, is said
// in the error's text, with the name the previous file is kept under.
void GenerationRun(const KindSelection& selection, std::string_view countText,
                   const RunEnvironment& environment);

}  // namespace morvex
