// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_environment.h"

#include <utility>

#include "generation/random_stream.h"
#include "platform/decimal_separator.h"
#include "platform/seed_clock.h"
#include "platform/system_run_files.h"

namespace morvex::platform {

// Assembles a run's surroundings in one value: the decimal separator is read during this call,
// while the seed clock is handed over uncalled.
RunEnvironment ProgramRunEnvironment(std::function<void(const std::filesystem::path&)> openPaper) {
    // Static, so the stream is built on the first call and later calls pass on the same object.
    static RandomStream random;
    return RunEnvironment{
        .random = random,
        .readSeedClock = ReadSeedClock,
        .folder = {},
        .files = SystemRunFiles(),
        .decimalSeparator = ReadDecimalSeparator(),
        .openPaper = std::move(openPaper),
    };
}

}  // namespace morvex::platform
