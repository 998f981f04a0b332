// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/count_text.h"

#include <limits>

namespace morvex {

// Turns a count's text into a 32-bit integer or rejects it. ConvertCountText skips spaces and one
// sign, then takes the hexadecimal or the decimal loop by prefix. Every rejection throws
// CountTextError with the whole original text, not the part still unread, and the error keeps its
// own copy beside the sentence built from it.
std::string CountErrorSentence(std::string_view text) {
    std::string sentence;
    sentence.reserve(kCountErrorBefore.size() + text.size() + kCountErrorAfter.size());
    sentence += kCountErrorBefore;
    sentence += text;
    sentence += kCountErrorAfter;
    return sentence;
}

CountTextError::CountTextError(std::string_view text)
    : std::runtime_error(CountErrorSentence(text)), text_(text) {}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t ConvertCountText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;

    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    std::string_view rest = text.substr(pos);
    bool hex = false;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        rest.remove_prefix(2);
    }
    // Reached by an empty text, spaces alone, a lone sign or a bare prefix such as "0x".
    if (rest.empty()) throw CountTextError(text);

    if (hex) {
        std::uint32_t pattern = 0;
        int significant = 0;
        for (char c : rest) {
            const int digit = HexDigit(c);
            if (digit < 0) throw CountTextError(text);
            // Leading zeros are not counted, so 0x00000000FF has two significant digits; a ninth
            // would shift bits out of the pattern.
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 8) throw CountTextError(text);
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // The pattern is two's complement and a minus negates it, wrapping like 32-bit
        // arithmetic: -$80000000 stays the lowest value instead of overflowing.
        if (negative) pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    // Magnitude limit: 2147483647, or 2147483648 when a minus allows the lowest value.
    const std::uint32_t limit =
        static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) +
        (negative ? 1u : 0u);
    std::uint32_t magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') throw CountTextError(text);
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying, so magnitude cannot wrap: after 214748364 a digit 8 gives
        // (2147483647 - 8) / 10 = 214748363 and is refused, while the limit raised for a minus
        // gives 214748364 and lets it through.
        if (magnitude > (limit - digit) / 10) throw CountTextError(text);
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned, since 2147483648 does not fit a positive int32_t.
    if (negative) return static_cast<std::int32_t>(0u - magnitude);
    return static_cast<std::int32_t>(magnitude);
}

}  // namespace morvex
