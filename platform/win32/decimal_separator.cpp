#include "platform/decimal_separator.h"

#include <windows.h>

namespace morvex::platform {

char ReadDecimalSeparator() {
    // Room for one character and its terminator: a longer symbol makes the call fail.
    char symbol[2] = {};
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, symbol, 2) == 0) return '.';
    return symbol[0] != '\0' ? symbol[0] : '.';
}

}  // namespace morvex::platform
