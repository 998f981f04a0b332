// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/decimal_separator.h"

#include <windows.h>

#include "generation/cp1251.h"
#include "generation/decimal_separator_rule.h"

namespace morvex::platform {

char ReadDecimalSeparator() {
    // Room for one character and its terminator: a longer symbol makes the call fail, and the
    // papers fall back to the point rather than show half a symbol.
    char symbol[2] = {};
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, symbol, 2) == 0) return '.';
    const auto byte = static_cast<unsigned char>(symbol[0]);
    if (byte == 0) return '.';
    // A symbol that would break a line or a number's reading (a control, a digit, a sign, the
    // exponent's letter, a blank) is no separator at all.
    if (byte < 0x80 || GetACP() == 1251) return UsableSeparator(symbol[0]);

    // Under another ANSI code page the byte means another character: carry the character, not
    // the byte, into the papers' code page, or fall back when that page has no such character.
    wchar_t wide[2] = {};
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, symbol, 1, wide, 2) != 1) return '.';
    return UsableSeparator(Cp1251FromCodePoint(static_cast<char32_t>(wide[0])).value_or('.'));
}

}  // namespace morvex::platform
