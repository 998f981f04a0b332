#pragma once

#include <cstddef>
#include <cstdint>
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
inline constexpr std::size_t kLongestWhole = 20;
inline constexpr std::size_t kLongestDecimal =
    1 + 15 + 1 + 2 + 3;  // sign, digits, separator, "E-", exponent
static_assert(kLongestDecimal == 22);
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

// A decimal that is known as a whole number of hundredths besides its double, as a run's terms
// and answers are. When the double is that close to hundredths / 100 (the test of WriteDecimal's
// own shortcut for hundredths) WriteDecimal would print exactly those digits, so they are
// written straight from the whole number; any other double goes to WriteDecimal. The same text
// either way, without the double's arithmetic in the common case.
inline char* WriteHundredths(char* out, std::uint32_t hundredths, double value, char separator) {
    const auto m = static_cast<double>(hundredths);
    const double gap = value * 100 - m;
    const double allowed = m * 3.5e-16;
    // Written so that a NaN fails it too.
    const bool close = gap <= allowed && -gap <= allowed;
    if (!close || hundredths == 0 || hundredths >= 100000000u) {
        return WriteDecimal(out, value, separator);
    }
    out = WriteWhole(out, hundredths / 100);
    const auto fraction = static_cast<std::size_t>(hundredths % 100);
    if (fraction != 0) {
        *out++ = separator;
        *out++ = decimal_detail::kDigitPairs[fraction * 2];
        if (fraction % 10 != 0) *out++ = decimal_detail::kDigitPairs[fraction * 2 + 1];
    }
    return out;
}

// The separator for a decimal symbol given as UTF-8: its one Windows-1251 byte, or '.' when the
// symbol is empty, longer than one character or a character the code page cannot hold.
char DecimalSeparatorFromSymbol(std::string_view utf8Symbol);

// A decimal term: k divided by exactly 10 or 100 (a division, so that k = 3 gives the double
// nearest 0.3), or k itself for the divisor 1.
constexpr double DecimalOperand(std::int32_t k, std::int32_t divisor) {
    return divisor == 1 ? static_cast<double>(k)
                        : static_cast<double>(k) / static_cast<double>(divisor);
}

}  // namespace morvex
