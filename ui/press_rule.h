// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Input during a run, the same on both front-ends (docs/window.md, "Input during a run"). A run
// holds the window's one thread, so what the teacher does meanwhile waits in the queue and is
// handled once the run is over, in its order. Only what would start another run (a click on
// «Результат», Enter or Space on it, and their repeats) is dropped: the teacher who pressed
// again meant the run already under way.
//
// Input carries the time it was made on a clock of 32 bits of milliseconds, which wraps every
// 49.7 days (the X server's, or Windows' message time). The queue is delivered in order, so once
// any input later than the run's end has come, nothing of the run's is left in it and the run
// is forgotten.

#include <cstdint>
#include <optional>

namespace morvex::ui {

class RunSpan {
public:
    // The last run began with the input made at start and kept the thread for elapsed
    // milliseconds.
    void Ran(std::uint32_t start, std::uint32_t elapsed) { last_ = Span{start, elapsed + 1}; }

    // Whether input made at time was made while the last run was busy.
    bool Covers(std::uint32_t time) const {
        // The distance from the run's start on the wrapping clock: everything after the click
        // is at or after the start, so a distance beyond the run's length lies after its end.
        return last_ && static_cast<std::uint32_t>(time - last_->start) <= last_->length;
    }

    // Input made at time has come: once it is later than the last run, that run is forgotten.
    void Came(std::uint32_t time) {
        if (last_ && !Covers(time)) last_.reset();
    }

private:
    struct Span {
        std::uint32_t start;
        std::uint32_t length;
    };
    std::optional<Span> last_;
};

}  // namespace morvex::ui
