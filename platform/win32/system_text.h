// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows speaks UTF-16 and the rest of the program UTF-8: the one conversion between them, and
// the system's own words for an error code, for the run's files and the window alike.

#include <string>
#include <string_view>

namespace morvex::platform {

// A malformed sequence becomes U+FFFD rather than ending the text.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The system's text for an error code (a DWORD) in the user's language, without the line end
// and trailing blanks it comes with; the error box decides about the full stop. Empty where the
// system has no text for the code.
std::string SystemErrorText(unsigned long code);

// The code whose text tells of a folder where a file should be: the system's own words for it
// where it has them (Windows 8 and later), else what it says when a folder is opened for
// writing.
unsigned long FolderInTheWayError();

}  // namespace morvex::platform
