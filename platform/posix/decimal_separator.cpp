// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

#include "generation/decimal_separator_rule.h"

namespace morvex::platform {

char ReadDecimalSeparator() {
    // An empty name resolves LC_ALL, then LC_NUMERIC, then LANG, as setlocale would, but into
    // a locale object of our own.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    const char separator = DecimalSeparatorFromSymbol(radix != nullptr ? radix : "");
    freelocale(user);
    return separator;
}

}  // namespace morvex::platform
