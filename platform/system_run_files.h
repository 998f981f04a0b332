// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "generation/run_files.h"

namespace morvex::platform {

// The operating system's files, as the run uses them. One instance for the program's life; it
// keeps no state between runs, so tests and the program share it.
RunFiles& SystemRunFiles();

}  // namespace morvex::platform
