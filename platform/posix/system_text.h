// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace morvex::platform {

// The system's reason for an errno value as UTF-8, in the language of the thread's locale:
// the text comes in that locale's codeset (KOI8-R, Windows-1251, ...) and is converted. In a
// Russian locale the common reasons read in Russian even when the system cannot give its own
// Russian text (no descriptor left to read its catalogue with, or no catalogue installed).
std::string SystemReason(int error);

}  // namespace morvex::platform
