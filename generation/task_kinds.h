#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generation/random_stream.h"

namespace morvex {

// The fourteen exercise kinds, numbered as in the catalogue; kind N is ticked by c1bN.
enum class TaskKind : int {
    k1 = 1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14
};
inline constexpr int kKindCount = 14;

// The fourteen tick flags in catalogue order: index 0 is kind 1.
using KindSelection = std::array<bool, kKindCount>;

// What one task puts in the two files, in Windows-1251 and without line ends. The run reuses
// one of these for every task, so the strings keep their capacity.
struct GeneratedTask {
    std::string statement;
    std::string answer;
};

// What a kind reads besides its running number: the shared draws and the separator.
struct TaskContext {
    RandomSource& random;
    char decimalSeparator;
};

// One drawn term: RandomBelow(bound) + offset, then divided by divisor for a decimal term.
struct TermRule {
    std::int32_t bound;
    std::int32_t offset;
    std::int32_t divisor = 1;
};

enum class StatementForm {
    WholeFrame,    // "Вычислите" with whole terms, written as whole numbers
    DecimalFrame,  // "Вычислите" with decimal terms, every term written as a decimal
    XPlusYPlusZ,   // kind 13: the values of x, y and z
    Letter,        // kind 14: two whole terms and a letter to simplify
};

// One row of the catalogue. Terms are drawn in order; the coin, when there is one, is drawn
// after both terms and puts the second-drawn term first when it comes up 0.
struct KindRule {
    StatementForm form;
    int termCount;
    std::array<TermRule, 4> terms;
    bool coin;
};

// The kind 14 letters; its letter draw is bounded by the pool's length.
inline constexpr std::string_view kLetterPool = "abcdefghijtrnmvzxy";

// The catalogue, row N-1 for kind N, each row as the kind is drawn.
// clang-format off
inline constexpr std::array<KindRule, kKindCount> kKindRules = {{
    /*  1 */ {StatementForm::WholeFrame, 2, {{{10, 1}, {100, 1}}}, true},
    /*  2 */ {StatementForm::WholeFrame, 2, {{{89, 11}, {100, 1}}}, true},
    /*  3 */ {StatementForm::WholeFrame, 2, {{{89, 11}, {899, 101}}}, true},
    /*  4 */ {StatementForm::WholeFrame, 2, {{{899, 101}, {899, 101}}}, true},
    /*  5 */ {StatementForm::DecimalFrame, 2, {{{99, 1, 10}, {99, 1, 10}}}, false},
    /*  6 */ {StatementForm::DecimalFrame, 2, {{{99, 1, 1}, {99, 1, 10}}}, true},
    /*  7 */ {StatementForm::DecimalFrame, 2, {{{899, 10, 10}, {899, 10, 100}}}, true},
    /*  8 */ {StatementForm::DecimalFrame, 2, {{{98999, 1011, 100}, {8999, 101, 100}}}, true},
    /*  9 */ {StatementForm::WholeFrame, 3, {{{99, 1}, {799, 1}, {99, 1}}}, false},
    /* 10 */ {StatementForm::DecimalFrame, 3, {{{99, 1, 10}, {99, 1, 10}, {999, 1, 100}}}, false},
    /* 11 */ {StatementForm::DecimalFrame, 3, {{{9989, 10, 100}, {999, 1, 1}, {999, 1, 10}}}, false},
    /* 12 */ {StatementForm::WholeFrame, 4, {{{99, 1}, {100, 0}, {99, 5}, {99, 0}}}, false},
    /* 13 */ {StatementForm::XPlusYPlusZ, 3, {{{99, 1, 10}, {99, 1, 10}, {99, 1, 10}}}, false},
    /* 14 */ {StatementForm::Letter, 2, {{{898, 1}, {898, 1}}}, false},
}};
// clang-format on

// No statement line or answer text of any kind is longer than these (checked at compile time),
// so a run can size its buffers before it makes a single task.
inline constexpr std::size_t kLongestStatement = 320;
inline constexpr std::size_t kLongestAnswer = 48;

// Writes one task's statement line and answer text at the two cursors, each with room for
// the longest form above, and returns the ends of what it wrote.
struct TaskTextEnds {
    char* statement;
    char* answer;
};
TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
                       char* statement, char* answer);

// Makes one task of the kind with the given running number into out, replacing its texts.
void MakeTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
              GeneratedTask& out);

inline GeneratedTask MakeTask(TaskKind kind, std::int32_t runningNumber,
                              const TaskContext& context) {
    GeneratedTask task;
    MakeTask(kind, runningNumber, context, task);
    return task;
}

}  // namespace morvex
