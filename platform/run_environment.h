// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "generation/generation_run.h"

namespace morvex::platform {

// The environment of every run the program makes: one random stream for the program's life,
// which each run reseeds from the system's clock; the system's files; the user's decimal symbol
// as it is at start-up; and no folder, so both files go by bare name into the working directory
// of the moment of the press. It has no opener: the window the result button is on gives its own.
RunEnvironment ProgramRunEnvironment();

}  // namespace morvex::platform
