// SPDX-License-Identifier: GPL-3.0-or-later
// FormatDecimal over doubles of every kind: raw bit patterns, and the values a run makes or
// comes close to, where a shortcut for the common case could go wrong.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/format_decimal_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = morvex::fuzz::DecimalInput(data, size);
    if (!input) return 0;
    const std::string fault = morvex::fuzz::CheckFormatDecimal(input->value, input->separator);
    if (!fault.empty()) {
        std::fprintf(stderr, "FormatDecimal(%.17g, '%c'): %s\n", input->value, input->separator,
                     fault.c_str());
        std::abort();
    }
    return 0;
}
