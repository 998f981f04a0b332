// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/paper_writer.h"

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__unix__)
#include <pthread.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace morvex {

namespace writer_detail {

// One run's writing, between the run's thread and the writer thread. Every field but the
// atomics is written by one side before an atomic hands it over.
struct Job {
    // The variants and the table.
    static constexpr int kParts = 2;

    // What the run asks beyond writing: nothing; to stop once what is made is written (Settle);
    // to stop as soon as may be.
    static constexpr int kGoOn = 0;
    static constexpr int kSettle = 1;
    static constexpr int kAbandon = 2;

    struct Part {
        const char* start = nullptr;       // set before the part's first size
        std::atomic<std::size_t> made{0};  // bytes made so far
    };

    // Set by the run.
    StagedFile* file = nullptr;  // before the job is handed over
    std::array<Part, kParts> parts;
    std::atomic<int> whole{0};   // parts known whole, in order
    std::atomic<int> last{-1};   // the last part, set before it is known whole
    PaperWriter::LastStep then;  // set before last
    // Set by the writer thread: what then left, let go after over.
    std::unique_ptr<FileRemains> remains;
    std::atomic<int> request{kGoOn};
    // Set by the writer thread: the failure before over.
    std::exception_ptr failure;
    std::atomic<bool> over{false};

    void Reset(StagedFile& paper) {
        file = &paper;
        for (Part& part : parts) {
            part.start = nullptr;
            part.made.store(0, std::memory_order_relaxed);
        }
        whole.store(0, std::memory_order_relaxed);
        last.store(-1, std::memory_order_relaxed);
        then = nullptr;
        remains = nullptr;
        request.store(kGoOn, std::memory_order_relaxed);
        failure = nullptr;
        over.store(false, std::memory_order_relaxed);
    }
};

namespace {

// Between stretches both sides wait only microseconds, so they poll rather than sleep (waking a
// sleeper costs about as long as a stretch takes to write). A poller that has waited longer
// than that gives up the processor on every further turn, so that it never holds back the
// other side where the two happen to share one, and after a millisecond or so (a slow disk, a
// file flushed to a memory stick) it sleeps between turns.
class Poller {
public:
    void Pause() {
        if (turns_ < kSpinTurns) {
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        } else if (turns_ < kSpinTurns + kYieldTurns) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return;
        }
        ++turns_;
    }

private:
    // Some tens of microseconds of the processor's pause instruction, then about a
    // millisecond of giving the processor up.
    static constexpr int kSpinTurns = 2000;
    static constexpr int kYieldTurns = 1000;
    int turns_ = 0;
};

// Writes one job to its end, or until it is settled, abandoned or the file refuses.
void Serve(Job& job) {
    try {
        for (int index = 0; index < Job::kParts; ++index) {
            Job::Part& part = job.parts[static_cast<std::size_t>(index)];
            std::size_t written = 0;
            Poller poller;
            for (;;) {
                // Read before the size, so that a part seen whole is seen at its whole size.
                const int request = job.request.load(std::memory_order_acquire);
                const bool whole = job.whole.load(std::memory_order_acquire) > index;
                if (request == Job::kAbandon) return;
                const std::size_t made = part.made.load(std::memory_order_acquire);
                if (made > written) {
                    job.file->Write(std::string_view(part.start + written, made - written));
                    written = made;
                    poller = Poller();
                    continue;
                }
                if (request == Job::kSettle) return;
                if (whole) break;
                poller.Pause();
            }
            if (job.last.load(std::memory_order_acquire) == index) {
                if (job.then) job.remains = job.then();
                return;
            }
        }
    } catch (...) {
        job.failure = std::current_exception();
    }
}

// The program's one writer thread, asleep while no run holds it. Made once and never freed:
// it sleeps on through the program's end, which stops it.
class WriterThread {
public:
    // Null where no second thread is worth having or none can be started.
    static WriterThread* Shared() {
        static WriterThread* const shared = Start();
        // A child made by fork() has the thread's memory but not the thread: its runs write in
        // line, where a job handed to the thread would wait for ever.
        return forked_.load(std::memory_order_relaxed) ? nullptr : shared;
    }

    // The job, for the caller alone until Release(); null while another run holds it.
    Job* Claim(StagedFile& paper) {
        if (claimed_.exchange(true, std::memory_order_acquire)) return nullptr;
        job_.Reset(paper);
        return &job_;
    }

    // Hands the claimed job to the thread, which then waits for its first bytes.
    void Begin() {
        KeepOffThisProcessor();
        {
            const std::lock_guard lock(mutex_);
            begun_ = true;
        }
        wake_.notify_one();
    }

