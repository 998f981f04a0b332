// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "generation/run_files.h"

namespace morvex::platform {

// The operating system's own files for a run: temporaries beside the final files, put in place
// by a rename the system makes in one step.
RunFiles& SystemRunFiles();

}  // namespace morvex::platform
