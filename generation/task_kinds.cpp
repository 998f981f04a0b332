// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/task_kinds.h"

namespace morvex {

TaskTextEnds WriteTask(TaskKind kind, std::int32_t runningNumber, const TaskContext& context,
                       char* statement, char* answer) {
    return WriteTask(kind, runningNumber, context.random, context.decimalSeparator, statement,
                     answer);
}

}  // namespace morvex
