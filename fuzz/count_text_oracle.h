// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a count text must convert to, read here on its own terms: the accepted forms are
// recognised by their shape and the value is taken by the C library's strtoull, so a fault in
// the program's own digit loop cannot hide behind the same fault in the check.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "generation/count_text.h"

namespace morvex::fuzz {

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a text in one of the accepted forms, or nullopt when it has none of them.
inline std::optional<std::int32_t> ReadCountText(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    std::string_view body = text.substr(i);

    std::size_t prefix = 0;
    if (body.starts_with("0x") || body.starts_with("0X")) {
        prefix = 2;
    } else if (!body.empty() && (body[0] == '$' || body[0] == 'x' || body[0] == 'X')) {
        prefix = 1;
    }
    const bool hex = prefix > 0;
    std::string_view digits = body.substr(prefix);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!(hex ? IsHexDigit(c) : IsDecimalDigit(c))) return std::nullopt;
    }
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::string significant(
        firstSignificant == std::string_view::npos ? "0" : digits.substr(firstSignificant));
    if (significant.size() > (hex ? 8u : 10u)) return std::nullopt;

    const unsigned long long magnitude =
        std::strtoull(significant.c_str(), nullptr, hex ? 16 : 10);
    if (hex) {
        // Eight hex digits are a 32-bit two's-complement pattern; a minus negates it with
        // 32-bit wrap-around.
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// An empty text when the program converts the text as read above; otherwise what differs.
inline std::string CheckCountText(std::string_view text) {
    const std::optional<std::int32_t> expected = ReadCountText(text);
    std::int32_t got = 0;
    try {
        got = ConvertCountText(text);
    } catch (const CountTextError& error) {
        if (expected) return "rejected a text worth " + std::to_string(*expected);
        // what() is a C string: a NUL in the text ends it there.
        std::string message = "'" + std::string(text) + "' is not a valid integer value";
        message.resize(std::min(message.size(), message.find('\0')));
        if (error.what() != message) return "wrong message: " + std::string(error.what());
        return {};
    } catch (...) {
        return "threw something other than CountTextError";
    }
    if (!expected) return "accepted a text of no valid form as " + std::to_string(got);
    if (got != *expected) {
        return "read " + std::to_string(got) + " instead of " + std::to_string(*expected);
    }
    const std::int32_t variants = VariantCount(text);
    if (variants != (*expected > 1000 ? 1000 : *expected)) {
        return "variant count " + std::to_string(variants);
    }
    return {};
}

}  // namespace morvex::fuzz
