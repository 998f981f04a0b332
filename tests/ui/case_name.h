// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names for the cases of a parameterised suite that read in `ctest -N` and carry over to
// `ctest -R` in every build. GoogleTest accepts only letters, digits and underscores; without a
// name generator it prints a case's bytes, pointers included, so the names change from one
// build to the next.

#include <string>
#include <string_view>

namespace morvex::test_names {

// The text with every byte but an ASCII letter or digit written as "_" and two hexadecimal
// digits ("x." is "x_2E", "_" is "_5F"), so two texts never share a name; "" is "Empty".
inline std::string CaseName(std::string_view text) {
    if (text.empty()) return "Empty";
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            name += c;
        } else {
            name += '_';
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    return name;
}

}  // namespace morvex::test_names
