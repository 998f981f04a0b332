#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvex {

// A whole number as plain digits, with a leading "-" for negatives; no grouping, no leading zero.
void AppendWhole(std::string& out, std::int64_t n);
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
void AppendDecimal(std::string& out, double x, char separator);
std::string FormatDecimal(double x, char separator);

// The same two texts written at a cursor, for lines assembled in a buffer of the caller's; each
// returns the end of what it wrote, at most kLongestWhole or kLongestDecimal bytes.
inline constexpr std::size_t kLongestWhole = 20;
inline constexpr std::size_t kLongestDecimal = 24;
char* WriteWhole(char* out, std::int64_t n);
char* WriteDecimal(char* out, double x, char separator);

// The separator for a decimal symbol given as UTF-8: its one Windows-1251 byte, or '.' when the
// symbol is empty, longer than one character, a character the code page cannot hold, or one
// UsableSeparator turns down.
char DecimalSeparatorFromSymbol(std::string_view utf8Symbol);

// The byte itself when it can stand between a number's digits in a line of either file, else
// '.'. Turned down are the bytes that would break a line or a number's reading: controls (CR
// and LF among them) and DEL, the digits, the signs, "E" and "e" of the exponent form, blanks
// (space, no-break space, soft hyphen), the characters that would open markup in the paper
// ("<", ">", "&") and 0x98, which is no character at all. Both platforms' readers apply it.
constexpr char UsableSeparator(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    const bool unusable = b < 0x20 || b == 0x7F || (b >= '0' && b <= '9') || b == '-' ||
                          b == '+' || b == 'E' || b == 'e' || b == ' ' || b == 0xA0 || b == 0xAD ||
                          b == '<' || b == '>' || b == '&' || b == 0x98;
    return unusable ? '.' : byte;
}

// A decimal term: k divided by exactly 10 or 100 (a division, so that k = 3 gives the double
// nearest 0.3), or k itself for the divisor 1.
constexpr double DecimalOperand(std::int32_t k, std::int32_t divisor) {
    return divisor == 1 ? static_cast<double>(k)
                        : static_cast<double>(k) / static_cast<double>(divisor);
}

}  // namespace morvex
