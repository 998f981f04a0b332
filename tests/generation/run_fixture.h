// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generation/cp1251.h"
#include "generation/generation_run.h"
#include "platform/system_run_files.h"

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
class RunFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("morvex-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    RunEnvironment Environment(RandomSource& random, char separator = ',') {
        return RunEnvironment{
            random,    [this] { return nextSeed++; },
            folder,    files,
            separator, [this](const std::filesystem::path& p) { opened.push_back(p); }};
    }

    std::string ReadBytes(std::string_view name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The file's lines as UTF-8; every line must end in CR LF, the last one included.
    std::vector<std::string> ReadLines(std::string_view name) const {
        const std::string bytes = ReadBytes(name);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < bytes.size()) {
            const std::size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << name << " has a last line without CR LF";
                break;
            }
            const std::string line = bytes.substr(start, end - start);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line break";
            lines.push_back(DecodeCp1251(line));
            start = end + 2;
        }
        return lines;
    }

    static KindSelection Ticked(std::initializer_list<int> kinds) {
        KindSelection selection{};
        for (int k : kinds) selection[static_cast<std::size_t>(k - 1)] = true;
        return selection;
    }

    std::filesystem::path folder;
    RunFiles& files = platform::SystemRunFiles();
    std::uint32_t nextSeed = 1;
    std::vector<std::filesystem::path> opened;
};

}  // namespace morvex::testing
