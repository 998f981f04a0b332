// SPDX-License-Identifier: GPL-3.0-or-later
// A run in a process of its own, for the tests that end a run from outside or let two runs
// overlap: a run of kind 1 into a folder that stops at one step, says so, and then waits.
//
//   platform_win32_run_child <folder> <count> <step> <events> <wait>
//
// step: "<step>:<file>", the step before which the run stops ("create", "write", "close",
// "readback", "replace"), as "replace:kont.html"; "open" (both files in place, their previous
// ones not yet let go of); or "none" for a run that stops nowhere. events: the name the two
// events share, "<events>-ready" set at the step and "<events>-go" waited for there. wait: how
// many milliseconds at most to wait for "go" before going on, or "forever". Exits 0 when the
// run succeeded, 1 when it failed (its message on standard error), 2 when misused.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/system_run_files.h"
#include "tests/support/stepped_run_files.h"

namespace {

struct Pause {
    std::string events;
    DWORD wait = INFINITE;

    void Now() const {
        const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-ready").c_str());
        const HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, (events + "-go").c_str());
        if (ready == nullptr || go == nullptr) std::exit(2);
        SetEvent(ready);
        WaitForSingleObject(go, wait);
        CloseHandle(ready);
        CloseHandle(go);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string step = argv[3];
    const Pause pause{argv[4], std::string_view(argv[5]) == "forever"
                                   ? INFINITE
                                   : static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10))};

    morvex::testing::SteppedFiles files(morvex::platform::SystemRunFiles());
    files.before = [&](morvex::testing::FileStep at, std::string_view name) {
        std::string label = morvex::testing::StepName(at);
        std::erase(label, ' ');
        if (step == label + ":" + std::string(name)) pause.Now();
    };
    morvex::RandomStream random;
    morvex::KindSelection kinds{};
    kinds[0] = true;
    const morvex::RunEnvironment environment{random,
                                             [] { return 7u; },
                                             argv[1],
                                             files,
                                             ',',
                                             [&](const std::filesystem::path&) {
                                                 if (step == "open") pause.Now();
                                             }};
    try {
        morvex::GenerationRun(kinds, argv[2], environment);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
