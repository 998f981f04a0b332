// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "generation/run_files.h"

namespace morvex::platform {

// The operating system's files, as the run uses them. One instance for the program's life,
// which tests and the program share; all it keeps between runs is which folder it last cleared
// of killed runs' leftovers and which names it has been asked for there since.
RunFiles& SystemRunFiles();

}  // namespace morvex::platform
