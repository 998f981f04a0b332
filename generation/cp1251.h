// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows-1251, the code page both output files are written in. The fixed texts live in the
// source as UTF-8 and are encoded here at compile time, so a run never converts anything: the
// only bytes it makes itself are digits, signs, the decimal separator and Latin letters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generation/utf8.h"

namespace morvex {

namespace cp1251_detail {

// Unicode code points of the bytes 0x80 to 0xBF; 0 marks the one byte (0x98) with no character.
inline constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace cp1251_detail

// The Windows-1251 byte of a code point, or nullopt when the code page has no such character.
constexpr std::optional<char> Cp1251FromCodePoint(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
    for (std::size_t i = 0; i < cp1251_detail::kHighHalf.size(); ++i) {
        if (cp1251_detail::kHighHalf[i] != 0 && cp1251_detail::kHighHalf[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

// A fixed text already in Windows-1251; Capacity is an upper bound, size the real length.
template <std::size_t Capacity>
struct EncodedText {
    std::array<char, Capacity> bytes{};
    std::size_t size = 0;

    constexpr std::string_view View() const { return {bytes.data(), size}; }
    constexpr operator std::string_view() const { return View(); }
};

// Encodes a UTF-8 literal at compile time; a character outside the code page stops the build.
template <std::size_t N>
consteval EncodedText<N> Cp1251(const char8_t (&utf8)[N]) {
    EncodedText<N> out;
    const std::u8string_view text(utf8, N - 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = utf8::Next(text, pos);
        if (!cp) throw "malformed UTF-8 in a fixed text";
        const auto byte = Cp1251FromCodePoint(*cp);
        if (!byte) throw "a fixed text holds a character Windows-1251 cannot write";
        out.bytes[out.size++] = *byte;
    }
    return out;
}

// Joins encoded texts at compile time, for texts made of several named pieces.
template <std::size_t... N>
consteval EncodedText<(N + ...)> Join(const EncodedText<N>&... parts) {
    EncodedText<(N + ...)> out;
    auto append = [&out](std::string_view part) {
        for (char c : part) out.bytes[out.size++] = c;
    };
    (append(parts.View()), ...);
    return out;
}

// The one Windows-1251 byte for a text that holds exactly one UTF-8 character, if it has one.
std::optional<char> Cp1251FromUtf8Char(std::string_view utf8Text);

// The character of one Windows-1251 byte, or nullopt for the one byte (0x98) that has none.
constexpr std::optional<char32_t> CodePointFromCp1251(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) return b;
    if (b >= 0xC0) return static_cast<char32_t>(0x0410 + (b - 0xC0));
    const char32_t cp = cp1251_detail::kHighHalf[b - 0x80];
    if (cp == 0) return std::nullopt;
    return cp;
}

// Windows-1251 bytes back to UTF-8, for showing and checking what a run wrote.
std::string DecodeCp1251(std::string_view bytes);

}  // namespace morvex
