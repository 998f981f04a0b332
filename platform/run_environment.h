// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>

#include "generation/generation_run.h"

namespace morvex::platform {

// The environment of every run the program makes: one random stream for the program's life,
// which each run reseeds from the system's clock; the system's files; the user's decimal symbol
// as it is at start-up; and no folder, so both files go by bare name into the working directory
// of the moment of the press. The paper goes to openPaper, the opener of the window whose result
// button was pressed.
RunEnvironment ProgramRunEnvironment(std::function<void(const std::filesystem::path&)> openPaper);

}  // namespace morvex::platform
