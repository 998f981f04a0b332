// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tests' view of the writers: the same texts as strings. The run itself writes at cursors
// into its buffers and needs none of this.

#include <array>
#include <cstdint>
#include <string>

#include "generation/decimal_text.h"
#include "generation/task_kinds.h"

namespace morvex {

inline void AppendWhole(std::string& out, std::int64_t n) {
    std::array<char, kLongestWhole> buf;
    out.append(buf.data(), WriteWhole(buf.data(), n));
}

inline void AppendDecimal(std::string& out, double x, char separator) {
    std::array<char, kLongestDecimal> buf;
    out.append(buf.data(), WriteDecimal(buf.data(), x, separator));
}

// The answers' rule: the text written from hundredths while NearHundredths holds, WriteDecimal's
// otherwise.
inline char* WriteHundredths(char* out, std::uint32_t hundredths, double value, char separator) {
    if (!NearHundredths(hundredths, value)) return WriteDecimal(out, value, separator);
    return WriteHundredths(out, hundredths, separator);
}

// Makes one task of the kind with the given running number into out, replacing its texts.
inline void MakeTask(TaskKind kind, std::int32_t runningNumber, RandomSource& random,
                     char separator, GeneratedTask& out) {
    std::array<char, kLongestStatement> line;
    std::array<char, kLongestAnswer> answer;
    const TaskTextEnds ends =
        WriteTask(kind, runningNumber, random, separator, line.data(), answer.data());
    out.statement.assign(line.data(), ends.statement);
    out.answer.assign(answer.data(), ends.answer);
}

inline GeneratedTask MakeTask(TaskKind kind, std::int32_t runningNumber, RandomSource& random,
                              char separator) {
    GeneratedTask task;
    MakeTask(kind, runningNumber, random, separator, task);
    return task;
}

}  // namespace morvex
