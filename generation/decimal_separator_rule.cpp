// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/decimal_separator_rule.h"

#include "generation/cp1251.h"

namespace morvex {

// Reduces a UTF-8 symbol to one separator byte, a failed conversion falling back to '.'.
char DecimalSeparatorFromSymbol(std::string_view utf8Symbol) {
    return UsableSeparator(Cp1251FromUtf8Char(utf8Symbol).value_or('.'));
}

}  // namespace morvex
