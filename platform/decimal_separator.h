// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace morvex::platform {

// The first character of the user's decimal symbol as one Windows-1251 byte, or '.' when the
// symbol cannot be read or is not exactly one character the code page can hold. Read at
// start-up (on Windows again when the user's settings change), never during a run; the
// process's global locale is left alone.
char ReadDecimalSeparator();

}  // namespace morvex::platform
