// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one UTF-8 codec of the program: the fixed texts are encoded from it at compile time, and
// the window's texts and the error box's text are read and written with it at run time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvex::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Reads the sequence at text[pos] and moves pos past it. A malformed sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF) gives
// nullopt and moves pos on by its first byte only, so a reader resynchronises on the next one.
template <typename Char>
constexpr std::optional<char32_t> Next(std::basic_string_view<Char> text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    ++pos;
    if (lead < 0x80) return lead;
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1Fu;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0Fu;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - pos < extra) return std::nullopt;
    for (std::size_t i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += extra;
    return cp;
}

inline std::optional<char32_t> Next(std::string_view text, std::size_t& pos) {
    return Next<char>(text, pos);
}

// The one character a text holds, or nullopt when it holds none, several or a malformed one.
inline std::optional<char32_t> SoleCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t pos = 0;
    const auto cp = Next(text, pos);
    if (!cp || pos != text.size()) return std::nullopt;
    return cp;
}

// Writes the code point's UTF-8 bytes at out (at most four) and returns how many it wrote.
constexpr std::size_t Encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void Append(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, Encode(cp, bytes));
}

}  // namespace morvex::utf8
