// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace morvex::platform {

// The system's reason for an errno value as UTF-8, in the language of the thread's locale:
// the text comes in that locale's codeset (KOI8-R, Windows-1251, ...) and is converted.
std::string SystemReason(int error);

}  // namespace morvex::platform
