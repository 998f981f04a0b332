// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

namespace decimal_detail {

// "00" to "99": small numbers are written two digits a step, from their end.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <class Unsigned>
inline char* WriteDigits(char* end, Unsigned u) {
    while (u >= 100) {
        const auto pair = static_cast<std::size_t>(u % 100) * 2;
        u = static_cast<Unsigned>(u / 100);
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (u >= 10) {
        const auto pair = static_cast<std::size_t>(u) * 2;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    } else {
        *--end = static_cast<char>('0' + u);
    }
    return end;
}

inline int DigitCount(std::uint64_t u) {
    int count = 1;
    for (std::uint64_t limit = 10; count < 20 && u >= limit; limit *= 10) ++count;
    return count;
}

}  // namespace decimal_detail

// FormatWhole's text at a cursor, two digits a step from the pair table.
inline char* WriteWhole(char* out, std::int64_t n) {
    std::uint64_t u = static_cast<std::uint64_t>(n);
    if (n < 0) {
        *out++ = '-';
        u = 0 - u;
    }
    char* const end = out + decimal_detail::DigitCount(u);
    if (u <= UINT32_MAX) {
        decimal_detail::WriteDigits(end, static_cast<std::uint32_t>(u));
    } else {
        decimal_detail::WriteDigits(end, u);
    }
    return end;
}

// Numbers whose range is known where they are written, as every number of a task is: terms,
// answers and running numbers all lie below 10000. Their digits come two at a time from the
// pair table, and a number whose range spans several lengths is put together in one word and
// its leading zeros shifted out, so that no branch depends on the number: a task's numbers are
// random, and a mispredicted branch costs more than writing a digit.
//   WriteWholeIn<101, 999>(out, 452)  -> "452"  (one digit and a pair, no length to find)
//   WriteWholeIn<2, 110>(out, 7)      -> "7"    (three bytes stored, one kept)
// Each stores as many bytes at out as Largest has digits, even for a shorter number, and
// returns the end of the digits; the room at out must take that many.
namespace decimal_detail {

constexpr std::size_t Length(std::uint32_t n) {
    std::size_t length = 1;
    for (; n >= 10; n /= 10) ++length;
    return length;
}

// The two digits of n < 100 as a little-endian word: the first digit in the low byte.
inline std::uint32_t Pair(std::uint32_t n) {
    std::uint16_t pair;
    std::memcpy(&pair, &kDigitPairs[static_cast<std::size_t>(n) * 2], 2);
    return pair;
}

}  // namespace decimal_detail

template <std::uint32_t Smallest, std::uint32_t Largest>
inline char* WriteWholeIn(char* out, std::uint32_t n) {
    static_assert(Smallest <= Largest && Largest < 10000);
    constexpr std::size_t kShortest = decimal_detail::Length(Smallest);
    constexpr std::size_t kLongest = decimal_detail::Length(Largest);
    if constexpr (std::endian::native != std::endian::little) {
        return WriteWhole(out, n);
    } else {
        // The digits in one register, the first in the lowest byte: built from the pair table
        // with shifts, never through memory, where small stores read back as one word would
        // stall.
        using decimal_detail::Pair;
        std::uint32_t word = 0;
        if constexpr (kLongest == 1) {
            word = '0' + n;
        } else if constexpr (kLongest == 2) {
            word = Pair(n);
        } else if constexpr (kLongest == 3) {
            word = ('0' + n / 100) | Pair(n % 100) << 8;
        } else {
            word = Pair(n / 100) | Pair(n % 100) << 16;
        }
        std::size_t length = kLongest;
        if constexpr (kShortest != kLongest) {
            // Only the lengths the range can have are told apart; the leading zeros are
            // shifted out.
            length = kShortest;
            std::uint32_t power = 10;
            for (std::size_t i = 1; i < kShortest; ++i) power *= 10;
            for (std::size_t i = kShortest; i < kLongest; ++i, power *= 10) {
                length += n >= power ? 1 : 0;
            }
            word >>= 8 * (kLongest - length);
        }
        std::memcpy(out, &word, kLongest);
        return out + length;
    }
}

// A whole number of hundredths in [Smallest, Largest] and a multiple of Step (100 for whole
// values, 10 for tenths, 1 for hundredths) as decimal text: "0,05", "3,4", "1198,88", "39".
// Stores up to the whole part's longest length and three bytes more; returns the end of the
// text. It is WriteDecimal's text for hundredths / 100 whenever the double is that close to it
// (see NearHundredths); a task's terms, single correctly rounded quotients, always are.
template <std::uint32_t Smallest, std::uint32_t Largest, std::uint32_t Step>
inline char* WriteHundredthsIn(char* out, std::uint32_t hundredths, char separator) {
    static_assert(Step == 1 || Step == 10 || Step == 100);
    static_assert(Smallest % Step == 0 && Largest % Step == 0);
    out = WriteWholeIn<Smallest / 100, Largest / 100>(out, hundredths / 100);
    if constexpr (Step == 100) {
        return out;
    } else if constexpr (Step == 10) {
        const std::uint32_t tenths = hundredths / 10 % 10;
        out[0] = separator;
        out[1] = static_cast<char>('0' + tenths);
        return out + (tenths != 0 ? 2 : 0);
    } else {
        const std::uint32_t fraction = hundredths % 100;
        out[0] = separator;
        out[1] = static_cast<char>('0' + fraction / 10);
        out[2] = static_cast<char>('0' + fraction % 10);
        // No separator for a whole value, and no trailing zero after the tenths.
        return out + (fraction != 0 ? (fraction % 10 != 0 ? 3 : 2) : 0);
    }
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
