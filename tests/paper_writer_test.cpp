// SPDX-License-Identifier: GPL-3.0-or-later
// The paper written on the writer thread while it is made: the file gets every byte once and
// in order, whether the thread writes it or the run's own thread does; a refusal reaches the
// run; a run that gives up leaves the thread free for the next.

#include "generation/paper_writer.h"

#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>

#include <filesystem>
#endif

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace morvex {
namespace {

// Keeps what is written; refuses every write from the refuseAt'th on (counting from 1), and
// takes its time over each where it is slow.
class RecordingFile final : public StagedFile {
public:
    explicit RecordingFile(int refuseAt = 0, bool slow = false)
        : refuseAt_(refuseAt), slow_(slow) {}

    void Write(std::string_view bytes) override {
        if (refuseAt_ > 0 && ++writes_ >= refuseAt_) throw SystemFailure("refused");
        if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        bytes_ += bytes;
    }
    void Close() override {}
    std::size_t ReadBack(char*, std::size_t) override { return 0; }
    void Replace() override {}
    void Restore() override {}

    const std::string& Bytes() const { return bytes_; }

private:
    int refuseAt_;
    bool slow_;
    int writes_ = 0;
    std::string bytes_;
};

// A text told of a little at a time, as the run tells of its variants.
std::string Text(char first, std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
    return text;
}

void TellInSteps(PaperWriter& writer, const std::string& text, std::size_t step) {
    for (std::size_t made = step; made < text.size(); made += step) {
        writer.Made(std::string_view(text).substr(0, made));
    }
    writer.Made(text);
}

std::string WriteTwoParts(RecordingFile& file, const std::string& variants,
                          const std::string& table) {
    PaperWriter writer(file);
    TellInSteps(writer, variants, 997);
    writer.NextPart();
    TellInSteps(writer, table, 331);
    writer.Finish();
    return file.Bytes();
}

TEST(PaperWriter, TheFileGetsBothPartsWholeAndInOrderOnEitherThread) {
    const std::string variants = Text('a', 200'000);
    const std::string table = Text('A', 50'000);

    RecordingFile alone;
    EXPECT_EQ(WriteTwoParts(alone, variants, table), variants + table);
    // A file slower than the making: the writer falls behind and catches up.
    RecordingFile slow(0, true);
    EXPECT_EQ(WriteTwoParts(slow, variants, table), variants + table);

    // While one run holds the writer thread another writes on its own thread, with the same
    // result; the first is unharmed.
    RecordingFile holding;
    PaperWriter first(holding);
    first.Made("held ");
    RecordingFile meanwhile;
    EXPECT_EQ(WriteTwoParts(meanwhile, variants, table), variants + table);
    first.NextPart();
    first.Made("then done");
    first.Finish();
    EXPECT_EQ(holding.Bytes(), "held then done");
}

TEST(PaperWriter, ARefusalReachesTheRunAndStopsTheWriting) {
    const std::string variants = Text('a', 100'000);

    // Finishing reports it: the first write is taken, every later one refused.
    RecordingFile refusing(2);
    {
        PaperWriter writer(refusing);
        EXPECT_THROW(
            {
                TellInSteps(writer, variants, 1000);
                writer.NextPart();
                writer.Made("table");
                writer.Finish();
            },
            SystemFailure);
    }
    // Nothing after the refusal got in: what the file holds is a start of the variants.
    EXPECT_TRUE(std::string_view(variants).starts_with(refusing.Bytes()));

    // So does settling a run that failed elsewhere, which otherwise gets none. (Where the
    // stretch is written in line, the refusal comes at once instead.)
    RecordingFile refusingAtOnce(1);
    {
        PaperWriter writer(refusingAtOnce);
        std::exception_ptr failure;
        try {
            writer.Made(variants);
            failure = writer.Settle();
        } catch (const SystemFailure&) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), SystemFailure);
    }
    RecordingFile fine;
    {
        PaperWriter writer(fine);
        writer.Made(variants);
        EXPECT_FALSE(writer.Settle());
    }
    EXPECT_EQ(fine.Bytes(), variants);
}

// Left over by a run's last step; its end waits until the test lets it go, and tells where and
// whether it was let go.
class HeldRemains final : public FileRemains {
public:
    HeldRemains(std::shared_future<void> letGo, std::promise<std::thread::id>& gone)
        : letGo_(std::move(letGo)), gone_(gone) {}
    ~HeldRemains() override {
        letGo_.wait_for(std::chrono::seconds(10));
        gone_.set_value(std::this_thread::get_id());
    }

private:
    std::shared_future<void> letGo_;
    std::promise<std::thread::id>& gone_;
};

TEST(PaperWriter, WhatTheLastStepLeavesIsLetGoAfterTheRunHasItsAnswer) {
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one processor: there is no writer thread to let it go on";
    }
    std::promise<void> letGo;
    std::promise<std::thread::id> gone;
    std::future<std::thread::id> goneAt = gone.get_future();
    RecordingFile file;
    {
        PaperWriter writer(file);
        writer.Made("variants");
        writer.NextPart();
        writer.Made("table");
        writer.Finish([&]() -> std::unique_ptr<FileRemains> {
            return std::make_unique<HeldRemains>(letGo.get_future().share(), gone);
        });
    }
    // Finish returned while the remains were still held.
    EXPECT_EQ(goneAt.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(file.Bytes(), "variantstable");

    // The next run is taken on by the same thread as soon as they are let go.
    const std::string variants = Text('a', 100'000);
    RecordingFile next;
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        letGo.set_value();
    });
    EXPECT_EQ(WriteTwoParts(next, variants, "table"), variants + "table");
    release.join();
    EXPECT_NE(goneAt.get(), std::this_thread::get_id());
}

TEST(PaperWriter, ARunThatGivesUpLeavesTheThreadToTheNext) {
    const std::string variants = Text('a', 100'000);
    for (int run = 0; run < 3; ++run) {
        RecordingFile file;
        PaperWriter writer(file);
        writer.Made(std::string_view(variants).substr(0, 50'000));
        // Gone without Finish(), as when the run fails: nothing hangs.
    }
    RecordingFile next;
    EXPECT_EQ(WriteTwoParts(next, variants, "table"), variants + "table");
}

#if defined(__unix__)
TEST(PaperWriter, AChildMadeByForkWritesItsPaperInLine) {
    const std::string variants = Text('a', 100'000);
    RecordingFile started;
    ASSERT_EQ(WriteTwoParts(started, variants, "table"), variants + "table");

    // The child has the writer's memory but not its thread; a run there must not wait for it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        RecordingFile file;
        _exit(WriteTwoParts(file, variants, "table") == variants + "table" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the child's run hung" : "the child's paper was wrong");
}
#endif

#if defined(__linux__)
// Whether some other thread of this process may not run on the given processor.
bool AnotherThreadIsKeptOff(int processor) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const auto tid = static_cast<pid_t>(std::stoi(task.path().filename().string()));
        cpu_set_t allowed;
        if (tid == gettid() || sched_getaffinity(tid, sizeof allowed, &allowed) != 0) continue;
        if (!CPU_ISSET(processor, &allowed)) return true;
    }
    return false;
}

TEST(PaperWriter, TheWriterIsKeptOffTheProcessorTheRunBeganOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (std::thread::hardware_concurrency() < 2 || CPU_COUNT(&allowed) < 2) {
        GTEST_SKIP() << "one processor: there is no writer thread to keep elsewhere";
    }
    // The run's thread may itself be moved meanwhile; only a run that stayed where it began
    // tells.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int here = sched_getcpu();
        RecordingFile file;
        PaperWriter writer(file);
        const bool keptOff = AnotherThreadIsKeptOff(here);
        const bool stayed = sched_getcpu() == here;
        writer.Made("variants");
        writer.NextPart();
        writer.Finish();
        if (stayed) {
            EXPECT_TRUE(keptOff) << "processor " << here;
            return;
        }
    }
    GTEST_SKIP() << "the test's thread never stayed on one processor long enough";
}
#endif

}  // namespace
}  // namespace morvex
