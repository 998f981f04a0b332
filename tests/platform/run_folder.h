// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole runs into a real folder through the system's own file layer, for the tests whose
// faults only real files show: the platform layer's and the windows'.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/system_run_files.h"
#include "tests/support/run_fixture.h"

namespace morvex::testing {

// The names a folder holds: what a run left behind, temporaries included.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Puts bytes in a file as they stand, for the last pair a run must not lose.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder per test, with helpers to run into it and read back what a run wrote.
class RunFolder : public RunFixture {
protected:
    // Named by the test and a random number, so that suites running at once (the plain and the
    // sanitizer build, or two checkouts) never share a folder.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("morvex-") + info->test_suite_name() + "-" + info->name() + "-" +
                  std::to_string(std::random_device{}()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // An opener the test started may still be writing in the folder; what it leaves is only a
    // scratch folder's content, never a reason to fail the test.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    RunFiles& Files() override { return files; }
    std::string ReadBytes(std::string_view name) const override {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    RunFiles& files = platform::SystemRunFiles();
};

}  // namespace morvex::testing
