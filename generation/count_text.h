// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvex {

// The sentence a rejected count text gives is the text between these two fixed pieces,
// "'<text>' is not a valid integer value". The error box builds its own sentence on them.
inline constexpr std::string_view kCountErrorBefore = "'";
inline constexpr std::string_view kCountErrorAfter = "' is not a valid integer value";

// The sentence for a count text, as given: the error box hands in the text as it can show it.
std::string CountErrorSentence(std::string_view text);

// A count text that is no whole number. what() is CountErrorSentence of the text; CountText()
// is the text as received, for showing it with care (it may hold anything a paste can bring, a
// NUL included).
class CountTextError : public std::runtime_error {
public:
    explicit CountTextError(std::string_view text);

    const std::string& CountText() const { return text_; }

private:
    std::string text_;
};

// Reads the count box's text as a 32-bit whole number: leading spaces, one sign, decimal digits
// or a hexadecimal prefix ($, x, X, 0x, 0X) with at most eight significant digits read as a
// two's-complement pattern. Anything else throws CountTextError naming the text as received.
std::int32_t ConvertCountText(std::string_view text);

inline constexpr std::int32_t kMaxVariants = 1000;

// The variant count a text asks for: converted, then held to at most kMaxVariants. A count of
// zero or less makes no variant; it is kept as it is because the answer table depends on it.
inline std::int32_t VariantCount(std::string_view text) {
    const std::int32_t count = ConvertCountText(text);
    return count > kMaxVariants ? kMaxVariants : count;
}

}  // namespace morvex