    // After the job is over.
    void Release() { claimed_.store(false, std::memory_order_release); }

private:
    static WriterThread* Start() {
        if (std::thread::hardware_concurrency() < 2) return nullptr;
        auto* writer = new WriterThread;
        try {
            std::thread thread(&WriterThread::Run, writer);
#if defined(__linux__)
            writer->handle_ = thread.native_handle();
            writer->hasProcessors_ =
                sched_getaffinity(0, sizeof writer->processors_, &writer->processors_) == 0 &&
                CPU_COUNT(&writer->processors_) > 1;
#endif
            thread.detach();
        } catch (const std::system_error&) {
            delete writer;
            return nullptr;
        }
#if defined(__unix__)
        pthread_atfork(nullptr, nullptr, [] { forked_.store(true, std::memory_order_relaxed); });
#endif
        return writer;
    }

    [[noreturn]] void Run() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return begun_; });
                begun_ = false;
            }
            Serve(job_);
            // Taken out of the job first: the run may claim the job again as soon as it is
            // over, and its first stretches wait while this is let go.
            std::unique_ptr<FileRemains> remains = std::move(job_.remains);
            job_.over.store(true, std::memory_order_release);
            remains.reset();
        }
    }

    // Some kernels put a thread that is woken on the processor of the thread that woke it,
    // and keep the two there: the writer would then wait behind the run's own thread and the
    // paper be written after it is made, as on one processor. So each run sends the writer to
    // any processor but the one the run is on at its start.
    void KeepOffThisProcessor() {
#if defined(__linux__)
        if (!hasProcessors_) return;
        const int here = sched_getcpu();
        if (here < 0 || here == lastKeptOff_) return;
        cpu_set_t elsewhere = processors_;
        CPU_CLR(here, &elsewhere);
        if (CPU_COUNT(&elsewhere) == 0) return;
        if (pthread_setaffinity_np(handle_, sizeof elsewhere, &elsewhere) == 0)
            lastKeptOff_ = here;
#endif
    }

#if defined(__linux__)
    pthread_t handle_{};
    cpu_set_t processors_{};  // those the program may run on, read once
    bool hasProcessors_ = false;
    int lastKeptOff_ = -1;  // the processor the writer was last kept off
#endif
    static inline std::atomic<bool> forked_{false};
    std::atomic<bool> claimed_{false};
    Job job_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool begun_ = false;  // under mutex_
};

}  // namespace
}  // namespace writer_detail

using writer_detail::Job;
using writer_detail::WriterThread;

PaperWriter::PaperWriter(StagedFile& paper) : job_(nullptr), paper_(paper) {
    WriterThread* writer = WriterThread::Shared();
    if (writer == nullptr) return;
    job_ = writer->Claim(paper);
    // Woken now, the thread is up by the time the first stretch is made.
    if (job_ != nullptr) writer->Begin();
}

PaperWriter::~PaperWriter() {
    if (job_ == nullptr) return;
    job_->request.store(Job::kAbandon, std::memory_order_release);
    EndJob();
}

void PaperWriter::Made(std::string_view madeSoFar) {
    if (job_ == nullptr) {
        paper_.Write(madeSoFar.substr(written_));
        written_ = madeSoFar.size();
        return;
    }
    if (job_->over.load(std::memory_order_acquire) && job_->failure) {
        std::rethrow_exception(job_->failure);
    }
    Job::Part& part = job_->parts[static_cast<std::size_t>(part_)];
    if (part.start == nullptr) part.start = madeSoFar.data();
    part.made.store(madeSoFar.size(), std::memory_order_release);
}

void PaperWriter::NextPart() {
    written_ = 0;
    ++part_;
    assert(part_ < Job::kParts);
    if (job_ != nullptr) job_->whole.store(part_, std::memory_order_release);
}

void PaperWriter::Finish(LastStep then) {
    if (job_ == nullptr) {
        if (then) then();
        return;
    }
    job_->then = std::move(then);
    job_->last.store(part_, std::memory_order_release);
    job_->whole.store(part_ + 1, std::memory_order_release);
    if (const std::exception_ptr failure = EndJob()) std::rethrow_exception(failure);
}

std::exception_ptr PaperWriter::Settle() {
    if (job_ == nullptr) return nullptr;
    job_->request.store(Job::kSettle, std::memory_order_release);
    return EndJob();
}

std::exception_ptr PaperWriter::EndJob() {
    writer_detail::Poller poller;
    while (!job_->over.load(std::memory_order_acquire)) poller.Pause();
    const std::exception_ptr failure = job_->failure;
    job_ = nullptr;
    WriterThread::Shared()->Release();
    return failure;
}

}  // namespace morvex
