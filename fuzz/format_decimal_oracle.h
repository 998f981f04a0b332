// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What FormatDecimal must print for a finite double, worked out here without the program's
// code: the exact decimal expansion comes from the C library's printf, the rounding to fifteen
// digits (half up) and the choice of form are done on that text, and the printed text is read
// back with strtold to see that it lies within half a unit in the fifteenth digit.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generation/decimal_text.h"

namespace morvex::fuzz {

// |x| rounded half up to 15 significant digits: the digits without trailing zeros, and E with
// |x| ~ 0.d1..dn x 10^E. exactExponent is E of |x| itself, before any carry.
struct Rounded {
    std::string digits;
    int exponent = 0;
    int exactExponent = 0;
};

inline Rounded RoundHalfUpTo15(double x) {
    // Every finite double has at most 767 significant digits, so this expansion is exact.
    char exact[1100];
    std::snprintf(exact, sizeof exact, "%.780e", std::fabs(x));
    const std::string_view text(exact);
    const std::size_t e = text.find('e');
    std::string all;
    for (char c : text.substr(0, e)) {
        if (c != '.') all += c;
    }
    Rounded r;
    r.exactExponent = std::atoi(exact + e + 1) + 1;
    r.exponent = r.exactExponent;
    std::string d = all.substr(0, 15);
    if (all[15] >= '5') {
        int i = 14;
        while (i >= 0 && d[static_cast<std::size_t>(i)] == '9')
            d[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            d = "1" + d.substr(0, 14);
            ++r.exponent;
        } else {
            ++d[static_cast<std::size_t>(i)];
        }
    }
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    r.digits = d;
    return r;
}

// The text the rules give for those digits.
inline std::string ExpectedText(double x, char separator) {
    if (x == 0) return "0";
    const Rounded r = RoundHalfUpTo15(x);
    const int n = static_cast<int>(r.digits.size());
    std::string out = x < 0 ? "-" : "";
    if (r.exponent >= -3 && r.exponent <= 15) {
        if (r.exponent <= 0) {
            out += "0" + std::string(1, separator) +
                   std::string(static_cast<std::size_t>(-r.exponent), '0') + r.digits;
        } else if (n <= r.exponent) {
            out += r.digits + std::string(static_cast<std::size_t>(r.exponent - n), '0');
        } else {
            out += r.digits.substr(0, static_cast<std::size_t>(r.exponent)) + separator +
                   r.digits.substr(static_cast<std::size_t>(r.exponent));
        }
    } else {
        out += r.digits.substr(0, 1);
        if (n > 1) out += separator + r.digits.substr(1);
        out += "E" + std::to_string(r.exponent - 1);
    }
    return out;
}

// An empty text when FormatDecimal prints x as it must; otherwise what is wrong.
inline std::string CheckFormatDecimal(double x, char separator) {
    if (!std::isfinite(x)) return {};
    const std::string text = FormatDecimal(x, separator);

    std::string readable;
    for (char c : text) {
        if ((c < '0' || c > '9') && c != '-' && c != 'E' && c != separator) {
            return "'" + text + "' holds the character '" + std::string(1, c) + "'";
        }
        readable += c == separator ? '.' : c;
    }
    // Significant digits: the mantissa's, without leading zeros and, in a whole number, without
    // the trailing zeros that only hold places.
    std::string mantissa;
    for (char c : text.substr(0, text.find('E'))) {
        if (c >= '0' && c <= '9' && !(mantissa.empty() && c == '0')) mantissa += c;
    }
    if (text.find(separator) == std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    }
    const std::size_t significant = mantissa.size();
    if (significant > 15) return "'" + text + "' has more than 15 significant digits";

    if (x != 0) {
        const Rounded r = RoundHalfUpTo15(x);
        const long double back = std::strtold(readable.c_str(), nullptr);
        const long double unit = std::pow(10.0L, r.exactExponent - 15);
        const long double error = std::fabs(back - static_cast<long double>(x));
        // A tie is exactly half a unit away; strtold's own rounding may add its last bit.
        if (error > unit / 2 + std::fabs(back) * 0x1p-63L) {
            return "'" + text + "' reads back further than half a unit in the 15th digit";
        }
    }
    const std::string expected = ExpectedText(x, separator);
    if (text != expected) return "'" + text + "' where '" + expected + "' was due";
    return {};
}

}  // namespace morvex::fuzz
