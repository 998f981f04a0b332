// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/cp1251.h"

namespace morvex {

// Converts one UTF-8 character to its Windows-1251 byte, or a run of such bytes to UTF-8.
std::optional<char> Cp1251FromUtf8Char(std::string_view utf8Text) {
    const auto cp = utf8::SoleCharacter(utf8Text);
    if (!cp) return std::nullopt;
    return Cp1251FromCodePoint(*cp);
}

std::string DecodeCp1251(std::string_view bytes) {
    std::string out;
    // Cyrillic letters take two bytes; a character such as U+2116 takes three.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) utf8::Append(out, CodePointFromCp1251(c).value_or(utf8::kReplacement));
    return out;
}

}  // namespace morvex
