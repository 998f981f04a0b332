// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every test of whole runs needs, whatever holds the files: the run's environment with a
// seed clock of its own and a recorded request to open the paper, and the files read back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generation/cp1251.h"
#include "generation/generation_run.h"
#include "generation/kind_selection.h"
#include "generation/random_stream.h"
#include "tests/support/memory_run_files.h"

namespace morvex::testing {

class RunFixture : public ::testing::Test {
protected:
    virtual RunFiles& Files() = 0;
    virtual std::string ReadBytes(std::string_view name) const = 0;

    RunEnvironment Environment(RandomSource& random, char separator = ',') {
        return RunEnvironment{
            random,    [this] { return nextSeed++; },
            folder,    Files(),
            separator, [this](const std::filesystem::path& p) { opened.push_back(p); }};
    }

    // A run of the first kind for count: "" where it succeeded, else the file error it told.
    std::string Run(std::string_view count = "5") {
        RandomStream random;
        try {
            GenerationRun(Ticked({1}), count, Environment(random));
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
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

    // The paper is whole, and every cell of its table is the sum of its own variant's task:
    // kind 1 asks for -a + (-b).
    void ExpectWholeAndConsistent(std::size_t variants) {
        const std::vector<std::string> lines = ReadLines(kPaperFileName);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "</body></html>");
        const std::regex task(R"(Вычислите: -(\d+) \+ \(-(\d+)\) = )");
        const std::regex cell(R"(<td>(-\d+)</td>)");
        std::vector<std::string> sums;
        std::vector<std::string> cells;
        std::smatch m;
        for (const std::string& line : lines) {
            if (std::regex_search(line, m, task)) {
                sums.push_back("-" + std::to_string(std::stoi(m[1]) + std::stoi(m[2])));
            } else if (std::regex_match(line, m, cell)) {
                cells.push_back(m[1]);
            }
        }
        EXPECT_EQ(sums.size(), variants);
        EXPECT_EQ(cells, sums);
    }

    static KindSelection Ticked(std::initializer_list<int> kinds) {
        KindSelection selection{};
        for (int k : kinds) selection[static_cast<std::size_t>(k - 1)] = true;
        return selection;
    }

    std::filesystem::path folder;
    std::uint32_t nextSeed = 1;
    std::vector<std::filesystem::path> opened;
};

// Runs into files held in memory: no disk is touched, and every fault is a switch of files.
class MemoryRun : public RunFixture {
protected:
    MemoryRun() { folder = "class-6b"; }

    RunFiles& Files() override { return files; }
    std::string ReadBytes(std::string_view name) const override {
        return files.Bytes(folder, name);
    }
    void PutBytes(std::string_view name, std::string bytes) {
        files.Put(folder, name, std::move(bytes));
    }
    std::set<std::string> Entries() const { return files.Entries(folder); }

    MemoryRunFiles files;
};

}  // namespace morvex::testing
