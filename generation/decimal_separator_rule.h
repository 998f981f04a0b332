// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which decimal separator a run writes. The user's regional setting gives a symbol; platform/
// reads it, and this decides what of it can stand in a line of either file.

#include <string_view>

namespace morvex {

// The byte itself when it can stand between a number's digits in a line of either file, else
// '.'. Turned down are the bytes that would break a line or a number's reading: controls (CR
// and LF among them) and DEL, the digits, the signs, "E" and "e" of the exponent form, blanks
// (space, no-break space, soft hyphen), the characters that would open markup in the paper
// ("<", ">", "&") and 0x98, which is no character at all. Both platforms' readers apply it.
constexpr char UsableSeparator(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    const bool unusable = b < 0x20 || b == 0x7F || (b >= '0' && b <= '9') || b == '-' ||
                          b == '+' || b == 'E' || b == 'e' || b == ' ' || b == 0xA0 || b == 0xAD ||
                          b == '<' || b == '>' || b == '&' || b == 0x98;
    return unusable ? '.' : byte;
}

// The separator for a decimal symbol given as UTF-8: its one Windows-1251 byte, or '.' when the
// symbol is empty, longer than one character, a character the code page cannot hold, or one
// UsableSeparator turns down.
char DecimalSeparatorFromSymbol(std::string_view utf8Symbol);

}  // namespace morvex
