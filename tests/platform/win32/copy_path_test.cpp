// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs on a disk that makes no hard links (exFAT, as on a USB stick), where each previous
// file is kept by a copy instead: both copies are made before either name changes, the new pair
// replaces the previous one whole, and where the disk has room for only one copy the run fails
// with the system's reason before anything is replaced. Nothing of the run is left beside.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "file_faults.h"
#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "tests/platform/run_folder.h"
#include "tests/support/stepped_run_files.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::FileStep;
using testing::kLastAnswers;
using testing::kLastPaper;
using testing::WriteBytes;

// The disk's clusters: every file takes a whole number of them.
constexpr std::uint64_t kCluster = 4096;

std::uint64_t FreeBytes(const fs::path& disk) {
    ULARGE_INTEGER free{};
    EXPECT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &free, nullptr, nullptr));
    return free.QuadPart;
}

std::uint64_t RoundedToClusters(std::uint64_t bytes) {
    return (bytes + kCluster - 1) / kCluster * kCluster;
}

// A previous file of some size, its lines ending in CR LF, each line different.
std::string LargeFile(const std::string& first, std::size_t size) {
    std::string bytes = first;
    for (int line = 0; bytes.size() < size; ++line) bytes += std::to_string(line) + "\r\n";
    return bytes;
}

class WindowsCopyPathTest : public testing::RunFolder {
protected:
    void SetUp() override {
        folder = testing::DiskWithoutLinks();
        if (folder.empty()) GTEST_SKIP() << testing::NoDiskWithoutLinksReason();
        // Otherwise the run keeps the previous files by links, and the copies are never made.
        WriteBytes(folder / "probe", "probe");
        const bool linked =
            CreateHardLinkW((folder / "probe-link").c_str(), (folder / "probe").c_str(), nullptr);
        ASSERT_FALSE(linked) << "the disk made a hard link";
        fs::remove(folder / "probe");
    }
    // The disk's own folder stays for the wrapper to unmount; only what is in it goes.
    void TearDown() override {
        if (folder.empty()) return;
        std::error_code ignored;
        for (const std::string& name : Entries(folder)) fs::remove_all(folder / name, ignored);
    }

    RunFiles& Files() override { return stepped; }

    void PutPreviousPair(const std::string& paper, const std::string& answers) {
        WriteBytes(folder / kPaperFileName, paper);
        WriteBytes(folder / kStagingFileName, answers);
    }

    // A run of kind 1 into at, the disk unless told; the error's message, "" for none.
    std::string Run(std::string_view count = "5", const fs::path& at = {}) {
        RandomStream random;
        RunEnvironment environment = Environment(random);
        if (!at.empty()) environment.folder = at;
        try {
            GenerationRun(Ticked({1}), count, environment);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    // The files beside the pair, read while a run is under way: (name, content).
    std::set<std::pair<std::string, std::string>> SideFiles() const {
        std::set<std::pair<std::string, std::string>> side;
        for (const std::string& name : Entries(folder)) {
            if (name != kPaperFileName && name != kStagingFileName) {
                side.emplace(name, ReadBytes(name));
            }
        }
        return side;
    }

    testing::SteppedFiles stepped{files};
};

TEST_F(WindowsCopyPathTest, BothPreviousFilesAreCopiedBeforeEitherIsReplaced) {
    PutPreviousPair(kLastPaper, kLastAnswers);
    std::set<std::string> kept;
    stepped.before = [&](FileStep step, std::string_view name) {
        if (step != FileStep::Replace || name != kStagingFileName) return;
        // Beside each previous file, still in place: its copy and the new file's temporary.
        for (const auto& [side, bytes] : SideFiles()) {
            if (side.ends_with(".bak")) kept.insert(bytes);
        }
        EXPECT_EQ(SideFiles().size(), 4u);
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
    };
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(kept, (std::set<std::string>{kLastPaper, kLastAnswers}));
    ExpectWholeAndConsistent(5);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
}

TEST_F(WindowsCopyPathTest, AFailureAtAnyStepLeavesThePreviousPair) {
    for (const testing::StepFault& fault : testing::kStepFaults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " " + std::string(fault.name));
        PutPreviousPair(kLastPaper, kLastAnswers);
        stepped.before = [&](FileStep step, std::string_view name) {
            if (step == fault.step && name == fault.name) throw SystemFailure("injected");
        };
        EXPECT_EQ(Run(), "Не удалось " + std::string(fault.doing) + " файл " +
                             std::string(fault.name) + ": injected");
        EXPECT_EQ(ReadBytes(kPaperFileName), kLastPaper);
        EXPECT_EQ(ReadBytes(kStagingFileName), kLastAnswers);
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"kont.html", "otv.html"}));
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowsCopyPathTest, RoomForOneCopyOnlyFailsBeforeEitherFileIsReplaced) {
    // Previous files far larger than the new pair: the second copy is what the room lacks.
    const std::string paper = LargeFile("previous paper\r\n", 256 * 1024);
    const std::string answers = LargeFile("previous answers\r\n", 256 * 1024);
    const std::uint32_t seed = nextSeed;

    // The new pair's size, from the same run on a disk with room enough.
    const fs::path scratch =
        fs::temp_directory_path() / ("morvex-copy-path-" + std::to_string(std::random_device{}()));
    fs::create_directories(scratch);
    ASSERT_EQ(Run("20", scratch), "");
    const std::uint64_t pair = RoundedToClusters(fs::file_size(scratch / kPaperFileName)) +
                               RoundedToClusters(fs::file_size(scratch / kStagingFileName));
    fs::remove_all(scratch);
    const std::uint64_t copies[] = {RoundedToClusters(answers.size()),
                                    RoundedToClusters(paper.size())};
    // Room for a directory entry's cluster or two, far less than either copy.
    const std::uint64_t slack = 4 * kCluster;

    struct Room {
        const char* description;
        std::uint64_t bytes;
        bool enough;
    };
    const Room rooms[] = {
        {"room for the new pair and both copies", pair + copies[0] + copies[1] + slack, true},
        {"room for the new pair and one copy", pair + copies[0] + slack, false},
    };
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.description);
        fs::remove(folder / "filler");
        PutPreviousPair(paper, answers);
        const std::uint64_t free = FreeBytes(folder);
        ASSERT_GT(free, room.bytes);
        WriteBytes(folder / "filler",
                   std::string(static_cast<std::size_t>(free - room.bytes), 'x'));
        ASSERT_LE(FreeBytes(folder), room.bytes);
        ASSERT_GE(FreeBytes(folder) + kCluster, room.bytes);

        nextSeed = seed;
        const std::string message = Run("20");
        const std::set<std::string> pairAndFiller{"kont.html", "otv.html", "filler"};
        if (room.enough) {
            EXPECT_EQ(message, "");
            ExpectWholeAndConsistent(20);
        } else {
            // The answers' copy fits; the paper's does not, and the run ends there.
            EXPECT_EQ(message, "Не удалось создать файл kont.html: " +
                                   testing::SystemText(ERROR_DISK_FULL));
            EXPECT_EQ(ReadBytes(kPaperFileName), paper);
            EXPECT_EQ(ReadBytes(kStagingFileName), answers);
        }
        EXPECT_EQ(Entries(folder), pairAndFiller) << "a copy or a temporary was left behind";
    }
}

}  // namespace
}  // namespace morvex
