// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#include "generation/text_block.h"

namespace morvex {

std::string FormatWhole(std::int64_t n) {
    std::array<char, kLongestWhole> buf;
    return std::string(buf.data(), WriteWhole(buf.data(), n));
}

namespace {

// Significant digits d1..dn (d1 != 0, no trailing zero) and E with |x| = 0.d1..dn x 10^E.
struct Digits {
    std::array<char, 20> d{};
    int count = 0;
    int exponent = 0;
};

// Parses to_chars' scientific text "d.ddde+XX" of a positive value.
Digits ParseScientific(const char* first, const char* last) {
    Digits digits;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p) {
        // Only the leading digits matter to the rounding; the exact expansion is longer.
        if (*p != '.' && digits.count < static_cast<int>(digits.d.size())) {
            digits.d[static_cast<std::size_t>(digits.count++)] = *p;
        }
    }
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exp10);
    digits.exponent = exp10 + 1;
    while (digits.count > 1 && digits.d[static_cast<std::size_t>(digits.count - 1)] == '0') {
        --digits.count;
    }
    return digits;
}

// Rounds |x| to 15 significant digits from its exact expansion (at most 767 significant
// digits), truncated to sixteen: the sixteenth decides, half up.
Digits RoundExactlyTo15(double magnitude) {
    std::array<char, 800> exact;
    const auto r = std::to_chars(exact.data(), exact.data() + exact.size(), magnitude,
                                 std::chars_format::scientific, 770);
    Digits digits = ParseScientific(exact.data(), r.ptr);
    const bool up = digits.count >= 16 && digits.d[15] >= '5';
    digits.count = digits.count < 15 ? digits.count : 15;
    if (up) {
        int i = 14;
        while (i >= 0 && digits.d[static_cast<std::size_t>(i)] == '9') {
            digits.d[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            digits.d[0] = '1';
            ++digits.exponent;
        } else {
            ++digits.d[static_cast<std::size_t>(i)];
        }
    }
    while (digits.count > 1 && digits.d[static_cast<std::size_t>(digits.count - 1)] == '0') {
        --digits.count;
    }
    return digits;
}

// Nearly every value of a run is a whole number of hundredths, or a sum of a few whose error
// is a handful of units in the last place. When |x| lies within 4.7e-16 |x| of m / 100 it is
// nearer to m / 100 than half a unit in its fifteenth digit (more than 5e-16 |x|), so m / 100
// is the rounded value and no tie can arise. The test below allows 3.5e-16 between the rounded
// product p = 100|x| and m (p - m is exact, the two being that close), and p itself lies within
// 1.12e-16 p of 100|x|. Between 0.01 and 10^12 that value takes the fixed
// form and is a multiple of the fifteenth digit's unit, so its text is m's digits with the
// separator before the last two, trailing zeros dropped. Writes it and returns its end, or
// returns nullptr for any other value.
char* WriteNearHundredths(char* out, double magnitude, char separator) {
    if (!(magnitude >= 0.01 && magnitude < 1e12)) return nullptr;
    // Half up by adding a half and truncating, exact here: below 10^14 a double's spacing is
    // finer than a half.
    const double scaled = magnitude * 100;
    const auto m = static_cast<double>(static_cast<std::int64_t>(scaled + 0.5));
    if (std::fabs(scaled - m) > m * 3.5e-16) return nullptr;
    const auto hundredths = static_cast<std::uint64_t>(m);
    out = WriteWhole(out, static_cast<std::int64_t>(hundredths / 100));
    const auto fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        *out++ = separator;
        *out++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
    }
    return out;
}

// Rounds |x| to 15 significant digits, halves up on the exact binary value, taking the
// expensive exact expansion only where a cheaper answer could differ.
Digits RoundTo15(double magnitude) {
    // Below the normal range a double's spacing is too coarse for the shortcuts below.
    if (magnitude < std::numeric_limits<double>::min()) return RoundExactlyTo15(magnitude);

    // The shortest text that reads back to the double: when it has at most 15 digits it is
    // the answer, since the double then lies far inside that number's rounding interval.
    std::array<char, 32> text;
    auto r = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                           std::chars_format::scientific);
    Digits digits = ParseScientific(text.data(), r.ptr);
    if (digits.count <= 15) return digits;

    // A sixteen-digit shortest text ending in 5 may be the double's exact value: a tie that
    // to_chars would round to even.
    if (digits.count == 16 && digits.d[15] == '5') return RoundExactlyTo15(magnitude);

    // Otherwise the double is no tie at fifteen digits, and correct rounding to fifteen
    // digits is what the rule asks for.
    r = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                      std::chars_format::scientific, 14);
    return ParseScientific(text.data(), r.ptr);
}

}  // namespace

char* WriteDecimal(char* out, double x, char separator) {
    if (x == 0) {
        *out++ = '0';
        return out;
    }
    if (std::isnan(x)) return Put(out, "NAN");
    if (std::signbit(x)) *out++ = '-';
    if (std::isinf(x)) return Put(out, "INF");
    if (char* end = WriteNearHundredths(out, std::fabs(x), separator)) return end;
    const Digits digits = RoundTo15(std::fabs(x));
    const std::string_view d(digits.d.data(), static_cast<std::size_t>(digits.count));
    const int e = digits.exponent;

    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            *out++ = '0';
            *out++ = separator;
            out = std::fill_n(out, -e, '0');
            out = Put(out, d);
        } else if (digits.count <= e) {
            out = Put(out, d);
            out = std::fill_n(out, e - digits.count, '0');
        } else {
            out = Put(out, d.substr(0, static_cast<std::size_t>(e)));
            *out++ = separator;
            out = Put(out, d.substr(static_cast<std::size_t>(e)));
        }
        return out;
    }
    *out++ = d[0];
    if (digits.count > 1) {
        *out++ = separator;
        out = Put(out, d.substr(1));
    }
    *out++ = 'E';
    return WriteWhole(out, e - 1);
}

std::string FormatDecimal(double x, char separator) {
    std::array<char, kLongestDecimal> buf;
    return std::string(buf.data(), WriteDecimal(buf.data(), x, separator));
}

}  // namespace morvex
