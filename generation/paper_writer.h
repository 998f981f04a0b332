// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "generation/run_files.h"
#include "generation/run_texts.h"

namespace morvex {

namespace writer_detail {
struct Job;
}

// Writes a run's paper into its temporary on a second thread while the run goes on making it.
// Copying a paper of a thousand variants into a file costs the system about as long as making
// it does, so the two go side by side: the variants as they are made, then the answer table as
// it is built from the staging file read back.
//
// The paper comes in parts, each told of as it grows (Made) from its first byte: the variants,
// then, after NextPart(), the table. One thread serves the whole program, started at the first
// run and asleep between runs (starting a thread for each run would cost a good part of what
// it saves). Where it cannot be had (a machine with one processor, no thread to be started,
// or a run begun while another run holds it) every stretch is written at once on the run's own
// thread instead; the file gets the same bytes in the same order either way.
//
// The bytes told of stay where they are until Finish() or Settle() has returned, or this
// object is gone.
class PaperWriter final : public PaperProgress {
public:
    explicit PaperWriter(StagedFile& paper);
    PaperWriter(const PaperWriter&) = delete;
    PaperWriter& operator=(const PaperWriter&) = delete;
    // Gives up whatever is not yet written, once the stretch being written is done.
    ~PaperWriter() override;

    // The current part made so far. Throws the file's refusal of an earlier stretch, if any,
    // so that no more is made of a paper that cannot be written.
    void Made(std::string_view madeSoFar) override;
    // The current part is whole; what Made() tells of from now on is the next part.
    void NextPart();
    // The last step of a run, after its last byte: what it returns (the previous paper's
    // storage, say) is let go once the run has its answer.
    using LastStep = std::function<std::unique_ptr<FileRemains>()>;
    // The current part is whole and the last: waits until every byte is written and then
    // (if the file took them all) then has run, on the thread that wrote them. What then
    // returns is let go on that thread after this has returned, so the caller does not wait
    // for it; where the paper is written in line, at once. Throws the file's refusal or what
    // then threw, if anything.
    void Finish(LastStep then = nullptr);
    // For a run that failed elsewhere: waits until what was made so far is written or
    // refused, and returns the refusal (null if none). Nothing more is written.
    std::exception_ptr Settle();

private:
    // Waits for the thread to be done with the job and lets the job go.
    std::exception_ptr EndJob();

    writer_detail::Job* job_;  // null: everything is written on the caller's thread
    StagedFile& paper_;
    int part_ = 0;             // the part being made
    std::size_t written_ = 0;  // of the current part, where it is written in line
};

}  // namespace morvex
