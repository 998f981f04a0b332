// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvex {

// A whole number as plain digits, with a leading "-" for negatives; no grouping, no leading zero.
std::string FormatWhole(std::int64_t n);

// A double as the teacher reads it: 15 significant digits, the sixteenth digit of the exact
// value rounding up from 5, trailing zeros dropped, and the given separator.
//   0.1 + 0.2            -> "0,3"           (the 17-digit tail never shows)
//   1198.88              -> "1198,88"       (no grouping)
//   50.0 / 10            -> "5"             (no separator for a whole value)
//   0.0001               -> "0,0001"        (fixed form down to 10^-4)
//   0.00001              -> "1E-5"          (then the exponent form)
//   1e15                 -> "1E15"          (fixed form below 10^15)
//   1.5e20               -> "1,5E20"        (no plus sign, no leading zeros)
//   2.0 / 3              -> "0,666666666666667"
//   1000000000000005     -> "1,00000000000001E15"
//   -2.5                 -> "-2,5"
// Digits, "-", "E" and the separator are all the text can hold. NaN and infinities, which no
// run makes, print as "NAN", "INF" and "-INF".
std::string FormatDecimal(double x, char separator);

// The same two texts written at a cursor, for lines assembled in a buffer of the caller's; each
// returns the end of what it wrote, at most kLongestWhole or kLongestDecimal bytes:
//   WriteWhole(-9223372036854775808)          -> "-9223372036854775808"    (20 bytes)
//   WriteDecimal(-1.23456789012345e-300, ',') -> "-1,23456789012345E-300"  (22 bytes)
// The longest decimal is the exponent form with all fifteen digits and a three-digit negative
// exponent: the fixed form ("-0,000123456789012345", 21 bytes) and the infinities are shorter.
// Sign and the nineteen digits of 2^63:
inline constexpr std::size_t kLongestWhole = 1 + 19;
// Sign, fifteen digits, separator, "E-" and a three-digit exponent:
inline constexpr std::size_t kLongestDecimal = 1 + 15 + 1 + 2 + 3;
static_assert(kLongestWhole == 20 && kLongestDecimal == 22);
char* WriteDecimal(char* out, double x, char separator);

// FormatWhole's text at a cursor.
inline char* WriteWhole(char* out, std::int64_t n) {
    return std::to_chars(out, out + kLongestWhole, n).ptr;
}

// A whole number of 0 or more, as WriteWhole writes it.
inline char* WriteUnsigned(char* out, std::uint32_t n) {
    // Ten digits at most: 4294967295.
    return std::to_chars(out, out + 10, n).ptr;
}

// A whole number of hundredths as decimal text: "0,05", "3,4", "1198,88", "39": no separator
// for a whole value, and no trailing zero after the tenths. It is WriteDecimal's text for
// hundredths / 100 whenever the double is that close to it (see NearHundredths); a task's
// terms, single correctly rounded quotients, always are. Writes at most 11 bytes.
inline char* WriteHundredths(char* out, std::uint32_t hundredths, char separator) {
    out = WriteUnsigned(out, hundredths / 100);
    const std::uint32_t fraction = hundredths % 100;
    if (fraction != 0) {
        *out++ = separator;
        *out++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
    }
    return out;
}

// Whether value is so close to hundredths / 100 (within 3.5e-16 of it, relative, the test of
// WriteDecimal's own shortcut for hundredths) that WriteDecimal prints exactly the digits of
// hundredths / 100. A sum of a task's terms always is; the test stays as the guard that keeps
// the text WriteDecimal's. False for a NaN.
inline bool NearHundredths(std::uint32_t hundredths, double value) {
    const auto m = static_cast<double>(hundredths);
    const double gap = value * 100 - m;
    const double allowed = m * 3.5e-16;
    return hundredths != 0 && gap <= allowed && -gap <= allowed;
}

// A decimal term: k divided by exactly 10 or 100 (a division, so that k = 3 gives the double
// nearest 0.3), or k itself for the divisor 1.
constexpr double DecimalOperand(std::int32_t k, std::int32_t divisor) {
    return divisor == 1 ? static_cast<double>(k)
                        : static_cast<double>(k) / static_cast<double>(divisor);
}

}  // namespace morvex
