// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window speaks UTF-16 to Windows and UTF-8 to the rest of the program.

#include <string>
#include <string_view>

namespace morvex::ui {

// A malformed sequence becomes U+FFFD rather than ending the text.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace morvex::ui
